#include "app/sendto_terminal.h"

#include <cstdio>

namespace quill {

std::string TerminalText(const Notification& notification) {
  return notification.title + "\n" + notification.text + "\n";
}

void TerminalEchoNotifier::ShowProgress(const Notification& notification) {
  shown_.ShowProgress(notification);
}

void TerminalEchoNotifier::Show(const Notification& notification) {
  shown_.Show(notification);
  if (!terminal_) return;
  const std::string text = TerminalText(notification);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quill
