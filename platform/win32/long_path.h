// Paths as the system takes them at any length. The classic limit is
// MAX_PATH (260 characters); a full path in verbatim form ("\\?\C:\..." or
// "\\?\UNC\server\share\...") goes up to about 32,767.
#pragma once

#include <optional>
#include <string>

namespace quill::win32 {

// The full path of `path`, as the system completes it from the current
// folder; empty when it cannot.
std::wstring FullPath(const std::wstring& path);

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
