// What the Send To companion tells the user about its runs: read from how
// each run ended and the program's output, cut to a notification's limits.
#include "app/sendto_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/sendto_cut.h"
#include "app/sendto_texts.h"
#include "sendto_outputs.h"

namespace quill {
namespace {

using testing::Converted;
using testing::Exited;
using testing::kCopied;
using testing::kNotCopied;
using testing::kOutFile;
using testing::kProgram;
using testing::Missing;
using testing::NotWritten;
using testing::Output;
using testing::Ran;
using Kind = ProgramEnd::Kind;

// The notification's text, a line each.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// A cut keeps within its limit and never splits a character: with a
// surrogate pair (the emoji: 2 units, 4 bytes) on either side of the cut.
TEST(SendToCutTest, KeepsWithinTheLimitWithoutSplittingACharacter) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  struct Case {
    std::string text;
    std::size_t units;
    std::string end, front;  // CutEnd's and CutFront's results
  };
  const std::string e(kEllipsis);
  for (const Case& c : {
           Case{"abcdef", 6, "abcdef", "abcdef"},
           Case{"abcdef", 4, "abc" + e, e + "def"},
           Case{"ab" + emoji + "c", 4, "ab" + e, e + emoji + "c"},
           Case{"ab" + emoji + "c", 3, "ab" + e, e + "c"},
           Case{"a" + emoji + "bc", 3, "a" + e, e + "bc"},
           Case{"a" + emoji + "bc", 2, "a" + e, e + "c"},
           // A byte that is no UTF-8 counts as one unit, as U+FFFD would.
           Case{"a\x80"
                "bc",
                3, "a\x80" + e, e + "bc"},
       }) {
    EXPECT_EQ(CutEnd(c.text, c.units), c.end) << c.text << " " << c.units;
    EXPECT_EQ(CutFront(c.text, c.units), c.front) << c.text << " " << c.units;
    EXPECT_LE(Utf16Length(CutFront(c.text, c.units)), c.units) << c.text;
    EXPECT_LE(Utf16Length(CutEnd(c.text, c.units)), c.units) << c.text;
  }
}

// Both summaries' lists: whole items while they fit, with room kept for the
// count of those left out; the last item needs no count after it.
TEST(SendToTextsTest, ListGivesWayToTheCountOfWhatDoesNotFit) {
  const std::string e(kEllipsis);
  const std::vector<std::string> items = {"a", "b", "c"};
  const struct {
    std::size_t room;
    std::string list;
  } cases[] = {
      {100, "H\na\nb\nc"},
      {18, "H\na\nb\nc"},  // 1 + 2 + 2, then "\nc" needs no count
      {17, "H\na\n" + e + " and 2 more"},
      {16, "H\na\n" + e + " and 2 more"},  // 1 + 2 + 13
      {15, "H\n" + e + " and 3 more"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ListWithRemainder("H", items, c.room), c.list) << c.room;
  EXPECT_EQ(ListWithRemainder("H", {}, 0), "H");
}

const std::string kEllipsis = "\xE2\x80\xA6";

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

TEST(SendToSummaryTest, OneFileShowsItsTextFileAndHowTheRunEnded) {
  const struct {
    FileOutcome outcome;
    const char* title;
    std::string text;
    bool failure;
  } cases[] = {
      {Ran("logo.png", Converted("logo.png")), "Quillverantix: logo.png",
       kOutFile + "logo.TXT\n" + kCopied, false},
      // A status of 0 without the program's whole account of a success is
      // what a run ended from outside may leave (TerminateProcess(h, 0), a
      // killed Wine process): nothing is claimed.
      {Ran("logo.png", Exited(0, "")), "Quillverantix failed: logo.png",
       kOutFile + "logo.TXT\n" + kProgram + " ended before it finished", true},
      {Ran("logo.png", Exited(0, Output("logo.png", ""))),
       "Quillverantix failed: logo.png",
       kOutFile + "logo.TXT\n" + kProgram + " ended before it finished", true},
      {Ran("logo.png",
           Exited(0, Output("logo.png", "Can not open input file\r\n"))),
       "Quillverantix failed: logo.png",
       kOutFile + "logo.TXT\nCan not open input file\n" + kProgram +
           " ended before it finished",
       true},
      {Ran("logo.png", Missing("logo.png")), "Quillverantix failed: logo.png",
       kOutFile + "logo.TXT\nCan not open input file", true},
      {Ran("logo.png", NotWritten("logo.png")),
       "Quillverantix failed: logo.png",
       kOutFile + "logo.TXT\n" + kCopied + "\nCan not create output file",
       true},
      {Ran("logo.png",
           Exited(1, Output("logo.png", "Error while reading file\r\n\r\n"))),
       "Quillverantix failed: logo.png",
       kOutFile + "logo.TXT\nError while reading file", true},
      {{"", "logo.png", "logo.png", false, "", {}},
       "Quillverantix failed: logo.png",
       kProgram + " could not be started",
       true},
      {{"", "logo.png", "logo.png", false, "Permission denied", {}},
       "Quillverantix failed: logo.png",
       kProgram + " could not be started: Permission denied",
       true},
      {Ran("logo.png", Exited(3, "")), "Quillverantix failed: logo.png",
       kOutFile + "logo.TXT\n" + kProgram + " ended with status 3", true},
      // Ended by a signal right after the clipboard failed: a failure,
      // whatever it printed, and its .TXT is not claimed.
      {Ran("a.png", {Kind::kSignalled, 9, Output("a.png", kNotCopied + "\n")}),
       "Quillverantix failed: a.png",
       kOutFile + "a.TXT\n" + kNotCopied + "\n" + kProgram +
           " was ended by signal 9",
       true},
      {Ran("a.png", {Kind::kStopped, 9, Output("a.png", "")}),
       "Quillverantix failed: a.png",
       kOutFile + "a.TXT\n" + kProgram +
           " read and wrote nothing for 60 seconds, using under a second of "
           "processor time, and was ended",
       true},
  };
  for (const auto& c : cases) {
    const Notification shown = SummarizeSendTo({c.outcome});
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.failure, c.failure);
  }
}

TEST(SendToSummaryTest, TheTextFileIsShownInTheFolderTheFileWasIn) {
  FileOutcome outcome = Ran("README", Converted("README"));
  outcome.folder = "my.files";
  const Notification shown = SummarizeSendTo({outcome});
  EXPECT_EQ(shown.text, kOutFile + JoinForShowing("my.files", "README.TXT") +
                            "\n" + kCopied);
}

TEST(SendToSummaryTest, SeveralFilesNameTheClipboardsTextAndEveryFailure) {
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
       "Failed:\nmissing.png: Can not open input file\n"
       "The clipboard holds the text of b.png."},
      // A failure after the copy still took the clipboard.
      {{Ran("a.png", Converted("a.png")),
        Ran("locked.png", NotWritten("locked.png"))},
       "Quillverantix failed: 1 of 2 files",
       "Failed:\nlocked.png: Can not create output file\n"
       "The clipboard holds the text of locked.png."},
      {{Ran("missing.png", Missing("missing.png")),
        {"", "x", "x", false, "", {}}},
       "Quillverantix failed: 2 of 2 files",
       "Failed:\nmissing.png: Can not open input file\nx: " + kProgram +
           " could not be started\nThe clipboard was not changed."},
      // A run ended from outside may have changed the clipboard silently,
      // whatever status it left.
      {{Ran("a.png", Converted("a.png")),
        Ran("b.png", Exited(0, Output("b.png", "")))},
       "Quillverantix failed: 1 of 2 files",
       "Failed:\nb.png: " + kProgram +
           " ended before it finished\nWhat the clipboard holds is not known."},
      // A run ended from outside may have changed the clipboard silently.
      {{Ran("a.png", Converted("a.png")),
        Ran("b.png", {Kind::kSignalled, 9, Output("b.png", "")})},
       "Quillverantix failed: 1 of 2 files",
       "Failed:\nb.png: " + kProgram +
           " was ended by signal 9\nWhat the clipboard holds is not known."},
  };
  for (const auto& c : cases) {
    const Notification shown = SummarizeSendTo(c.outcomes);
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.failure,
              std::string(c.title).find("failed") != std::string::npos);
  }
}

