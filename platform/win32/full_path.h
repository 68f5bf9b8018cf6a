// Full paths, made in one place, and the forms in which the system takes
// them. The classic limit is MAX_PATH (260 characters); a full path in
// verbatim form ("\\?\C:\..." or "\\?\UNC\server\share\...") goes up to
// about 32,767. The system's usual path handling drops the dots and blanks
// that end a name, so "photo." opens "photo" and "photos.\a.png" opens
// "photos\a.png"; such names exist on NTFS (made in verbatim form, by WSL,
// on network shares) and are reached exactly only through the verbatim form
// of their full path.
#pragma once

#include <optional>
#include <string>

namespace quill::win32 {

// The full path of `path`, as the system completes it from the current
// folder (GetFullPathNameW), at any length; empty when it cannot. A path
// in verbatim form is already full and kept as it is: the system would
// take the dots and blanks off its names' ends.
std::wstring FullPath(const std::wstring& path);

// Whether a name in `path` ends in "." or a blank ("." and ".." aside).
bool HasNameThatLosesItsEnd(const std::wstring& path);

// The full path of `path` with every name kept as it is: FullPath()
// completes only the folder it starts from (the current folder, the
// current drive's root or a drive's current folder); "." and ".." are
// taken here. Empty when the system cannot complete it.
std::wstring ExactFullPath(const std::wstring& path);

// The full path `full` in verbatim form, which no length limit applies to.
// Kept as it is when it already has that form or names a device ("\\.\").
std::wstring Verbatim(const std::wstring& full);

// `path` as the system takes it: as it is when its full form fits the
// classic limit, full and verbatim when longer or when a name in it ends in
// "." or a blank (which the system would take off). Nothing when it cannot
// be made so.
std::optional<std::wstring> SystemPath(const std::wstring& path);
// The same for `path` in the 8-bit code page (UTF-8 under the manifest);
// nothing also when it cannot be converted.
std::optional<std::wstring> SystemPath(const std::string& path);

}  // namespace quill::win32
