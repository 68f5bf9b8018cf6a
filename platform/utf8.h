// Reading UTF-8: where each character's bytes end, and whether a text is
// UTF-8 at all. Valid means the shortest form of a Unicode scalar value:
// overlong forms, surrogates (U+D800 to U+DFFF) and values above U+10FFFF
// are not UTF-8, whatever their bytes look like.
#pragma once

#include <cstddef>
#include <string_view>

namespace quill {

// How many bytes a character whose first byte is `lead` takes: 1 for
// ASCII, 2 to 4 for a lead byte; 0 for a byte no character starts with (a
// continuation byte, C0, C1, F5 to FF). Says nothing of the bytes after.
std::size_t Utf8LengthFromLead(unsigned char lead);

// Length of the valid UTF-8 character that starts `text`; 0 when none does
// (a stray continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF, a character cut off by the end of `text`, an empty `text`).
std::size_t Utf8SequenceLength(std::string_view text);

// Whether all of `text` is valid UTF-8 and holds no NUL.
bool IsUtf8WithoutNul(std::string_view text);

}  // namespace quill