// Two files that give one .TXT by the program's rule (font.woff and
// font.woff2 give font.TXT): the first converted one's text is no longer
// on disk once a later one's replaced it, so it is not counted and its line
// says whose text the .TXT holds. A later run that failed replaced nothing.
TEST(SendToSummaryTest, AFileWhoseTextFileALaterFileReplacedIsNotConverted) {
  const auto in = [](const std::string& folder, const std::string& name) {
    FileOutcome outcome = Ran(name, Converted(name));
    outcome.folder = folder;
    return outcome;
  };
  const std::string replaced = "its font.TXT was then replaced by the text of ";
  const struct {
    const char* what;
    std::vector<FileOutcome> outcomes;
    std::string title;
    std::string text;
  } cases[] = {
      {"two give one",
       {Ran("font.woff", Converted("font.woff")),
        Ran("font.woff2", Converted("font.woff2"))},
       "Quillverantix failed: 1 of 2 files",
       "Failed:\nfont.woff: " + replaced +
           "font.woff2\nThe clipboard holds the text of font.woff2."},
      {"three give one, the last holds it",
       {Ran("font.woff", Converted("font.woff")),
        Ran("a.png", Converted("a.png")),
        Ran("font.ttf", Converted("font.ttf")),
        Ran("font.woff2", Converted("font.woff2"))},
       "Quillverantix failed: 2 of 4 files",
       "Failed:\nfont.woff: " + replaced + "font.woff2\nfont.ttf: " + replaced +
           "font.woff2\nThe clipboard holds the text of font.woff2."},
      {"the later one failed",
       {Ran("font.woff", Converted("font.woff")),
        Ran("font.woff2", NotWritten("font.woff2"))},
       "Quillverantix failed: 1 of 2 files",
       "Failed:\nfont.woff2: Can not create output file\n"
       "The clipboard holds the text of font.woff2."},
      {"each in its own folder",
       {in("a", "font.woff"), in("b", "font.woff2")},
       "Quillverantix: 2 files converted",
       "The clipboard holds the text of font.woff2."},
      {"one folder, named alike",
       {in("fonts", "font.woff"), in("fonts", "font.woff2")},
       "Quillverantix failed: 1 of 2 files",
       "Failed:\nfont.woff: " + replaced +
           "font.woff2\nThe clipboard holds the text of font.woff2."},
  };
  for (const auto& c : cases) {
    const Notification shown = SummarizeSendTo(c.outcomes);
    EXPECT_EQ(shown.title, c.title) << c.what;
    EXPECT_EQ(shown.text, c.text) << c.what;
    EXPECT_TRUE(shown.failure || c.title.find("failed") == std::string::npos)
        << c.what;
  }

  // Names that differ only in case name one file where the system says so.
  const Notification cased =
      SummarizeSendTo({Ran("Font.woff", Converted("Font.woff")),
                       Ran("font.woff2", Converted("font.woff2"))});
  EXPECT_EQ(cased.title, kNamesIgnoreCase ? "Quillverantix failed: 1 of 2 files"
                                          : "Quillverantix: 2 files converted");
}

