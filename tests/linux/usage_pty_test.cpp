// Runs the real program without an argument on a pseudo-terminal that the
// test owns, the way a user at a terminal runs it: it shows its screen and
// ends without a wait. And the console keyboard's wait, run on its own
// (key_wait.cpp), checked from outside: what the terminal shows, which
// input ends the wait, and the terminal's mode afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "temp_folder.h"
#include "usage_text.h"

namespace {

using Clock = std::chrono::steady_clock;
using quill::testing::FileManagerUsage;
using quill::testing::kBanner;
using quill::testing::NoEntriesIn;

// Only against hangs: every wait below ends as soon as its event happens.
constexpr auto kTimeout = std::chrono::seconds(20);

// What the waiting program shows before its wait.
const std::string kScreen = "Waiting for a key\n";

// A terminal turns every "\n" the program writes into "\r\n".
std::string AsShownOnTerminal(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Starts the program in a session of its own, with `terminal` (or none, for
// -1) as its controlling terminal and standard error, and the given
// standard input and output.
pid_t StartProgram(int terminal, int input, int output,
                   const char* program = QUILL_KEY_WAIT) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls between fork and exec.
  ::setsid();
  if (terminal != -1 && ::ioctl(terminal, TIOCSCTTY, 0) == -1) ::_exit(126);
  const int error = terminal != -1 ? terminal : output;
  if (::dup2(input, 0) == -1 || ::dup2(output, 1) == -1 ||
      ::dup2(error, 2) == -1)
    ::_exit(126);
  ::execl(program, program, static_cast<char*>(nullptr));
  ::_exit(127);
}

// Waits for the child to end. Returns its wait status; nullopt when it did
// not end in time.
std::optional<int> AwaitChild(pid_t pid) {
  const auto deadline = Clock::now() + kTimeout;
  while (Clock::now() < deadline) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

// Reads `fd` until what was read ends with `end`, or until end of file
// when `end` is empty. Stops early at the deadline.
std::string ReadUntil(int fd, const std::string& end) {
  std::string text;
  const auto deadline = Clock::now() + kTimeout;
  while (end.empty() || !text.ends_with(end)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, left.count()) != 1) break;
    char chunk[512];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

// A pseudo-terminal and the program running on it. The test keeps the
// terminal's own side open as well, to read its mode and what is left of
// its input after the program ended.
class TerminalRun {
 public:
  TerminalRun() {
    EXPECT_EQ(::openpty(&master_, &terminal_, nullptr, nullptr, nullptr), 0);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    ::tcgetattr(terminal_, &before_);
  }
  ~TerminalRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(terminal_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Starts the waiting program with standard input from `input`, by
  // default the terminal, and returns what the terminal showed before the
  // wait.
  std::string Start(int input = -1) {
    pid_ = StartProgram(terminal_, input == -1 ? terminal_ : input, terminal_);
    return ReadUntil(master_, AsShownOnTerminal(kScreen));
  }

  // Starts the real program, without an argument, and returns what the
  // terminal showed until it ended.
  std::string StartQuillverantix(const std::string& screen) {
    pid_ = StartProgram(terminal_, terminal_, terminal_, QUILL_PROGRAM);
    return ReadUntil(master_, AsShownOnTerminal(screen));
  }

  // True once the program has switched the terminal out of line editing,
  // which it does in the same step as turning echo off. Keys typed before
  // that would be echoed by the terminal itself.
  bool AwaitRawMode() const {
    const auto deadline = Clock::now() + kTimeout;
    while (Clock::now() < deadline) {
      termios mode;
      ::tcgetattr(terminal_, &mode);
      if ((mode.c_lflag & ICANON) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  void Type(const std::string& keys) const {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  std::optional<int> AwaitEnd() {
    const auto status = AwaitChild(pid_);
    ended_ = status.has_value();
    return status;
  }
  void Signal(int signal) const { ::kill(pid_, signal); }

  // Everything the terminal showed since Start() returned: a mark written
  // now comes out behind whatever the program wrote or the terminal echoed.
  std::string ShownSinceStart() const {
    const std::string mark = "<end of test>";
    EXPECT_EQ(::write(terminal_, mark.data(), mark.size()),
              static_cast<ssize_t>(mark.size()));
    std::string shown = ReadUntil(master_, mark);
    return shown.ends_with(mark) ? shown.substr(0, shown.size() - mark.size())
                                 : "(mark not seen) " + shown;
  }

  // Whether the terminal has its mode from before the program started.
  bool ModeRestored() const {
    termios after;
    ::tcgetattr(terminal_, &after);
    return SameMode(before_, after);
  }

  // What the next reader of the terminal, a shell say, gets when the user
  // presses Enter: "\n" alone unless input was left behind.
  std::string NextLineRead() const {
    Type("\r");
    return ReadUntil(terminal_, "\n");
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
  termios before_{};
  pid_t pid_ = -1;
  bool ended_ = false;
};

bool ExitedWithOne(const std::optional<int>& status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 1;
}

struct KeyCase {
  const char* name;
  std::string bytes;  // what the terminal sends for the key
};

void PrintTo(const KeyCase& key, std::ostream* out) { *out << key.name; }

// The Linux screen names the file managers' entries, and that the build's
// copy has none beside it, and ends at once: no key is read and the
// terminal is left as it was.
TEST(LinuxUsageTest, ShowsScreenAndEndsWithoutAWait) {
  TerminalRun run;
  const std::string screen =
      kBanner + FileManagerUsage(NoEntriesIn(QUILL_PROGRAM_FOLDER));
  EXPECT_EQ(run.StartQuillverantix(screen), AsShownOnTerminal(screen));
  EXPECT_TRUE(ExitedWithOne(run.AwaitEnd()));
  EXPECT_TRUE(run.ModeRestored());
  EXPECT_EQ(run.NextLineRead(), "\n") << "no key was consumed";
}

class KeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, KeyEndsWaitUnechoedAndLeavesNothingBehind) {
  TerminalRun run;
  EXPECT_EQ(run.Start(), AsShownOnTerminal(kScreen));
  ASSERT_TRUE(run.AwaitRawMode());
  run.Type(GetParam().bytes);
  EXPECT_TRUE(ExitedWithOne(run.AwaitEnd()));
  EXPECT_EQ(run.ShownSinceStart(), "") << "no echo, nothing printed";
  EXPECT_TRUE(run.ModeRestored());
  EXPECT_EQ(run.NextLineRead(), "\n") << "the whole key was consumed";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    ::testing::Values(KeyCase{"Letter", "q"}, KeyCase{"Enter", "\r"},
                      KeyCase{"Escape", "\x1b"}, KeyCase{"CursorUp", "\x1b[A"},
                      KeyCase{"F1", "\x1bOP"}, KeyCase{"F5", "\x1b[15~"},
                      KeyCase{"LinuxConsoleF1", "\x1b[[A"},
                      KeyCase{"CtrlC", "\x03"},
                      KeyCase{"NonAsciiLetter", "\xc3\xa9"}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard input that has data or has ended must not end the wait: the key
// typed afterwards on the terminal is still the one that ends it.
TEST(RedirectedInputTest, PipeWithDataDoesNotEndWait) {
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  TerminalRun run;
  EXPECT_EQ(run.Start(pipeFds[0]), AsShownOnTerminal(kScreen));
  ASSERT_TRUE(run.AwaitRawMode());
  const std::string data = "typed into the pipe\n";
  ASSERT_EQ(::write(pipeFds[1], data.data(), data.size()),
            static_cast<ssize_t>(data.size()));
  ::close(pipeFds[1]);
  run.Type("q");
  EXPECT_TRUE(ExitedWithOne(run.AwaitEnd()));
  EXPECT_EQ(run.NextLineRead(), "\n") << "the key came from the terminal";
  int unread = 0;
  ::ioctl(pipeFds[0], FIONREAD, &unread);
  EXPECT_EQ(unread, static_cast<int>(data.size())) << "stdin never read";
  ::close(pipeFds[0]);
}

TEST(RedirectedInputTest, EndedInputDoesNotEndWait) {
  quill::testing::TempFolder folder;
  struct Input {
    const char* name;
    int fd;
  };
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  ::close(pipeFds[1]);
  const Input inputs[] = {
      {"closed pipe", pipeFds[0]},
      {"empty file", ::open(folder.Write("empty", "").c_str(), O_RDONLY)},
      {"null device", ::open("/dev/null", O_RDONLY)}};
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    TerminalRun run;
    EXPECT_EQ(run.Start(input.fd), AsShownOnTerminal(kScreen));
    ASSERT_TRUE(run.AwaitRawMode());
    run.Type("q");
    EXPECT_TRUE(ExitedWithOne(run.AwaitEnd()));
    EXPECT_EQ(run.NextLineRead(), "\n") << "the key came from the terminal";
    ::close(input.fd);
  }
}

class EndingSignalTest : public ::testing::TestWithParam<int> {};

// The signal still ends the program, as by default, but the terminal gets
// its mode back first.
TEST_P(EndingSignalTest, SignalRestoresModeThenEnds) {
  TerminalRun run;
  EXPECT_EQ(run.Start(), AsShownOnTerminal(kScreen));
  ASSERT_TRUE(run.AwaitRawMode());
  run.Signal(GetParam());
  const auto status = run.AwaitEnd();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam());
  EXPECT_TRUE(run.ModeRestored());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// Without a controlling terminal there is no key to wait for, even while
// standard input stays open.
TEST(NoTerminalTest, ReturnsAtOnce) {
  int input[2], output[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const pid_t pid = StartProgram(-1, input[0], output[1]);
  ::close(output[1]);
  EXPECT_EQ(ReadUntil(output[0], ""), kScreen);
  const auto status = AwaitChild(pid);
  if (!status) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(ExitedWithOne(status));
  ::close(input[0]);
  ::close(input[1]);
  ::close(output[0]);
}

}  // namespace
