/*
 * Turns the outcomes of the runs into a single notification. Every outcome first becomes a
 * FileReport through ReadReport(), in the order given, because the order decides whose text the
 * clipboard holds. One report is told in full; several are reduced to a count, the clipboard's
 * state and the failures that fit. The functions share no state, and room is measured in UTF-16
 * units before a text is put together.
 */
#include "app/sendto_summary.h"

#include <cstddef>

#include "app/messages.h"
#include "app/sendto_cut.h"
#include "app/visible_name.h"

namespace quill {
namespace {

Notification SummarizeOne(const FileReport& report) {
  Notification notification;
  notification.failure = !report.converted;
  notification.title =
      CutEnd((report.converted ? "Quillverantix: " : "Quillverantix failed: ") +
                 report.name,
             kNotificationTitleLimit);
  // Each line brings its own leading newline, so `after` can follow the path directly. Without a
  // path the first newline is dropped, which relies on the report having at least one line:
  // substr(1) throws on an empty string.
  std::string after;  // everything below the path line
  for (const std::string& line : report.lines) after += "\n" + line;
  if (report.textFile.empty()) {
    notification.text = CutEnd(after.substr(1), kNotificationTextLimit);
    return notification;
  }
  // The failure or the confirmation must show whole; a long path gives way.
  const std::string prefix = kOutFilePrefix;
  const std::size_t taken = prefix.size() + Utf16Length(after);
  // The subtraction is unsigned: without the test, an outcome longer than the limit would wrap to
  // a huge room instead of 0. With a limit of 200 and 150 units taken, the path would get 50.
  const std::size_t room =
      taken < kNotificationTextLimit ? kNotificationTextLimit - taken : 0;
  notification.text = CutEnd(prefix + CutFront(report.textFile, room) + after,
                             kNotificationTextLimit);
  return notification;
}

// What the clipboard holds after all the runs: each run that reached it
// replaced the text before.
std::string ClipboardSentence(const std::vector<FileReport>& reports) {
  // The last run that did not leave the clipboard unchanged decides. Unknown, then text of A,
  // gives A; text of A, then unknown, gives "not known". `holder` points into `reports`.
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
    // A run can fail after its text reached the clipboard; ClipboardSentence() has accounted for
    // that already.
    if (line != kCopiedMessage) item += " " + line;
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
    // Half the limit at most, so that one long message cannot crowd out the rest.
    const std::string item =
        "\n" + CutEnd(FailureItem(report), kNotificationTextLimit / 2);
    // Failures still unlisted if this one goes in: with 3 failed and 1 listed, 3 - 1 - 1 = 1. It
    // cannot wrap, as `listed` grows only with reports counted in `failed`.
    const std::size_t left = failed - listed - 1;
    const std::string rest = left == 0 ? std::string() : more(left);
    // An item is added only if the "more" line for the remaining ones fits too. That is the very
    // line the next round appends if its own item does not fit.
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

}  // namespace

Notification SummarizeSendTo(const std::vector<FileOutcome>& outcomes) {
  // Without this return, an empty list would be summed up as 0 files converted, a success.
  if (outcomes.empty()) return {"Quillverantix", "No file was selected.", true};
  std::vector<FileReport> reports;
  for (const FileOutcome& outcome : outcomes)
    reports.push_back(ReadReport(outcome));
  return reports.size() == 1 ? SummarizeOne(reports.front())
                             : SummarizeSeveral(reports);
}

// Escapes `name` here, whereas the names in a FileReport come escaped already.
Notification StillWorking(const std::string& name) {
  return {"Quillverantix: still working",
          CutEnd("Still converting " + VisibleName(name) +
                     ". You will be told when it ends.",
                 kNotificationTextLimit),
          false};
}

}  // namespace quill
