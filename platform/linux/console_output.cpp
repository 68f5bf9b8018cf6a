// Linux conventions: lines end with "\n", and a message without a line end
// of its own gets one, so that the next message, or the shell's prompt,
// starts on a line of its own.
#include "platform/console_output.h"

#include <unistd.h>

namespace quill {

const std::string_view kConsoleLineEnd = "\n";
const std::string_view kOpenMessageEnd = "\n";
const bool kCausesOnStandardError = true;

// A name may hold escape sequences that would drive the terminal: hide the
// program's own messages or print false ones.
bool StandardOutputShowsNamesEscaped() { return ::isatty(STDOUT_FILENO) == 1; }
bool StandardErrorShowsNamesEscaped() { return ::isatty(STDERR_FILENO) == 1; }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace quill
