#include "app/sendto_texts.h"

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
  const auto more = [](std::size_t left) {
    return "\n" + std::string(kEllipsis) + " and " + std::to_string(left) +
           " more";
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
