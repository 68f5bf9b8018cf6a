/*
 * Polls a running program until it ends or stalls. Each wait that runs out shows the notice if it
 * is due, then compares the activity with that of the last progress: progress restarts the stall
 * clock, and too long without it stops the program.
 */
#include "app/sendto_watchdog.h"

#include "app/sendto_summary.h"

namespace quill {
namespace {

constexpr std::chrono::milliseconds kPollInterval{250};

}  // namespace

bool MadeProgress(const ProgramActivity& since, const ProgramActivity& now,
                  std::chrono::milliseconds processorStep) {
  // Processor time adds up over several polls, since the caller keeps `since` until there is
  // progress: with a step of 500 ms, 200 ms a poll counts at the third.
  return now.transferredBytes > since.transferredBytes ||
         now.outputBytes > since.outputBytes ||
         now.processorMs >= since.processorMs + static_cast<std::uint64_t>(
                                                    processorStep.count());
}

void NoticeIfLong(StillWorkingNotice& notice, const std::string& name,
                  ProgramRunner& runner, Notifier& notifier) {
  if (notice.shown || runner.Now() - notice.runStart < notice.after) return;
  notifier.ShowProgress(StillWorking(name));
  notice.shown = true;
}

ProgramEnd WatchUntilEnd(RunningProgram& program, const std::string& name,
                         ProgramRunner& runner, Notifier& notifier,
                         StillWorkingNotice& notice,
                         const WatchLimits& limits) {
  auto lastProgress = runner.Now();
  ProgramActivity atLastProgress = program.Activity();
  while (!program.WaitForEnd(kPollInterval)) {
    const auto now = runner.Now();
    NoticeIfLong(notice, name, runner, notifier);
    const ProgramActivity current = program.Activity();
    if (MadeProgress(atLastProgress, current, limits.processorStep)) {
      atLastProgress = current;
      lastProgress = now;
    } else if (now - lastProgress >= limits.notRespondingAfter) {
      program.Stop();
      ProgramEnd end = program.End();
      // Overwritten so that the report tells of a stall, not of a signal or status.
      end.kind = ProgramEnd::Kind::kStopped;
      return end;
    }
  }
  return program.End();
}

}  // namespace quill
