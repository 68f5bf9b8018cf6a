// Test helper: starts a program on a file whose name holds an unpaired
// surrogate, which no UTF-8 command line can carry.
//
//   surrogate_run <folder> <program> [<option>...]
//
// Creates "<folder>\a<U+D800>.png" holding "Man" where the system can,
// runs <program> with the options, then its full path, through a UTF-16
// command line, and prints
// the program's exit status, then "made" or "none" for whether
// "<folder>\a<U+D800>.TXT" exists. The file and its .TXT are removed again.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Widen(const char* text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
  wide.resize(wide.size() - 1);
  return wide;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  const std::wstring stem = Widen(argv[1]) + L"\\a\xD800";
  const std::wstring source = stem + L".png", text = stem + L".TXT";
  // Wine keeps no such name on a Linux file system and refuses to create
  // it; the name is handed over all the same, as Send To would hand over an
  // NTFS file's.
  const HANDLE file = CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, "Man", 3, &written, nullptr);
    CloseHandle(file);
  }

  std::wstring commandLine = L"\"" + Widen(argv[2]) + L"\"";
  for (int i = 3; i < argc; ++i) commandLine += L" " + Widen(argv[i]);
  commandLine += L" \"" + source + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return 102;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  const bool made = GetFileAttributesW(text.c_str()) != INVALID_FILE_ATTRIBUTES;
  std::printf("%lu\n%s\n", static_cast<unsigned long>(status),
              made ? "made" : "none");
  DeleteFileW(text.c_str());
  DeleteFileW(source.c_str());
  return 0;
}
