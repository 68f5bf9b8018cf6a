// The limits of the companion's test build, which the end-to-end tests
// run: short enough that a run without progress is ended within seconds,
// long enough that no quick run is announced or ended on a busy machine.
// The processor step stays the shipped one: what a waiting program gathers
// in a few seconds is far below it.
#include "app/sendto_limits.h"

namespace quill {

WatchLimits CompanionWatchLimits() {
  return {std::chrono::seconds(3), std::chrono::seconds(5),
          kShippedWatchLimits.processorStep};
}

}  // namespace quill
