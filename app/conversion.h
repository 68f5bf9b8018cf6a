#pragma once

#include <string>

#include "app/services.h"

namespace quill {

// Converts the file at `inputPath`: prints the path lines, reads the file,
// encodes it, puts the text on the clipboard and writes it to the derived
// ".TXT" path. `pathIsExact` false means the system could hand the path
// over only as a look-alike of what was typed; the run then refuses it as an
// input that cannot be opened. Releases the codec's buffers on every path.
// Returns the exit status: 0 after a complete conversion, 1 otherwise.
int RunConversion(const std::string& inputPath, bool pathIsExact,
                  Services& services);

}  // namespace quill
