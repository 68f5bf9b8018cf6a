// The Linux notifier (notifier.h) with a limit of the caller's on each
// wait for the notification service: CreateSystemNotifier() gives it
// kNotificationLimit, the tests a shorter one.
#pragma once

#include <chrono>
#include <memory>

#include "platform/notifier.h"

namespace quill {

// How long the notification service has to take one notification, from
// connecting to its answer. A service that answers later (one that is
// stopped, say) gets the notification all the same; the companion no
// longer waits for it.
inline constexpr std::chrono::milliseconds kNotificationLimit{3000};

std::unique_ptr<Notifier> CreateDesktopNotifier(
    std::chrono::milliseconds limit);

}  // namespace quill
