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
}

}  // namespace quill
