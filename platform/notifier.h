// Telling the user the outcome of work done without a console window: on
// Windows a notification from the taskbar's notification area (shown as a
// toast where the system turns those into toasts), or a message box where
// the system has no notification area to show it in; on Linux a desktop
// notification through the session bus, or where none can be shown a
// dialog and standard error (a summary there only where standard error is
// no terminal: on a terminal its user writes each summary itself,
// app/sendto_terminal.h). Each wait for the system is bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace quill {

// The longest title and text that a notification area's balloon takes, in
// UTF-16 code units (its fixed buffers of 64 and 256, less the terminator).
inline constexpr std::size_t kNotificationTitleLimit = 63;
inline constexpr std::size_t kNotificationTextLimit = 255;

struct Notification {
  std::string title;     // UTF-8, one line
  std::string text;      // UTF-8, lines separated by "\n"
  bool failure = false;  // shown with the error icon rather than information
};

class Notifier {
 public:
  virtual ~Notifier() = default;

  // Shows that work goes on, without waiting; it stays at most until the
  // next Show().
  virtual void ShowProgress(const Notification& notification) = 0;

  // Shows `notification` and returns once it has been seen, has timed out
  // or has been closed. Texts longer than the limits above may be cut.
  virtual void Show(const Notification& notification) = 0;
};

// The system's notifier. `serviceLimit` bounds each wait for a notification
// service, from connecting to its answer (Linux: the desktop's service on
// the session bus); a service that answers later still gets the
// notification, but nothing waits for it. Windows's notification area takes
// a notification at once and waits for no service.
// A notification as lines of text, where it is written rather than shown
// (standard error): its title, then its text, each line ended by "\n".
inline std::string NotificationLines(const Notification& notification) {
  return notification.title + "\n" + notification.text + "\n";
}

std::unique_ptr<Notifier> CreateSystemNotifier(
    std::chrono::milliseconds serviceLimit);

}  // namespace quill
