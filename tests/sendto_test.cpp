// The Send To companion's logic against doubles of the program runner and
// the notifier, on a clock of the test's own: which runs it makes, how it
// waits, what it tells the user, its status.
#include "app/sendto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quill {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Kind = ProgramEnd::Kind;

const std::string kBanner =
    "Quillverantix\r\n=============\r\n\r\n(c) 2026 The Quillverantix team. "
    "Files to Base64 for the web.\r\n\r\n";
const std::string kCopied =
    "Base64 encoded string has been copied into the clipboard";
const std::string kNotCopied =
    "Base64 encoded string could not be copied into the clipboard";
const std::string kEllipsis = "\xE2\x80\xA6";
const std::string kProgram = kProgramName;

// ASCII text as a native path.
NativePath Native(const std::string& text) {
  return NativePath(text.begin(), text.end());
}

// The program's output for the argument `name` (its .TXT derived as the
// program does), ending with `rest`, in the Windows program's text-mode
// form: its "\r\n" arrives as "\r\r\n".
std::string Output(const std::string& name, const std::string& rest) {
  const std::string text = name.substr(0, name.rfind('.')) + ".TXT";
  std::string output =
      kBanner + "InFile: " + name + "\r\nOutFile: " + text + "\r\n\r\n" + rest;
  for (std::size_t at = 0; (at = output.find("\r\n", at)) != output.npos;
       at += 3) {
    output.insert(at, 1, '\r');
  }
  return output;
}

ProgramEnd Exited(int status, std::string output) {
  return {Kind::kExited, status, std::move(output)};
}
ProgramEnd Converted(const std::string& name) {
  return Exited(0, Output(name, kCopied));
}
ProgramEnd Missing(const std::string& name) {
  return Exited(1, Output(name, "Can not open input file\r\n"));
}
ProgramEnd NotWritten(const std::string& name) {
  return Exited(1, Output(name, kCopied + "Can not create output file\r\n"));
}

FileOutcome Ran(const std::string& name, ProgramEnd end) {
  return {"", name, name, true, "", std::move(end)};
}

// The test's clock, moved on only by the programs' waits.
struct FakeClock {
  std::chrono::steady_clock::time_point now;
};

// A program that ends once `runsFor` has passed on the clock, and whose
// activity count is what `activity` gives for the time it has run.
struct Script {
  std::chrono::milliseconds runsFor{0};
  ProgramEnd end;
  std::function<std::uint64_t(milliseconds)> activity = [](milliseconds) {
    return std::uint64_t{0};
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
  std::uint64_t Activity() override {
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
};

class RecordingNotifier final : public Notifier {
 public:
  std::vector<Notification> progress;
  std::vector<Notification> shown;
  void ShowProgress(const Notification& notification) override {
    ASSERT_TRUE(shown.empty()) << "progress after the outcome";
    progress.push_back(notification);
  }
  void Show(const Notification& notification) override {
    shown.push_back(notification);
  }
};

// Length in UTF-16 code units, counted from the code points.
std::size_t Utf16Units(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t bytes = lead < 0x80   ? 1
                              : lead < 0xE0 ? 2
                              : lead < 0xF0 ? 3
                                            : 4;
    units += bytes == 4 ? 2 : 1;
    i += bytes;
  }
  return units;
}

TEST(SendToTest, RunsEachFileInItsOwnFolderOnItsBareName) {
  const struct {
    const char* path;
    const char* folder;
    const char* argument;
  } cases[] = {
#ifdef _WIN32
      {"C:\\pics\\logo.png", "C:\\pics", "logo.png"},
      {"C:\\logo.png", "C:\\", "logo.png"},
      {"\\logo.png", "\\", "logo.png"},
      {"\\\\server\\share\\my.files\\README", "\\\\server\\share\\my.files",
       "README"},
      {"Z:/tmp/a.b/c.d", "Z:/tmp/a.b", "c.d"},
      {"logo.png", "", "logo.png"},
      {"C:logo.png", "C:", "logo.png"},
#else
      {"/home/u/my.files/README", "/home/u/my.files", "README"},
      {"/logo.png", "/", "logo.png"},
      // Folders taken as they are, never as "cd" would take them.
      {"-/photo.png", "-", "photo.png"},
      {"photos/photo.png", "photos", "photo.png"},
      {"-photo.png", "", "-photo.png"},
      {"a\\b.png", "", "a\\b.png"},
#endif
  };
  for (const auto& c : cases) {
    const RunPlan plan = PlanRun(Native(c.path));
    EXPECT_EQ(plan.folder, Native(c.folder)) << c.path;
    EXPECT_EQ(plan.argument, Native(c.argument)) << c.path;
    EXPECT_EQ(plan.name, Native(c.argument)) << c.path;
  }
}

#ifdef _WIN32
// A folder too long to be a current folder: the full path goes as the
// argument instead, its surrogates as they are.
TEST(SendToTest, AFolderTooLongForACurrentFolderGivesTheFullPath) {
  const std::wstring folder = L"C:\\" + std::wstring(270, L'f');
  const std::wstring file = folder + L"\\a\xD800.png";
  const RunPlan plan = PlanRun(file);
  EXPECT_TRUE(plan.folder.empty());
  EXPECT_EQ(plan.argument, file);
  EXPECT_EQ(plan.name, L"a\xD800.png");
}
#endif

TEST(SendToTest, StatusIsZeroOnlyWhenEveryFileConverted) {
  ScriptedRunner runner;
  runner.scripts[Native("a.png")] = {milliseconds(10), Converted("a.png")};
  runner.scripts[Native("b.wav")] = {milliseconds(10), Converted("b.wav")};
  runner.scripts[Native("missing.png")] = {milliseconds(10),
                                           Missing("missing.png")};
  runner.scripts[Native("locked.txt")] = {milliseconds(10),
                                          NotWritten("locked.txt")};
  runner.scripts[Native("crash.bin")] = {milliseconds(10), Exited(3, "")};
  runner.scripts[Native("killed.bin")] = {
      milliseconds(10), {Kind::kSignalled, 0, Output("killed.bin", "")}};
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
      {{"a.png", "not-started.png"}, 1},
      {{}, 1},
  };
  for (const auto& c : cases) {
    runner.starts.clear();
    RecordingNotifier notifier;
    std::vector<NativePath> files;
    for (const std::string& file : c.files) files.push_back(Native(file));
    EXPECT_EQ(RunSendTo(files, runner, notifier), c.status)
        << testing::PrintToString(c.files);
    EXPECT_EQ(runner.starts.size(), c.files.size());
    ASSERT_EQ(notifier.shown.size(), 1u) << "one notification per run";
    EXPECT_EQ(notifier.shown[0].failure, c.status != 0);
    EXPECT_TRUE(notifier.progress.empty());
  }
}

