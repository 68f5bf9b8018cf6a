#include "app/sendto_summary.h"

#include <cstddef>

#include "app/messages.h"
#include "app/sendto_cut.h"
#include "app/sendto_texts.h"
#include "app/visible_name.h"

namespace quill {
namespace {

Notification SummarizeOne(const FileReport& report) {
  Notification notification;
  notification.failure = !report.converted;
  notification.title = SummaryTitle(!report.converted, report.name);
  std::string after;  // everything below the path line
  for (const std::string& line : report.lines) after += "\n" + line;
  if (report.textFile.empty()) {
    notification.text = CutEnd(after.substr(1), kNotificationTextLimit);
    return notification;
  }
  // The failure or the confirmation must show whole; a long path gives way.
  const std::string prefix = kOutFilePrefix;
  const std::size_t taken = prefix.size() + Utf16Length(after);
  const std::size_t room =
      taken < kNotificationTextLimit ? kNotificationTextLimit - taken : 0;
  notification.text = CutEnd(prefix + CutFront(report.textFile, room) + after,
                             kNotificationTextLimit);
  return notification;
}

// In a summary of several files a name gives way to what is said of it:
// the clipboard's sentence keeps room for this much of its name, and a
// failure's name is cut to leave its reason whole, down to this much.
constexpr std::size_t kListedNameLimit = 40;
constexpr std::size_t kShortestListedName = 20;
// No failure takes more than this, so that others fit beside it.
constexpr std::size_t kFailureItemLimit = kNotificationTextLimit / 2;

// What the clipboard holds after all the runs, its file's name cut to
// `nameUnits`: each run that reached it replaced the text before.
std::string ClipboardSentence(const std::vector<FileReport>& reports,
                              std::size_t nameUnits) {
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
  if (holder == nullptr) return kClipboardUnchanged;
  return "The clipboard holds the text of " + CutEnd(holder->name, nameUnits) +
         ".";
}

// A failed file's entry: its name, cut, and what went wrong, on one line.
std::string FailureItem(const FileReport& report) {
  std::string reason = ":";
  for (const std::string& line : report.lines) {
    if (line != kCopiedMessage) reason += " " + line;
  }
  const std::size_t length = Utf16Length(reason);
  const std::size_t nameRoom = length + kShortestListedName < kFailureItemLimit
                                   ? kFailureItemLimit - length
                                   : kShortestListedName;
  return CutEnd(CutEnd(report.name, nameRoom) + reason, kFailureItemLimit);
}

// The failures first, as many as fit, then how many more there are, with
// room always kept for that count and for the clipboard's sentence.
std::string FailureList(const std::vector<FileReport>& reports,
                        std::size_t failed, std::size_t room) {
  std::vector<std::string> items;
  items.reserve(failed);
  for (const FileReport& report : reports) {
    if (!report.converted) items.push_back(FailureItem(report));
  }
  return ListWithRemainder("Failed:", items, room);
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
                           ? SummaryTitle(false, count + " files converted")
                           : SummaryTitle(true, std::to_string(failed) +
                                                    " of " + count + " files");
  if (failed == 0) {
    notification.text =
        CutEnd(ClipboardSentence(reports, kNotificationTextLimit),
               kNotificationTextLimit);
    return notification;
  }
  // The clipboard's sentence comes last, its name cut to the room left.
  const std::size_t kept =
      Utf16Length(ClipboardSentence(reports, kListedNameLimit)) + 1;
  const std::string list =
      FailureList(reports, failed, kNotificationTextLimit - kept);
  const std::size_t left = kNotificationTextLimit - Utf16Length(list) - 1;
  const std::size_t fixed = Utf16Length(ClipboardSentence(reports, 0));
  const std::string sentence =
      ClipboardSentence(reports, left > fixed ? left - fixed : 0);
  notification.text = CutEnd(list + "\n" + sentence, kNotificationTextLimit);
  return notification;
}

}  // namespace

Notification SummarizeSendTo(const std::vector<FileOutcome>& outcomes) {
  if (outcomes.empty()) return NoFileSelected();
  const std::vector<FileReport> reports = ReadReports(outcomes);
  return reports.size() == 1 ? SummarizeOne(reports.front())
                             : SummarizeSeveral(reports);
}

Notification StillWorking(const std::string& name) {
  return {SummaryTitle(false, "still working"),
          CutEnd("Still converting " + VisibleName(name) +
                     ". You will be told when it ends.",
                 kNotificationTextLimit),
          false};
}

}  // namespace quill
