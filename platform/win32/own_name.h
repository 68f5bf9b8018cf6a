// Which file a path names by its own name. On Windows a name may also be a
// file's short 8.3 alias ("HOLIDA~1.TXT" for "holiday notes.txt"): a path
// that spells one file's alias reaches that file, whatever it is called.
#pragma once

#include <string>
#include <string_view>

namespace quill::win32 {

// Where the last component of `path` starts, after its last "\", "/" or
// ":".
std::wstring::size_type NameStart(std::wstring_view path);

// Whether `ownName`, the own (long) name of the file that `path` reaches in
// its folder, is the name that the path's last component spells, with case
// ignored as the file system ignores it. False when the component reached
// the file through its alias. The folders on the way may be spelled as
// aliases: they only lead to the folder that holds the file.
bool NamedByOwnName(std::wstring_view path, std::wstring_view ownName);

}  // namespace quill::win32
