// Running the console program for the Send To companion, once per file,
// with its output collected instead of shown, and watched while it runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/native_path.h"

namespace quill {

// The program as the user knows it ("Quillverantix.exe", "Quillverantix").
extern const char* const kProgramName;
// The companion as the user runs it ("QuillverantixSendTo.exe",
// "quillverantix-sendto"), and where its full description is.
extern const char* const kCompanionName;
extern const char* const kCompanionManual;

// Where and on what the program runs for one file (app/sendto_plan.h).
struct RunPlan {
  NativePath folder;    // its current folder; empty: the companion's own
  NativePath argument;  // its one argument
  NativePath name;      // the file's bare name
};

// How a run ended.
struct ProgramEnd {
  enum class Kind {
    kExited,     // it ended itself with `status`
    kSignalled,  // a signal ended it (POSIX): `status` is the signal
    kStopped,    // the companion ended it for not responding
  };
  Kind kind = Kind::kExited;
  int status = 1;
  std::string output;  // its standard output and error, as UTF-8
};

// What a started program has done so far, as the system counts it; the
// companion tells progress from it (app/sendto_watchdog.h).
struct ProgramActivity {
  std::uint64_t processorMs = 0;  // user and system processor time
  // Bytes it read and wrote, files, pipes and devices alike (Windows also
  // counts its other transfers).
  std::uint64_t transferredBytes = 0;
  std::uint64_t outputBytes = 0;  // of its output, received by the companion
};

// A started program.
class RunningProgram {
 public:
  virtual ~RunningProgram() = default;

  // Waits at most `wait` for the program to end; true once it has.
  virtual bool WaitForEnd(std::chrono::milliseconds wait) = 0;

  // Its activity so far; what the system stops counting once the program
  // has ended is then 0.
  virtual ProgramActivity Activity() = 0;

  // Ends the program at once and waits for it to be gone.
  virtual void Stop() = 0;

  // How it ended; once WaitForEnd() returned true, or after Stop().
  virtual ProgramEnd End() = 0;
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;

  // Starts the program as `plan` says, without a console window or
  // terminal and with empty standard input. Null when it cannot be
  // started; `whyNot` then says why, when the system said.
  virtual std::unique_ptr<RunningProgram> Start(const RunPlan& plan,
                                                std::string& whyNot) = 0;

  // A clock that only goes forward, for timing the runs.
  virtual std::chrono::steady_clock::time_point Now() = 0;

  // Whether `path` names a folder (through links), which the program cannot
  // convert.
  virtual bool IsFolder(const NativePath& path) = 0;
};

// Runs the program from the folder that holds this process's own
// executable.
std::unique_ptr<ProgramRunner> CreateSystemProgramRunner();

}  // namespace quill