TEST(SendToTest, NoFileSelected) {
  ScriptedRunner runner;
  RecordingNotifier notifier;
  EXPECT_EQ(RunSendTo({}, runner, notifier), 1);
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].title, "Quillverantix");
  EXPECT_EQ(notifier.shown[0].text, "No file was selected.");
}

TEST(SendToTest, OneFileShowsItsTextFileAndHowTheRunEnded) {
  const struct {
    FileOutcome outcome;
    const char* title;
    std::string text;
    bool failure;
  } cases[] = {
      {Ran("logo.png", Converted("logo.png")), "Quillverantix: logo.png",
       "OutFile: logo.TXT\n" + kCopied, false},
      // Its status alone says that it converted.
      {Ran("logo.png", Exited(0, "")), "Quillverantix: logo.png",
       "OutFile: logo.TXT\n" + kCopied, false},
      {Ran("logo.png", Missing("logo.png")), "Quillverantix failed: logo.png",
       "OutFile: logo.TXT\nCan not open input file", true},
      {Ran("logo.png", NotWritten("logo.png")),
       "Quillverantix failed: logo.png",
       "OutFile: logo.TXT\n" + kCopied + "\nCan not create output file", true},
      {Ran("logo.png",
           Exited(1, Output("logo.png", "Error while reading file\r\n\r\n"))),
       "Quillverantix failed: logo.png",
       "OutFile: logo.TXT\nError while reading file", true},
      {{"", "logo.png", "logo.png", false, "", {}},
       "Quillverantix failed: logo.png",
       kProgram + " could not be started",
       true},
      {{"", "logo.png", "logo.png", false, "Permission denied", {}},
       "Quillverantix failed: logo.png",
       kProgram + " could not be started: Permission denied",
       true},
      {Ran("logo.png", Exited(3, "")), "Quillverantix failed: logo.png",
       "OutFile: logo.TXT\n" + kProgram + " ended with status 3", true},
      // Ended by a signal right after the clipboard failed: a failure,
      // whatever it printed, and its .TXT is not claimed.
      {Ran("a.png", {Kind::kSignalled, 9, Output("a.png", kNotCopied + "\n")}),
       "Quillverantix failed: a.png",
       "OutFile: a.TXT\n" + kNotCopied + "\n" + kProgram +
           " was ended by signal 9",
       true},
      {Ran("a.png", {Kind::kStopped, 9, Output("a.png", "")}),
       "Quillverantix failed: a.png",
       "OutFile: a.TXT\n" + kProgram +
           " did not respond for 60 seconds and was ended",
       true},
  };
  for (const auto& c : cases) {
    const Notification shown = SummarizeSendTo({c.outcome});
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.failure, c.failure);
  }
}

