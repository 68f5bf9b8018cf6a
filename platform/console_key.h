// One key press read from the console itself, never from standard input:
// a redirected or piped standard input does not end the wait.
#pragma once

#include <memory>

namespace quill {

class ConsoleKeyboard {
 public:
  virtual ~ConsoleKeyboard() = default;

  // Waits for one key press and discards it. The console's input is raw for
  // the wait (no echo, no line editing, no Enter needed) and gets its
  // previous mode back afterwards, also when a signal ends the process.
  // Modifier and lock keys pressed alone are skipped; any other key, cursor
  // and function keys included, ends the wait. Returns at once when the
  // process has no console input.
  virtual void WaitForKey() = 0;
};

std::unique_ptr<ConsoleKeyboard> CreateSystemConsoleKeyboard();

}  // namespace quill
