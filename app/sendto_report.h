// One file's run as the Send To companion tells it: whether the file was
// converted, what became of the clipboard, and the outcome's lines. The
// outcome comes from how the run ended and from the program's fixed
// messages (app/messages.h), read after the lines that name the files.
#pragma once

#include <string>
#include <vector>

#include "app/sendto_limits.h"
#include "platform/file.h"
#include "platform/program_runner.h"

namespace quill {

// One file's run, its paths as PathForShowing() gives them.
struct FileOutcome {
  std::string folder;    // the program's current folder; empty: ours
  std::string argument;  // the program's argument
  std::string name;      // the file's bare name
  bool started = false;
  std::string whyNot;  // why it could not be started, when known
  ProgramEnd end;      // when started
  // Why the companion could not open the file itself, asked after a run
  // that could not open it and said no reason (NeedsInputFailure()).
  FileFailure inputFailure = {};
  // The limits it was watched with, which a report of its end names.
  WatchLimits watched = kShippedWatchLimits;
};

enum class ClipboardState { kUnchanged, kHoldsText, kUnknown };

// What the user is told about one run. Names are shown with their control
// characters escaped.
struct FileReport {
  std::string name;      // the file's bare name
  std::string textFile;  // the .TXT from our folder; empty: never started
  bool converted = false;
  // kHoldsText once the program said the clipboard took the text (or its
  // status says so); kUnknown when it was ended from outside, or its
  // messages could not be read, before it said either.
  ClipboardState clipboard = ClipboardState::kUnchanged;
  bool copiedLine = false;         // kCopiedMessage is among `lines`
  std::vector<std::string> lines;  // the outcome, one message a line
};

// Whether the run said that it could not open its input without saying
// why (the Windows program writes no reason), so that the companion asks
// the system itself.
bool NeedsInputFailure(const FileOutcome& outcome);

// The run's report. A run that failed without a message of the program's
// own says how it ended (its status, a signal, not responding, not
// started). The input's failure joins the message that said it, as the
// Linux program's reason does: "Can not open input file: No such file or
// directory".
FileReport ReadReport(const FileOutcome& outcome);

// The runs' reports, in order. Two files may give one .TXT (font.woff and
// font.woff2 give font.TXT, by app/output_path.h's rule): a converted
// file's .TXT that a later file's conversion replaced does not hold its
// text, so that file counts as not converted, and its line says whose text
// its .TXT holds.
std::vector<FileReport> ReadReports(const std::vector<FileOutcome>& outcomes);

}  // namespace quill