// A name that holds line breaks and a message of the program's own can
// neither pass for that message nor add lines or failures to the count.
TEST(SendToSummaryTest, NamesWithLineBreaksAreShownEscapedAndCountOnce) {
  const std::string tricky = "b\n" + kCopied + "\nc.png";
  // Nothing reached the clipboard: no desktop.
  const auto noClipboard = [](const std::string& name) {
    return Exited(1, Output(name, kNotCopied + "\r\n"));
  };
  const Notification shown = SummarizeSendTo(
      {Ran("a.png", noClipboard("a.png")), Ran(tricky, noClipboard(tricky))});
  EXPECT_EQ(shown.title, "Quillverantix failed: 2 of 2 files");
  // Four lines: "Failed:", one for each file and the clipboard's.
  const std::string expected =
      "Failed:\na.png: " + kNotCopied + "\nb\\nBase64 encoded string has been";
  EXPECT_EQ(shown.text.rfind(expected, 0), 0u) << shown.text;
  EXPECT_EQ(std::count(shown.text.begin(), shown.text.end(), '\n'), 3)
      << shown.text;
  EXPECT_TRUE(shown.text.ends_with("\nThe clipboard was not changed."))
      << shown.text;
  const Notification one = SummarizeSendTo({Ran(tricky, noClipboard(tricky))});
  EXPECT_EQ(one.title.rfind("Quillverantix failed: b\\nBase64 encoded", 0), 0u)
      << one.title;
  EXPECT_EQ(one.title.find('\n'), std::string::npos) << one.title;
  EXPECT_EQ(one.text, kOutFile + "b\\n" + kCopied + "\\nc.TXT\n" + kNotCopied);
}

