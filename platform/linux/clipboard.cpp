// The clipboard on Linux is served by a helper program of the desktop:
// wl-copy under Wayland, xclip or xsel under X11. The helper gets the text on
// its standard input and stays behind to serve the selection.
#include "platform/clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/heap.h"
#include "platform/linux/clipboard_failure.h"
#include "platform/linux/interruption.h"

extern char** environ;

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;
using Command = std::vector<std::string>;

// A helper that takes no part of the text, or does not finish, for this
// long is given up on. A slow helper that keeps reading is waited for.
constexpr auto kIdleLimit = std::chrono::seconds(5);

// The most an unprivileged process may ask a pipe to hold, by default.
constexpr int kPipeSize = 1 << 20;

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The system's default search path, which execvp() uses where PATH is not
// set.
std::string DefaultPath() {
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size <= 1) return "/bin:/usr/bin";
  std::string path(size, '\0');
  ::confstr(_CS_PATH, path.data(), size);
  path.resize(size - 1);
  return path;
}

// The folders searched for a helper: PATH, or the default path where PATH is
// not set, as execvp() searches.
std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? std::string(path) : DefaultPath();
}

std::optional<std::string> FindOnPath(const std::string& program) {
  const std::string path = SearchPath();
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // An empty entry, wherever it stands, means the current folder.
    std::string candidate(entry.empty() ? "." : entry);
    candidate.append(1, '/').append(program);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// The helper commands of this session, in the order to try them, program
// path first. Empty when the session has no clipboard or no helper is
// installed.
std::vector<Command> FindHelpers() {
  std::vector<Command> helpers;
  if (IsSet("WAYLAND_DISPLAY")) {
    if (auto program = FindOnPath("wl-copy"))
      helpers.push_back({*program, "--type", "text/plain"});
  }
  if (IsSet("DISPLAY")) {
    if (auto program = FindOnPath("xclip"))
      helpers.push_back({*program, "-selection", "clipboard", "-in"});
    if (auto program = FindOnPath("xsel"))
      helpers.push_back({*program, "--clipboard", "--input"});
  }
  return helpers;
}

// The helper's program name, as the user knows it.
std::string HelperName(const Command& command) {
  return command.front().substr(command.front().rfind('/') + 1);
}

// Starts `command` in a process group of its own, so that it can be ended
// with everything it started, reading from `stdinFd`.
std::optional<pid_t> StartHelper(const Command& command, int stdinFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  // The helper lingers to serve the selection: it must hold none of our
  // output streams open, or a reader of our output would wait for it.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                   O_WRONLY, 0);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  // Our own settings are not the helper's: it gets the usual SIGPIPE and
  // SIGCHLD and no blocked signals.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGXFSZ);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP |
                                            POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const auto& word : command)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int error =
      posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return std::nullopt;
  }
  return pid;
}

// Writes all of `text` to the non-blocking `fd`; false when the reader goes
// away or takes nothing for kIdleLimit. The pipe holds a copy: the caller
// may reuse the text's memory at once.
bool WriteAll(int fd, const char* text, std::size_t length) {
  constexpr int kIdleMilliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit).count();
  while (length > 0) {
    pollfd ready{fd, POLLOUT, 0};
    const int events = ::poll(&ready, 1, kIdleMilliseconds);
    if (events < 0 && errno == EINTR) continue;
    if (events <= 0) return false;
    const ssize_t put = ::write(fd, text, length);
    if (put < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    text += put;
    length -= static_cast<std::size_t>(put);
  }
  return true;
}

// Waits between two looks at a helper: briefly at first, since a helper
// usually finishes within a millisecond or two, then up to 2 ms at a time.
class Pause {
 public:
  void Take() {
    std::this_thread::sleep_for(length_);
    length_ = std::min(length_ * 2, std::chrono::microseconds(2000));
  }

 private:
  std::chrono::microseconds length_{50};
};

// Whether the helper has ended, without collecting its status.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info,
                  WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Bytes written to the pipe `fd` that its reader has not taken yet.
int Unread(int fd) {
  int unread = 0;
  return ::ioctl(fd, FIONREAD, &unread) == 0 ? unread : 0;
}

// Waits while the helper empties the pipe, for as long as it keeps taking
// from it; false when it takes nothing for kIdleLimit or ends first.
bool AwaitDrained(int fd, pid_t pid) {
  int unread = Unread(fd);
  auto lastProgress = Clock::now();
  Pause pause;
  while (unread > 0) {
    if (HasEnded(pid)) return false;
    if (Clock::now() - lastProgress >= kIdleLimit) return false;
    pause.Take();
    const int now = Unread(fd);
    if (now < unread) lastProgress = Clock::now();
    unread = now;
  }
  return true;
}

