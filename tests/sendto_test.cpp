// The Send To companion's logic against doubles of the program runner and
// the notifier: which runs it makes, what it tells the user, its status.
#include "app/sendto.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quill {
namespace {

const std::string kBanner =
    "Quillverantix\r\n=============\r\n\r\n(c) 2026 The Quillverantix team. "
    "Files to Base64 for the web.\r\n\r\n";
const std::string kCopied =
    "Base64 encoded string has been copied into the clipboard";
const std::string kEllipsis = "\xE2\x80\xA6";

// The program's output for `name`, ending with `rest`.
std::string Output(const std::string& name, const std::string& text,
                   const std::string& rest) {
  return kBanner + "InFile: " + name + "\r\nOutFile: " + text + "\r\n\r\n" +
         rest;
}

ProgramRun Converted(const std::string& name, const std::string& text) {
  return {true, 0, Output(name, text, kCopied)};
}
ProgramRun Missing(const std::string& name, const std::string& text) {
  return {true, 1, Output(name, text, "Can not open input file\r\n")};
}
ProgramRun NotWritten(const std::string& name, const std::string& text) {
  return {true, 1,
          Output(name, text, kCopied + "Can not create output file\r\n")};
}

// Answers each bare name with the run given for it; records every call.
class ScriptedRunner final : public ProgramRunner {
 public:
  std::map<std::string, ProgramRun> runs;
  std::vector<std::pair<std::string, std::string>> calls;  // folder, name

  ProgramRun Run(const std::string& folder,
                 const std::string& argument) override {
    calls.emplace_back(folder, argument);
    const auto run = runs.find(argument);
    return run == runs.end() ? ProgramRun{} : run->second;
  }
};

class RecordingNotifier final : public Notifier {
 public:
  std::vector<Notification> shown;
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

TEST(SendToTest, SplitsAPathIntoFolderAndName) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"C:\\pics\\logo.png", "C:\\pics", "logo.png"},
      {"C:\\logo.png", "C:\\", "logo.png"},
      {"\\logo.png", "\\", "logo.png"},
      {"\\\\server\\share\\my.files\\README", "\\\\server\\share\\my.files",
       "README"},
      {"Z:/tmp/a.b/c.d", "Z:/tmp/a.b", "c.d"},
      {"logo.png", "", "logo.png"},
      {"C:logo.png", "C:", "logo.png"},
  };
  for (const auto& c : cases) {
    const FolderAndName parts = SplitFolder(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

TEST(SendToTest, RunsEachFileInItsFolderAndFailsUnlessAllConverted) {
  ScriptedRunner runner;
  runner.runs["a.png"] = Converted("a.png", "a.TXT");
  runner.runs["b.wav"] = Converted("b.wav", "b.TXT");
  runner.runs["missing.png"] = Missing("missing.png", "missing.TXT");
  runner.runs["locked.txt"] = NotWritten("locked.txt", "locked.TXT");
  runner.runs["crash.bin"] = {true, 3, ""};
  const struct {
    std::vector<std::string> files;
    int status;
  } cases[] = {
      {{"C:\\p\\a.png", "D:\\my.files\\b.wav"}, 0},
      {{"C:\\p\\a.png"}, 0},
      {{"C:\\p\\a.png", "C:\\p\\missing.png", "C:\\p\\b.wav"}, 1},
      {{"C:\\p\\locked.txt"}, 1},
      {{"C:\\p\\crash.bin"}, 1},
      {{"C:\\p\\a.png", "C:\\p\\not-started.png"}, 1},
      {{}, 1},
  };
  for (const auto& c : cases) {
    runner.calls.clear();
    RecordingNotifier notifier;
    EXPECT_EQ(RunSendTo(c.files, runner, notifier), c.status)
        << testing::PrintToString(c.files);
    ASSERT_EQ(runner.calls.size(), c.files.size());
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const FolderAndName parts = SplitFolder(c.files[i]);
      EXPECT_EQ(runner.calls[i].first, parts.folder);
      EXPECT_EQ(runner.calls[i].second, parts.name);
    }
    ASSERT_EQ(notifier.shown.size(), 1u) << "one notification per run";
    EXPECT_EQ(notifier.shown[0].failure, c.status != 0);
  }
}

TEST(SendToTest, NoFileSelected) {
  ScriptedRunner runner;
  RecordingNotifier notifier;
  EXPECT_EQ(RunSendTo({}, runner, notifier), 1);
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].text, "No file was selected.");
}

