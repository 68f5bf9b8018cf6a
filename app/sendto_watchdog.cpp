#include "app/sendto_watchdog.h"

#include "app/sendto_summary.h"

namespace quill {
namespace {

constexpr std::chrono::milliseconds kPollInterval{250};

}  // namespace

std::uint64_t ActivityUnits(const ProgramActivity& activity) {
  return activity.processorMs + activity.transferredBytes / 1024 +
         activity.outputBytes * kActivityStep;
}

void NoticeIfLong(StillWorkingNotice& notice, const std::string& name,
                  ProgramRunner& runner, Notifier& notifier) {
  if (notice.shown || runner.Now() - notice.runStart < kStillWorkingAfter)
    return;
  notifier.ShowProgress(StillWorking(name));
  notice.shown = true;
}

ProgramEnd WatchUntilEnd(RunningProgram& program, const std::string& name,
                         ProgramRunner& runner, Notifier& notifier,
                         StillWorkingNotice& notice) {
  auto lastProgress = runner.Now();
  // At the last progress.
  std::uint64_t activity = ActivityUnits(program.Activity());
  while (!program.WaitForEnd(kPollInterval)) {
    const auto now = runner.Now();
    NoticeIfLong(notice, name, runner, notifier);
    const std::uint64_t current = ActivityUnits(program.Activity());
    if (current - activity >= kActivityStep) {
      activity = current;
      lastProgress = now;
    } else if (now - lastProgress >= kNotRespondingAfter) {
      program.Stop();
      ProgramEnd end = program.End();
      end.kind = ProgramEnd::Kind::kStopped;
      return end;
    }
  }
  return program.End();
}

}  // namespace quill
