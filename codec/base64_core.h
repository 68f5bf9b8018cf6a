// Base64 over spans (RFC 4648 section 4: standard alphabet, "=" padding, no
// line breaks). Pure functions: no allocation, no globals, no output.
#pragma once

#include <array>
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

// Value of every character code: an alphabet character's position, 0 for
// every other code, "=" included.
using DecodeTable = std::span<const std::uint8_t, 256>;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  for (std::uint8_t value = 0; value < 64; ++value) {
    table[static_cast<unsigned char>(kAlphabet[value])] = value;
  }
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kDecodeTable = MakeDecodeTable();

// Bytes that `text` stands for: 3 per group of 4 characters, less one if the
// last character is "=" and one more if the second-to-last is. Nothing else
// in the text counts. `text.size()` must be a multiple of 4.
constexpr std::size_t DecodedLength(std::span<const char> text) {
  const std::size_t size = text.size();
  std::size_t length = size / 4 * 3;
  if (size >= 1 && text[size - 1] == '=') --length;
  if (size >= 2 && text[size - 2] == '=') --length;
  return length;
}

// Decodes `text` into `output` leniently: every character, "=" and those
// outside the alphabet included, carries its table value (0 for both), and
// each group of 4 characters yields 3 bytes for as long as `output` has
// room. With an output of DecodedLength(text) bytes, only the last group is
// shortened. `text.size()` must be a multiple of 4, and `table` must map "="
// to 0.
void Decode(std::span<const char> text, std::span<std::uint8_t> output,
            DecodeTable table = kDecodeTable);

}  // namespace quill::base64
