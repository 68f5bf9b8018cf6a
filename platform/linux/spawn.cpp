#include "platform/linux/spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/linux/program_path.h"
#include "platform/linux/unique_fd.h"

extern char** environ;

namespace quill::linux_sys {
namespace {

// The child runs in our memory, on a stack of its own, until it becomes
// the program (CLONE_VM | CLONE_VFORK, as the C library's own spawning
// does): nothing is copied, however large this process is, and the calling
// thread waits until then. A few system calls need little of it.
constexpr std::size_t kChildStack = 64 * 1024;

// What the child works from, all made before it exists.
struct ChildStart {
  const SpawnPlan* plan;
  char* const* argv;
  pid_t parent;
  int report;           // the pipe that takes its error number
  sigset_t ourSignals;  // the mask of the thread that starts it
};

// From here to Spawn(), the child's side: only async-signal-safe calls, and
// nothing of ours written but its own stack.

// Its error number, or 0.
int SetStream(const Stream& stream, int target) {
  switch (stream.kind) {
    case Stream::Kind::kInherited:
      return 0;
    case Stream::Kind::kNull: {
      const int fd =
          ::open("/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (fd < 0) return errno;
      if (fd == target) return 0;
      const int error = ::dup2(fd, target) == target ? 0 : errno;
      ::close(fd);
      return error;
    }
    case Stream::Kind::kDescriptor:
      // Already in place, it is only kept open across exec.
      if (stream.fd == target)
        return ::fcntl(target, F_SETFD, 0) == 0 ? 0 : errno;
      return ::dup2(stream.fd, target) == target ? 0 : errno;
  }
  return EINVAL;
}

// Its error number, or 0.
int SetGroup(const SpawnPlan& plan) {
  int result = 0;
  switch (plan.group) {
    case SpawnPlan::Group::kOurs:
      return 0;
    case SpawnPlan::Group::kOwnGroup:
      result = ::setpgid(0, 0);
      break;
    case SpawnPlan::Group::kJoinGroup:
      result = ::setpgid(0, plan.joinGroup);
      break;
    case SpawnPlan::Group::kOwnSession:
      result = ::setsid() < 0 ? -1 : 0;
      break;
  }
  return result == 0 ? 0 : errno;
}

bool TakesDefault(SpawnPlan::Signals signals, int signal) {
  switch (signals) {
    case SpawnPlan::Signals::kInherited:
      return false;
    case SpawnPlan::Signals::kUsual:
      return signal == SIGPIPE || signal == SIGCHLD || signal == SIGXFSZ;
    case SpawnPlan::Signals::kDefaults:
      return true;
  }
  return false;
}

// Our own signal settings are not the program's, unless the plan keeps
// them. A handler of ours never runs in the child, which shares our memory:
// every handled signal goes back to its default (exec would reset it
// anyway) while all are still blocked.
void SetSignals(SpawnPlan::Signals signals, const sigset_t& ourSignals) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    const bool handled =
        current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
    if (handled || TakesDefault(signals, signal))
      ::sigaction(signal, &defaultAction, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  const bool keepsMask = signals == SpawnPlan::Signals::kInherited;
  ::sigprocmask(SIG_SETMASK, keepsMask ? &ourSignals : &none, nullptr);
}

// Sets itself up and becomes the program, or reports why not and ends.
int BecomeProgram(void* argument) {
  const ChildStart& start = *static_cast<const ChildStart*>(argument);
  const SpawnPlan& plan = *start.plan;
  if (plan.endsWithUs) {
    // Set first, then checked: a parent that ended before it was set has
    // already made this process an orphan.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != start.parent) ::_exit(127);
  }
  int error = SetGroup(plan);
  if (error == 0) error = SetStream(plan.input, STDIN_FILENO);
  if (error == 0) error = SetStream(plan.output, STDOUT_FILENO);
  if (error == 0) error = SetStream(plan.error, STDERR_FILENO);
  if (error == 0 && plan.folder >= 0 && ::fchdir(plan.folder) != 0)
    error = errno;
  if (error == 0) {
    SetSignals(plan.signals, start.ourSignals);
    ::execve(start.argv[0], start.argv, environ);
    error = errno;
  }
  [[maybe_unused]] const ssize_t written =
      ::write(start.report, &error, sizeof error);
  ::_exit(127);
}

// Runs BecomeProgram() in a new process; back once it is the program or
// gone. Its pid, or -1 with errno set.
pid_t CloneChild(ChildStart& start) {
  void* stack = ::mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return -1;
  // Blocked from before the child exists until it has put its handlers
  // back to their defaults.
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &start.ourSignals);
  const pid_t pid =
      ::clone(BecomeProgram, static_cast<char*>(stack) + kChildStack,
              CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int cloneError = errno;
  ::pthread_sigmask(SIG_SETMASK, &start.ourSignals, nullptr);
  ::munmap(stack, kChildStack);
  errno = cloneError;
  return pid;
}

}  // namespace

int Spawn(const SpawnPlan& plan, pid_t& pid) {
  if (plan.searchPath) {
    const auto path = FindOnPath(plan.argv.front());
    if (!path) return ENOENT;
    SpawnPlan found = plan;
    found.argv.front() = *path;
    found.searchPath = false;
    return Spawn(found, pid);
  }
  std::vector<char*> argv;
  for (const auto& word : plan.argv)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // The child writes why it could not start to this pipe; an exec that
  // succeeds closes it unwritten.
  auto report = MakePipe();
  if (!report) return errno;
  ChildStart start{&plan, argv.data(), ::getpid(), report->write.Get(), {}};
  pid = CloneChild(start);
  if (pid < 0) return errno;
  report->write.Close();
  int error = 0;
  ssize_t got;
  do got = ::read(report->read.Get(), &error, sizeof error);
  while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof error)) return 0;
  // It never became the program: its end is collected here.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return error;
}

}  // namespace quill::linux_sys
