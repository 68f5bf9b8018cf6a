#include "platform/program_runner.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/win32/command_line.h"
#include "platform/win32/full_path.h"
#include "platform/win32/utf16.h"

namespace quill {

const char* const kProgramName = "Quillverantix.exe";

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

// The system's message for `error`, as UTF-8 on one line.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text == nullptr ? L"" : std::wstring(text, length));
  LocalFree(text);
  while (!message.empty() && std::wcschr(L"\r\n .", message.back()))
    message.pop_back();
  return "error " + std::to_string(error) +
         (message.empty() ? "" : " (" + Utf16ToUtf8(message) + ")");
}

std::uint64_t Ticks(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

class Win32RunningProgram final : public RunningProgram {
 public:
  Win32RunningProgram(HANDLE process, HANDLE output)
      : process_(process), output_(output) {}
  ~Win32RunningProgram() override { Stop(); }

  bool WaitForEnd(std::chrono::milliseconds wait) override {
    const ULONGLONG deadline = GetTickCount64() + wait.count();
    for (;;) {
      // Read while it runs, so that it never waits on a full pipe.
      ReadAvailable();
      if (WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0) {
        // What it wrote before it ended; a process that inherited the pipe
        // from it may keep it open longer, and is not waited for.
        ReadAvailable();
        return true;
      }
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      WaitForSingleObject(
          process_.Get(),
          static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 20)));
    }
  }

  ProgramActivity Activity() override {
    ProgramActivity activity;
    activity.outputBytes = received_;
    FILETIME created, ended, kernel, user;
    if (GetProcessTimes(process_.Get(), &created, &ended, &kernel, &user))
      activity.processorMs = (Ticks(kernel) + Ticks(user)) / 10000;  // 100 ns
    IO_COUNTERS io{};
    if (GetProcessIoCounters(process_.Get(), &io)) {
      activity.transferredBytes =
          io.ReadTransferCount + io.WriteTransferCount + io.OtherTransferCount;
    }
    return activity;
  }

  void Stop() override {
    if (WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0) return;
    TerminateProcess(process_.Get(), 1);
    WaitForSingleObject(process_.Get(), INFINITE);
    ReadAvailable();
  }

  ProgramEnd End() override {
    DWORD status = 1;
    GetExitCodeProcess(process_.Get(), &status);
    ProgramEnd end;
    end.status = static_cast<int>(status);
    end.output = ProgramTextToUtf8(bytes_);
    return end;
  }

 private:
  void ReadAvailable() {
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(output_.Get(), nullptr, 0, nullptr, &available,
                         nullptr) ||
          available == 0) {
        return;
      }
      char buffer[4096];
      DWORD received = 0;
      if (!ReadFile(output_.Get(), buffer,
                    std::min<DWORD>(available, sizeof buffer), &received,
                    nullptr)) {
        return;
      }
      bytes_.append(buffer, received);
      received_ += received;
    }
  }

  OwnedHandle process_;
  OwnedHandle output_;
  std::string bytes_;
  std::uint64_t received_ = 0;
};

// The job that every program this process starts runs in. Its one handle
// is closed when this process ends, however it ends, and that ends them:
// a run never outlives the companion unsupervised. Null when the system
// gives none.
HANDLE CompanionJob() {
  static const HANDLE job = [] {
    HANDLE created = CreateJobObjectW(nullptr, nullptr);
    if (created == nullptr) return created;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation,
                                 &limits, sizeof limits)) {
      CloseHandle(created);
      return HANDLE{nullptr};
    }
    return created;
  }();
  return job;
}

class ConsoleProgramRunner final : public ProgramRunner {
 public:
  explicit ConsoleProgramRunner(std::wstring program)
      : program_(std::move(program)) {}

  std::unique_ptr<RunningProgram> Start(const RunPlan& plan,
                                        std::string& whyNot) override {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    OwnedHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.Receive(), writeEnd.Receive(), &inheritable, 0)) {
      whyNot = SystemMessage(GetLastError());
      return nullptr;
    }
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    // Empty standard input: the program finds no console to wait on.
    OwnedHandle input(CreateFileW(L"NUL", GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!input.IsValid()) {
      whyNot = SystemMessage(GetLastError());
      return nullptr;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.Get();
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    // UTF-16 from the command line that Send To gave us to this one: the
    // name arrives code unit for code unit.
    std::wstring commandLine = win32::QuoteArgument(program_) + L" " +
                               win32::QuoteArgument(plan.argument);
    PROCESS_INFORMATION process{};
    // No console at all: nothing to show, no key to wait for, and no console
    // host process that would inherit the pipe along with the program.
    // Suspended until it is in the companion's job.
    if (!CreateProcessW(program_.c_str(), commandLine.data(), nullptr, nullptr,
                        TRUE, DETACHED_PROCESS | CREATE_SUSPENDED, nullptr,
                        plan.folder.empty() ? nullptr : plan.folder.c_str(),
                        &startup, &process)) {
      whyNot = SystemMessage(GetLastError());
      return nullptr;
    }
    // Where the system refuses a job of our own (one that we run in forbids
    // it), the program runs in that one.
    if (const HANDLE job = CompanionJob())
      AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    auto program =
        std::make_unique<Win32RunningProgram>(process.hProcess, readEnd.Get());
    *readEnd.Receive() = nullptr;  // the running program owns it now
    return program;
  }

  std::chrono::steady_clock::time_point Now() override {
    return std::chrono::steady_clock::now();
  }

  // Asked of the exact name, as the program opens it: "photo." beside a
  // folder "photo" is a file.
  bool IsFolder(const NativePath& path) override {
    const auto exact = win32::SystemPath(path);
    if (!exact) return false;
    const DWORD attributes = GetFileAttributesW(exact->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