TEST(SendToTest, TheTextFileIsShownInTheFolderTheFileWasIn) {
  FileOutcome outcome = Ran("README", Converted("README"));
  outcome.folder = "my.files";
  const Notification shown = SummarizeSendTo({outcome});
  EXPECT_EQ(shown.text, "OutFile: " + JoinForShowing("my.files", "README.TXT") +
                            "\n" + kCopied);
}

TEST(SendToTest, SeveralFilesNameTheClipboardsTextAndEveryFailure) {
  const struct {
    std::vector<FileOutcome> outcomes;
    const char* title;
    std::string text;
  } cases[] = {
      {{Ran("a.png", Converted("a.png")), Ran("b.png", Converted("b.png"))},
       "Quillverantix: 2 files converted",
       "The clipboard holds the text of b.png."},
      // The last file that reached the clipboard, whatever failed after it.
      {{Ran("a.png", Converted("a.png")), Ran("b.png", Converted("b.png")),
        Ran("missing.png", Missing("missing.png"))},
       "Quillverantix failed: 1 of 3 files",
       "The clipboard holds the text of b.png.\nFailed:\n"
       "missing.png: Can not open input file"},
      // A failure after the copy still took the clipboard.
      {{Ran("a.png", Converted("a.png")),
        Ran("locked.png", NotWritten("locked.png"))},
       "Quillverantix failed: 1 of 2 files",
       "The clipboard holds the text of locked.png.\nFailed:\n"
       "locked.png: Can not create output file"},
      {{Ran("missing.png", Missing("missing.png")),
        {"", "x", "x", false, "", {}}},
       "Quillverantix failed: 2 of 2 files",
       "The clipboard was not changed.\nFailed:\n"
       "missing.png: Can not open input file\n"
       "x: " +
           kProgram + " could not be started"},
      // A run ended from outside may have changed the clipboard silently.
      {{Ran("a.png", Converted("a.png")),
        Ran("b.png", {Kind::kSignalled, 9, Output("b.png", "")})},
       "Quillverantix failed: 1 of 2 files",
       "What the clipboard holds is not known.\nFailed:\n"
       "b.png: " +
           kProgram + " was ended by signal 9"},
  };
  for (const auto& c : cases) {
    const Notification shown = SummarizeSendTo(c.outcomes);
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.failure,
              std::string(c.title).find("failed") != std::string::npos);
  }
}

// A name that holds line breaks and a message of the program's own can
// neither pass for that message nor add lines or failures to the count.
TEST(SendToTest, NamesWithLineBreaksAreShownEscapedAndCountOnce) {
  const std::string tricky = "b\n" + kCopied + "\nc.png";
  // Nothing reached the clipboard: no desktop.
  const auto noClipboard = [](const std::string& name) {
    return Exited(1, Output(name, kNotCopied + "\r\n"));
  };
  const Notification shown = SummarizeSendTo(
      {Ran("a.png", noClipboard("a.png")), Ran(tricky, noClipboard(tricky))});
  EXPECT_EQ(shown.title, "Quillverantix failed: 2 of 2 files");
  // Four lines: the clipboard's, "Failed:" and one for each file.
  const std::string expected =
      "The clipboard was not changed.\nFailed:\na.png: " + kNotCopied +
      "\nb\\n" + kCopied + "\\nc.png: Base64 encoded";
  EXPECT_EQ(shown.text.rfind(expected, 0), 0u) << shown.text;
  EXPECT_EQ(std::count(shown.text.begin(), shown.text.end(), '\n'), 3)
      << shown.text;
  const Notification one = SummarizeSendTo({Ran(tricky, noClipboard(tricky))});
  EXPECT_EQ(one.title.rfind("Quillverantix failed: b\\nBase64 encoded", 0), 0u)
      << one.title;
  EXPECT_EQ(one.title.find('\n'), std::string::npos) << one.title;
  EXPECT_EQ(one.text, "OutFile: b\\n" + kCopied + "\\nc.TXT\n" + kNotCopied);
}

TEST(SendToTest, ManyFailuresAreCountedBeyondWhatFits) {
  std::vector<FileOutcome> outcomes;
  const int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "photo-" + std::to_string(i) + ".jpg";
    outcomes.push_back(Ran(name, Missing(name)));
  }
  const Notification shown = SummarizeSendTo(outcomes);
  EXPECT_LE(Utf16Units(shown.text), kNotificationTextLimit);
  EXPECT_EQ(shown.title, "Quillverantix failed: 40 of 40 files");
  // Listed one by one in order, then the rest counted.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end;
       (end = shown.text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(shown.text.substr(start, end - start));
  }
  lines.push_back(shown.text.substr(start));
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Failed:");
  const std::size_t listed = lines.size() - 3;
  for (std::size_t i = 0; i < listed; ++i) {
    EXPECT_EQ(lines[2 + i],
              "photo-" + std::to_string(i) + ".jpg: Can not open input file");
  }
  EXPECT_EQ(lines.back(),
            kEllipsis + " and " + std::to_string(kFiles - listed) + " more");
}

