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

// The whole screen that explains the file managers' entries (Linux).
inline const std::string kFileManagerUsage = OnConsole(
    "Usage:\r\n\r\n"
    "Quillverantix SourceFilePath.EXT\r\n\r\n"
    "Use quotation marks when specifying long filenames or paths with "
    "spaces\r\n"
    "Or right click files in a file manager:\r\n"
    "  Thunar:            Send To > Quillverantix (Base64)\r\n"
    "  Dolphin:           Quillverantix (Base64)\r\n"
    "  Nautilus and Nemo: Scripts > Quillverantix, once linked\r\n"
    "Each has a twin, Quillverantix (data: URL), which copies the files'\r\n"
    "data: URLs to the clipboard and writes no file.\r\n\r\n"
    "The entries are below share/ of the installation (/usr for the\r\n"
    "package, /usr/local from the sources): Thunar/sendto,\r\n"
    "kio/servicemenus, and quillverantix/nautilus-script and\r\n"
    "nautilus-script-data-url, which you link into\r\n"
    "~/.local/share/nautilus/scripts or ~/.local/share/nemo/scripts.\r\n\r\n"
    "Several files:    quillverantix-sendto FILE...\r\n"
    "Their data: URLs: quillverantix-sendto --data-url FILE...\r\n"
    "More: man quillverantix-sendto\r\n");

// The folder line when the system names no SendTo folder.
inline const std::string kNoSendToFolder =
    "(there is no SendTo folder on this system)";

}  // namespace quill::testing
