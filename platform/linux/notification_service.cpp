#include "platform/linux/notification_service.h"

namespace quill::linux_sys {
namespace {

constexpr std::uint8_t kUrgencyNormal = 1, kUrgencyCritical = 2;
constexpr std::int32_t kAsLongAsTheServiceShowsAny = -1;

}  // namespace

const BusAnswer* SendNotify(SessionBus& bus, const NotifyCall& call) {
  sd_bus_message* message = bus.NewCall(
      {"org.freedesktop.Notifications", "/org/freedesktop/Notifications",
       "org.freedesktop.Notifications", "Notify"});
  if (message == nullptr) return nullptr;
  const std::uint8_t urgency =
      call.critical ? kUrgencyCritical : kUrgencyNormal;
  // The application's name, the notification replaced, the icon, the
  // texts, no actions, one hint (the urgency, a byte) and how long.
  if (sd_bus_message_append(message, "susssasa{sv}i", "Quillverantix",
                            call.replaces, "edit-copy", call.title.c_str(),
                            call.body.c_str(), 0, 1, "urgency", "y", urgency,
                            kAsLongAsTheServiceShowsAny) < 0) {
    sd_bus_message_unref(message);
    return nullptr;
  }
  return bus.Send(message);
}

}  // namespace quill::linux_sys
