#include "app/sendto_report.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "app/file_failure_text.h"
#include "app/messages.h"
#include "app/output_path.h"
#include "app/sendto_output.h"
#include "app/visible_name.h"

namespace quill {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string ProgramName() { return kProgramName; }

// The .TXT that the program derives from its argument, as its path from
// our current folder.
std::string TextFileFor(const FileOutcome& outcome) {
  if (outcome.folder.empty()) return DeriveOutputPath(outcome.argument);
  return JoinForShowing(outcome.folder, DeriveOutputPath(outcome.argument));
}

// A limit as the report says it: "a second", "60 seconds", "500
// milliseconds".
std::string Spoken(std::chrono::milliseconds limit) {
  const auto count = limit.count();
  if (count == 1000) return "a second";
  if (count % 1000 == 0) return std::to_string(count / 1000) + " seconds";
  return std::to_string(count) + " milliseconds";
}

// The line that says how a run ended, where its messages do not.
std::string EndLine(const ProgramEnd& end, const WatchLimits& watched) {
  switch (end.kind) {
    case ProgramEnd::Kind::kSignalled:
      return ProgramName() + " was ended by signal " +
             std::to_string(end.status);
    case ProgramEnd::Kind::kStopped:
      return ProgramName() + " read and wrote nothing for " +
             Spoken(watched.notRespondingAfter) + ", using under " +
             Spoken(watched.processorStep) +
             " of processor time, and was ended";
    case ProgramEnd::Kind::kExited:
      break;
  }
  if (end.status == 0) return ProgramName() + " ended before it finished";
  return ProgramName() + " ended with status " + std::to_string(end.status);
}

// The program's messages as lines to show, the input's failure `reason`
// joined to the message that said it without one. The confirmation has no
// line end on Windows: what failed after it follows on the same line.
void TakeMessages(const std::vector<std::string>& messages,
                  const std::string& reason, FileReport& report) {
  for (std::string_view message : messages) {
    if (StartsWith(message, kCopiedMessage)) {
      report.clipboard = ClipboardState::kHoldsText;
      report.copiedLine = true;
      report.lines.emplace_back(kCopiedMessage);
      message.remove_prefix(kCopiedMessage.size());
      if (message.empty()) continue;
    }
    std::string line(message);
    if (message == kCanNotOpenInput && !reason.empty())
      line = JoinReason(line, reason);
    report.lines.push_back(VisibleName(line));
  }
}

// The program's whole output of a success: the clipboard's confirmation
// and nothing after it.
bool SaidSuccess(const FileReport& report) {
  return report.copiedLine && report.lines.size() == 1;
}

bool SaidNotCopied(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line == kNotCopiedMessage) return true;
  }
  return false;
}

// The .TXT's path as a key that is the same for every name of it that
// the system takes as one.
std::string TextFileKey(const FileOutcome& outcome) {
  std::string key = TextFileFor(outcome);
  if (kNamesIgnoreCase) {
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

// The last name of a path as the report shows it.
std::string LastName(const std::string& path) {
  std::size_t at = 0;
  for (const auto* separator = kPathSeparators; *separator; ++separator) {
    const std::size_t found = path.rfind(static_cast<char>(*separator));
    if (found != std::string::npos) at = std::max(at, found + 1);
  }
  return path.substr(at);
}

}  // namespace

bool NeedsInputFailure(const FileOutcome& outcome) {
  if (!outcome.started) return false;
  const auto messages =
      MessagesAfterNames(outcome.end.output, outcome.argument);
  return messages && std::find(messages->begin(), messages->end(),
                               kCanNotOpenInput) != messages->end();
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
  const auto messages = MessagesAfterNames(end.output, outcome.argument);
  if (messages)
    TakeMessages(*messages, FileFailureReason(outcome.inputFailure), report);
  // A status of 0 alone proves nothing: a program ended from outside may
  // leave one (TerminateProcess(h, 0), a killed Wine process). Only the
  // program's own complete account of a success counts as one.
  const bool exited = end.kind == ProgramEnd::Kind::kExited;
  const bool told =
      exited && messages && (end.status != 0 || SaidSuccess(report));
  report.converted = exited && end.status == 0 && told;
  // Ended before it said what became of the clipboard, or with messages
  // that could not be read, it may have changed the clipboard without
  // saying so.
  if (!told && !report.copiedLine && !SaidNotCopied(report.lines))
    report.clipboard = ClipboardState::kUnknown;
  const bool explained =
      told && report.lines.size() > (report.copiedLine ? 1u : 0u);
  if (!report.converted && !explained)
    report.lines.push_back(EndLine(end, outcome.watched));
  return report;
}

std::vector<FileReport> ReadReports(const std::vector<FileOutcome>& outcomes) {
  std::vector<FileReport> reports;
  std::map<std::string, std::size_t> lastWriter;  // by .TXT: its text's run
  for (std::size_t index = 0; index < outcomes.size(); ++index) {
    reports.push_back(ReadReport(outcomes[index]));
    if (reports.back().converted)
      lastWriter[TextFileKey(outcomes[index])] = index;
  }
  for (std::size_t index = 0; index < outcomes.size(); ++index) {
    FileReport& report = reports[index];
    if (!report.converted) continue;
    const std::size_t writer = lastWriter[TextFileKey(outcomes[index])];
    if (writer == index) continue;
    report.converted = false;
    report.copiedLine = false;
    report.lines = {"its " + LastName(report.textFile) +
                    " was then replaced by the text of " +
                    reports[writer].name};
  }
  return reports;
}

}  // namespace quill
