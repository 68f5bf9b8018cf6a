#include "platform/program_runner.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/win32/command_line.h"
#include "platform/win32/utf16.h"

namespace quill {

const char* const kProgramName = "Quillverantix.exe";
const char* const kCompanionName = "QuillverantixSendTo.exe";
const char* const kCompanionManual =
    "README.txt, in the folder of Quillverantix.exe";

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

// The program's output as it arrives: a read of the pipe is always pending,
// and its event is set once it has completed, so that a wait can include
// it.
class OutputReader {
 public:
  explicit OutputReader(HANDLE pipe)
      : pipe_(pipe), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    overlapped_.hEvent = event_.Get();
  }
  ~OutputReader() {
    if (!pending_) return;
    // The buffer and the OVERLAPPED stay until the system lets go of them.
    CancelIo(pipe_.Get());
    DWORD received = 0;
    GetOverlappedResult(pipe_.Get(), &overlapped_, &received, TRUE);
  }
  OutputReader(const OutputReader&) = delete;
  OutputReader& operator=(const OutputReader&) = delete;

  // Set once a read has completed; null once the pipe has ended.
  HANDLE Event() const { return pipe_.IsValid() ? event_.Get() : nullptr; }

  // Takes what has arrived into `bytes`, without waiting for more; leaves
  // a read pending for what comes next. Returns the number of bytes taken.
  std::uint64_t TakeArrived(std::string& bytes) {
    std::uint64_t taken = 0;
    while (pipe_.IsValid()) {
      if (!pending_) {
        if (!ReadFile(pipe_.Get(), buffer_, sizeof buffer_, nullptr,
                      &overlapped_) &&
            GetLastError() != ERROR_IO_PENDING) {
          pipe_.Close();  // every writer is gone
          break;
        }
        pending_ = true;
      }
      DWORD received = 0;
      if (!GetOverlappedResult(pipe_.Get(), &overlapped_, &received, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) break;
        pending_ = false;
        pipe_.Close();
        break;
      }
      pending_ = false;
      bytes.append(buffer_, received);
      taken += received;
    }
    return taken;
  }

 private:
  OwnedHandle pipe_;  // overlapped
  OwnedHandle event_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  char buffer_[4096];
};

class Win32RunningProgram final : public RunningProgram {
 public:
  Win32RunningProgram(HANDLE process, HANDLE output)
      : process_(process), output_(output) {}
  ~Win32RunningProgram() override { Stop(); }

  bool WaitForEnd(std::chrono::milliseconds wait) override {
    const ULONGLONG deadline = GetTickCount64() + wait.count();
    for (;;) {
      // Read while it runs, so that it never waits on a full pipe.
      ReadArrived();
      if (WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0) {
        // What it wrote before it ended; a process that inherited the pipe
        // from it may keep it open longer, and is not waited for.
        ReadArrived();
        return true;
      }
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      // Woken by its end or its output, whichever comes first.
      const HANDLE events[] = {process_.Get(), output_.Event()};
      WaitForMultipleObjects(events[1] != nullptr ? 2 : 1, events, FALSE,
                             static_cast<DWORD>(deadline - now));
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
    ReadArrived();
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
  void ReadArrived() { received_ += output_.TakeArrived(bytes_); }

  OwnedHandle process_;
  OutputReader output_;
  std::string bytes_;
  std::uint64_t received_ = 0;
};

// A pipe for the program's output: its reading end ours, to be read
// overlapped (an anonymous pipe cannot be), its writing end one the program
// inherits. False when the system refuses one.
bool MakeOutputPipe(OwnedHandle& readEnd, OwnedHandle& writeEnd) {
  static LONG made = 0;
  const std::wstring name = L"\\\\.\\pipe\\QuillverantixSendTo-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(InterlockedIncrement(&made));
  // Only one end to connect, and the pipe ours from the start: no other
  // process can have made one of that name first or connect in between.
  *readEnd.Receive() =
      CreateNamedPipeW(name.c_str(),
                       PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED |
                           FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       1, 0, 65536, 0, nullptr);
  if (!readEnd.IsValid()) return false;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  *writeEnd.Receive() = CreateFileW(name.c_str(), GENERIC_WRITE, 0,
                                    &inheritable, OPEN_EXISTING, 0, nullptr);
  return writeEnd.IsValid();
}

// The job that every program this process starts runs in. Its one handle
// is closed when this process ends, however it ends, and that ends them:
// a run never outlives the companion unsupervised.
struct Job {
  HANDLE handle = nullptr;  // null when the system gives none
  // This process is in it, so that every program it starts is in it from
  // its first instant: an end of the companion between a program's
  // creation and its assignment would leave that program behind.
  bool holdsCompanion = false;
};

const Job& CompanionJob() {
  static const Job job = [] {
    Job created{CreateJobObjectW(nullptr, nullptr)};
    if (created.handle == nullptr) return created;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(created.handle,
                                 JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
      CloseHandle(created.handle);
      return Job{};
    }
    // Refused where a job that we already run in forbids another (before
    // Windows 8): each program is then assigned once created.
    created.holdsCompanion =
        AssignProcessToJobObject(created.handle, GetCurrentProcess()) != 0;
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
    OwnedHandle readEnd, writeEnd;
    if (!MakeOutputPipe(readEnd, writeEnd)) {
      whyNot = SystemMessage(GetLastError());
      return nullptr;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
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
    const Job& job = CompanionJob();
    const bool assignLater = job.handle != nullptr && !job.holdsCompanion;
    // No console at all: nothing to show, no key to wait for, and no console
    // host process that would inherit the pipe along with the program.
    // Outside the companion's job, suspended until it is in it.
    const DWORD flags =
        DETACHED_PROCESS | (assignLater ? CREATE_SUSPENDED : DWORD{0});
    if (!CreateProcessW(program_.c_str(), commandLine.data(), nullptr, nullptr,
                        TRUE, flags, nullptr,
                        plan.folder.empty() ? nullptr : plan.folder.c_str(),
                        &startup, &process)) {
      whyNot = SystemMessage(GetLastError());
      return nullptr;
    }
    // Where the system refuses a job of our own (one that we run in forbids
    // it), the program runs in that one.
    if (assignLater) {
      AssignProcessToJobObject(job.handle, process.hProcess);
      ResumeThread(process.hThread);
    }
    CloseHandle(process.hThread);
    auto program =
        std::make_unique<Win32RunningProgram>(process.hProcess, readEnd.Get());
    *readEnd.Receive() = nullptr;  // the running program owns it now
    return program;
  }

  std::chrono::steady_clock::time_point Now() override {
    return std::chrono::steady_clock::now();
  }

  bool IsFolder(const NativePath& path) override { return NamesFolder(path); }

 private:
  std::wstring program_;
};

}  // namespace

std::unique_ptr<ProgramRunner> CreateSystemProgramRunner() {
  return std::make_unique<ConsoleProgramRunner>(OwnFolder() +
                                                Utf8ToUtf16(kProgramName));
}

}  // namespace quill
