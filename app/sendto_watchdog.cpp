#include "app/sendto_watchdog.h"

#include "app/sendto_summary.h"

namespace quill {
namespace {

constexpr std::chrono::milliseconds kPollInterval{250};

}  // namespace

bool MadeProgress(const ProgramActivity& since, const ProgramActivity& now) {
  return now.transferredBytes > since.transferredBytes ||
         now.outputBytes > since.outputBytes ||
         now.processorMs >= since.processorMs + static_cast<std::uint64_t>(
                                                    kProcessorStep.count());
}

ProgramEnd WatchUntilEnd(RunningProgram& program, const std::string& name,
                         ProgramRunner& runner, Notifier& notifier) {
  const auto start = runner.Now();
  auto lastProgress = start;
  ProgramActivity atLastProgress = program.Activity();
  bool announced = false;
  while (!program.WaitForEnd(kPollInterval)) {
    const auto now = runner.Now();
    if (!announced && now - start >= kStillWorkingAfter) {
      notifier.ShowProgress(StillWorking(name));
      announced = true;
    }
    const ProgramActivity current = program.Activity();
    if (MadeProgress(atLastProgress, current)) {
      atLastProgress = current;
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
