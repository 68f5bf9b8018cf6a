#include "app/sendto_texts.h"

#include <cstdio>
#include <utility>

#include "app/sendto_cut.h"

namespace quill {

const char kClipboardUnchanged[] = "The clipboard was not changed.";

std::string SummaryTitle(bool failed, std::string_view subject) {
  const std::string_view prefix =
      failed ? "Quillverantix failed: " : "Quillverantix: ";
  return CutEnd(std::string(prefix) + std::string(subject),
                kNotificationTitleLimit);
}

Notification NoFileSelected() {
  return {"Quillverantix", "No file was selected.", true};
}

std::string ListWithRemainder(std::string heading,
                              const std::vector<std::string>& items,
                              std::size_t room) {
  // Formatted from one text: one put together from short pieces is
  // compiled into fragments of words (" mor", then "e"), which the
  // package's spelling check takes for typos.
  const auto more = [](std::size_t left) {
    char line[64];
    std::snprintf(line, sizeof line, "\n%s and %s more",
                  std::string(kEllipsis).c_str(), std::to_string(left).c_str());
    return std::string(line);
  };
  std::string text = std::move(heading);
  for (std::size_t listed = 0; listed < items.size(); ++listed) {
    const std::string item = "\n" + items[listed];
    const std::size_t left = items.size() - listed - 1;
    const std::string rest = left == 0 ? std::string() : more(left);
    if (Utf16Length(text) + Utf16Length(item) + Utf16Length(rest) > room)
      return text + more(items.size() - listed);
    text += item;
  }
  return text;
}

}  // namespace quill
