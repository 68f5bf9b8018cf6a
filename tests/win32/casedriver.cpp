// Test helper that runs a list of programs under Wine from one process, so a
// whole list costs one Wine start where each start is expensive (32-bit Wine
// under an emulator takes about a minute for one). For each case it records
// what the Linux-side test then checks: the exit status, standard output and
// error, and the clipboard's text afterwards.
//
//   casedriver <case file> <results folder>
//
// The case file is UTF-8, one case a line, fields separated by tabs:
//
//   <name> <options> <program> [arguments...]
//
// <options> is "-" or a comma-separated list of:
//   clipboard       set the clipboard to "untouched" first, and afterwards
//                   write its CF_TEXT, if it holds any, to <name>.clip
//   interrupt=<pattern>
//                   hold the clipboard while the program runs and, as soon
//                   as a file matching <pattern> exists, send Ctrl+C to the
//                   console; the program shares our console for that,
//                   which needs one (run us on a terminal). Every other
//                   program gets no console, and so no console input.
//   env=<variable>  write the value of our environment variable <variable>
//                   to <name>.env
//   background      start the program and go on with the next case; it is
//                   waited for after the last one (not with clipboard or
//                   interrupt, which need the clipboard to themselves)
//
// Every program starts in our current folder with standard input from NUL.
// Into the results folder go its standard output (<name>.out), its error
// (<name>.err), its exit status in decimal (<name>.status), and a line for
// it in casedriver.log with the time the program ran. The arguments reach the
// program through a UTF-16 command line, so names outside the 8-bit code
// page arrive whole. A program that runs longer than the time limit is ended
// and its status written as "timeout". Failures of our own end with a
// status of 100 or more.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/command_line.h"

