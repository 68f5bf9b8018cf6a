// Windows conventions: the texts go out exactly as they stand, and a message
// without a line end is continued by whatever is printed next.
#include "platform/console_output.h"

#include <windows.h>

namespace quill {

const std::string_view kConsoleLineEnd = "\r\n";
const std::string_view kOpenMessageEnd = "";
const bool kCausesOnStandardError = false;

namespace {

bool IsConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

}  // namespace

// A name from the command line, or one that Wine lists from Linux, may
// hold control characters that would drive the console's terminal or start
// a false line; a pipe or a file gets the name's bytes.
bool StandardOutputShowsNamesEscaped() { return IsConsole(STD_OUTPUT_HANDLE); }
bool StandardErrorShowsNamesEscaped() { return IsConsole(STD_ERROR_HANDLE); }

bool StandardErrorIsTerminal() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  return error != nullptr && error != INVALID_HANDLE_VALUE &&
         GetFileType(error) == FILE_TYPE_CHAR;
}

}  // namespace quill
