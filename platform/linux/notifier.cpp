#include "platform/notifier.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/console_output.h"
#include "platform/linux/child_process.h"
#include "platform/linux/notification_service.h"
#include "platform/linux/session_bus.h"
#include "platform/utf8.h"

namespace quill {
namespace {

using linux_sys::BusClock;
using linux_sys::SendNotify;
using linux_sys::SessionBus;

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

// The service's Notify call for `notification`, taking the place of the
// notification `replaces` (or of none: 0).
linux_sys::NotifyCall NotifyCallOf(const Notification& notification,
                                   std::uint32_t replaces) {
  return {notification.title, EscapeMarkup(notification.text),
          notification.failure, replaces};
}

// Where no notification can be shown but an X display can: a dialog.
// xmessage, because it shows the text it reads exactly as it is (zenity
// and kdialog read markup and escapes into it) and comes with nearly every
// X installation. It is left open for the user, not waited for.
void ShowDialog(const Notification& notification) {
  if (std::getenv("DISPLAY") == nullptr) return;
  // The text is in the pipe before the dialog starts: far less than a pipe
  // holds, it needs no reader yet, and a dialog that fails at once cannot
  // break a write.
  auto pipe = linux_sys::MakePipe();
  if (!pipe) return;
  const std::string text =
      notification.title + "\n\n" + notification.text + "\n";
  if (::write(pipe->write.Get(), text.data(), text.size()) !=
      static_cast<ssize_t>(text.size()))
    return;
  pipe->write.Close();
  linux_sys::SpawnPlan plan;
  plan.argv = {"xmessage", "-title", "Quillverantix",
               "-center",  "-xrm",   "*international: true",
               "-file",    "-"};
  plan.searchPath = true;
  plan.input = linux_sys::Descriptor(pipe->read.Get());
  plan.output = plan.error = linux_sys::NullDevice();
  plan.group = linux_sys::SpawnPlan::Group::kOwnSession;
  plan.signals = linux_sys::SpawnPlan::Signals::kDefaults;
  if (auto child = linux_sys::Child::Start(plan)) child->LetGo();
}

class DesktopNotifier final : public Notifier {
 public:
  explicit DesktopNotifier(std::chrono::milliseconds limit) : limit_(limit) {}

  // Handed over without waiting for the service's answer, which Show()
  // takes later: the watch over the run goes on meanwhile. A connection
  // that could not write it in time is dropped with it, so that it cannot
  // show after its text went to standard error.
  void ShowProgress(const Notification& notification) override {
    const auto deadline = BusClock::now() + limit_;
    progress_ = nullptr;
    if (Sendable(notification) && Opened()) {
      const auto* answer = SendNotify(*bus_, NotifyCallOf(notification, 0));
      if (answer && bus_->WaitUntilWritten(deadline)) progress_ = answer;
      if (progress_ == nullptr) bus_.reset();
    }
    if (progress_ == nullptr) WriteToStandardError(notification);
  }

  void Show(const Notification& notification) override {
    if (!Notify(notification)) {
      ShowDialog(notification);
      // A terminal gets every summary from the companion itself.
      if (!StandardErrorIsTerminal()) WriteToStandardError(notification);
    }
  }

 private:
  static bool Sendable(const Notification& notification) {
    // The bus drops a connection that sends a string of anything else.
    return IsUtf8WithoutNul(notification.title) &&
           IsUtf8WithoutNul(notification.text);
  }

  bool Opened() {
    if (!bus_) bus_ = SessionBus::Open();
    return bus_ != nullptr;
  }

  // The id of the progress notification once the service has answered
  // its call, within a deadline of its own; 0 when there is none. A
  // connection whose answer did not come in time, or came as an error
  // (the connection's end among them), is dropped, and the outcome goes
  // over a new one.
  std::uint32_t ProgressShown() {
    const auto* progress = std::exchange(progress_, nullptr);
    if (progress == nullptr || !bus_) return 0;
    if (!bus_->WaitFor(*progress, BusClock::now() + limit_) ||
        progress->error) {
      bus_.reset();
      return 0;
    }
    return progress->number.value_or(0);
  }

  // True once the service has taken it; it takes the place of the
  // progress notification.
  bool Notify(const Notification& notification) {
    if (!Sendable(notification)) return false;
    const std::uint32_t replaces = ProgressShown();
    const auto deadline = BusClock::now() + limit_;
    if (!Opened()) return false;
    const auto* answer =
        SendNotify(*bus_, NotifyCallOf(notification, replaces));
    if (answer && bus_->WaitFor(*answer, deadline) && !answer->error)
      return true;
    bus_.reset();
    return false;
  }

  // Where nothing else can be shown: the title and text, each line of its
  // own, on standard error.
  static void WriteToStandardError(const Notification& notification) {
    const std::string text = NotificationLines(notification);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }

  std::chrono::milliseconds limit_;
  std::unique_ptr<SessionBus> bus_;
  // The answer to the progress notification's call, the bus's.
  const linux_sys::BusAnswer* progress_ = nullptr;
};

}  // namespace

std::unique_ptr<Notifier> CreateSystemNotifier(
    std::chrono::milliseconds serviceLimit) {
  return std::make_unique<DesktopNotifier>(serviceLimit);
}

}  // namespace quill
