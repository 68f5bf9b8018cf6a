// The Send To companion's run loop and its watch over each run, against
// doubles of the program runner and the notifier, on a clock of the test's
// own: which runs it makes, how it waits, what it tells the user, its
// status.
#include "app/sendto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/sendto_watchdog.h"
#include "fake_services.h"
#include "recording_notifier.h"
#include "sendto_outputs.h"

namespace quill {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Kind = ProgramEnd::Kind;

using testing::Converted;
using testing::kCopied;
using testing::Exited;
using testing::kOutFile;
using testing::kProgram;
using testing::Missing;
using testing::Native;
using testing::NotWritten;
using testing::Output;
using testing::RecordingNotifier;

// The test's clock, moved on only by the programs' waits.
struct FakeClock {
  std::chrono::steady_clock::time_point now;
};

// A program that ends once `runsFor` has passed on the clock, and whose
// activity is what `activity` gives for the time it has run.
struct Script {
  std::chrono::milliseconds runsFor{0};
  ProgramEnd end;
  std::function<ProgramActivity(milliseconds)> activity = [](milliseconds) {
    return ProgramActivity{};
  };
};

class FakeProgram final : public RunningProgram {
 public:
  FakeProgram(const Script& script, FakeClock& clock, bool& stopped)
      : script_(script), clock_(clock), start_(clock.now), stopped_(stopped) {}

  bool WaitForEnd(milliseconds wait) override {
    const auto endsAt = start_ + script_.runsFor;
    if (clock_.now + wait >= endsAt) {
      clock_.now = std::max(clock_.now, endsAt);
      return true;
    }
    clock_.now += wait;
    return false;
  }
  ProgramActivity Activity() override {
    return script_.activity(
        std::chrono::duration_cast<milliseconds>(clock_.now - start_));
  }
  void Stop() override { stopped_ = true; }
  ProgramEnd End() override {
    return stopped_ ? ProgramEnd{Kind::kSignalled, 9, ""} : script_.end;
  }

 private:
  Script script_;
  FakeClock& clock_;
  std::chrono::steady_clock::time_point start_;
  bool& stopped_;
};

// Plays each bare name's script; records every start.
class ScriptedRunner final : public ProgramRunner {
 public:
  std::map<NativePath, Script> scripts;  // by argument; none: not started
  std::vector<RunPlan> starts;
  bool stopped = false;
  FakeClock clock;

