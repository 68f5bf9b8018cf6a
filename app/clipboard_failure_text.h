// Why no text reached the clipboard, in one line on standard error. The
// console's message cannot say, and on Linux the cause is usually the
// machine's (no desktop session, no helper installed, a helper that cannot
// reach its display).
#pragma once

#include <string>

#include "platform/clipboard.h"

namespace quill {

// The line, without its line end: "Quillverantix: the clipboard helper
// failed: xclip exited with status 1".
std::string ClipboardFailureCause(const ClipboardFailure& failure);

// Writes ClipboardFailureCause() as one line to standard error.
void ReportClipboardFailure(const ClipboardFailure& failure);

}  // namespace quill
