// The floor of a Windows conversion: the input, output and clipboard work
// that any run must do, without the encoding. Reads <input> in 768 KiB
// blocks, fills 4/3 as many characters per block (whole groups of 4, as the
// text has) in one CF_TEXT block of the text's final size, writes each
// block's characters to a new file <output> from there, and hands the block
// to the clipboard, as the program does.
//   windows_floor <input> <output>
//   windows_floor --memcpy <input>   only the text's block, filled by memcpy
//                                    from one block's characters: no file
//                                    and no clipboard
// No conversion can do less work than the first form; bench/windows_end_to_end
// reports every command as a multiple of its time.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kBlock = 768 * 1024;
constexpr DWORD kText = kBlock / 3 * 4;

int Fail(const char* what) {
  std::fprintf(stderr, "windows_floor: %s (error %lu)\n", what,
               static_cast<unsigned long>(GetLastError()));
  return 1;
}

bool WriteAll(HANDLE file, const char* text, DWORD count) {
  DWORD put = 0;
  return WriteFile(file, text, count, &put, nullptr) && put == count;
}

bool HandOver(HGLOBAL block) {
  if (!OpenClipboard(nullptr)) return false;
  const bool taken =
      EmptyClipboard() && SetClipboardData(CF_TEXT, block) != nullptr;
  CloseClipboard();
  return taken;
}

}  // namespace

int main(int argc, char** argv) {
  const bool memcpyOnly = argc == 3 && std::strcmp(argv[1], "--memcpy") == 0;
  if (argc != 3) {
    std::fprintf(stderr, "usage: windows_floor [--memcpy] <input> <output>\n");
    return 2;
  }
  const HANDLE in = CreateFileA(argv[memcpyOnly ? 2 : 1], GENERIC_READ, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size{};
  if (in == INVALID_HANDLE_VALUE || !GetFileSizeEx(in, &size))
    return Fail("input");
  const SIZE_T textLength = SIZE_T(size.QuadPart + 2) / 3 * 4;
  static char input[kBlock];
  static char characters[kText];
  std::memset(characters, 'A', kText);  // as a text would be
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, textLength + 1);
  char* text = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (text == nullptr) return Fail("memory");

  if (memcpyOnly) {
    for (SIZE_T at = 0; at < textLength; at += kText) {
      const SIZE_T count = textLength - at < kText ? textLength - at : kText;
      std::memcpy(text + at, characters, count);
    }
    text[textLength] = '\0';
    return 0;
  }

  const HANDLE out = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return Fail("output");
  SIZE_T at = 0;
  DWORD got = 0;
  while (ReadFile(in, input, kBlock, &got, nullptr) && got > 0) {
    const DWORD count = (got + 2) / 3 * 4;
    if (at + count > textLength) return Fail("input grew");
    std::memcpy(text + at, characters, count);
    if (!WriteAll(out, text + at, count)) return Fail("write");
    at += count;
  }
  text[at] = '\0';
  GlobalUnlock(block);
  CloseHandle(in);
  if (!CloseHandle(out)) return Fail("close");
  return HandOver(block) ? 0 : Fail("clipboard");
}
