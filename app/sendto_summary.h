// The Send To companion's notifications: the summary of its runs and the
// word that a long run goes on, each within a notification's limits
// (platform/notifier.h).
#pragma once

#include <string>
#include <vector>

#include "app/sendto_report.h"
#include "platform/notifier.h"

namespace quill {

// What the user is told about the runs, in order. One file: its .TXT, then
// what became of the text. Several: every failure (as many as fit, then how
// many more), then whose text the clipboard holds; names are cut so that
// neither the failures nor their count ever give way. `failure` is set when
// any file failed; no file at all is a failure too.
Notification SummarizeSendTo(const std::vector<FileOutcome>& outcomes);

// That the run on the file `name` goes on, and that its end will be told.
Notification StillWorking(const std::string& name);

}  // namespace quill
