// The key comes from the controlling terminal, /dev/tty, switched to raw
// mode for the wait. A terminal left raw is unusable for the shell, so the
// previous mode is put back on every way out: the normal return, and a
// terminating signal (restore, then let the signal end the process).
#include "platform/console_key.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "platform/utf8.h"

namespace quill {
namespace {

// Signals whose default action ends the process and that may come while
// the program waits: from the user, the session or another process.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,
                                  SIGALRM, SIGUSR1, SIGUSR2};

// How long the further bytes of one key (an escape sequence or a multi-byte
// character) may take after its first byte. They are sent together, so they
// arrive at once unless the key was Esc alone.
constexpr int kSequenceTimeoutMs = 100;

// What the signal handlers need. `terminal` is the descriptor while the
// terminal is raw and -1 otherwise; the mode is set before it.
volatile sig_atomic_t terminal = -1;
termios previousMode;

void SetMode(int fd, const termios& mode) {
  while (::tcsetattr(fd, TCSANOW, &mode) == -1 && errno == EINTR) {
  }
}

void SetDefaultAction(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(signal, &action, nullptr);
}

void InstallHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

void RestoreAndEnd(int signal) {
  if (terminal != -1) SetMode(terminal, previousMode);
  SetDefaultAction(signal);
  // Pending until the handler returns, then ends the process as usual.
  ::raise(signal);
}

// Handlers for the length of one wait. A signal the process ignores (as
// under nohup) stays ignored.
class SignalGuard {
 public:
  SignalGuard() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      Take(kEndingSignals[i], RestoreAndEnd, previous_[i]);
  }
  ~SignalGuard() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  static void Take(int signal, void (*handler)(int),
                   struct sigaction& previous) {
    ::sigaction(signal, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) InstallHandler(signal, handler);
  }

  struct sigaction previous_[std::size(kEndingSignals)];
};

// Reads one byte; false at the end of input or on an error.
bool ReadByte(int fd, unsigned char& byte) {
  while (true) {
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) return true;
    if (got == -1 && errno == EINTR) continue;
    return false;
  }
}

// Reads the next byte of the same key, if one comes in time.
bool ReadFollowingByte(int fd, unsigned char& byte) {
  pollfd ready{fd, POLLIN, 0};
  int result;
  do {
    result = ::poll(&ready, 1, kSequenceTimeoutMs);
  } while (result == -1 && errno == EINTR);
  return result == 1 && ReadByte(fd, byte);
}

// The rest of a character whose first byte was `lead`: the bytes a UTF-8
// lead byte announces, none after any other byte.
void ConsumeCharacterTail(int fd, unsigned char lead) {
  unsigned char byte;
  for (std::size_t i = Utf8LengthFromLead(lead); i > 1; --i)
    if (!ReadFollowingByte(fd, byte)) return;
}

// The rest of what a key sent after ESC: "[" parameters and a final byte
// (cursor keys, most function keys; the Linux console's F1-F5 as "[[A" to
// "[[E"), "O" and one byte (F1-F4, keypad), or one character (Alt + key).
void ConsumeEscapeTail(int fd) {
  unsigned char byte;
  if (!ReadFollowingByte(fd, byte)) return;  // Esc alone
  if (byte == 'O') {
    ReadFollowingByte(fd, byte);
    return;
  }
  if (byte != '[') return ConsumeCharacterTail(fd, byte);
  if (!ReadFollowingByte(fd, byte)) return;
  if (byte == '[') {
    ReadFollowingByte(fd, byte);
    return;
  }
  while (byte < 0x40 || byte > 0x7E)
    if (!ReadFollowingByte(fd, byte)) return;
}

// Any byte is a key: modifier and lock keys alone send none.
void ReadOneKey(int fd) {
  unsigned char first;
  if (!ReadByte(fd, first)) return;
  if (first == 0x1B)
    ConsumeEscapeTail(fd);
  else
    ConsumeCharacterTail(fd, first);
}

// No echo, no line editing, no signal keys: Ctrl+C is a key like any other
// and ends the wait through the normal way out.
termios MakeRaw(termios mode) {
  mode.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
  mode.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

class TerminalKeyboard final : public ConsoleKeyboard {
 public:
  void WaitForKey() override {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd == -1) return;  // no controlling terminal
    if (::tcgetattr(fd, &previousMode) == 0) WaitRaw(fd);
    ::close(fd);
  }

 private:
  static void WaitRaw(int fd) {
    SignalGuard guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // mode first
    terminal = fd;
    SetMode(fd, MakeRaw(previousMode));
    ReadOneKey(fd);
    SetMode(fd, previousMode);
    terminal = -1;
  }
};

}  // namespace

std::unique_ptr<ConsoleKeyboard> CreateSystemConsoleKeyboard() {
  return std::make_unique<TerminalKeyboard>();
}

}  // namespace quill
