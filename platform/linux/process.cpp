#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace quill {
namespace {

// Gives each of the standard descriptors that is closed something harmless,
// so that no file the run opens can take its number: the console text would
// go into it. /dev/null where there is one, else the writing end of a pipe
// whose reading end is closed (writes to it fail).
// Filled in order, the lowest free number is always the one to fill.
void OccupyStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (::open("/dev/null", O_RDWR | O_NOCTTY) == fd) continue;
    int ends[2];
    if (::pipe(ends) != 0) continue;
    ::dup2(ends[1], fd);
    for (int end : ends) {
      if (end != fd) ::close(end);
    }
  }
}

}  // namespace

ProgramArgument GetFirstArgument(int argc, char** argv) {
  // Linux hands arguments over as the bytes that were typed.
  return {argc > 1 ? argv[1] : nullptr, true};
}

void PrepareProcess() {
  OccupyStandardDescriptors();
  // Messages to a closed pipe fail quietly instead of ending the process.
  ::signal(SIGPIPE, SIG_IGN);
  // A parent that ignores SIGCHLD would pass that on, and a clipboard
  // helper started early could end uncollected.
  ::signal(SIGCHLD, SIG_DFL);
  // A write beyond the file-size limit (ulimit -f) fails like one to a full
  // disk, instead of ending the process with the output half written.
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace quill
