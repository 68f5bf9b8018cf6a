#include "platform/win32/interruption.h"

namespace quill::win32 {
namespace {

CRITICAL_SECTION lock;
HANDLE temporaryFile = INVALID_HANDLE_VALUE;

// Runs on a thread of its own. Marking the file for deletion makes the
// system delete it when the process ends and the handle closes. The process
// then ends itself with the status Windows' default handler gives, rather
// than leave that to the next handler: Wine's ends it with status 0, which
// a script would take for a finished conversion. Terminating, not exiting,
// so that no clean-up of the run time waits on a lock that the interrupted
// thread holds; every print has been flushed already.
BOOL WINAPI OnConsoleEvent(DWORD) {
  InterruptionsHeld held;
  if (temporaryFile != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    SetFileInformationByHandle(temporaryFile, FileDispositionInfo, &dispose,
                               sizeof dispose);
  }
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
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
