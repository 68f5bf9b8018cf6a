#include "platform/process.h"

#include <signal.h>

namespace quill {

ProgramArgument GetFirstArgument(int argc, char** argv) {
  // Linux hands arguments over as the bytes that were typed.
  return {argc > 1 ? argv[1] : nullptr, true};
}

void PrepareProcess() {
  // Messages to a closed pipe fail quietly instead of ending the process.
  ::signal(SIGPIPE, SIG_IGN);
  // A parent that ignores SIGCHLD would pass that on, and a clipboard
  // helper started early could end uncollected.
  ::signal(SIGCHLD, SIG_DFL);
}

}  // namespace quill
