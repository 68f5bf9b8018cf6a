// The limits of the companion's test build, which the end-to-end tests
// run: a run without progress is ended after QUILL_QUICK_LIMIT_SECONDS
// (tests/CMakeLists.txt), and no quick run is announced or ended even on a
// busy machine.
// The processor step stays the shipped one: what a waiting program gathers
// in a few seconds is far below it. So does the notification's limit: the
// tests' own notification service must answer within it on a busy machine,
// and it is only seconds.
#include "app/sendto_limits.h"

namespace quill {

WatchLimits CompanionWatchLimits() {
  return {
      std::chrono::seconds(3), std::chrono::seconds(QUILL_QUICK_LIMIT_SECONDS),
      kShippedWatchLimits.processorStep, kShippedWatchLimits.notificationLimit};
}

}  // namespace quill
