// Where a program named without a folder is found: the one search that
// every program this system starts by name goes through.
#pragma once

#include <optional>
#include <string>

namespace quill::linux_sys {

// The system's default search path, which applies where PATH is not set.
std::string DefaultPath();

// The path of the executable regular file `program` in the first absolute
// entry of PATH (or of the default path) that has one; none when no entry
// has. Empty and relative entries are passed over.
std::optional<std::string> FindOnPath(const std::string& program);

}  // namespace quill::linux_sys
