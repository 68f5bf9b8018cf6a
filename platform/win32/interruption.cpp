#include "platform/win32/interruption.h"

namespace quill::win32 {
namespace {

CRITICAL_SECTION lock;
HANDLE temporaryFile = INVALID_HANDLE_VALUE;

// Runs on a thread of its own. Marking the file for deletion makes the
// system delete it when the process ends and the handle closes; returning
// FALSE lets the default handler end the process as usual.
BOOL WINAPI OnConsoleEvent(DWORD) {
  InterruptionsHeld held;
  if (temporaryFile != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    SetFileInformationByHandle(temporaryFile, FileDispositionInfo, &dispose,
                               sizeof dispose);
  }
  return FALSE;
}

void SetUpOnce() {
  static const bool done = [] {
    InitializeCriticalSection(&lock);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    return true;
  }();
  (void)done;
}

}  // namespace

InterruptionsHeld::InterruptionsHeld() {
  SetUpOnce();
  EnterCriticalSection(&lock);
}

InterruptionsHeld::~InterruptionsHeld() { LeaveCriticalSection(&lock); }

void DeleteOnInterruption(HANDLE handle) {
  InterruptionsHeld held;
  temporaryFile = handle;
}

void ForgetTemporaryFile() {
  InterruptionsHeld held;
  temporaryFile = INVALID_HANDLE_VALUE;
}

}  // namespace quill::win32
