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

// Where and on what the program runs for one file.
struct RunPlan {
  NativePath folder;    // its current folder; empty: the companion's own
  NativePath argument;  // its one argument
  NativePath name;      // the file's bare name
};

// The file's own folder and its bare name, so that the .TXT lands beside
// the file. Where the folder cannot be a current folder (Windows: longer
// than MAX_PATH), the folder is left empty and the argument is the file's
// full path.
RunPlan PlanRun(const NativePath& file);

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

// As much activity as shows that a program makes progress: a second of
// processor time, a MiB of input or output, or any output. A program that
// only waits still gathers a little processor time under some systems
// (Wine's own threads), far below a step in a minute.
inline constexpr std::uint64_t kActivityStep = 1000;

// A started program.
class RunningProgram {
 public:
  virtual ~RunningProgram() = default;

  // Waits at most `wait` for the program to end; true once it has.
  virtual bool WaitForEnd(std::chrono::milliseconds wait) = 0;

  // The work the program has done so far: a unit for each millisecond of
  // processor time and each KiB of input or output, and kActivityStep for
  // each byte it wrote to the companion.
  virtual std::uint64_t Activity() = 0;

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
};

// Runs the program from the folder that holds this process's own
// executable.
std::unique_ptr<ProgramRunner> CreateSystemProgramRunner();

}  // namespace quill
