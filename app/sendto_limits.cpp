/*
 * Supplies the shipped limits from a file that linking can swap.
 */
#include "app/sendto_limits.h"

namespace quill {

WatchLimits CompanionWatchLimits() { return kShippedWatchLimits; }

}  // namespace quill
