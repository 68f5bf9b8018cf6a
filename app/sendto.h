// The Send To companion: runs the program once for each file that the shell
// hands over and tells the user the outcome in one notification.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/notifier.h"
#include "platform/program_runner.h"

namespace quill {

struct FolderAndName {
  std::string folder;  // empty: the current folder
  std::string name;
};

// Splits a Windows path at its last "\" or "/". A folder that is a drive's
// or the current drive's root keeps its backslash ("C:\", "\").
FolderAndName SplitFolder(std::string_view path);

struct FileOutcome {
  std::string path;  // as handed over
  ProgramRun run;
};

// What the user is told about the runs, in order, within the limits of a
// notification: one file's own lines (its .TXT as a full path, then the
// confirmation or the program's failure line), or for several files a
// summary naming the file whose text the clipboard holds and every failure
// (as many as fit). `failure` is set when any file failed.
Notification SummarizeSendTo(const std::vector<FileOutcome>& outcomes);

// Converts each file in its own folder, shows the summary and returns the
// exit status: 0 when every file was converted, else 1 (also for none).
int RunSendTo(const std::vector<std::string>& files, ProgramRunner& runner,
              Notifier& notifier);

}  // namespace quill
