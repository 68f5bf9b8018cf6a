// Running the console program for the Send To companion, once per file,
// with its output collected instead of shown.
#pragma once

#include <memory>
#include <string>

namespace quill {

struct ProgramRun {
  bool started = false;  // false: the program could not be started at all
  int exitStatus = 1;    // meaningful only when started
  std::string output;    // its standard output and error, as UTF-8
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;

  // Runs the program with `argument` (UTF-8) as its one argument, in
  // `folder` (UTF-8; empty for the current folder), without a console
  // window and with empty standard input, and waits for it to end.
  virtual ProgramRun Run(const std::string& folder,
                         const std::string& argument) = 0;
};

// Runs Quillverantix.exe from the folder that holds this process's own
// executable.
std::unique_ptr<ProgramRunner> CreateSystemProgramRunner();

}  // namespace quill
