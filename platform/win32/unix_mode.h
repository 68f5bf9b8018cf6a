// Under Wine a file's access is its Unix mode. Windows' view of it, the
// access list that Wine makes of the mode, shows it only in part: nothing
// of the group's rights, and reading always with execution. Where the mode
// matters exactly, it is read from the Unix side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quill::win32 {

// Whether the program runs under Wine.
bool RunsUnderWine();

// The permission, set-id and sticky bits of the Unix mode of the file at
// `path` (a link's target's), where the program runs under Wine on Linux;
// nothing elsewhere or when they cannot be read.
std::optional<std::uint32_t> UnixMode(const std::wstring& path);

}  // namespace quill::win32