// Waits up to kIdleLimit for the helper to exit; true when it exited with
// status 0. A helper that has not exited by then is left running. `how`
// receives how it failed.
bool ExitedSuccessfully(pid_t pid, std::string& how) {
  const auto deadline = Clock::now() + kIdleLimit;
  Pause pause;
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      how = linux_sys::DescribeEnd(status);
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (done == -1 && errno != EINTR) {
      how = "could not be waited for";
      return false;
    }
    if (Clock::now() >= deadline) {
      how = "did not finish within 5 seconds";
      return false;
    }
    pause.Take();
  }
}

// Ends the helper and everything it started, and collects its wait status.
int EndHelper(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
  return status;
}

// Gives `signal` the action `handler` while it lives.
class ScopedSignalAction {
 public:
  ScopedSignalAction(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigaction(signal, &action, &previous_);
  }
  ~ScopedSignalAction() { ::sigaction(signal_, &previous_, nullptr); }
  ScopedSignalAction(const ScopedSignalAction&) = delete;
  ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

// A helper that has been started and waits for the text on `input`, the
// writing end of its pipe. `guard` holds that end open as well until
// `release` is written to, or closed.
struct RunningHelper {
  pid_t pid;
  int input;
  pid_t guard;
  int release;
};

// In the guard, between fork() and _exit(): only async-signal-safe calls.
// Waits on `release` for word that the whole text is in the pipe, holding
// `input` open meanwhile. Closed without that word, it kills the helper's
// process group first, so the helper never sees the end of a text cut
// short: this process may have been killed in any way at all.
[[noreturn]] void Guard(pid_t helper, int input, int release) {
  // Signals meant for this process (Ctrl+C, a closed terminal) are not the
  // guard's: it ends when this process does. It starts with every signal
  // blocked, so none of this process's handlers ever runs in it, and keeps
  // them so (SIGKILL still ends it).
  ::setpgid(0, helper);
  // It keeps nothing else of this process open: not our console, whose
  // reader would wait for it, nor any file.
  const int kept[] = {::fcntl(release, F_DUPFD, 3), ::fcntl(input, F_DUPFD, 3)};
  ::dup2(kept[0], 0);
  ::dup2(kept[1], 1);
  ::close_range(2, ~0u, 0);
  char word = 0;
  ssize_t got;
  do {
    got = ::read(0, &word, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1) ::kill(-helper, SIGKILL);
  ::_exit(0);
}

// Starts the guard of `helper`; false when the system gives no process.
bool StartGuard(RunningHelper& helper) {
  int control[2];
  if (::pipe2(control, O_CLOEXEC) != 0) return false;
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) Guard(helper.pid, helper.input, control[0]);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(control[0]);
  if (pid == -1) {
    ::close(control[1]);
    return false;
  }
  // Also here, so that the guard is in the helper's group by the time a
  // kill of that group can come.
  ::setpgid(pid, helper.pid);
  helper.guard = pid;
  helper.release = control[1];
  return true;
}

void Collect(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
}

// Tells the guard that the whole text is in the pipe, so that it lets go of
// it. From then on the helper may see the end of its input whatever happens
// to this process: it has all of the text.
void ReleaseGuard(RunningHelper& helper) {
  const char word = 'g';
  while (::write(helper.release, &word, 1) == -1 && errno == EINTR) {
  }
  ::close(std::exchange(helper.release, -1));
}

// Starts one helper on a pipe of its own, with its guard. Interrupted from
// then on, the run ends the helper rather than leave it serving a text cut
// short; killed, it leaves that to the guard. On failure errno says why.
std::optional<RunningHelper> Launch(const Command& command) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  std::optional<pid_t> pid;
  int startError = 0;
  {
    linux_sys::InterruptionsDeferred deferred;
    pid = StartHelper(command, pipeFds[0]);
    startError = errno;
    if (pid) linux_sys::EndOnInterruption(*pid);
  }
  ::close(pipeFds[0]);
  if (!pid) {
    ::close(pipeFds[1]);
    errno = startError;
    return std::nullopt;
  }
  RunningHelper helper{*pid, pipeFds[1], -1, -1};
  if (!StartGuard(helper)) {
    const int guardError = errno;
    EndHelper(helper.pid);
    ::close(helper.input);
    linux_sys::ForgetProcessGroup();
    errno = guardError;
    return std::nullopt;
  }
  ::fcntl(helper.input, F_SETFL, O_NONBLOCK);
  // A larger pipe hands a long text over in fewer turns between us and the
  // helper. The system may refuse; the default size works too.
  ::fcntl(helper.input, F_SETPIPE_SZ, kPipeSize);
  return helper;
}

