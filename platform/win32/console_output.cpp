// Windows conventions: the texts go out exactly as they stand, and a message
// without a line end is continued by whatever is printed next.
#include "platform/console_output.h"

#include <windows.h>

namespace quill {

const std::string_view kConsoleLineEnd = "\r\n";
const std::string_view kOpenMessageEnd = "";

// A name from the command line, or one that Wine lists from Linux, may
// hold control characters that would drive the console's terminal or start
// a false line; a pipe or a file gets the name's bytes.
bool StandardOutputShowsNamesEscaped() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace quill
