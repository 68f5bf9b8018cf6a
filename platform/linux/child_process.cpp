#include "platform/linux/child_process.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

#include "platform/linux/spawn.h"

namespace quill::linux_sys {
namespace {

// Waits for `pid` as `options` say, through interruptions: its pid once
// collected, 0 while it runs, -1 when there is nothing to collect.
pid_t WaitFor(pid_t pid, int& status, int options) {
  pid_t result;
  do result = ::waitpid(pid, &status, options);
  while (result < 0 && errno == EINTR);
  return result;
}

ChildEnd EndFromInfo(const siginfo_t& info) {
  switch (info.si_code) {
    case CLD_EXITED:
      return {ChildEnd::Kind::kExited, info.si_status};
    case CLD_KILLED:
    case CLD_DUMPED:
      return {ChildEnd::Kind::kSignalled, info.si_status};
    default:
      return {ChildEnd::Kind::kOther, info.si_status};
  }
}

// A descriptor that poll() finds readable once the child `pid` has ended,
// and that names that process alone, whatever takes its pid later; none
// where the system has no such descriptors, or when `pid` is no child of
// ours any more (the system reaped it, and the pid may be another's).
UniqueFd OpenEndEvent(pid_t pid) {
  UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  siginfo_t info{};
  if (fd.IsValid() && ::waitid(P_PIDFD, static_cast<id_t>(fd.Get()), &info,
                               WEXITED | WNOHANG | WNOWAIT) != 0) {
    fd.Close();
  }
  return fd;
}

// Collects every child of ours that has ended, so that only live ones count.
void CollectEndedChildren() {
  siginfo_t info{};
  while (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0)
    info = {};
}

// The process group that EndGroup() ends: the one the child joined, or
// else the one it leads, if any (never ours).
pid_t GroupOf(const SpawnPlan& plan, pid_t pid) {
  return plan.group == SpawnPlan::Group::kJoinGroup ? plan.joinGroup : pid;
}

// In the guard, between fork() and _exit(): only async-signal-safe calls.
// Waits on `release` for word that the whole input is in the pipe, holding
// `held` open meanwhile; closed without that word, it kills its group, and
// itself with it, in one call: every child there is ended before `held`
// closes.
//
// The end of `release` comes only once every copy of its writing end is
// closed. Each program this process starts holds one, as it holds all our
// descriptors, until it becomes the new program (or fails to), and it joins
// the group before that: so when this process dies while it starts the
// child, that end comes only once the child is in the group to be killed.
[[noreturn]] void Guard(int held, int release) {
  // Signals meant for this process (Ctrl+C, a closed terminal) are not the
  // guard's: it ends when this process does. It starts with every signal
  // blocked, so none of this process's handlers ever runs in it, and keeps
  // them so (SIGKILL still ends it).
  ::setpgid(0, 0);
  // It keeps nothing else of this process open: not our console, whose
  // reader would wait for it, nor any file.
  const int kept[] = {::fcntl(release, F_DUPFD, 3), ::fcntl(held, F_DUPFD, 3)};
  ::dup2(kept[0], 0);
  ::dup2(kept[1], 1);
  ::close_range(2, ~0u, 0);
  char word = 0;
  ssize_t got;
  do {
    got = ::read(0, &word, 1);
  } while (got < 0 && errno == EINTR);
  // Its own pid names the group: should it have none of its own, the call
  // finds no group rather than this process's.
  if (got != 1) ::kill(-::getpid(), SIGKILL);
  ::_exit(0);
}

}  // namespace

std::string SignalName(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return name != nullptr ? name : "";
}

void Backoff::Take() {
  std::this_thread::sleep_for(length_);
  length_ = std::min(length_ * 2, std::chrono::microseconds(2000));
}

std::optional<Child> Child::Start(const SpawnPlan& plan) {
  pid_t pid = 0;
  if (const int error = Spawn(plan, pid); error != 0) {
    errno = error;
    return std::nullopt;
  }
  return Child(pid, GroupOf(plan, pid), OpenEndEvent(pid));
}

Child::~Child() {
  if (pid_ > 0 && !end_) End();
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      group_(std::exchange(other.group_, -1)),
      endEvent_(std::move(other.endEvent_)),
      end_(other.end_) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    Reset();
    pid_ = std::exchange(other.pid_, -1);
    group_ = std::exchange(other.group_, -1);
    endEvent_ = std::move(other.endEvent_);
    end_ = other.end_;
  }
  return *this;
}

