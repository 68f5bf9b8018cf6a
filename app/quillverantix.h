#pragma once

#include "app/services.h"

namespace quill {

// The whole program after start-up: builds the codec's tables, prints the
// banner, then converts the file named by `firstArgument` or, when it is
// null (no argument at all), shows how to use the tool. `argumentIsExact`
// is false when the argument is only a look-alike of what was typed.
// `furtherArguments` counts those after the first, which play no part;
// where the file managers' entries are the way to send several files
// (Linux), standard error says that they were ignored and what converts
// several. Returns the exit status.
int RunQuillverantix(const char* firstArgument, Services& services,
                     bool argumentIsExact = true,
                     unsigned furtherArguments = 0);

}  // namespace quill
