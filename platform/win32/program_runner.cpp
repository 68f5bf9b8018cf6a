#include "platform/program_runner.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32/utf16.h"

namespace quill {
namespace {

// Closes a handle when it goes out of scope.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE Get() const { return handle_; }
  HANDLE* Receive() { return &handle_; }
  bool IsValid() const {
    return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
  }
  void Close() {
    if (IsValid()) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Quotes one argument so that the C run time's splitter gives it back
// unchanged: backslashes are doubled only where a quote follows them.
std::wstring Quote(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// The folder of this process's executable, with a trailing backslash.
std::wstring OwnFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(),
                                            static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

class ConsoleProgramRunner final : public ProgramRunner {
 public:
  explicit ConsoleProgramRunner(std::wstring program)
      : program_(std::move(program)) {}

  ProgramRun Run(const std::string& folder,
                 const std::string& argument) override {
    ProgramRun run;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    OwnedHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.Receive(), writeEnd.Receive(), &inheritable, 0))
      return run;
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    // Empty standard input: the program finds no console to wait on.
    OwnedHandle input(CreateFileW(L"NUL", GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!input.IsValid()) return run;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.Get();
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    std::wstring commandLine =
        Quote(program_) + L" " + Quote(Utf8ToUtf16(argument));
    const std::wstring wideFolder = Utf8ToUtf16(folder);
    PROCESS_INFORMATION process{};
    // No console at all: nothing to show, no key to wait for, and no console
    // host process that would inherit the pipe along with the program.
    if (!CreateProcessW(program_.c_str(), commandLine.data(), nullptr, nullptr,
                        TRUE, DETACHED_PROCESS, nullptr,
                        folder.empty() ? nullptr : wideFolder.c_str(), &startup,
                        &process)) {
      return run;
    }
    OwnedHandle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    writeEnd.Close();
    input.Close();

    // Read while the program runs, so that it never waits on a full pipe,
    // and stop once it has ended and the pipe is drained: a process that
    // inherited the pipe from it may keep it open longer.
    std::string bytes;
    bool ended = false;
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(readEnd.Get(), nullptr, 0, nullptr, &available,
                         nullptr)) {
        available = 0;
        ended = true;  // the pipe is broken: every writer is gone
      }
      if (available > 0) {
        char buffer[4096];
        DWORD received = 0;
        if (!ReadFile(readEnd.Get(), buffer,
                      std::min<DWORD>(available, sizeof buffer), &received,
                      nullptr)) {
          break;
        }
        bytes.append(buffer, received);
        continue;
      }
      if (ended) break;
      ended = WaitForSingleObject(processHandle.Get(), 20) == WAIT_OBJECT_0;
    }
    WaitForSingleObject(processHandle.Get(), INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(processHandle.Get(), &status);
    run.started = true;
    run.exitStatus = static_cast<int>(status);
    run.output = ProgramTextToUtf8(bytes);
    return run;
  }

 private:
  std::wstring program_;
};

}  // namespace

std::unique_ptr<ProgramRunner> CreateSystemProgramRunner() {
  return std::make_unique<ConsoleProgramRunner>(OwnFolder() +
                                                L"Quillverantix.exe");
}

}  // namespace quill
