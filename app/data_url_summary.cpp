#include "app/data_url_summary.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "app/clipboard_failure_text.h"
#include "app/sendto_cut.h"
#include "app/sendto_texts.h"
#include "app/visible_name.h"

namespace quill {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
// A URL longer than this is large for a page.
constexpr std::uint64_t kLargeForAPage = kMiB;
// Chromium and Firefox refuse a data: URL longer than this.
constexpr std::uint64_t kRefusedByBrowsers = 512 * kMiB;

// Short, so that with them a list of several URLs still fits.
constexpr char kLargeUrl[] =
    "Over 1 MiB is large for a page: a file loads faster.";
constexpr char kRefusedUrl[] = "Over 512 MiB, Chromium and Firefox refuse it.";

// Digits in groups of three: "838,860,837".
std::string Grouped(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

// At least 1 KiB, in the largest binary unit it reaches: one decimal under
// 10 of the unit ("1.8 MiB"), whole ones from there ("800 MiB").
std::string InUnits(std::uint64_t length) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB"};
  std::size_t unit = 0;
  std::uint64_t scale = kKiB;
  while (unit + 1 < std::size(kUnits) && length >= scale * 1024) {
    scale *= 1024;
    ++unit;
  }
  const std::uint64_t tenths = (length * 10 + scale / 2) / scale;
  if (tenths < 100) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
           " " + kUnits[unit];
  }
  return Grouped((length + scale / 2) / scale) + " " + kUnits[unit];
}

// "642 characters", "1,887,437 characters = 1.8 MiB".
std::string Characters(std::uint64_t length) {
  if (length == 1) return "1 character";
  const std::string characters = Grouped(length) + " characters";
  return length < kKiB ? characters : characters + " = " + InUnits(length);
}

// What a page may make of the longest URL: a line for each limit it
// passes, each after a line end; empty under them.
std::string SizeAdvice(const std::vector<DataUrlEntry>& entries) {
  std::uint64_t longest = 0;
  for (const DataUrlEntry& entry : entries)
    longest = std::max(longest, entry.length);
  std::string advice;
  if (longest > kLargeForAPage) advice += std::string("\n") + kLargeUrl;
  if (longest > kRefusedByBrowsers) advice += std::string("\n") + kRefusedUrl;
  return advice;
}

// "image/png, 642 characters"; "text/html;charset=utf-8, 80 characters";
// "image/svg+xml, percent-encoded, 300 characters".
std::string Describe(const DataUrlEntry& entry) {
  const std::string_view form = FormName(entry.mediaType, entry.form);
  return TypeInUrl(entry.mediaType, entry.form) + ", " +
         (form.empty() ? "" : std::string(form) + ", ") +
         Characters(entry.length);
}

// The advice on the URL's size shows whole; the media type gives way.
Notification CopiedOne(const std::string& name, const DataUrlEntry& entry) {
  const std::string advice = SizeAdvice({entry});
  return {SummaryTitle(false, VisibleName(name)),
          CutEnd("The clipboard holds its data: URL (" + Describe(entry) + ").",
                 kNotificationTextLimit - Utf16Length(advice)) +
              advice,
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
  const std::string advice = SizeAdvice(entries);
  const std::size_t room = kNotificationTextLimit - Utf16Length(advice);
  const std::string text =
      ListWithRemainder("The clipboard holds " + count +
                            " data: URLs, one a line, in this order:",
                        items, room);
  return {SummaryTitle(false, count + " data: URLs copied"),
          CutEnd(text, room) + advice, false};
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
