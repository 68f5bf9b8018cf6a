#include "app/quillverantix.h"
#include "platform/clipboard.h"
#include "platform/console_key.h"
#include "platform/file.h"
#include "platform/special_folder.h"

int main(int argc, char** argv) {
  auto file = quill::CreateSystemFile();
  auto clipboard = quill::CreateSystemClipboard();
  auto specialFolders = quill::CreateSystemSpecialFolders();
  auto keyboard = quill::CreateSystemConsoleKeyboard();
  quill::Services services{*file, *clipboard, *specialFolders, *keyboard};
  return quill::RunQuillverantix(argc > 1 ? argv[1] : nullptr, services);
}
