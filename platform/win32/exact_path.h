// Paths whose names the system's usual path handling would change: it drops
// the dots and blanks that end a name, so "photo." opens "photo" and
// "photos.\a.png" opens "photos\a.png". Such names exist on NTFS (made in
// verbatim form, by WSL, on network shares) and are reached exactly only
// through the verbatim form of their full path.
#pragma once

#include <string>

namespace quill::win32 {

// Whether a name in `path` ends in "." or a blank ("." and ".." aside).
bool HasNameThatLosesItsEnd(const std::wstring& path);

// The full path of `path` with every name kept as it is: the system
// completes only the folder it starts from (the current folder, the
// current drive's root or a drive's current folder); "." and ".." are
// taken here. Empty when the system cannot complete it.
std::wstring ExactFullPath(const std::wstring& path);

}  // namespace quill::win32
