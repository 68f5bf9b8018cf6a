// The texts the program prints without an argument, as the tests expect
// them byte for byte from this build.
#pragma once

#include <string>

#include "console_text.h"

namespace quill::testing {

inline const std::string kBanner = OnConsole(
    "Quillverantix\r\n=============\r\n\r\n"
    "(c) 2026 The Quillverantix team. Files to Base64 for the web.\r\n\r\n");

// The usage screen up to the folder line, which follows it.
inline const std::string kUsageUpToFolder = OnConsole(
    "Usage:\r\n\r\n"
    "Quillverantix SourceFilePath.EXT\r\n\r\n"
    "Use quotation marks when specifying long filenames or paths with "
    "spaces\r\n"
    "You can generate a shortcut to this EXE and move it into your SendTo "
    "folder.\r\n"
    "Then you can right click a file and select \"Send to "
    "Quillverantix\".\r\n\r\n"
    "The SendTo folder is here on your computer:\r\n\r\n");

// The folder line when the system names no SendTo folder, as on Linux.
inline const std::string kNoSendToFolder =
    "(there is no SendTo folder on this system)";

}  // namespace quill::testing
