#include "platform/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

extern char** environ;

namespace quill {

const char* const kProgramName = "Quillverantix";

namespace {

// A file descriptor, closed when it goes out of scope.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Close(); }
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool IsValid() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The numbers on the line of /proc/<pid>/<file> that starts with `key`.
std::uint64_t ProcCounter(pid_t pid, const char* file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()));
  }
  return 0;
}

// User and system processor time, in clock ticks.
std::uint64_t ProcessorTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The fields after the command's name, which is in parentheses and may
  // hold anything; utime and stime are the 12th and 13th after it.
  const std::size_t close = stat.rfind(')');
  if (close == stat.npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  std::uint64_t total = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) total += std::stoull(field);
  }
  return total;
}

class PosixRunningProgram final : public RunningProgram {
 public:
  PosixRunningProgram(pid_t pid, OwnedFd output)
      : pid_(pid), output_(std::move(output)) {}
  ~PosixRunningProgram() override {
    if (!reaped_) Stop();
  }

  bool WaitForEnd(std::chrono::milliseconds wait) override {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (Reap(WNOHANG)) {
        // What it wrote before it ended; a process it left behind may hold
        // the pipe open for longer, and is not waited for.
        ReadAvailable();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      const int step = static_cast<int>(std::min<long long>(left.count(), 20));
      if (output_.IsValid()) {
        pollfd ready{output_.Get(), POLLIN, 0};
        if (::poll(&ready, 1, step) > 0) ReadAvailable();
      } else {
        ::usleep(static_cast<useconds_t>(step) * 1000);
      }
    }
  }

  ProgramActivity Activity() override {
    ProgramActivity activity;
    activity.outputBytes = received_;
    if (reaped_) return activity;
    const auto ticksPerSecond =
        static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_CLK_TCK)));
    activity.processorMs = ProcessorTime(pid_) * 1000 / ticksPerSecond;
    activity.transferredBytes =
        ProcCounter(pid_, "io", "rchar: ") + ProcCounter(pid_, "io", "wchar: ");
    return activity;
  }

  void Stop() override {
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    Reap(0);
    ReadAvailable();
  }

  ProgramEnd End() override {
    ProgramEnd end;
    end.output = text_;
    if (WIFSIGNALED(status_)) {
      end.kind = ProgramEnd::Kind::kSignalled;
      end.status = WTERMSIG(status_);
    } else {
      end.status = WIFEXITED(status_) ? WEXITSTATUS(status_) : 1;
    }
    return end;
  }

 private:
  // True once the program has ended and its status is taken.
  bool Reap(int options) {
    if (reaped_) return true;
    pid_t result;
    do result = ::waitpid(pid_, &status_, options);
    while (result < 0 && errno == EINTR);
    reaped_ = result == pid_;
    return reaped_;
  }

  void ReadAvailable() {
    char buffer[4096];
    while (output_.IsValid()) {
      const ssize_t received = ::read(output_.Get(), buffer, sizeof buffer);
      if (received > 0) {
        text_.append(buffer, static_cast<std::size_t>(received));
        received_ += static_cast<std::uint64_t>(received);
      } else if (received == 0 || errno != EINTR) {
        if (received == 0) output_.Close();
        return;
      }
    }
  }

  pid_t pid_;
  OwnedFd output_;
  std::string text_;  // what it wrote
  std::uint64_t received_ = 0;
  bool reaped_ = false;
  int status_ = 0;
};

// The program beside this process's own executable.
std::string ProgramBesideUs() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + kProgramName;
}

class PosixProgramRunner final : public ProgramRunner {
 public:
  explicit PosixProgramRunner(std::string program)
      : program_(std::move(program)) {}

  std::unique_ptr<RunningProgram> Start(const RunPlan& plan,
                                        std::string& whyNot) override {
    if (program_.empty()) {
      whyNot = "its path is not known";
      return nullptr;
    }
    // The folder is opened here, by its path as given (no search path, no
    // shell), and entered only in the child.
    OwnedFd folder;
    if (!plan.folder.empty()) {
      folder = OwnedFd(
          ::open(plan.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!folder.IsValid()) {
        whyNot =
            "cannot enter the folder: " + std::string(std::strerror(errno));
        return nullptr;
      }
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      whyNot = std::strerror(errno);
      return nullptr;
    }
    OwnedFd readEnd(ends[0]), writeEnd(ends[1]);
    ::fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                     O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDERR_FILENO);
    if (folder.IsValid())
      posix_spawn_file_actions_addfchdir_np(&actions, folder.Get());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own, without a terminal: it cannot wait for a key,
    // and the clipboard helper it leaves behind outlives a terminal this
    // process was started from. Signals as a new program expects them.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID |
                                              POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETSIGMASK);
    std::string argument = plan.argument;
    char* argv[] = {program_.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program_.c_str(), &actions,
                                    &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      whyNot = std::strerror(error);
      return nullptr;
    }
    return std::make_unique<PosixRunningProgram>(pid, std::move(readEnd));
  }

  std::chrono::steady_clock::time_point Now() override {
    return std::chrono::steady_clock::now();
  }

 private:
  std::string program_;
};

}  // namespace

std::unique_ptr<ProgramRunner> CreateSystemProgramRunner() {
  return std::make_unique<PosixProgramRunner>(ProgramBesideUs());
}

}  // namespace quill
