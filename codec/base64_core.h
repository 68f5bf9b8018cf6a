// Base64 over spans (RFC 4648 section 4: standard alphabet, "=" padding, no
// line breaks). Pure functions: no allocation, no globals, no output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quill::base64 {

inline constexpr char kAlphabet[64] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
    'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '/'};

// Characters needed for `byteCount` input bytes: 4 per started group of 3.
// Computed in 64 bits so no 32-bit count can wrap it.
constexpr std::uint64_t EncodedLength(std::uint64_t byteCount) {
  return (byteCount + 2) / 3 * 4;
}

// Writes the Base64 text of `input` to the first EncodedLength(input.size())
// characters of `output`, which must be at least that long. Writes no
// terminator.
void Encode(std::span<const std::uint8_t> input, std::span<char> output);

}  // namespace quill::base64
