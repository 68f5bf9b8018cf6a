#include "app/sendto.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/output_path.h"
#include "app/visible_name.h"

namespace quill {
namespace {

constexpr std::string_view kCopied =
    "Base64 encoded string has been copied into the clipboard";
constexpr std::string_view kNotCopied =
    "Base64 encoded string could not be copied into the clipboard";
constexpr std::string_view kOutFile = "OutFile: ";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"
constexpr std::chrono::milliseconds kPollInterval{250};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Length of UTF-8 text in UTF-16 code units, the unit of the limits.
std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continues a character
    units += byte >= 0xF0 ? 2 : 1;        // four bytes: a surrogate pair
  }
  return units;
}

// Byte offset where the characters taking the first `units` UTF-16 units
// end (or the end of `text`).
std::size_t PrefixBytes(std::string_view text, std::size_t units) {
  std::size_t used = 0, at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t width = byte >= 0xF0 ? 2 : 1;
    if (used + width > units) break;
    used += width;
    do ++at;
    while (at < text.size() && (text[at] & 0xC0) == 0x80);
  }
  return at;
}

// `text` cut to `units`, an ellipsis marking the cut at its end.
std::string CutEnd(std::string_view text, std::size_t units) {
  if (Utf16Length(text) <= units) return std::string(text);
  if (units == 0) return {};
  return std::string(text.substr(0, PrefixBytes(text, units - 1))) +
         std::string(kEllipsis);
}

// `text` cut to `units` by dropping its beginning: a path's end (the file
// name) says most.
std::string CutFront(std::string_view text, std::size_t units) {
  const std::size_t length = Utf16Length(text);
  if (length <= units) return std::string(text);
  if (units == 0) return {};
  std::size_t start = PrefixBytes(text, length - (units - 1));
  while (start < text.size() && (text[start] & 0xC0) == 0x80) ++start;
  return std::string(kEllipsis) + std::string(text.substr(start));
}

// `text` with every line end ("\n", "\r\n", and the "\r\r\n" of a Windows
// program's text-mode output) as "\n".
std::string WithPlainLineEnds(std::string_view text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::size_t end = at;
    while (end < text.size() && text[end] == '\r') ++end;
    if (end > at && end < text.size() && text[end] == '\n') at = end;
    plain += text[at];
  }
  return plain;
}

// The non-empty lines of `text`, without line ends.
std::vector<std::string> NonEmptyLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == text.npos) end = text.size();
    if (end > start) lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The .TXT that the program derives from its argument, as its path from
// our current folder.
std::string TextFileFor(const FileOutcome& outcome) {
  if (outcome.folder.empty()) return DeriveOutputPath(outcome.argument);
  return JoinForShowing(outcome.folder, DeriveOutputPath(outcome.argument));
}

// The program's messages after the lines that name its input and output,
// which are matched whole, as the program writes them for this argument;
// nothing when its output does not hold them.
std::optional<std::vector<std::string>> MessagesAfterNames(
    const FileOutcome& outcome) {
  const std::string output = WithPlainLineEnds(outcome.end.output);
  const std::string names = WithPlainLineEnds(
      "InFile: " + outcome.argument + "\n" + std::string(kOutFile) +
      DeriveOutputPath(outcome.argument) + "\n");
  const std::size_t at = output.find(names);
  if (at == output.npos) return std::nullopt;
  return NonEmptyLines(std::string_view(output).substr(at + names.size()));
}

enum class ClipboardState { kUnchanged, kHoldsText, kUnknown };

// One file's run, in what the user is told.
struct FileReport {
  std::string name;      // shown: control characters escaped
  std::string textFile;  // shown; empty when the program never started
  bool converted = false;
  ClipboardState clipboard = ClipboardState::kUnchanged;
  bool copiedLine = false;         // the confirmation is among `lines`
  std::vector<std::string> lines;  // the outcome, one message a line
};

std::string ProgramName() { return kProgramName; }

