// What the companion's two summaries (app/sendto_summary.h for its runs of
// the program, app/data_url_summary.h for its --data-url mode) say alike:
// each common text once, and the one way a list gives way to its count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/notifier.h"

namespace quill {

// Said when the run left the clipboard as it was.
extern const char kClipboardUnchanged[];

// A notification's title about `subject`, cut to the title's limit:
// "Quillverantix: <subject>", or "Quillverantix failed: <subject>" after a
// failure.
std::string SummaryTitle(bool failed, std::string_view subject);

// The notification of a run handed no file, which is a failure.
Notification NoFileSelected();

// `heading`, then a line for each of `items` in order while they fit in
// `room` UTF-16 units, then "… and N more" for those that do not: room for
// that line is always kept, so a list never ends in a cut item.
std::string ListWithRemainder(std::string heading,
                              const std::vector<std::string>& items,
                              std::size_t room);

}  // namespace quill