TEST(SendToTest, LongNamesAreCutToTheNotificationsLimits) {
  // 100 characters outside the basic plane: two UTF-16 units each.
  std::string name;
  for (int i = 0; i < 100; ++i) name += "\xF0\x9F\x98\x80";
  FileOutcome outcome = Ran(name + ".png", Missing(name + ".png"));
  outcome.folder = "/" + std::string(300, 'f');
  const Notification shown = SummarizeSendTo({outcome});
  // "Quillverantix failed: " takes 22 units, the ellipsis 1: 40 units are
  // left, 20 whole pairs.
  std::string expectedTitle = "Quillverantix failed: ";
  for (int i = 0; i < 20; ++i) expectedTitle += "\xF0\x9F\x98\x80";
  EXPECT_EQ(shown.title, expectedTitle + kEllipsis);
  EXPECT_LE(Utf16Units(shown.title), kNotificationTitleLimit);
  // The path gives way at its start; the failure line stays whole.
  EXPECT_LE(Utf16Units(shown.text), kNotificationTextLimit);
  EXPECT_EQ(shown.text.rfind("OutFile: " + kEllipsis, 0), 0u) << shown.text;
  const std::string tail = name + ".TXT\nCan not open input file";
  ASSERT_GE(shown.text.size(), tail.size());
  EXPECT_EQ(shown.text.substr(shown.text.size() - tail.size()), tail);
}

// The wait, on the test's clock: a run that goes on is announced once; one
// that shows no activity for a minute is ended and reported.
class NotRespondingTest : public testing::TestWithParam<Script> {};

TEST_P(NotRespondingTest, IsEndedAfterAMinute) {
  ScriptedRunner runner;
  runner.scripts[Native("hang.png")] = GetParam();
  RecordingNotifier notifier;
  EXPECT_EQ(RunSendTo({Native("hang.png")}, runner, notifier), 1);
  EXPECT_TRUE(runner.stopped);
  EXPECT_GE(runner.clock.now.time_since_epoch(), kNotRespondingAfter);
  EXPECT_LT(runner.clock.now.time_since_epoch(),
            kNotRespondingAfter + seconds(2));
  ASSERT_EQ(notifier.progress.size(), 1u);
  EXPECT_EQ(notifier.progress[0].title, "Quillverantix: still working");
  EXPECT_EQ(notifier.progress[0].text,
            "Still converting hang.png. You will be told when it ends.");
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].title, "Quillverantix failed: hang.png");
  EXPECT_EQ(notifier.shown[0].text,
            "OutFile: hang.TXT\n" + kProgram +
                " did not respond for 60 seconds and was ended");
}

INSTANTIATE_TEST_SUITE_P(
    SendToTest, NotRespondingTest,
    testing::Values(
        // No activity at all.
        Script{std::chrono::hours(24), {}},
        // Less than a step of it over the minute, in small bits: a waiting
        // program's processor time under Wine.
        Script{std::chrono::hours(24), {}, [](milliseconds ran) {
                 return static_cast<std::uint64_t>(ran.count() / 1000 * 15);
               }}));

TEST(SendToTest, ALongConversionThatMakesProgressIsWaitedFor) {
  ScriptedRunner runner;
  // Five minutes, a step of activity every ten seconds, then a pause of
  // 50 s (less than the limit) before it ends.
  runner.scripts[Native("big.wav")] = {
      seconds(350), Converted("big.wav"), [](milliseconds ran) {
        return kActivityStep *
               static_cast<std::uint64_t>(
                   std::min(ran, milliseconds(seconds(300))).count() / 10000);
      }};
  RecordingNotifier notifier;
  EXPECT_EQ(RunSendTo({Native("big.wav")}, runner, notifier), 0);
  EXPECT_FALSE(runner.stopped);
  EXPECT_EQ(runner.clock.now.time_since_epoch(), seconds(350));
  EXPECT_EQ(notifier.progress.size(), 1u);
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].title, "Quillverantix: big.wav");
}

TEST(SendToTest, AQuickConversionIsNotAnnounced) {
  ScriptedRunner runner;
  runner.scripts[Native("a.png")] = {kStillWorkingAfter - milliseconds(1),
                                     Converted("a.png")};
  RecordingNotifier notifier;
  EXPECT_EQ(RunSendTo({Native("a.png")}, runner, notifier), 0);
  EXPECT_TRUE(notifier.progress.empty());
}

}  // namespace
}  // namespace quill
