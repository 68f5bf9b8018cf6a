// Test helper for the end-to-end test under Wine, which drops the clipboard
// once the last program using it has ended; a reader started after the tool
// would find nothing. This program starts the tool itself, waits for it and
// then reads the clipboard while the clipboard is still alive.
//
//   clipcheck [--standard-handles=<kind>] <clipboard file> <program>
//             [arguments...]
//
// Before the program starts, the clipboard is set to the text "untouched",
// so a run that must leave the clipboard alone can be told from one that
// emptied or filled it. The program inherits standard input, output and
// error. Its exit status becomes ours. The clipboard's CF_TEXT is written to
// <clipboard file> without the terminating zero; when the clipboard holds no
// text, the file is not created. Failures of our own end with a status of
// 100 or more.
//
// With --standard-handles the program gets no usable standard input, output
// or error, as from a parent that passes none: "none" (null handles),
// "invalid" (INVALID_HANDLE_VALUE) or "uninherited" (a handle of ours that
// the program does not inherit).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win32/command_line.h"

namespace {

using quill::win32::QuoteArgument;

constexpr int kUsageError = 100;
constexpr int kStartError = 101;
constexpr int kClipboardError = 102;

// The standard handles to give the program instead of ours, as a parent
// that passes none would; false for an unknown kind.
bool UnusableStandardHandle(const char* kind, HANDLE& handle) {
  if (std::strcmp(kind, "none") == 0) {
    handle = nullptr;
  } else if (std::strcmp(kind, "invalid") == 0) {
    handle = INVALID_HANDLE_VALUE;
  } else if (std::strcmp(kind, "uninherited") == 0) {
    handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // not inheritable
  } else {
    return false;
  }
  return true;
}

// Runs the command with our standard handles, or with `replacement` for
// each when one is given; its exit status, or -1.
int RunInheriting(std::string commandLine, const HANDLE* replacement) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE* handle :
       {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError}) {
    if (replacement != nullptr) {
      *handle = *replacement;
      continue;
    }
    SetHandleInformation(*handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

bool WriteFileWhole(const char* path, const char* data, std::size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

bool PutOnClipboard(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return false;
  std::memcpy(GlobalLock(block), text, size);
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(block);
    return false;
  }
  const bool placed =
      EmptyClipboard() && SetClipboardData(CF_TEXT, block) != nullptr;
  CloseClipboard();
  if (!placed) GlobalFree(block);
  return placed;
}

// Saves the clipboard's text to `path`; true also when it holds none.
bool SaveClipboardText(const char* path) {
  if (!OpenClipboard(nullptr)) return false;
  bool saved = true;
  if (const HANDLE data = GetClipboardData(CF_TEXT)) {
    const auto* text = static_cast<const char*>(GlobalLock(data));
    saved = text != nullptr &&
            WriteFileWhole(path, text, strnlen(text, GlobalSize(data)));
    if (text != nullptr) GlobalUnlock(data);
  }
  CloseClipboard();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kHandlesOption = "--standard-handles=";
  HANDLE replacement = nullptr;
  bool replace = false;
  if (argc > 1 && std::string_view(argv[1]).starts_with(kHandlesOption)) {
    replace =
        UnusableStandardHandle(argv[1] + kHandlesOption.size(), replacement);
    if (!replace) argc = 1;  // an unknown kind: show the usage
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: clipcheck [--standard-handles=none|invalid|"
                 "uninherited] <clipboard file> <program> ...\n");
    return kUsageError;
  }
  std::string commandLine = QuoteArgument(argv[2]);
  for (int i = 3; i < argc; ++i) commandLine += " " + QuoteArgument(argv[i]);

  if (!PutOnClipboard("untouched")) {
    std::fprintf(stderr, "clipcheck: cannot set the clipboard\n");
    return kClipboardError;
  }
  const int status =
      RunInheriting(commandLine, replace ? &replacement : nullptr);
  if (status < 0) {
    std::fprintf(stderr, "clipcheck: cannot start %s\n", argv[2]);
    return kStartError;
  }
  if (!SaveClipboardText(argv[1])) {
    std::fprintf(stderr, "clipcheck: cannot read the clipboard\n");
    return kClipboardError;
  }
  return status;
}
