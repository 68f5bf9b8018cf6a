#include "platform/linux/spawn_tied.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/linux/unique_fd.h"

extern char** environ;

namespace quill::linux_sys {
namespace {

// In the child, between fork() and exec: only async-signal-safe calls.
// False when the stream could not be set up.
bool SetStream(const Stream& stream, int target) {
  switch (stream.kind) {
    case Stream::Kind::kInherited:
      return true;
    case Stream::Kind::kNull: {
      const int fd =
          ::open("/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (fd < 0) return false;
      if (fd == target) return true;
      const bool moved = ::dup2(fd, target) == target;
      ::close(fd);
      return moved;
    }
    case Stream::Kind::kDescriptor:
      // Already in place, it is only kept open across exec.
      if (stream.fd == target) return ::fcntl(target, F_SETFD, 0) == 0;
      return ::dup2(stream.fd, target) == target;
  }
  return false;
}

void SetGroup(SpawnPlan::Group group) {
  if (group == SpawnPlan::Group::kOwnGroup) ::setpgid(0, 0);
  if (group == SpawnPlan::Group::kOwnSession) ::setsid();
}

void SetSignals(SpawnPlan::Signals signals) {
  if (signals == SpawnPlan::Signals::kInherited) return;
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  if (signals == SpawnPlan::Signals::kDefaults) {
    for (int signal = 1; signal < NSIG; ++signal)
      ::sigaction(signal, &defaultAction, nullptr);
  } else {
    for (int signal : {SIGPIPE, SIGCHLD, SIGXFSZ})
      ::sigaction(signal, &defaultAction, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The child's side: sets itself up and becomes the program, or reports
// errno on `report` and ends.
[[noreturn]] void BecomeProgram(const SpawnPlan& plan, char* const* argv,
                                pid_t parent, int report) {
  // Set first, then checked: a parent that ended before it was set has
  // already made this process an orphan.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  SetGroup(plan.group);
  int error = 0;
  if (!SetStream(plan.input, STDIN_FILENO) ||
      !SetStream(plan.output, STDOUT_FILENO) ||
      !SetStream(plan.error, STDERR_FILENO) ||
      (plan.folder >= 0 && ::fchdir(plan.folder) != 0)) {
    error = errno;
  } else {
    SetSignals(plan.signals);
    ::execv(argv[0], argv);
    error = errno;
  }
  [[maybe_unused]] const ssize_t written =
      ::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

int SpawnTied(const SpawnPlan& plan, pid_t& pid) {
  std::vector<char*> argv;
  for (const auto& word : plan.argv)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // The child writes why it could not start to this pipe; an exec that
  // succeeds closes it unwritten.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  UniqueFd reportRead(ends[0]), reportWrite(ends[1]);
  const pid_t parent = ::getpid();
  pid = ::fork();
  if (pid < 0) return errno;
  if (pid == 0) BecomeProgram(plan, argv.data(), parent, reportWrite.Get());
  reportWrite.Close();
  int error = 0;
  ssize_t got;
  do got = ::read(reportRead.Get(), &error, sizeof error);
  while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof error)) return 0;
  // It never became the program: its end is collected here.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return error;
}

}  // namespace quill::linux_sys