  std::unique_ptr<RunningProgram> Start(const RunPlan& plan,
                                        std::string& whyNot) override {
    starts.push_back(plan);
    const auto script = scripts.find(plan.argument);
    if (script == scripts.end()) {
      whyNot = "No such file or directory";
      return nullptr;
    }
    return std::make_unique<FakeProgram>(script->second, clock, stopped);
  }
  std::chrono::steady_clock::time_point Now() override { return clock.now; }
  std::set<NativePath> folders;
  // The disk the files are on, which the companion asks why a file could
  // not be opened.
  testing::FakeDisk disk;
  bool IsFolder(const NativePath& path) override {
    return folders.count(path) != 0;
  }
};

TEST(SendToTest, StatusIsZeroOnlyWhenEveryFileConverted) {
  ScriptedRunner runner;
  runner.scripts[Native("a.png")] = {milliseconds(10), Converted("a.png")};
  runner.scripts[Native("b.wav")] = {milliseconds(10), Converted("b.wav")};
  runner.scripts[Native("a.wav")] = {milliseconds(10), Converted("a.wav")};
  runner.scripts[Native("missing.png")] = {milliseconds(10),
                                           Missing("missing.png")};
  runner.scripts[Native("locked.txt")] = {milliseconds(10),
                                          NotWritten("locked.txt")};
  runner.scripts[Native("crash.bin")] = {milliseconds(10), Exited(3, "")};
  runner.scripts[Native("killed.bin")] = {
      milliseconds(10), {Kind::kSignalled, 0, Output("killed.bin", "")}};
  // Ended from outside with a status of 0, before it said it was done.
  runner.scripts[Native("ended.bin")] = {milliseconds(10),
                                         Exited(0, Output("ended.bin", ""))};
  const struct {
    std::vector<std::string> files;
    int status;
  } cases[] = {
      {{"a.png", "b.wav"}, 0},
      {{"a.png"}, 0},
      {{"a.png", "missing.png", "b.wav"}, 1},
      {{"locked.txt"}, 1},
      {{"crash.bin"}, 1},
      {{"killed.bin"}, 1},
      {{"ended.bin"}, 1},
      {{"a.png", "ended.bin"}, 1},
      {{"a.png", "not-started.png"}, 1},
      // The second one's text replaced the first one's a.TXT.
      {{"a.png", "a.wav"}, 1},
      {{}, 1},
  };
  for (const auto& c : cases) {
    runner.starts.clear();
    RecordingNotifier notifier;
    std::vector<NativePath> files;
    for (const std::string& file : c.files) files.push_back(Native(file));
    EXPECT_EQ(RunSendTo(files, runner, runner.disk.input(), notifier,
                        kShippedWatchLimits),
              c.status)
        << ::testing::PrintToString(c.files);
    EXPECT_EQ(runner.starts.size(), c.files.size());
    ASSERT_EQ(notifier.shown.size(), 1u) << "one notification per run";
    EXPECT_EQ(notifier.shown[0].failure, c.status != 0);
    EXPECT_TRUE(notifier.progress.empty());
  }
}

// Folders are never handed to the program; the one notification says once
// that they are not converted, and only files count for the status.
TEST(SendToTest, FoldersArePassedOverAndNamedOnce) {
  ScriptedRunner runner;
  runner.scripts[Native("a.png")] = {milliseconds(10), Converted("a.png")};
  runner.scripts[Native("b.wav")] = {milliseconds(10), Converted("b.wav")};
  runner.folders = {Native("photos"), Native("music")};
  const std::string note = "\nFolders are not converted.";
  const struct {
    std::vector<std::string> files;
    int status;
    Notification shown;
  } cases[] = {
      {{"photos", "a.png"},
       0,
       {"Quillverantix: a.png",
        kOutFile +
            "a.TXT\nBase64 encoded string has been copied into the "
            "clipboard" +
            note,
        false}},
      {{"a.png", "photos", "b.wav", "music"},
       0,
       {"Quillverantix: 2 files converted",
        "The clipboard holds the text of b.wav." + note, false}},
      {{"photos", "music"},
       1,
       {"Quillverantix failed", "Folders are not converted.", true}},
  };
  for (const auto& c : cases) {
    runner.starts.clear();
    RecordingNotifier notifier;
    std::vector<NativePath> files;
    for (const std::string& file : c.files) files.push_back(Native(file));
    EXPECT_EQ(RunSendTo(files, runner, runner.disk.input(), notifier,
                        kShippedWatchLimits),
              c.status)
        << ::testing::PrintToString(c.files);
    for (const RunPlan& start : runner.starts)
      EXPECT_EQ(runner.folders.count(start.argument), 0u);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].title, c.shown.title);
    EXPECT_EQ(notifier.shown[0].text, c.shown.text);
    EXPECT_EQ(notifier.shown[0].failure, c.shown.failure);
  }
}

// A run that could not open its file and said no reason (the Windows
// program writes none) has the companion open the file itself, at once:
// the system's reason joins the message as the Linux program's does. A run
// that said its reason, or opened its file, is never asked about.
TEST(SendToTest, AFileThatDidNotOpenIsAskedWhy) {
  using testing::FakeDisk;
  const std::string told = std::string(kCanNotOpenInput) + "\r\n" +
                           std::string(kCauseLinePrefix) +
                           "told.png: Permission denied\r\n";
  const struct {
    std::string name;
    ProgramEnd end;
    bool asked;
    std::string lastLine;
  } cases[] = {
      {"gone.png", Missing("gone.png"), true,
       "Can not open input file: No such file or directory"},
      {"held.png", Missing("held.png"), true,
       "Can not open input file: held open by another program"},
      {"denied.png", Missing("denied.png"), true,
       "Can not open input file: Permission denied"},
      {"folder.png", Missing("folder.png"), true,
       "Can not open input file: Is a directory"},
      // It opens now: there is no reason to tell.
      {"back.png", Missing("back.png"), true, "Can not open input file"},
      {"told.png", Exited(1, Output("told.png", told)), false,
       "Can not open input file: Permission denied"},
      {"a.png", Converted("a.png"), false, kCopied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRunner runner;
    runner.disk.files = {{"in/back.png", "Many"}};
    runner.disk.refusedOpens = {
        {"in/held.png", {FileFailure::Kind::kHeldOpen, 0}},
        {"in/denied.png", FakeDisk::System(EACCES)},
        {"in/folder.png", FakeDisk::System(EISDIR)},
        {"in/told.png", {FileFailure::Kind::kHeldOpen, 0}},
    };
    runner.scripts[Native(c.name)] = {milliseconds(10), c.end};
    RecordingNotifier notifier;
    RunSendTo({Native("in/" + c.name)}, runner, runner.disk.input(), notifier,
              kShippedWatchLimits);
    const std::vector<NativePath> asked{Native("in/" + c.name)};
    EXPECT_EQ(runner.disk.nativeOpened,
              c.asked ? asked : std::vector<NativePath>{});
    EXPECT_FALSE(runner.disk.isOpen());
    ASSERT_EQ(notifier.shown.size(), 1u);
    const std::string& text = notifier.shown[0].text;
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.lastLine) << text;
  }
}