void Child::Reset() {
  if (pid_ > 0 && !end_) End();
  pid_ = group_ = -1;
  endEvent_.Close();
  end_.reset();
}

int Child::Wait(int options, ChildEnd& end) const {
  // By its pidfd where it has one: a process that took its pid is never
  // waited for instead.
  const bool byPidfd = endEvent_.IsValid();
  const id_t id = static_cast<id_t>(byPidfd ? endEvent_.Get() : pid_);
  siginfo_t info{};
  int result;
  do result = ::waitid(byPidfd ? P_PIDFD : P_PID, id, &info, WEXITED | options);
  while (result < 0 && errno == EINTR);
  if (result < 0) return -1;
  if (info.si_pid == 0) return 0;
  end = EndFromInfo(info);
  return 1;
}

bool Child::Signal(int signal) const {
  if (endEvent_.IsValid()) {
    return ::syscall(SYS_pidfd_send_signal, endEvent_.Get(), signal, nullptr,
                     0) == 0;
  }
  // Without a pidfd: only while it is uncollected, alive or a zombie, the
  // pid is surely still its own.
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info,
                  WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ::kill(pid_, signal) == 0;
}

bool Child::HasEnded() const {
  if (end_) return true;
  ChildEnd end;
  return Wait(WNOHANG | WNOWAIT, end) == 1;
}

std::optional<ChildEnd> Child::Poll() {
  if (end_) return end_;
  ChildEnd end;
  const int result = Wait(WNOHANG, end);
  if (result == 1) return end_ = end;
  // Not ours to collect (taken by another wait): it cannot be followed.
  if (result < 0) return ChildEnd{};
  return std::nullopt;
}

std::optional<ChildEnd> Child::WaitUntil(Clock::time_point deadline) {
  Backoff backoff;
  while (true) {
    if (auto end = Poll()) return end;
    const auto now = Clock::now();
    if (now >= deadline) return std::nullopt;
    if (!endEvent_.IsValid()) {
      backoff.Take();
      continue;
    }
    // Rounded up, so that the wait never ends just short of the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    pollfd ended{endEvent_.Get(), POLLIN, 0};
    ::poll(&ended, 1,
           static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
  }
}

ChildEnd Child::Collect() {
  ChildEnd end;
  end_ = Wait(0, end) == 1 ? end : ChildEnd{};
  return *end_;
}

ChildEnd Child::End() {
  if (end_ || pid_ <= 0) return end_.value_or(ChildEnd{});
  Signal(SIGKILL);
  return Collect();
}

ChildEnd Child::Terminate(Clock::duration grace) {
  if (end_ || pid_ <= 0) return end_.value_or(ChildEnd{});
  Signal(SIGTERM);
  if (const auto end = WaitUntil(Clock::now() + grace)) return *end;
  return End();
}

ChildEnd Child::EndGroup() {
  if (pid_ <= 0) return ChildEnd{};
  // Also once it has ended: what it left in its group goes.
  ::kill(-group_, SIGKILL);
  return end_ ? *end_ : Collect();
}

bool Child::GroupLives() const {
  if (pid_ <= 0) return false;
  CollectEndedChildren();
  // EPERM: there is one, but it may not be signalled (it changed its user).
  return ::kill(-group_, 0) == 0 || errno == EPERM;
}

std::optional<GroupGuard> GroupGuard::Start(int held) {
  auto control = MakePipe();
  if (!control) return std::nullopt;
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) Guard(held, control->read.Get());
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid == -1) {
    errno = forkError;
    return std::nullopt;
  }
  // Also here, so that the group is there by the time a child joins it.
  ::setpgid(pid, pid);
  return GroupGuard(pid, std::move(control->write));
}

void GroupGuard::Release() {
  if (!release_.IsValid()) return;
  const char word = 'g';
  while (::write(release_.Get(), &word, 1) == -1 && errno == EINTR) {
  }
  release_.Close();
}

void GroupGuard::Collect() {
  release_.Close();
  if (pid_ <= 0) return;
  int status = 0;
  WaitFor(std::exchange(pid_, -1), status, 0);
}

void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

bool HasLiveChild() {
  CollectEndedChildren();
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

void KillGroup(pid_t group) { ::kill(-group, SIGKILL); }

}  // namespace quill::linux_sys
