// An output that is not complete when a console event ends the process
// (Ctrl+C, Ctrl+Break, the console window closed, log-off or shut-down) is
// deleted, and the process ends with status STATUS_CONTROL_C_EXIT
// (0xC000013A) whichever the event.
#pragma once

#include <windows.h>

namespace quill::win32 {

// Holds console events back while it lives; they are handled afterwards.
class InterruptionsHeld {
 public:
  InterruptionsHeld();
  ~InterruptionsHeld();
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
};

// The file behind `handle` (opened with DELETE access) is deleted if a
// console event ends the process before ForgetTemporaryFile().
void DeleteOnInterruption(HANDLE handle);
void ForgetTemporaryFile();

}  // namespace quill::win32
