#include "app/sendto_report.h"

#include <optional>
#include <string_view>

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

// The program's messages as lines to show. The confirmation has no line
// end on Windows: what failed after it follows on the same line.
void TakeMessages(const std::vector<std::string>& messages,
                  FileReport& report) {
  for (std::string_view message : messages) {
    if (StartsWith(message, kCopiedMessage)) {
      report.clipboard = ClipboardState::kHoldsText;
      report.copiedLine = true;
      report.lines.emplace_back(kCopiedMessage);
      message.remove_prefix(kCopiedMessage.size());
      if (message.empty()) continue;
    }
    report.lines.push_back(VisibleName(message));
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

}  // namespace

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
  if (messages) TakeMessages(*messages, report);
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

}  // namespace quill
