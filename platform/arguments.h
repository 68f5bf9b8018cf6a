// The process's command-line arguments as the system holds them.
#pragma once

#include <string>
#include <vector>

namespace quill {

// The arguments after the program's name, as UTF-8. On Windows they come
// from the wide (UTF-16) command line, so names outside the code page
// arrive whole.
std::vector<std::string> GetArgumentsAsUtf8();

}  // namespace quill