// Ends a helper that has not had all of the text, or did not take it. It is
// killed before its input closes, so it never sees the end of a text and
// takes no selection. Returns its wait status.
int Dismiss(const RunningHelper& helper) {
  const int status = EndHelper(helper.pid);
  ::close(helper.input);
  if (helper.release != -1) ::close(helper.release);
  Collect(helper.guard);
  linux_sys::ForgetProcessGroup();
  return status;
}

// Ends a helper that has not had all of the text, and says how it failed.
std::string DismissUnfinished(const RunningHelper& helper) {
  const bool quit = HasEnded(helper.pid);
  const int status = Dismiss(helper);
  return quit ? linux_sys::DescribeEnd(status) + " before it took the whole text"
              : "took nothing of the text for 5 seconds";
}

// Completes the hand-off to a helper whose pipe has had the whole text;
// true when it took all of it and reported success. A helper that failed is
// ended with all it started, and `how` receives how it failed.
bool HandOver(RunningHelper helper, std::string& how) {
  // The guard goes while the helper takes the rest, not after.
  ReleaseGuard(helper);
  // The pipe may hold much of the text: the helper has it only once the
  // pipe is empty.
  if (!AwaitDrained(helper.input, helper.pid)) {
    how = DismissUnfinished(helper);
    return false;
  }
  ::close(helper.input);
  const bool succeeded = ExitedSuccessfully(helper.pid, how);
  if (!succeeded) EndHelper(helper.pid);
  Collect(helper.guard);
  // A helper that succeeded leaves a process behind that serves the
  // selection; that one must live on.
  linux_sys::ForgetProcessGroup();
  return succeeded;
}

// A helper hands the selection to a process of its own that stays behind to
// serve it (xclip and wl-copy fork one, xsel a detached one), then exits. It
// may exit with success even where that process could not be made (a fork
// refused under a process limit): the clipboard was never taken. So success
// counts only once a process it left behind is seen alive. Such a process,
// orphaned by the helper's exit, comes to this process (a child subreaper)
// instead of init, so that it can be seen whatever session or group it
// moved to.
struct ServerWatch {
  bool othersBefore;  // children of ours not started by the helper
};

// Collects every child of ours that has ended, so that only live ones count.
void CollectEnded() {
  siginfo_t info{};
  while (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0)
    info = {};
}

// Whether this process has a child that is still alive.
bool HasLiveChild() {
  CollectEnded();
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Made before the helper starts.
ServerWatch WatchForServer() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  return {HasLiveChild()};
}

// After the helper exited with success and its guard is gone: whether a
// process it left behind lives on. One in the helper's process group is
// its; any other child counts only when none was there before the helper.
bool ServerLives(const ServerWatch& watch, pid_t helper) {
  CollectEnded();
  // EPERM: there is one, but it may not be signalled (it changed its user).
  if (::kill(-helper, 0) == 0 || errno == EPERM) return true;
  return !watch.othersBefore && HasLiveChild();
}

constexpr char kNoServer[] =
    "exited with status 0 but left no process serving the clipboard";

// One text for the session's helpers, handed over in parts. The first
// helper that starts gets the parts as they come. When one fails, the next
// is given the text from its start, which is kept for that while it is
// short: long enough for a helper that cannot reach its display to be found
// out, since such a helper takes nothing and the pipe holds at most one
// part besides the one being written. Past that, a helper that fails ends
// the hand-off.
class HelperHandOff final : public ClipboardText {
 public:
  // `started`, when given, is the first helper, started while `watch` was
  // made.
  HelperHandOff(std::vector<Command> helpers,
                std::optional<RunningHelper> started, ServerWatch watch)
      : helpers_(std::move(helpers)), watch_(watch) {
    if (helpers_.empty()) return;
    if (!Begin(started)) MoveOn();
  }
  ~HelperHandOff() override {
    if (helper_) Dismiss(*helper_);
    StopKeeping();
  }
  HelperHandOff(const HelperHandOff&) = delete;
  HelperHandOff& operator=(const HelperHandOff&) = delete;

  bool Add(const char* part, std::size_t length) override {
    Keep(part, length);
    if (!helper_) return false;
    if (WriteAll(helper_->input, part, length)) return true;
    Note(DismissUnfinished(*std::exchange(helper_, std::nullopt)));
    return MoveOn();
  }

