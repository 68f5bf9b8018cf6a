#include "platform/notifier.h"

#include <chrono>
#include <cstdio>

#include "platform/linux/child_process.h"

namespace quill {
namespace {

// notify-send hands the notification over and exits at once; one that
// hangs (a notification service that never answers) is ended, and the
// notification goes to standard error instead.
constexpr auto kNotifySendLimit = std::chrono::seconds(5);

// Notification bodies may carry markup: a name's own <, > and & must show
// as themselves.
std::string EscapeMarkup(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Runs notify-send from PATH; false when it is not there or did not show
// the notification in time (no notification service, say).
bool NotifySend(const Notification& notification) {
  linux_sys::SpawnPlan plan;
  plan.argv = {"notify-send",
               "--app-name=Quillverantix",
               "--icon=edit-copy",
               notification.failure ? "--urgency=critical" : "--urgency=normal",
               "--",
               notification.title,
               EscapeMarkup(notification.text)};
  plan.searchPath = true;
  plan.input = linux_sys::NullDevice();
  auto child = linux_sys::Child::Start(plan);
  if (!child) return false;
  const auto end = child->WaitUntil(linux_sys::Clock::now() + kNotifySendLimit);
  return end && end->Succeeded();
}

class DesktopNotifier final : public Notifier {
 public:
  void ShowProgress(const Notification& notification) override {
    Show(notification);
  }

  void Show(const Notification& notification) override {
    if (NotifySend(notification)) return;
    // Where no notification can be shown: the title and text, each line of
    // its own, on standard error.
    std::fprintf(stderr, "%s\n%s\n", notification.title.c_str(),
                 notification.text.c_str());
    std::fflush(stderr);
  }
};

}  // namespace

std::unique_ptr<Notifier> CreateSystemNotifier() {
  return std::make_unique<DesktopNotifier>();
}

}  // namespace quill
