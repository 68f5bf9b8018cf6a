// Conversions between UTF-8, which the portable code holds, and the UTF-16
// of the Windows API's wide functions.
#pragma once

#include <string>
#include <string_view>

namespace quill {

std::wstring Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::wstring_view text);

// Text that another program wrote in an 8-bit encoding, as UTF-8: taken as
// UTF-8 when it is valid UTF-8, else as the ANSI code page.
std::string ProgramTextToUtf8(std::string_view text);

}  // namespace quill