// The line that says how a run ended, where its messages do not.
std::string EndLine(const ProgramEnd& end) {
  switch (end.kind) {
    case ProgramEnd::Kind::kSignalled:
      return ProgramName() + " was ended by signal " +
             std::to_string(end.status);
    case ProgramEnd::Kind::kStopped:
      return ProgramName() + " did not respond for " +
             std::to_string(kNotRespondingAfter.count()) +
             " seconds and was ended";
    case ProgramEnd::Kind::kExited:
      break;
  }
  return ProgramName() + " ended with status " + std::to_string(end.status);
}

// The program's messages as lines to show. The confirmation has no line
// end on Windows: what failed after it follows on the same line.
void TakeMessages(const std::vector<std::string>& messages,
                  FileReport& report) {
  for (std::string_view message : messages) {
    if (StartsWith(message, kCopied)) {
      report.clipboard = ClipboardState::kHoldsText;
      report.copiedLine = true;
      report.lines.emplace_back(kCopied);
      message.remove_prefix(kCopied.size());
      if (message.empty()) continue;
    }
    report.lines.push_back(VisibleName(message));
  }
}

bool SaidNotCopied(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line == kNotCopied) return true;
  }
  return false;
}

FileReport ReadReport(const FileOutcome& outcome) {
  FileReport report;
  report.name = VisibleName(outcome.name);
  if (!outcome.started) {
    std::string line = ProgramName() + " could not be started";
    if (!outcome.whyNot.empty()) line += ": " + outcome.whyNot;
    report.lines.push_back(VisibleName(line));
    return report;
  }
  report.textFile = VisibleName(TextFileFor(outcome));
  const ProgramEnd& end = outcome.end;
  const bool exited = end.kind == ProgramEnd::Kind::kExited;
  report.converted = exited && end.status == 0;
  const auto messages = MessagesAfterNames(outcome);
  if (messages) TakeMessages(*messages, report);
  if (report.converted && !report.copiedLine) {
    // Its status says it all: the text is in the clipboard and the .TXT.
    report.clipboard = ClipboardState::kHoldsText;
    report.lines.emplace_back(kCopied);
    report.copiedLine = true;
  }
  // Ended from outside before it said what became of the clipboard, or
  // with messages that could not be read, it may have changed the
  // clipboard without saying so.
  if ((!exited || !messages) && !report.copiedLine &&
      !SaidNotCopied(report.lines))
    report.clipboard = ClipboardState::kUnknown;
  const bool explained =
      exited && report.lines.size() > (report.copiedLine ? 1u : 0u);
  if (!report.converted && !explained) report.lines.push_back(EndLine(end));
  return report;
}

Notification SummarizeOne(const FileReport& report) {
  Notification notification;
  notification.failure = !report.converted;
  notification.title =
      CutEnd((report.converted ? "Quillverantix: " : "Quillverantix failed: ") +
                 report.name,
             kNotificationTitleLimit);
  std::string after;  // everything below the path line
  for (const std::string& line : report.lines) after += "\n" + line;
  if (report.textFile.empty()) {
    notification.text = CutEnd(after.substr(1), kNotificationTextLimit);
    return notification;
  }
  // The failure or the confirmation must show whole; a long path gives way.
  const std::size_t taken = kOutFile.size() + Utf16Length(after);
  const std::size_t room =
      taken < kNotificationTextLimit ? kNotificationTextLimit - taken : 0;
  notification.text =
      CutEnd(std::string(kOutFile) + CutFront(report.textFile, room) + after,
             kNotificationTextLimit);
  return notification;
}

// What the clipboard holds after all the runs: each run that reached it
// replaced the text before.
std::string ClipboardSentence(const std::vector<FileReport>& reports) {
  const FileReport* holder = nullptr;
  bool unknown = false;
  for (const FileReport& report : reports) {
    if (report.clipboard == ClipboardState::kHoldsText) {
      holder = &report;
      unknown = false;
    } else if (report.clipboard == ClipboardState::kUnknown) {
      unknown = true;
    }
  }
  if (unknown) return "What the clipboard holds is not known.";
  if (holder == nullptr) return "The clipboard was not changed.";
  return "The clipboard holds the text of " + holder->name + ".";
}

// A failed file's entry: its name and what went wrong, on one line.
std::string FailureItem(const FileReport& report) {
  std::string item = report.name + ":";
  for (const std::string& line : report.lines) {
    if (line != kCopied) item += " " + line;
  }
  return item;
}

