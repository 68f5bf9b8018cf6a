#include "app/quillverantix.h"
#include "platform/clipboard.h"
#include "platform/file.h"

int main(int argc, char** argv) {
  auto file = quill::CreateSystemFile();
  auto clipboard = quill::CreateSystemClipboard();
  quill::Services services{*file, *clipboard};
  return quill::RunQuillverantix(argc > 1 ? argv[1] : nullptr, services);
}
