// The Send To companion: runs the program once for each file that the shell
// or file manager hands over and tells the user the outcome in one
// notification. The same on every platform; the system's side stands behind
// the program runner and the notifier. Its parts: the plan of each run
// (sendto_plan.h), the watch while it runs (sendto_watchdog.h), the reading
// of its output (sendto_output.h, sendto_report.h) and the notifications
// (sendto_summary.h, sendto_cut.h).
#pragma once

#include <vector>

#include "app/sendto_limits.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "platform/notifier.h"
#include "platform/program_runner.h"

namespace quill {

// Converts each file in its own folder, shows the summary and returns the
// exit status: 0 when every file was converted, else 1 (also for none).
// Each run is watched within `limits`. Where a run could not open its file
// and said no reason, `probe` opens it for reading to learn why.
int RunSendTo(const std::vector<NativePath>& files, ProgramRunner& runner,
              CFile& probe, Notifier& notifier, const WatchLimits& limits);

}  // namespace quill