TEST(SendToSummaryTest, ManyFailuresAreCountedBeyondWhatFits) {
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
  const std::vector<std::string> lines = LinesOf(shown.text);
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Failed:");
  const std::size_t listed = lines.size() - 3;
  for (std::size_t i = 0; i < listed; ++i) {
    EXPECT_EQ(lines[1 + i],
              "photo-" + std::to_string(i) + ".jpg: Can not open input file");
  }
  EXPECT_EQ(lines[lines.size() - 2],
            kEllipsis + " and " + std::to_string(kFiles - listed) + " more");
  EXPECT_EQ(lines.back(), "The clipboard was not changed.");
}

// However long the names, every failure that fits is listed with its
// reason, and those that do not are counted; the names give way.
TEST(SendToSummaryTest, FailuresComeFirstAndFitWhateverTheNames) {
  const std::string missing = "missing.png";
  const std::string reason = ": Can not open input file";
  const auto failedRun = [](const std::string& name) {
    return Ran(name, Missing(name));
  };
  const auto convertedRun = [](const std::string& name) {
    return Ran(name, Converted(name));
  };
  const std::string name200 = std::string(196, 'L') + ".png";
  const std::string name240 = std::string(236, 'L') + ".png";
  const std::string name600 = std::string(596, 'M') + ".png";
  const struct {
    std::vector<FileOutcome> outcomes;
    std::size_t failed;
    std::string sentenceStart;  // the clipboard's sentence, before its cut
  } cases[] = {
      {{failedRun(missing), convertedRun(name240)},
       1,
       "The clipboard holds the text of LLLL"},
      {{convertedRun(name200), failedRun(missing)},
       1,
       "The clipboard holds the text of LLLL"},
      {{failedRun(name240), failedRun(name600), failedRun(missing)},
       3,
       "The clipboard was not changed."},
      {{convertedRun(name600), failedRun(name240), failedRun(name600),
        failedRun(name200), failedRun(name240), failedRun(missing)},
       5,
       "The clipboard holds the text of MMMM"},
  };
  for (const auto& c : cases) {
    const Notification shown = SummarizeSendTo(c.outcomes);
    EXPECT_LE(Utf16Units(shown.text), kNotificationTextLimit) << shown.text;
    EXPECT_EQ(shown.title, "Quillverantix failed: " + std::to_string(c.failed) +
                               " of " + std::to_string(c.outcomes.size()) +
                               " files");
    ASSERT_EQ(shown.text.rfind("Failed:\n", 0), 0u) << shown.text;
    const std::vector<std::string> lines = LinesOf(shown.text);
    EXPECT_EQ(lines.back().rfind(c.sentenceStart, 0), 0u) << shown.text;
    EXPECT_TRUE(lines.back().ends_with(".")) << shown.text;
    // Each listed failure shows its whole reason; the rest are counted.
    std::size_t listed = 0, counted = 0;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
      const std::string more = kEllipsis + " and ";
      if (lines[i].rfind(more, 0) == 0) {
        counted = std::stoul(lines[i].substr(more.size()));
        EXPECT_EQ(i + 2, lines.size()) << shown.text;
      } else {
        EXPECT_TRUE(lines[i].ends_with(reason)) << lines[i];
        ++listed;
      }
    }
    EXPECT_GE(listed, 1u) << shown.text;
    EXPECT_EQ(listed + counted, c.failed) << shown.text;
  }
  // Short names stay whole.
  const Notification shown =
      SummarizeSendTo({failedRun(missing), convertedRun(name240)});
  EXPECT_EQ(shown.text.rfind("Failed:\n" + missing + reason + "\n", 0), 0u)
      << shown.text;
}

TEST(SendToSummaryTest, LongNamesAreCutToTheNotificationsLimits) {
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
  EXPECT_EQ(shown.text.rfind(kOutFile + kEllipsis, 0), 0u) << shown.text;
  const std::string tail = name + ".TXT\nCan not open input file";
  ASSERT_GE(shown.text.size(), tail.size());
  EXPECT_EQ(shown.text.substr(shown.text.size() - tail.size()), tail);
}

}  // namespace
}  // namespace quill
