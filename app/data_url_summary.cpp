#include "app/data_url_summary.h"

#include <string>

#include "app/clipboard_failure_text.h"
#include "app/sendto_cut.h"
#include "app/visible_name.h"

namespace quill {
namespace {

constexpr char kTitle[] = "Quillverantix: ";
constexpr char kFailedTitle[] = "Quillverantix failed: ";
constexpr char kUnchanged[] = "The clipboard was not changed.";

std::string Title(std::string_view prefix, std::string_view subject) {
  return CutEnd(std::string(prefix) + std::string(subject),
                kNotificationTitleLimit);
}

std::string Characters(std::uint64_t length) {
  return std::to_string(length) + (length == 1 ? " character" : " characters");
}

// "image/png, 642 characters".
std::string Describe(const DataUrlEntry& entry) {
  return entry.mediaType + ", " + Characters(entry.length);
}

Notification CopiedOne(const std::string& name, const DataUrlEntry& entry) {
  return {Title(kTitle, VisibleName(name)),
          CutEnd("The clipboard holds its data: URL (" + Describe(entry) + ").",
                 kNotificationTextLimit),
          false};
}

Notification CopiedSeveral(const DataUrlOutcome& outcome) {
  const std::vector<DataUrlEntry>& entries = outcome.entries;
  const std::string count = std::to_string(entries.size());
  std::string text = "The clipboard holds " + count +
                     " data: URLs, one a line, in this order:";
  const auto more = [&](std::size_t left) {
    return "\n" + std::string(kEllipsis) + " and " + std::to_string(left) +
           " more";
  };
  for (std::size_t listed = 0; listed < entries.size(); ++listed) {
    const DataUrlEntry& entry = entries[listed];
    const std::string item = "\n" + CutEnd(VisibleName(outcome.names[listed]) +
                                               ": " + Describe(entry),
                                           kNotificationTextLimit / 2);
    const std::size_t left = entries.size() - listed - 1;
    const std::string rest = left == 0 ? std::string() : more(left);
    if (Utf16Length(text) + Utf16Length(item) + Utf16Length(rest) >
        kNotificationTextLimit) {
      text += more(entries.size() - listed);
      break;
    }
    text += item;
  }
  return {Title(kTitle, count + " data: URLs copied"),
          CutEnd(text, kNotificationTextLimit), false};
}

// A file that failed: its message first, then where it stood among several,
// then the clipboard, which the run left as it was.
Notification FileFailed(const DataUrlOutcome& outcome) {
  std::string text = outcome.failure;
  const std::size_t files = outcome.names.size();
  const std::size_t failed = outcome.entries.size();  // its index
  if (files > 1) {
    text += "\nIt is file " + std::to_string(failed + 1) + " of " +
            std::to_string(files) + "; no data: URL was copied.";
  }
  const std::string name = VisibleName(outcome.names[failed]);
  return {Title(kFailedTitle, name),
          CutEnd(text + "\n" + kUnchanged, kNotificationTextLimit), true};
}

// The clipboard did not take the URLs: the message, why where the system
// says, and the clipboard, which stays as it was.
Notification ClipboardFailed(const DataUrlOutcome& outcome) {
  const std::string subject =
      outcome.names.size() == 1
          ? VisibleName(outcome.names.front())
          : std::to_string(outcome.names.size()) + " data: URLs";
  std::string text = outcome.failure;
  std::string after = std::string("\n") + kUnchanged;
  if (outcome.clipboardFailure)
    text += "\n" + ClipboardFailureCause(*outcome.clipboardFailure);
  // The clipboard's state must show whole; the cause gives way.
  const std::size_t room = kNotificationTextLimit - Utf16Length(after);
  return {Title(kFailedTitle, subject), CutEnd(text, room) + after, true};
}

}  // namespace

Notification SummarizeDataUrls(const DataUrlOutcome& outcome) {
  if (outcome.names.empty())
    return {"Quillverantix", "No file was selected.", true};
  if (outcome.copied) {
    return outcome.entries.size() == 1
               ? CopiedOne(outcome.names.front(), outcome.entries.front())
               : CopiedSeveral(outcome);
  }
  return outcome.fileFailed ? FileFailed(outcome) : ClipboardFailed(outcome);
}

int RunDataUrls(const std::vector<NativePath>& files, CFile& file,
                Clipboard& clipboard, Notifier& notifier) {
  const DataUrlOutcome outcome = CopyDataUrls(files, file, clipboard);
  notifier.Show(SummarizeDataUrls(outcome));
  return outcome.copied ? 0 : 1;
}

}  // namespace quill
