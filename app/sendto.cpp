#include "app/sendto.h"

#include <algorithm>

#include "app/sendto_folders.h"
#include "app/sendto_plan.h"
#include "app/sendto_report.h"
#include "app/sendto_summary.h"
#include "app/sendto_watchdog.h"

namespace quill {
namespace {

// Why `file` cannot be opened, as the system tells the companion itself:
// kUnknown when it opens now.
FileFailure WhyNotOpened(const NativePath& file, CFile& probe) {
  if (!probe.OpenNative(file)) return probe.OpenFailure();
  probe.Abort();
  return {};
}

FileOutcome Convert(const NativePath& file, ProgramRunner& runner, CFile& probe,
                    Notifier& notifier, StillWorkingNotice& notice,
                    const WatchLimits& limits) {
  const RunPlan plan = PlanRun(file);
  FileOutcome outcome;
  outcome.watched = limits;
  outcome.folder = PathForShowing(plan.folder);
  outcome.argument = PathForShowing(plan.argument);
  outcome.name = PathForShowing(plan.name);
  // Many short runs take long too: the notice counts from the first.
  NoticeIfLong(notice, outcome.name, runner, notifier);
  const auto program = runner.Start(plan, outcome.whyNot);
  if (!program) return outcome;
  outcome.started = true;
  outcome.end =
      WatchUntilEnd(*program, outcome.name, runner, notifier, notice, limits);
  // Asked at once, while the file is as the run found it.
  if (NeedsInputFailure(outcome))
    outcome.inputFailure = WhyNotOpened(file, probe);
  return outcome;
}

}  // namespace

int RunSendTo(const std::vector<NativePath>& files, ProgramRunner& runner,
              CFile& probe, Notifier& notifier, const WatchLimits& limits) {
  const Selection selection = PassOverFolders(
      files, [&](const NativePath& path) { return runner.IsFolder(path); });
  std::vector<FileOutcome> outcomes;
  StillWorkingNotice notice{runner.Now(), limits.stillWorkingAfter};
  for (const NativePath& file : selection.files)
    outcomes.push_back(Convert(file, runner, probe, notifier, notice, limits));
  notifier.Show(TellSelection(selection, SummarizeSendTo(outcomes)));
  // As the summary tells it: each file's text on disk, by the program's
  // whole account of it.
  const std::vector<FileReport> reports = ReadReports(outcomes);
  const bool allConverted =
      std::all_of(reports.begin(), reports.end(),
                  [](const FileReport& report) { return report.converted; });
  return allConverted && !outcomes.empty() ? 0 : 1;
}

}  // namespace quill
