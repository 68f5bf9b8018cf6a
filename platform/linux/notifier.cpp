#include "platform/notifier.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/linux/child_process.h"
#include "platform/linux/session_bus.h"

namespace quill {
namespace {

using linux_sys::BusClock;
using linux_sys::SessionBus;

// How long the notification service has to take one notification, from
// connecting to its answer. A service that answers later (one that is
// stopped, say) gets the notification all the same; the companion no
// longer waits for it.
constexpr auto kNotificationLimit = std::chrono::seconds(3);

constexpr std::uint8_t kUrgencyNormal = 1, kUrgencyCritical = 2;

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

// Whether `text` is valid UTF-8 without a NUL, as the bus requires of its
// strings (it drops a connection that sends anything else).
bool BusTakes(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead == 0) return false;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[length] || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    at += length;
  }
  return true;
}

// The service's Notify call: `replaces` the id of a notification that this
// one takes the place of, or 0.
linux_sys::BusCall NotifyCall(const Notification& notification,
                              std::uint32_t replaces) {
  linux_sys::BusCall call{"org.freedesktop.Notifications",
                          "/org/freedesktop/Notifications",
                          "org.freedesktop.Notifications",
                          "Notify",
                          {}};
  auto& arguments = call.arguments;
  arguments.String("Quillverantix");  // the application's name
  arguments.Uint32(replaces);
  arguments.String("edit-copy");  // its icon
  arguments.String(notification.title);
  arguments.String(EscapeMarkup(notification.text));
  arguments.EmptyStringArray();  // no actions
  arguments.ByteHint("urgency",
                     notification.failure ? kUrgencyCritical : kUrgencyNormal);
  arguments.Int32(-1);  // shown as long as the service shows any
  return call;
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
  // Handed over without waiting for the service's answer, which Show()
  // takes later: the watch over the run goes on meanwhile.
  void ShowProgress(const Notification& notification) override {
    const auto deadline = BusClock::now() + kNotificationLimit;
    if (Sendable(notification) && Connected(deadline))
      progress_ = bus_->Send(NotifyCall(notification, 0), deadline);
    if (progress_ == 0) WriteToStandardError(notification);
  }

  void Show(const Notification& notification) override {
    if (!Notify(notification)) {
      ShowDialog(notification);
      WriteToStandardError(notification);
    }
  }

 private:
  static bool Sendable(const Notification& notification) {
    return BusTakes(notification.title) && BusTakes(notification.text);
  }

  bool Connected(BusClock::time_point deadline) {
    if (!bus_) bus_ = SessionBus::Connect(deadline);
    return bus_.has_value();
  }

  // The id of the progress notification once the service has answered
  // its call, within a deadline of its own; 0 when there is none. A
  // connection whose answer did not come in time may hold part of it: it
  // is dropped, and the outcome goes over a new one.
  std::uint32_t ProgressShown() {
    if (progress_ == 0 || !bus_) return 0;
    const auto shown = bus_->WaitForReply(std::exchange(progress_, 0),
                                          BusClock::now() + kNotificationLimit);
    if (!shown) {
      bus_.reset();
      return 0;
    }
    return shown->error ? 0 : shown->number.value_or(0);
  }

  // True once the service has taken it; it takes the place of the
  // progress notification.
  bool Notify(const Notification& notification) {
    if (!Sendable(notification)) return false;
    const std::uint32_t replaces = ProgressShown();
    const auto deadline = BusClock::now() + kNotificationLimit;
    if (!Connected(deadline)) return false;
    const std::uint32_t serial =
        bus_->Send(NotifyCall(notification, replaces), deadline);
    if (serial == 0) return false;
    const auto reply = bus_->WaitForReply(serial, deadline);
    return reply && !reply->error;
  }

  // Where nothing else can be shown: the title and text, each line of its
  // own, on standard error.
  static void WriteToStandardError(const Notification& notification) {
    std::fprintf(stderr, "%s\n%s\n", notification.title.c_str(),
                 notification.text.c_str());
    std::fflush(stderr);
  }

  std::optional<SessionBus> bus_;
  std::uint32_t progress_ = 0;  // the serial of its Notify call
};

}  // namespace

std::unique_ptr<Notifier> CreateSystemNotifier() {
  return std::make_unique<DesktopNotifier>();
}

}  // namespace quill
