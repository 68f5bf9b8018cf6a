#include "app/usage_screen.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/installed_entries.h"
#include "app/visible_name.h"
#include "codec/base64.h"
#include "platform/console_output.h"
#include "platform/special_folder.h"

namespace quill {
namespace {

// Stands on the folder line when the system cannot name a SendTo folder.
constexpr char kNoSendToFolder[] = "(there is no SendTo folder on this system)";

void PrintSendToFolder(SpecialFolders& folders) {
  char folder[kPathBufferSize] = {};
  std::memcpy(folder, kNoSendToFolder, sizeof kNoSendToFolder);
  // The result needs no look: a failed lookup leaves the text above.
  folders.FindSendToFolder(folder);
  Print("The SendTo folder is here on your computer:\r\n\r\n");
  // As plain text: a "%" in the path is no directive.
  Print(std::string_view(folder, strnlen(folder, sizeof folder)));
  Print("\r\n\r\n");
}

void PrintCommandForm() {
  Print("Usage:\r\n\r\n");
  Print("Quillverantix SourceFilePath.EXT\r\n\r\n");
  Print(
      "Use quotation marks when specifying long filenames or paths with "
      "spaces\r\n");
}

void PrintEntryNames() {
  Print(
      "Or right click files in a file manager:\r\n"
      "  Thunar:   Send To > Quillverantix (Base64)\r\n"
      "  Dolphin:  Quillverantix (Base64)\r\n"
      "  Nemo:     Quillverantix (Base64)\r\n"
      "  Nautilus: Scripts > Quillverantix (Base64), once linked\r\n"
      "Each has a twin, Quillverantix (data: URL), which copies the files'\r\n"
      "data: URLs to the clipboard and writes no file. Dolphin and Nemo\r\n"
      "offer neither on a selection that holds a folder.\r\n\r\n");
}

// Where this copy's entries are, from the program's own folder.
void PrintEntryFolders(SpecialFolders& folders) {
  std::string programFolder;
  const bool known = folders.FindProgramFolder(programFolder);
  const auto share =
      known ? InstalledShare(folders, programFolder) : std::nullopt;
  if (share) {
    Print("This copy's entries are below ");
    Print(ShownName(*share));
    Print(
        ":\r\n"
        "Thunar/sendto, kio/servicemenus and nemo/actions, which the file\r\n"
        "managers read there, and quillverantix/nautilus-script and\r\n"
        "nautilus-script-data-url, which you link into\r\n"
        "~/.local/share/nautilus/scripts.\r\n\r\n");
    return;
  }
  Print("This copy");
  if (known) {
    Print(" (in ");
    Print(ShownName(programFolder));
    Print(")");
  }
  Print(
      " has no file-manager entries installed\r\n"
      "beside it: the package and cmake --install bring them.\r\n\r\n");
}

void PrintFileManagerEntries(SpecialFolders& folders) {
  PrintEntryNames();
  PrintEntryFolders(folders);
  Print(
      "Several files:    quillverantix-sendto FILE...\r\n"
      "Their data: URLs: quillverantix-sendto --data-url FILE...\r\n"
      "More: man quillverantix-sendto\r\n");
}

}  // namespace

void ShowUsageScreen(Services& services) {
  PrintCommandForm();
  if (services.sendToRoute == SendToRoute::kFileManagerEntries) {
    PrintFileManagerEntries(services.specialFolders);
    FreeBase64Buffers();  // none is held here; released all the same
    return;
  }
  Print(
      "You can generate a shortcut to this EXE and move it into your SendTo "
      "folder.\r\n");
  Print(
      "Then you can right click a file and select \"Send to "
      "Quillverantix\".\r\n\r\n");
  PrintSendToFolder(services.specialFolders);
  FreeBase64Buffers();  // none is held here; released all the same
  services.keyboard.WaitForKey();
}

}  // namespace quill