  bool Finish() override {
    while (helper_) {
      const pid_t pid = helper_->pid;
      std::string how;
      if (HandOver(*std::exchange(helper_, std::nullopt), how)) {
        if (ServerLives(watch_, pid)) return true;
        how = kNoServer;
      }
      Note(how);
      MoveOn();
    }
    linux_sys::ReportClipboardFailure(
        IsSet("WAYLAND_DISPLAY"), IsSet("DISPLAY"), failures_,
        std::getenv("PATH") == nullptr ? DefaultPath() : std::string());
    return false;
  }

 private:
  static constexpr std::size_t kKeptText = 2 * std::size_t{kPipeSize};

  // Keeps the text so far while it is short and a next helper might need
  // it. From the heap, which serves a block this large from huge pages
  // faulted in at once: fresh 4 KiB pages, a fault each, would cost more
  // than the copy.
  void Keep(const char* part, std::size_t length) {
    if (!keeping_) return;
    const bool nextHelper = index_ + 1 < helpers_.size();
    if (nextHelper && kept_ == nullptr)
      kept_ = static_cast<char*>(HeapAllocate(kKeptText));
    if (!nextHelper || kept_ == nullptr || keptLength_ + length > kKeptText)
      return StopKeeping();
    std::memcpy(kept_ + keptLength_, part, length);
    keptLength_ += length;
  }

  void StopKeeping() {
    keeping_ = false;
    if (kept_ != nullptr) HeapRelease(std::exchange(kept_, nullptr));
  }

  void Note(const std::string& how) {
    failures_.push_back(HelperName(helpers_[index_]) + " " + how);
  }

  // Gives the helper `index_`, started now unless it is `started`, the text
  // so far; false, with its failure noted, when it does not take it.
  bool Begin(std::optional<RunningHelper> started = std::nullopt) {
    if (started) {
      helper_ = started;
    } else {
      watch_ = WatchForServer();
      helper_ = Launch(helpers_[index_]);
    }
    if (!helper_) {
      Note(std::string("could not be started (") + std::strerror(errno) + ")");
      return false;
    }
    if (WriteAll(helper_->input, kept_, keptLength_)) return true;
    Note(DismissUnfinished(*std::exchange(helper_, std::nullopt)));
    return false;
  }

  // Moves on to the next helper that takes the text so far; false when
  // there is none, or the text is no longer kept.
  bool MoveOn() {
    while (keeping_ && ++index_ < helpers_.size()) {
      if (Begin()) return true;
    }
    return false;
  }

  // A helper that quits early must not take the process down with it.
  ScopedSignalAction ignoredPipe_{SIGPIPE, SIG_IGN};
  // Inherited from a parent, an ignored SIGCHLD would make the helper's
  // exit status impossible to collect.
  ScopedSignalAction collectable_{SIGCHLD, SIG_DFL};
  std::vector<Command> helpers_;
  std::size_t index_ = 0;                // of the helper being given the text
  std::optional<RunningHelper> helper_;  // that helper, while it takes it
  ServerWatch watch_;                    // made before it started
  bool keeping_ = true;                  // while the text so far is kept
  char* kept_ = nullptr;  // that text, once there is a part of it
  std::size_t keptLength_ = 0;
  // A helper that cannot reach its display (a stale WAYLAND_DISPLAY, a
  // compositor without clipboard support) must not hide one that can; each
  // one that failed is named in the report.
  std::vector<std::string> failures_;
};

class HelperClipboard final : public Clipboard {
 public:
  ~HelperClipboard() override {
    if (prepared_) Dismiss(*prepared_);
  }

  // Starting a helper takes a while (it connects to its display); started
  // early, it does that while the file is read and encoded.
  void Prepare() override {
    if (prepared_) return;
    helpers_ = FindHelpers();
    if (helpers_.empty()) return;
    preparedWatch_ = WatchForServer();
    prepared_ = Launch(helpers_.front());
  }

  bool SetText(const char* text, std::uint32_t length) override {
    const auto handOff = StartText();
    handOff->Add(text, length);
    return handOff->Finish();
  }

  std::unique_ptr<ClipboardText> StartText() override {
    if (!prepared_) helpers_ = FindHelpers();
    return std::make_unique<HelperHandOff>(
        helpers_, std::exchange(prepared_, std::nullopt), preparedWatch_);
  }

 private:
  std::vector<Command> helpers_;
  std::optional<RunningHelper> prepared_;  // the first helper, started early
  ServerWatch preparedWatch_{};
};

}  // namespace

std::unique_ptr<Clipboard> CreateSystemClipboard() {
  return std::make_unique<HelperClipboard>();
}

}  // namespace quill
