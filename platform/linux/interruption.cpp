/*
 * Normal code records unfinished work in three atomics, and the signal handler reads them to
 * delete one file and kill one process group before the process ends. Each registration replaces
 * the one before it. The first installs the handlers, which stay in place after the records are
 * cleared.
 */
#include "platform/linux/interruption.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <iterator>

#include "platform/linux/child_process.h"

namespace quill::linux_sys {
namespace {

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<int> temporaryFolder{AT_FDCWD};
std::atomic<const char*> temporaryFile{nullptr};
std::atomic<pid_t> processGroup{0};

// Only async-signal-safe calls: unlinkat, KillGroup, sigaction, raise.
void UndoAndEnd(int signal) {
  if (const char* name = temporaryFile.load())
    ::unlinkat(temporaryFolder.load(), name, 0);
  if (const pid_t group = processGroup.load(); group > 0) KillGroup(group);
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  ::sigaction(signal, &defaultAction, nullptr);
  // Still blocked inside its handler, the signal arrives again on return,
  // now with its default action.
  ::raise(signal);
}

void InstallHandlersOnce() {
  static const bool installed = [] {
    for (int signal : kInterruptions) {
      struct sigaction current {};
      ::sigaction(signal, nullptr, &current);
      if (current.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = UndoAndEnd;
      sigemptyset(&action.sa_mask);
      // All four are blocked while one is handled, so a SIGTERM during the undo for SIGINT waits
      // its turn.
      for (int other : kInterruptions) sigaddset(&action.sa_mask, other);
      ::sigaction(signal, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

InterruptionsDeferred::InterruptionsDeferred() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : kInterruptions) sigaddset(&blocked, signal);
  ::sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

// Restoring the earlier mask, not unblocking the four, lets these scopes nest.
InterruptionsDeferred::~InterruptionsDeferred() {
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void RemoveOnInterruption(int folder, const char* name) {
  InstallHandlersOnce();
  // The folder is stored before the name, because the handler acts once it sees a name: reversed,
  // it could delete that name in the working folder.
  temporaryFolder.store(folder);
  temporaryFile.store(name);
}

void ForgetTemporaryFile() { temporaryFile.store(nullptr); }

void EndOnInterruption(pid_t group) {
  InstallHandlersOnce();
  processGroup.store(group);
}

void ForgetProcessGroup() { processGroup.store(0); }

}  // namespace quill::linux_sys
