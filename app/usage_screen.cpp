#include "app/usage_screen.h"

#include <cstring>
#include <string_view>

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

void PrintFileManagerEntries() {
  Print(
      "Or right click files in a file manager:\r\n"
      "  Thunar:            Send To > Quillverantix (Base64)\r\n"
      "  Dolphin:           Quillverantix (Base64)\r\n"
      "  Nautilus and Nemo: Scripts > Quillverantix, once linked\r\n"
      "Each has a twin, Quillverantix (data: URL), which copies the files'\r\n"
      "data: URLs to the clipboard and writes no file.\r\n\r\n");
  Print(
      "The entries are below share/ of the installation (/usr for the\r\n"
      "package, /usr/local from the sources): Thunar/sendto,\r\n"
      "kio/servicemenus, and quillverantix/nautilus-script and\r\n"
      "nautilus-script-data-url, which you link into\r\n"
      "~/.local/share/nautilus/scripts or "
      "~/.local/share/nemo/scripts.\r\n\r\n");
  Print(
      "Several files:    quillverantix-sendto FILE...\r\n"
      "Their data: URLs: quillverantix-sendto --data-url FILE...\r\n"
      "More: man quillverantix-sendto\r\n");
}

}  // namespace

void ShowUsageScreen(Services& services) {
  PrintCommandForm();
  if (services.sendToRoute == SendToRoute::kFileManagerEntries) {
    PrintFileManagerEntries();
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