TEST(SendToTest, NoFileSelected) {
  ScriptedRunner runner;
  RecordingNotifier notifier;
  EXPECT_EQ(
      RunSendTo({}, runner, runner.disk.input(), notifier, kShippedWatchLimits),
      1);
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].title, "Quillverantix");
  EXPECT_EQ(notifier.shown[0].text, "No file was selected.");
}

// The wait, on the test's clock: a run that goes on is announced once; one
// that shows no activity for a minute is ended and reported.
class NotRespondingTest : public ::testing::TestWithParam<Script> {};

TEST_P(NotRespondingTest, IsEndedAfterAMinute) {
  ScriptedRunner runner;
  runner.scripts[Native("hang.png")] = GetParam();
  RecordingNotifier notifier;
  EXPECT_EQ(RunSendTo({Native("hang.png")}, runner, runner.disk.input(),
                      notifier, kShippedWatchLimits),
            1);
  EXPECT_TRUE(runner.stopped);
  EXPECT_GE(runner.clock.now.time_since_epoch(),
            kShippedWatchLimits.notRespondingAfter);
  EXPECT_LT(runner.clock.now.time_since_epoch(),
            kShippedWatchLimits.notRespondingAfter + seconds(2));
  ASSERT_EQ(notifier.progress.size(), 1u);
  EXPECT_EQ(notifier.progress[0].title, "Quillverantix: still working");
  EXPECT_EQ(notifier.progress[0].text,
            "Still converting hang.png. You will be told when it ends.");
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].title, "Quillverantix failed: hang.png");
  EXPECT_EQ(notifier.shown[0].text,
            kOutFile + "hang.TXT\n" + kProgram +
                " read and wrote nothing for 60 seconds, using under a second "
                "of processor time, and was ended");
}

INSTANTIATE_TEST_SUITE_P(
    SendToTest, NotRespondingTest,
    ::testing::Values(
        // No activity at all.
        Script{std::chrono::hours(24), {}},
        // Less than a step of it over the minute, in small bits: a waiting
        // program's processor time under Wine.
        Script{std::chrono::hours(24), {}, [](milliseconds ran) {
                 ProgramActivity activity;
                 activity.processorMs =
                     static_cast<std::uint64_t>(ran.count() / 1000 * 15);
                 return activity;
               }}));

// Other limits than the shipped ones, as the companion's test build has
// them: the notice, the end and the report's numbers follow them.
TEST(SendToTest, WatchesWithTheLimitsInForce) {
  struct LimitsCase {
    WatchLimits limits;
    const char* said;
  };
  for (const LimitsCase& c : {
           LimitsCase{{seconds(3), seconds(5), milliseconds(1000), seconds(3)},
                      "5 seconds, using under a second"},
           LimitsCase{{seconds(1), seconds(2), milliseconds(500), seconds(1)},
                      "2 seconds, using under 500 milliseconds"},
       }) {
    ScriptedRunner runner;
    runner.scripts[Native("hang.png")] = {std::chrono::hours(24), {}};
    RecordingNotifier notifier;
    EXPECT_EQ(RunSendTo({Native("hang.png")}, runner, runner.disk.input(),
                        notifier, c.limits),
              1);
    EXPECT_TRUE(runner.stopped);
    EXPECT_GE(runner.clock.now.time_since_epoch(), c.limits.notRespondingAfter);
    EXPECT_LT(runner.clock.now.time_since_epoch(),
              c.limits.notRespondingAfter + seconds(1));
    EXPECT_EQ(notifier.progress.size(), 1u) << c.said;
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].text, kOutFile + "hang.TXT\n" + kProgram +
                                          " read and wrote nothing for " +
                                          c.said +
                                          " of processor time, and was ended");
  }
}