namespace {

using quill::win32::QuoteArgument;

constexpr int kUsageError = 100;
constexpr int kCaseFileError = 101;
constexpr DWORD kTimeLimit = 15 * 60 * 1000;  // milliseconds

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(
      CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      wide.data(), size);
  return wide;
}

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(separator, start);
    fields.push_back(line.substr(start, end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

// Where the results go, ending in a backslash.
std::string resultsFolder;

struct Case {
  std::string name;
  bool clipboard = false;
  std::string interruptPattern;  // empty: no interruption
  std::string environmentName;   // empty: none recorded
  bool background = false;
  std::wstring commandLine;
};

bool ParseCase(const std::string& line, Case& parsed) {
  const std::vector<std::string> fields = Split(line, '\t');
  if (fields.size() < 3 || fields[0].empty()) return false;
  parsed.name = fields[0];
  if (fields[1] != "-") {
    for (const std::string& option : Split(fields[1], ',')) {
      if (option == "clipboard") {
        parsed.clipboard = true;
      } else if (option.rfind("interrupt=", 0) == 0) {
        parsed.interruptPattern = option.substr(10);
      } else if (option == "background") {
        parsed.background = true;
      } else if (option.rfind("env=", 0) == 0) {
        parsed.environmentName = option.substr(4);
      } else {
        return false;
      }
    }
  }
  // The clipboard is one: only a case that runs alone may use it.
  if (parsed.background &&
      (parsed.clipboard || !parsed.interruptPattern.empty())) {
    return false;
  }
  parsed.commandLine = QuoteArgument(Widen(fields[2]));
  for (std::size_t i = 3; i < fields.size(); ++i)
    parsed.commandLine += L" " + QuoteArgument(Widen(fields[i]));
  return true;
}

std::string Result(const Case& run, const char* extension) {
  return resultsFolder + run.name + extension;
}

bool WriteWhole(const std::string& path, const std::string& data) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written =
      std::fwrite(data.data(), 1, data.size(), file) == data.size();
  return std::fclose(file) == 0 && written;
}

// A window of ours to own the clipboard with: held for a window, the
// clipboard stays closed to every other window and task.
HWND ClipboardOwner() {
  static const HWND window = CreateWindowExA(
      0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return window;
}

bool PutOnClipboard(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return false;
  std::memcpy(GlobalLock(block), text, size);
  GlobalUnlock(block);
  if (!OpenClipboard(ClipboardOwner())) {
    GlobalFree(block);
    return false;
  }
  const bool placed =
      EmptyClipboard() && SetClipboardData(CF_TEXT, block) != nullptr;
  CloseClipboard();
  if (!placed) GlobalFree(block);
  return placed;
}

// Writes the clipboard's text to `path`; true also when it holds none.
bool SaveClipboardText(const std::string& path) {
  if (!OpenClipboard(ClipboardOwner())) return false;
  bool saved = true;
  if (const HANDLE data = GetClipboardData(CF_TEXT)) {
    const auto* text = static_cast<const char*>(GlobalLock(data));
    saved =
        text != nullptr &&
        WriteWhole(path, std::string(text, strnlen(text, GlobalSize(data))));
    if (text != nullptr) GlobalUnlock(data);
  }
  CloseClipboard();
  return saved;
}

HANDLE Inheritable(HANDLE handle) {
  if (handle != INVALID_HANDLE_VALUE)
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

HANDLE CreateForChild(const std::string& path, bool write) {
  return Inheritable(CreateFileA(
      path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Exists(const std::string& pattern) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// A started case: the program runs, its results are yet to be written.
struct Running {
  Case run;
  HANDLE process = nullptr;
  DWORD startTick = 0;
  FILETIME startTime{};
  bool holdsClipboard = false;
  double seconds = 0;  // from just before the program's start to its end
};

std::uint64_t Ticks(const FILETIME& time) {  // 100-ns units
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// From just before the start to the program's end, as the system recorded
// it, so a case waited for late still shows its own time. Under Wine the
// process's creation time comes after its start-up, which is the
// expensive part under an emulator, so it is not used.
double SecondsSince(const FILETIME& before, HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (Ticks(exited) - Ticks(before)) / 1e7;
}

// Waits for the program; for an interruption, sends Ctrl+C to the console
// once a file matching the pattern exists. The status text, or "" when
// the wait itself failed.
std::string WaitFor(const Running& running) {
  const std::string& pattern = running.run.interruptPattern;
  bool interrupted = pattern.empty();
  for (;;) {
    if (GetTickCount() - running.startTick >= kTimeLimit) {
      TerminateProcess(running.process, 1);
      WaitForSingleObject(running.process, INFINITE);
      return "timeout";
    }
    const DWORD result =
        WaitForSingleObject(running.process, interrupted ? 1000 : 1);
    if (result == WAIT_OBJECT_0) break;
    if (result != WAIT_TIMEOUT) return "";
    if (!interrupted && Exists(pattern)) {
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      interrupted = true;
    }
  }
  DWORD status = 0;
  if (!GetExitCodeProcess(running.process, &status)) return "";
  return std::to_string(status);
}

// Prepares and starts one case; false when it could not be started as
// asked.
bool StartCase(const Case& run, Running& running) {
  running.run = run;
  running.startTick = GetTickCount();
  GetSystemTimeAsFileTime(&running.startTime);
  if (!run.environmentName.empty()) {
    char value[4096];
    const DWORD length = GetEnvironmentVariableA(run.environmentName.c_str(),
                                                 value, sizeof value);
    if (length == 0 || length >= sizeof value ||
        !WriteWhole(Result(run, ".env"), std::string(value, length))) {
      return false;
    }
  }
  if (run.clipboard && !PutOnClipboard("untouched")) return false;
  running.holdsClipboard = !run.interruptPattern.empty();
  if (running.holdsClipboard && !OpenClipboard(ClipboardOwner())) {
    running.holdsClipboard = false;
    return false;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = CreateForChild("NUL", false);
  startup.hStdOutput = CreateForChild(Result(run, ".out"), true);
  startup.hStdError = CreateForChild(Result(run, ".err"), true);
  PROCESS_INFORMATION process{};
  std::wstring commandLine = run.commandLine;
  const bool started =
      startup.hStdInput != INVALID_HANDLE_VALUE &&
      startup.hStdOutput != INVALID_HANDLE_VALUE &&
      startup.hStdError != INVALID_HANDLE_VALUE &&
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                     running.holdsClipboard ? 0 : DETACHED_PROCESS, nullptr,
                     nullptr, &startup, &process);
  for (const HANDLE handle :
       {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  if (!started) return false;
  CloseHandle(process.hThread);
  running.process = process.hProcess;
  return true;
}

// Waits for a started case and writes its results; false when that failed.
bool FinishCase(Running& running) {
  std::string status = "";
  if (running.process != nullptr) {
    status = WaitFor(running);
    running.seconds = SecondsSince(running.startTime, running.process);
    CloseHandle(running.process);
    running.process = nullptr;
  }
  if (running.holdsClipboard) CloseClipboard();
  running.holdsClipboard = false;
  const Case& run = running.run;
  return !status.empty() && WriteWhole(Result(run, ".status"), status) &&
         (!run.clipboard || SaveClipboardText(Result(run, ".clip")));
}

// Ctrl+C is meant for the program under test; we carry on.
BOOL WINAPI KeepRunning(DWORD event) { return event == CTRL_C_EVENT; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: casedriver <case file> <results folder>\n");
    return kUsageError;
  }
  std::FILE* cases = std::fopen(argv[1], "rb");
  if (cases == nullptr) return kCaseFileError;
  std::string text;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, cases)) > 0;)
    text.append(chunk, got);
  std::fclose(cases);

  SetConsoleCtrlHandler(KeepRunning, TRUE);
  resultsFolder = std::string(argv[2]) + "\\";
  std::FILE* log = std::fopen((resultsFolder + "casedriver.log").c_str(), "wb");
  if (log == nullptr) return kCaseFileError;
  int failures = 0;
  const auto logResult = [&](Running& running, bool ok) {
    if (ok) {
      std::fprintf(log, "%s: ran in %.1f s\n", running.run.name.c_str(),
                   running.seconds);
    } else {
      std::fprintf(log, "%s: could not be run\n", running.run.name.c_str());
      ++failures;
    }
    std::fflush(log);
  };
  // Background cases run alongside the others and are waited for at the
  // end; the rest one after another.
  std::vector<Running> background;
  for (const std::string& line : Split(text, '\n')) {
    if (line.empty()) continue;
    Case run;
    Running running;
    if (!ParseCase(line, run)) {
      running.run.name = line.substr(0, line.find('\t'));
      logResult(running, false);
      continue;
    }
    // A console event may also end us under Wine on qemu: what ran before
    // an interruption is written down first.
    if (!run.interruptPattern.empty()) {
      for (Running& earlier : background) {
        logResult(earlier, FinishCase(earlier));
      }
      background.clear();
    }
    const bool started = StartCase(run, running);
    if (started && run.background) {
      background.push_back(running);
    } else {
      logResult(running, FinishCase(running) && started);
    }
  }
  for (Running& running : background) logResult(running, FinishCase(running));
  std::fclose(log);
  return failures == 0 ? 0 : kCaseFileError;
}
