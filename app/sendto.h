// The Send To companion: runs the program once for each file that the shell
// or file manager hands over and tells the user the outcome in one
// notification. The same on every platform; the system's side stands behind
// the program runner and the notifier.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/native_path.h"
#include "platform/notifier.h"
#include "platform/program_runner.h"

namespace quill {

// A run still going after this long gets a notification that it is working.
inline constexpr std::chrono::seconds kStillWorkingAfter{5};
// A run that shows no activity for this long is ended as not responding.
inline constexpr std::chrono::seconds kNotRespondingAfter{60};

// One file's run, its paths as PathForShowing() gives them.
struct FileOutcome {
  std::string folder;    // the program's current folder; empty: ours
  std::string argument;  // the program's argument
  std::string name;      // the file's bare name
  bool started = false;
  std::string whyNot;  // why it could not be started, when known
  ProgramEnd end;      // when started
};

// What the user is told about the runs, in order, within the limits of a
// notification. The outcome comes from how each run ended and the program's
// fixed messages after the lines that name the files (which are known, so
// a name can never pass for a message); the .TXT's name from the program's
// own derivation. Names are shown with their control characters escaped.
// One file: its .TXT, then what became of the text. Several: whose text
// the clipboard holds and every failure (as many as fit). `failure` is set
// when any file failed.
Notification SummarizeSendTo(const std::vector<FileOutcome>& outcomes);

// Converts each file in its own folder, shows the summary and returns the
// exit status: 0 when every file was converted, else 1 (also for none).
int RunSendTo(const std::vector<NativePath>& files, ProgramRunner& runner,
              Notifier& notifier);

}  // namespace quill
