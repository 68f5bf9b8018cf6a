// The clipboard on Linux is served by a helper program of the desktop:
// wl-copy under Wayland, xclip or xsel under X11. The helper gets the text on
// its standard input and stays behind to serve the selection.
#include "platform/clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

// How long a helper may take to accept the text and exit.
constexpr auto kHelperTimeout = std::chrono::seconds(5);

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

std::optional<std::string> FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    // An empty entry means the current folder.
    std::string candidate(colon == 0 ? "." : rest.substr(0, colon));
    candidate.append(1, '/').append(program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// The helper command for this session, program path first; empty when the
// session has no clipboard or no helper is installed.
std::vector<std::string> FindHelper() {
  if (IsSet("WAYLAND_DISPLAY")) {
    if (auto program = FindOnPath("wl-copy"))
      return {*program, "--type", "text/plain"};
  }
  if (IsSet("DISPLAY")) {
    if (auto program = FindOnPath("xclip"))
      return {*program, "-selection", "clipboard", "-in"};
    if (auto program = FindOnPath("xsel"))
      return {*program, "--clipboard", "--input"};
  }
  return {};
}

std::optional<pid_t> StartHelper(const std::vector<std::string>& command,
                                 int stdinFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  // The helper lingers to serve the selection: it must hold none of our
  // output streams open, or a reader of our output would wait for it.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& word : command)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int error =
      posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::nullopt;
  return pid;
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes all of `text` to the non-blocking `fd` before `deadline`.
bool WriteAll(int fd, const char* text, std::size_t length,
              Clock::time_point deadline) {
  while (length > 0) {
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, MillisecondsLeft(deadline)) <= 0) {
      if (errno == EINTR) continue;
      return false;
    }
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

// Waits for the helper to exit before `deadline`; a helper still running
// then is killed. True when it exited with status 0.
bool AwaitSuccess(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done == -1 && errno != EINTR) return false;
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
      }
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class HelperClipboard final : public Clipboard {
 public:
  bool SetText(const char* text, std::uint32_t length) override {
    const std::vector<std::string> command = FindHelper();
    if (command.empty()) return false;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const std::optional<pid_t> pid = StartHelper(command, pipeFds[0]);
    ::close(pipeFds[0]);
    if (!pid) {
      ::close(pipeFds[1]);
      return false;
    }

    const auto deadline = Clock::now() + kHelperTimeout;
    // A helper that quits early must not take us down with SIGPIPE.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    const bool written = WriteAll(pipeFds[1], text, length, deadline);
    ::close(pipeFds[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);

    const bool exited = AwaitSuccess(*pid, written ? deadline : Clock::now());
    return written && exited;
  }
};

}  // namespace

std::unique_ptr<Clipboard> CreateSystemClipboard() {
  return std::make_unique<HelperClipboard>();
}

}  // namespace quill
