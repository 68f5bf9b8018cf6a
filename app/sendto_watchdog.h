// The Send To companion's watch over a running program: a long run is
// announced once, and a run that shows no progress for too long is ended.
// Progress is told from the activity that the runner reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/notifier.h"
#include "platform/program_runner.h"

namespace quill {

// A Send To run still going after this long gets a notification that it is
// working.
inline constexpr std::chrono::seconds kStillWorkingAfter{5};
// A run that shows no progress for this long is ended as not responding.
inline constexpr std::chrono::seconds kNotRespondingAfter{60};

// Processor time that counts as progress on its own, gathered since the last
// progress. A program that only waits still gathers a little under some
// systems (Wine's own threads, about 15 ms a second), far below this in a
// minute; a converting one gathers it within moments.
inline constexpr std::chrono::milliseconds kProcessorStep{1000};

// Whether `now` shows progress over `since` (the activity at the last
// progress): any byte read, written or put out, or kProcessorStep of
// processor time.
bool MadeProgress(const ProgramActivity& since, const ProgramActivity& now);

// The whole Send To run's "still working" notice: counted from its start,
// shown at most once, however many files the time went to.
struct StillWorkingNotice {
  std::chrono::steady_clock::time_point runStart;
  bool shown = false;
};

// Shows the notice for the file `name` once the run has gone on for
// kStillWorkingAfter, unless it was shown.
void NoticeIfLong(StillWorkingNotice& notice, const std::string& name,
                  ProgramRunner& runner, Notifier& notifier);

// Waits for `program`, the run on the file `name`, to end, on `runner`'s
// clock: shows `notice` through `notifier` when it is due, and ends the
// program when it has made no progress for kNotRespondingAfter (its end's
// kind is then kStopped).
ProgramEnd WatchUntilEnd(RunningProgram& program, const std::string& name,
                         ProgramRunner& runner, Notifier& notifier,
                         StillWorkingNotice& notice);

}  // namespace quill
