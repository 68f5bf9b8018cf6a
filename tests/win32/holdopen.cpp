// Test helper: holds a file open with no sharing, or holds the clipboard
// open, as another program using it would, until told to let go.
//
//   holdopen <file> <ready file> <release file>
//   holdopen --clipboard <ready file> <release file>
//
// Creates <ready file> once it holds, then waits until <release file> exists
// (for at most a minute) and ends.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool HoldFile(const char* path) {
  return CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr) != INVALID_HANDLE_VALUE;
}

// Opens the clipboard for a window of ours, which keeps every other window
// and task from opening it. Another program may have it open for a moment
// (Wine's own clipboard manager, after a change): tried for a few seconds.
bool HoldClipboard() {
  const HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0,
                                      HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (window == nullptr) return false;
  for (int waited = 0; waited < 5000; waited += 10) {
    if (OpenClipboard(window)) return true;
    Sleep(10);
  }
  return false;
}

bool Exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: holdopen <file>|--clipboard <ready> <release>\n");
    return 2;
  }
  const bool held = std::strcmp(argv[1], "--clipboard") == 0
                        ? HoldClipboard()
                        : HoldFile(argv[1]);
  if (!held) return 1;
  std::FILE* ready = std::fopen(argv[2], "wb");
  if (ready == nullptr) return 1;
  std::fclose(ready);
  for (int waited = 0; waited < 60000 && !Exists(argv[3]); waited += 50)
    Sleep(50);
  return 0;  // ending releases what is held
}
