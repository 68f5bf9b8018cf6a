// What an interrupted run must undo before the process ends: a temporary
// output that is not complete, and a clipboard helper still taking the text.
// SIGINT, SIGTERM, SIGHUP and SIGQUIT undo both, then end the process as the
// signal would have; a signal the process was started ignoring stays ignored.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace quill::linux_sys {

// Blocks the interrupting signals while it lives, so that a file can be
// created and registered with no gap in between.
class InterruptionsDeferred {
 public:
  InterruptionsDeferred();
  ~InterruptionsDeferred();
  InterruptionsDeferred(const InterruptionsDeferred&) = delete;
  InterruptionsDeferred& operator=(const InterruptionsDeferred&) = delete;

 private:
  sigset_t previous_;
};

// The file `name` of the folder open as `folder` is deleted on interruption
// until ForgetTemporaryFile(). Both must stay valid and unchanged until then.
void RemoveOnInterruption(int folder, const char* name);
void ForgetTemporaryFile();

// The process group `group` is killed on interruption until
// ForgetProcessGroup().
void EndOnInterruption(pid_t group);
void ForgetProcessGroup();

}  // namespace quill::linux_sys
