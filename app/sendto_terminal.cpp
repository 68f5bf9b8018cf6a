/*
 * Hands each notification to the wrapped notifier first; a summary's lines are then also written
 * to standard error, if that was asked for.
 */
#include "app/sendto_terminal.h"

#include <cstdio>

namespace quill {

void TerminalEchoNotifier::ShowProgress(const Notification& notification) {
  shown_.ShowProgress(notification);
}

void TerminalEchoNotifier::Show(const Notification& notification) {
  shown_.Show(notification);
  if (!terminal_) return;
  const std::string text = NotificationLines(notification);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quill
