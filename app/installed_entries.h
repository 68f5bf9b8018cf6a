// Where the file managers' entries of this copy of the program are: an
// installation puts the program into bin/ and the entries below the
// share/ beside it (cmake/Packaging.cmake), whatever its prefix.
#pragma once

#include <optional>
#include <string>

#include "platform/special_folder.h"

namespace quill {

// The share/ folder beside `programFolder` when that is a bin/ folder and
// every file manager's entry is below it; nullopt otherwise.
std::optional<std::string> InstalledShare(SpecialFolders& folders,
                                          const std::string& programFolder);

}  // namespace quill
