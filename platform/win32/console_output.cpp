// Windows conventions: the texts go out exactly as they stand, and a message
// without a line end is continued by whatever is printed next.
#include "platform/console_output.h"

#include <windows.h>

namespace quill {

const std::string_view kConsoleLineEnd = "\r\n";
const std::string_view kOpenMessageEnd = "";
const bool kCausesOnStandardError = false;

// Windows file names cannot hold control characters.
bool StandardOutputShowsNamesEscaped() { return false; }
bool StandardErrorShowsNamesEscaped() { return false; }

bool StandardErrorIsTerminal() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  return error != nullptr && error != INVALID_HANDLE_VALUE &&
         GetFileType(error) == FILE_TYPE_CHAR;
}

}  // namespace quill
