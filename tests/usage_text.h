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

// The screen that explains the file managers' entries (Linux), with the
// paragraph that says where this copy's are: EntriesBelow() or
// NoEntriesIn().
inline std::string FileManagerUsage(const std::string& entryFolders) {
  return OnConsole(
             "Usage:\r\n\r\n"
             "Quillverantix SourceFilePath.EXT\r\n\r\n"
             "Use quotation marks when specifying long filenames or paths "
             "with spaces\r\n"
             "Or right click files in a file manager:\r\n"
             "  Thunar:   Send To > Quillverantix (Base64)\r\n"
             "  Dolphin:  Quillverantix (Base64)\r\n"
             "  Nemo:     Quillverantix (Base64)\r\n"
             "  Nautilus: Scripts > Quillverantix (Base64), once linked\r\n"
             "Each has a twin, Quillverantix (data: URL), which copies the "
             "files'\r\n"
             "data: URLs to the clipboard and writes no file. Dolphin and "
             "Nemo\r\n"
             "offer neither on a selection that holds a folder.\r\n\r\n") +
         entryFolders +
         OnConsole(
             "Several files:    quillverantix-sendto FILE...\r\n"
             "Their data: URLs: quillverantix-sendto --data-url FILE...\r\n"
             "More: man quillverantix-sendto\r\n");
}

// Where the entries of an installation with the share/ folder `share` are.
inline std::string EntriesBelow(const std::string& share) {
  return OnConsole("This copy's entries are below " + share +
                   ":\r\n"
                   "Thunar/sendto, kio/servicemenus and nemo/actions, which "
                   "the file\r\n"
                   "managers read there, and quillverantix/nautilus-script "
                   "and\r\n"
                   "nautilus-script-data-url, which you link into\r\n"
                   "~/.local/share/nautilus/scripts.\r\n\r\n");
}

// That a copy in `folder` (empty: the system could not say) has none.
inline std::string NoEntriesIn(const std::string& folder) {
  return OnConsole("This copy" +
                   (folder.empty() ? std::string() : " (in " + folder + ")") +
                   " has no file-manager entries installed\r\n"
                   "beside it: the package and cmake --install bring "
                   "them.\r\n\r\n");
}

// The folder line when the system names no SendTo folder.
inline const std::string kNoSendToFolder =
    "(there is no SendTo folder on this system)";

}  // namespace quill::testing
