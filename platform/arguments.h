// The process's command-line arguments as the system holds them.
#pragma once

#include <vector>

#include "platform/native_path.h"

namespace quill {

// The arguments after the program's name, each exactly as the system
// holds it (Windows: from the wide command line, UTF-16 throughout).
std::vector<NativePath> GetNativeArguments();

}  // namespace quill
