#pragma once

#include <cstdint>
#include <string>

#include "app/services.h"
#include "codec/base64_core.h"

namespace quill {

// The bytes read and encoded at a time: a multiple of 3, so that only the
// last block's text can end in padding and the blocks' texts join into the
// whole text. Its text, 1 MiB, is what a clipboard helper's pipe takes at
// once. The size was chosen by measurement (docs/PERFORMANCE.md).
inline constexpr std::uint32_t kStreamBlockBytes = 768 * 1024;
static_assert(kStreamBlockBytes % 3 == 0);
inline constexpr std::uint32_t kStreamBlockChars =
    static_cast<std::uint32_t>(base64::EncodedLength(kStreamBlockBytes));

// Converts the file at `inputPath`: prints the path lines, reads the file,
// encodes it, puts the text on the clipboard and writes it to the derived
// ".TXT" path. `pathIsExact` false means the system could hand the path
// over only as a look-alike of what was typed; the run then refuses it as an
// input that cannot be opened. Releases the codec's buffers on every path.
// Returns the exit status: 0 after a complete conversion, 1 otherwise.
int RunConversion(const std::string& inputPath, bool pathIsExact,
                  Services& services);

}  // namespace quill
