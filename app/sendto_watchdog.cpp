/*
 * Polls the program and stops it once its activity has stood nearly still for too long, while the
 * still-working notice depends on the start time alone and does not put off that deadline.
 */
#include "app/sendto_watchdog.h"

#include "app/sendto_summary.h"

namespace quill {
namespace {

constexpr std::chrono::milliseconds kPollInterval{250};

}  // namespace

// A single byte of output is a full step by itself, while less than 1 KiB transferred rounds down
// to 0.
std::uint64_t ActivityUnits(const ProgramActivity& activity) {
  return activity.processorMs + activity.transferredBytes / 1024 +
         activity.outputBytes * kActivityStep;
}

ProgramEnd WatchUntilEnd(RunningProgram& program, const std::string& name,
                         ProgramRunner& runner, Notifier& notifier) {
  const auto start = runner.Now();
  auto lastProgress = start;
  // At the last progress.
  std::uint64_t activity = ActivityUnits(program.Activity());
  bool announced = false;
  while (!program.WaitForEnd(kPollInterval)) {
    const auto now = runner.Now();
    if (!announced && now - start >= kStillWorkingAfter) {
      notifier.ShowProgress(StillWorking(name));
      announced = true;
    }
    const std::uint64_t current = ActivityUnits(program.Activity());
    // `activity` moves only on a full step, so slow gains add up: 400 units and later 600 more
    // count as progress.
    if (current - activity >= kActivityStep) {
      activity = current;
      lastProgress = now;
    } else if (now - lastProgress >= kNotRespondingAfter) {
      program.Stop();
      ProgramEnd end = program.End();
      // Set after End(), so that the caller sees a stopped run whatever kind End() gave.
      end.kind = ProgramEnd::Kind::kStopped;
      return end;
    }
  }
  return program.End();
}

}  // namespace quill
