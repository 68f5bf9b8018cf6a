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

// `path` (UTF-8, or the code page's text) as the system takes it: as it is
// when its full form fits the classic limit, full and verbatim when longer.
// Nothing when it cannot be converted.
std::optional<std::wstring> SystemPath(const std::string& path);

}  // namespace quill::win32
