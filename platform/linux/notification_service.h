// The desktop's notification service (org.freedesktop.Notifications) on
// the session bus: its Notify call, as the notifier makes it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/session_bus.h"

namespace quill::linux_sys {

struct NotifyCall {
  std::string title;
  std::string body;       // markup: what must show as itself comes escaped
  bool critical = false;  // the urgency: critical, else normal
  // The id of a notification that this one takes the place of, or 0.
  std::uint32_t replaces = 0;
};

// Queues `call` on `bus`, from the application Quillverantix with the icon
// edit-copy, no actions, shown as long as the service shows any; its
// answer (the notification's id), or nothing when it cannot be made.
const BusAnswer* SendNotify(SessionBus& bus, const NotifyCall& call);

}  // namespace quill::linux_sys
