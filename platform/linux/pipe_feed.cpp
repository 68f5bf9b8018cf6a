/*
 * Hands a text to a reader through a pipe: the pipe is prepared, the text written, then the pipe
 * watched until empty. Both waits limit idle time, not total time, so a slow reader may take
 * longer than kIdleLimit.
 */
#include "platform/linux/pipe_feed.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quill::linux_sys {
namespace {

// Bytes written to the pipe `fd` that its reader has not taken yet.
int Unread(int fd) {
  int unread = 0;
  return ::ioctl(fd, FIONREAD, &unread) == 0 ? unread : 0;
}

}  // namespace

void PrepareToFeed(int fd) {
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  // The system may refuse; the default size works too.
  ::fcntl(fd, F_SETPIPE_SZ, kPipeSize);
}

bool WriteAll(int fd, const char* text, std::size_t length) {
  constexpr int kIdleMilliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit).count();
  while (length > 0) {
    pollfd ready{fd, POLLOUT, 0};
    const int events = ::poll(&ready, 1, kIdleMilliseconds);
    if (events < 0 && errno == EINTR) continue;
    // Zero means the wait timed out. A closed reading end counts as an event instead, and the
    // write below then fails.
    if (events <= 0) return false;
    const ssize_t put = ::write(fd, text, length);
    if (put < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    // A write may take only part: of 100 bytes, 60 taken leave 40 for the next turn, with a fresh
    // wait.
    text += put;
    length -= static_cast<std::size_t>(put);
  }
  return true;
}

bool AwaitDrained(int fd, const Child& reader) {
  int unread = Unread(fd);
  auto lastProgress = Clock::now();
  Backoff backoff;
  // Emptiness is tested before the reader's end, so one that took everything and then ended still
  // counts as success.
  while (unread > 0) {
    if (reader.HasEnded()) return false;
    if (Clock::now() - lastProgress >= kIdleLimit) return false;
    backoff.Take();
    const int now = Unread(fd);
    if (now < unread) lastProgress = Clock::now();
    unread = now;
  }
  return true;
}

}  // namespace quill::linux_sys
