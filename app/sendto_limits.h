// The Send To companion's time limits: when a long run is announced, when
// one without progress is ended, how much processor time counts as
// progress, and how long a notification may take. The shipped ones are
// below; a test build of the companion links its own shorter ones instead
// (tests/quick_watch_limits.cpp), and unit tests pass theirs to RunSendTo().
#pragma once

#include <chrono>

namespace quill {

struct WatchLimits {
  // A Send To run still going after this long gets a notification that it
  // is working.
  std::chrono::milliseconds stillWorkingAfter;
  // A run that shows no progress for this long is ended as not responding.
  std::chrono::milliseconds notRespondingAfter;
  // Processor time that counts as progress on its own, gathered since the
  // last progress. A program that only waits still gathers a little under
  // some systems (Wine's own threads, about 15 ms a second), far below this
  // in a minute; a converting one gathers it within moments.
  std::chrono::milliseconds processorStep;
  // How long the desktop's notification service has to take one
  // notification, from connecting to its answer (CreateSystemNotifier).
  std::chrono::milliseconds notificationLimit;
};

inline constexpr WatchLimits kShippedWatchLimits{
    std::chrono::seconds(5), std::chrono::seconds(60),
    std::chrono::milliseconds(1000), std::chrono::seconds(3)};

// The limits that this build of the companion watches with:
// kShippedWatchLimits (app/sendto_limits.cpp) but in a test build.
WatchLimits CompanionWatchLimits();

}  // namespace quill