// Many short runs, half of them never started, take long as a whole: the
// notice counts from the first and comes once, with the file then begun.
TEST(SendToTest, ManyShortRunsGetTheStillWorkingNoticeOnce) {
  ScriptedRunner runner;
  std::vector<NativePath> files;
  for (int i = 0; i < 120; ++i) {
    const std::string name = "f" + std::to_string(i) + ".png";
    if (i % 2 == 0)
      runner.scripts[Native(name)] = {milliseconds(100), Converted(name)};
    files.push_back(Native(name));
  }
  RecordingNotifier notifier;
  EXPECT_EQ(RunSendTo(files, runner, runner.disk.input(), notifier,
                      kShippedWatchLimits),
            1);
  // 50 runs of 0.1 s make the 5 s before the 100th file.
  ASSERT_EQ(notifier.progress.size(), 1u);
  EXPECT_EQ(notifier.progress[0].text,
            "Still converting f99.png. You will be told when it ends.");
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].title, "Quillverantix failed: 60 of 120 files");
}

TEST(SendToTest, ALongConversionThatMakesProgressIsWaitedFor) {
  ScriptedRunner runner;
  // Five minutes, a step of activity every ten seconds, then a pause of
  // 50 s (less than the limit) before it ends.
  runner.scripts[Native("big.wav")] = {
      seconds(350), Converted("big.wav"), [](milliseconds ran) {
        ProgramActivity activity;
        activity.processorMs =
            static_cast<std::uint64_t>(
                kShippedWatchLimits.processorStep.count()) *
            static_cast<std::uint64_t>(
                std::min(ran, milliseconds(seconds(300))).count() / 10000);
        return activity;
      }};
  RecordingNotifier notifier;
  EXPECT_EQ(RunSendTo({Native("big.wav")}, runner, runner.disk.input(),
                      notifier, kShippedWatchLimits),
            0);
  EXPECT_FALSE(runner.stopped);
  EXPECT_EQ(runner.clock.now.time_since_epoch(), seconds(350));
  EXPECT_EQ(notifier.progress.size(), 1u);
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].title, "Quillverantix: big.wav");
}

TEST(SendToTest, AQuickConversionIsNotAnnounced) {
  ScriptedRunner runner;
  runner.scripts[Native("a.png")] = {
      kShippedWatchLimits.stillWorkingAfter - milliseconds(1),
      Converted("a.png")};
  RecordingNotifier notifier;
  EXPECT_EQ(RunSendTo({Native("a.png")}, runner, runner.disk.input(), notifier,
                      kShippedWatchLimits),
            0);
  EXPECT_TRUE(notifier.progress.empty());
}

// Progress is any byte read, written or put out, or a second of processor
// time, within the minute: a slow conversion (a slow file system's 11 KiB a
// second, or a byte each half minute) runs on; a program that only gathers
// a waiting program's processor time is ended.
struct ActivityCase {
  const char* name;
  ProgramActivity perMinute;  // gained evenly
  bool runsOn;
};

void PrintTo(const ActivityCase& c, std::ostream* out) { *out << c.name; }

class ProgressTest : public ::testing::TestWithParam<ActivityCase> {};

TEST_P(ProgressTest, IsAnyTransferOrASecondOfProcessorTimeAMinute) {
  const ActivityCase& c = GetParam();
  ScriptedRunner runner;
  runner.scripts[Native("a.png")] = {
      std::chrono::minutes(5), Converted("a.png"), [&c](milliseconds ran) {
        const auto share = [ran](std::uint64_t perMinute) {
          return perMinute * static_cast<std::uint64_t>(ran.count()) / 60000;
        };
        ProgramActivity activity;
        activity.processorMs = share(c.perMinute.processorMs);
        activity.transferredBytes = share(c.perMinute.transferredBytes);
        activity.outputBytes = share(c.perMinute.outputBytes);
        return activity;
      }};
  RecordingNotifier notifier;
  EXPECT_EQ(RunSendTo({Native("a.png")}, runner, runner.disk.input(), notifier,
                      kShippedWatchLimits),
            c.runsOn ? 0 : 1);
  EXPECT_EQ(runner.stopped, !c.runsOn);
  EXPECT_EQ(runner.clock.now.time_since_epoch(),
            c.runsOn ? milliseconds(std::chrono::minutes(5))
                     : milliseconds(kShippedWatchLimits.notRespondingAfter));
}

INSTANTIATE_TEST_SUITE_P(
    SendToTest, ProgressTest,
    ::testing::Values(
        ActivityCase{"ASlowFileSystem", {0, 11 * 1024 * 60, 0}, true},
        ActivityCase{"AByteEachHalfMinute", {0, 2, 0}, true},
        ActivityCase{"AByteOfOutputEachHalfMinute", {0, 0, 2}, true},
        ActivityCase{"ASecondOfProcessorTime", {1000, 0, 0}, true},
        ActivityCase{"LessProcessorTime", {999, 0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quill
