// Why no text reached the clipboard. The console's message cannot say, and
// on Linux the cause is usually the machine's (no desktop session, no helper
// installed, a helper that cannot reach its display), so it is named in one
// line on standard error.
#pragma once

#include <string>
#include <vector>

namespace quill::linux_sys {

// How a helper process ended, from its wait status: "exited with status 1",
// "was ended by signal 9 (SIGKILL)".
std::string DescribeEnd(int waitStatus);

// The line, without its line end. `failures` says for each helper tried how
// it failed, its name first ("xclip exited with status 1"). With none tried,
// the cause is the session: `wayland` and `x11` say which displays are set,
// and `defaultPath`, when PATH is not set, which folders were searched
// instead (empty when PATH was searched).
std::string ClipboardFailureCause(bool wayland, bool x11,
                                  const std::vector<std::string>& failures,
                                  const std::string& defaultPath);

// Writes ClipboardFailureCause() as one line to standard error.
void ReportClipboardFailure(bool wayland, bool x11,
                            const std::vector<std::string>& failures,
                            const std::string& defaultPath);

}  // namespace quill::linux_sys
