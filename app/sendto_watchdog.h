// The Send To companion's watch over a running program: a long run is
// announced once, and a run that shows no progress for too long is ended.
// Progress is told from the activity that the runner reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/sendto_limits.h"
#include "platform/notifier.h"
#include "platform/program_runner.h"

namespace quill {

// Whether `now` shows progress over `since` (the activity at the last
// progress): any byte read, written or put out, or `processorStep` of
// processor time.
bool MadeProgress(const ProgramActivity& since, const ProgramActivity& now,
                  std::chrono::milliseconds processorStep);

// The whole Send To run's "still working" notice: counted from its start,
// shown at most once, however many files the time went to.
struct StillWorkingNotice {
  std::chrono::steady_clock::time_point runStart;
  std::chrono::milliseconds after;  // the limits' stillWorkingAfter
  bool shown = false;
};

// Shows the notice for the file `name` once the run has gone on for
// `notice.after`, unless it was shown.
void NoticeIfLong(StillWorkingNotice& notice, const std::string& name,
                  ProgramRunner& runner, Notifier& notifier);

// Waits for `program`, the run on the file `name`, to end, on `runner`'s
// clock: shows `notice` through `notifier` when it is due, and ends the
// program when it has made no progress for `limits.notRespondingAfter`
// (its end's kind is then kStopped).
ProgramEnd WatchUntilEnd(RunningProgram& program, const std::string& name,
                         ProgramRunner& runner, Notifier& notifier,
                         StillWorkingNotice& notice, const WatchLimits& limits);

}  // namespace quill