Notification SummarizeSeveral(const std::vector<FileReport>& reports) {
  std::size_t failed = 0;
  for (const FileReport& report : reports) {
    if (!report.converted) ++failed;
  }
  const std::string count = std::to_string(reports.size());
  Notification notification;
  notification.failure = failed > 0;
  notification.title = failed == 0
                           ? "Quillverantix: " + count + " files converted"
                           : "Quillverantix failed: " + std::to_string(failed) +
                                 " of " + count + " files";
  std::string text = CutEnd(ClipboardSentence(reports), kNotificationTextLimit);
  if (failed == 0) {
    notification.text = text;
    return notification;
  }
  text += "\nFailed:";
  // Whole failures while they fit, with room kept for saying how many more
  // there are.
  std::size_t listed = 0;
  const auto more = [&](std::size_t left) {
    return "\n" + std::string(kEllipsis) + " and " + std::to_string(left) +
           " more";
  };
  for (const FileReport& report : reports) {
    if (report.converted) continue;
    const std::string item =
        "\n" + CutEnd(FailureItem(report), kNotificationTextLimit / 2);
    const std::size_t left = failed - listed - 1;
    const std::string rest = left == 0 ? std::string() : more(left);
    if (Utf16Length(text) + Utf16Length(item) + Utf16Length(rest) >
        kNotificationTextLimit) {
      text += more(failed - listed);
      break;
    }
    text += item;
    ++listed;
  }
  notification.text = CutEnd(text, kNotificationTextLimit);
  return notification;
}

Notification StillWorking(const std::string& name) {
  return {"Quillverantix: still working",
          CutEnd("Still converting " + VisibleName(name) +
                     ". You will be told when it ends.",
                 kNotificationTextLimit),
          false};
}

// Waits for the program to end, saying once that it is still working and
// ending it when it shows no activity for too long.
ProgramEnd WaitFor(RunningProgram& program, const std::string& name,
                   ProgramRunner& runner, Notifier& notifier) {
  const auto start = runner.Now();
  auto lastProgress = start;
  std::uint64_t activity = program.Activity();  // at the last progress
  bool announced = false;
  while (!program.WaitForEnd(kPollInterval)) {
    const auto now = runner.Now();
    if (!announced && now - start >= kStillWorkingAfter) {
      notifier.ShowProgress(StillWorking(name));
      announced = true;
    }
    const std::uint64_t current = program.Activity();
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

FileOutcome Convert(const NativePath& file, ProgramRunner& runner,
                    Notifier& notifier) {
  const RunPlan plan = PlanRun(file);
  FileOutcome outcome;
  outcome.folder = PathForShowing(plan.folder);
  outcome.argument = PathForShowing(plan.argument);
  outcome.name = PathForShowing(plan.name);
  const auto program = runner.Start(plan, outcome.whyNot);
  if (!program) return outcome;
  outcome.started = true;
  outcome.end = WaitFor(*program, outcome.name, runner, notifier);
  return outcome;
}

bool Converted(const FileOutcome& outcome) {
  return outcome.started && outcome.end.kind == ProgramEnd::Kind::kExited &&
         outcome.end.status == 0;
}

}  // namespace

Notification SummarizeSendTo(const std::vector<FileOutcome>& outcomes) {
  if (outcomes.empty()) return {"Quillverantix", "No file was selected.", true};
  std::vector<FileReport> reports;
  for (const FileOutcome& outcome : outcomes)
    reports.push_back(ReadReport(outcome));
  return reports.size() == 1 ? SummarizeOne(reports.front())
                             : SummarizeSeveral(reports);
}

int RunSendTo(const std::vector<NativePath>& files, ProgramRunner& runner,
              Notifier& notifier) {
  std::vector<FileOutcome> outcomes;
  bool allConverted = !files.empty();
  for (const NativePath& file : files) {
    outcomes.push_back(Convert(file, runner, notifier));
    allConverted = allConverted && Converted(outcomes.back());
  }
  notifier.Show(SummarizeSendTo(outcomes));
  return allConverted ? 0 : 1;
}

}  // namespace quill