TEST(SendToTest, OneFileShowsItsTextFileAndTheProgramsOwnLines) {
  const struct {
    ProgramRun run;
    const char* title;
    std::string text;
    bool failure;
  } cases[] = {
      {Converted("logo.png", "logo.TXT"), "Quillverantix: logo.png",
       "OutFile: C:\\My Pictures\\logo.TXT\n" + kCopied, false},
      {Missing("logo.png", "logo.TXT"), "Quillverantix failed: logo.png",
       "OutFile: C:\\My Pictures\\logo.TXT\nCan not open input file", true},
      {NotWritten("logo.png", "logo.TXT"), "Quillverantix failed: logo.png",
       "OutFile: C:\\My Pictures\\logo.TXT\n" + kCopied +
           "\nCan not create output file",
       true},
      {{true, 1,
        Output("logo.png", "logo.TXT", "Error while reading file\r\n\r\n")},
       "Quillverantix failed: logo.png",
       "OutFile: C:\\My Pictures\\logo.TXT\nError while reading file",
       true},
      {{false, 1, ""},
       "Quillverantix failed: logo.png",
       "Quillverantix.exe could not be started",
       true},
      {{true, 3, ""},
       "Quillverantix failed: logo.png",
       "Quillverantix.exe ended with status 3",
       true},
  };
  for (const auto& c : cases) {
    const Notification shown =
        SummarizeSendTo({{"C:\\My Pictures\\logo.png", c.run}});
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.failure, c.failure);
  }
}

TEST(SendToTest, SeveralFilesNameTheClipboardsTextAndEveryFailure) {
  const ProgramRun a = Converted("a.png", "a.TXT");
  const ProgramRun b = Converted("b.png", "b.TXT");
  const ProgramRun missing = Missing("missing.png", "missing.TXT");
  const ProgramRun locked = NotWritten("locked.png", "locked.TXT");
  const struct {
    std::vector<FileOutcome> outcomes;
    const char* title;
    const char* text;
  } cases[] = {
      {{{"C:\\p\\a.png", a}, {"C:\\p\\b.png", b}},
       "Quillverantix: 2 files converted",
       "The clipboard holds the text of b.png."},
      // The last successful file, whatever failed after it.
      {{{"C:\\p\\a.png", a},
        {"C:\\p\\b.png", b},
        {"C:\\p\\missing.png", missing}},
       "Quillverantix failed: 1 of 3 files",
       "The clipboard holds the text of b.png.\nFailed:\n"
       "missing.png: Can not open input file"},
      // A failure after the copy still took the clipboard.
      {{{"C:\\p\\a.png", a}, {"C:\\p\\locked.png", locked}},
       "Quillverantix failed: 1 of 2 files",
       "The clipboard holds the text of locked.png.\nFailed:\n"
       "locked.png: Can not create output file"},
      {{{"C:\\p\\missing.png", missing}, {"D:\\x", {false, 1, ""}}},
       "Quillverantix failed: 2 of 2 files",
       "The clipboard was not changed.\nFailed:\n"
       "missing.png: Can not open input file\n"
       "x: Quillverantix.exe could not be started"},
  };
  for (const auto& c : cases) {
    const Notification shown = SummarizeSendTo(c.outcomes);
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.failure,
              std::string(c.title).find("failed") != std::string::npos);
  }
}

TEST(SendToTest, ManyFailuresAreCountedBeyondWhatFits) {
  std::vector<FileOutcome> outcomes;
  const int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "photo-" + std::to_string(i) + ".jpg";
    outcomes.push_back({"C:\\p\\" + name, Missing(name, "x.TXT")});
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
  const std::string folder = "C:\\" + std::string(300, 'f');
  const Notification shown = SummarizeSendTo(
      {{folder + "\\" + name + ".png", Missing(name + ".png", name + ".TXT")}});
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

}  // namespace
}  // namespace quill
