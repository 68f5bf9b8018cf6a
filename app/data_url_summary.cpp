#include "app/data_url_summary.h"

#include <string>

#include "app/clipboard_failure_text.h"
#include "app/sendto_cut.h"
#include "app/sendto_texts.h"
#include "app/visible_name.h"

namespace quill {
namespace {

std::string Characters(std::uint64_t length) {
  return std::to_string(length) + (length == 1 ? " character" : " characters");
}

// "image/png, 642 characters".
std::string Describe(const DataUrlEntry& entry) {
  return entry.mediaType + ", " + Characters(entry.length);
}

Notification CopiedOne(const std::string& name, const DataUrlEntry& entry) {
  return {SummaryTitle(false, VisibleName(name)),
          CutEnd("The clipboard holds its data: URL (" + Describe(entry) + ").",
                 kNotificationTextLimit),
          false};
}

Notification CopiedSeveral(const DataUrlOutcome& outcome) {
  const std::vector<DataUrlEntry>& entries = outcome.entries;
  const std::string count = std::to_string(entries.size());
  std::vector<std::string> items;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    items.push_back(CutEnd(
        VisibleName(outcome.names[index]) + ": " + Describe(entries[index]),
        kNotificationTextLimit / 2));
  }
  const std::string text =
      ListWithRemainder("The clipboard holds " + count +
                            " data: URLs, one a line, in this order:",
                        items, kNotificationTextLimit);
  return {SummaryTitle(false, count + " data: URLs copied"),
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
  return {SummaryTitle(true, name),
          CutEnd(text + "\n" + kClipboardUnchanged, kNotificationTextLimit),
          true};
}

// The clipboard did not take the URLs: the message, why where the system
// says, and the clipboard, which stays as it was.
Notification ClipboardFailed(const DataUrlOutcome& outcome) {
  const std::string subject =
      outcome.names.size() == 1
          ? VisibleName(outcome.names.front())
          : std::to_string(outcome.names.size()) + " data: URLs";
  std::string text = outcome.failure;
  const std::string after = std::string("\n") + kClipboardUnchanged;
  if (outcome.clipboardFailure)
    text += "\n" + ClipboardFailureCause(*outcome.clipboardFailure);
  // The clipboard's state must show whole; the cause gives way.
  const std::size_t room = kNotificationTextLimit - Utf16Length(after);
  return {SummaryTitle(true, subject), CutEnd(text, room) + after, true};
}

}  // namespace

Notification SummarizeDataUrls(const DataUrlOutcome& outcome) {
  if (outcome.names.empty()) return NoFileSelected();
  if (outcome.copied) {
    return outcome.entries.size() == 1
               ? CopiedOne(outcome.names.front(), outcome.entries.front())
               : CopiedSeveral(outcome);
  }
  return outcome.fileFailed ? FileFailed(outcome) : ClipboardFailed(outcome);
}

int RunDataUrls(const std::vector<NativePath>& arguments,
                const FolderCheck& isFolder, CFile& file, Clipboard& clipboard,
                Notifier& notifier) {
  const Selection selection = PassOverFolders(arguments, isFolder);
  const DataUrlOutcome outcome = CopyDataUrls(selection.files, file, clipboard);
  notifier.Show(TellSelection(selection, SummarizeDataUrls(outcome)));
  return outcome.copied ? 0 : 1;
}

}  // namespace quill
