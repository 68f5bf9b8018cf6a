#include "codec/base64_core.h"

#include <algorithm>
#include <cassert>

namespace quill::base64 {
namespace {

char* EncodeGroup(std::uint32_t group, char* out) {
  out[0] = kAlphabet[(group >> 18) & 0x3F];
  out[1] = kAlphabet[(group >> 12) & 0x3F];
  out[2] = kAlphabet[(group >> 6) & 0x3F];
  out[3] = kAlphabet[group & 0x3F];
  return out + 4;
}

// The 24 bits of one group of four characters.
std::uint32_t DecodeGroup(const char* in, DecodeTable table) {
  const auto value = [table](char c) -> std::uint32_t {
    return table[static_cast<unsigned char>(c)];
  };
  return (value(in[0]) << 18) | (value(in[1]) << 12) | (value(in[2]) << 6) |
         value(in[3]);
}

}  // namespace

void Encode(std::span<const std::uint8_t> input, std::span<char> output) {
  assert(output.size() >= EncodedLength(input.size()));
  const std::uint8_t* in = input.data();
  const std::size_t wholeGroups = input.size() / 3;
  char* out = output.data();

  for (std::size_t i = 0; i < wholeGroups; ++i, in += 3) {
    out = EncodeGroup(
        (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2],
        out);
  }

  // A last group of one or two bytes: the missing bytes count as zero, and
  // the characters that only they would fill become "=".
  switch (input.size() % 3) {
    case 1:
      EncodeGroup(std::uint32_t{in[0]} << 16, out);
      out[2] = out[3] = '=';
      break;
    case 2:
      EncodeGroup((std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8),
                  out);
      out[3] = '=';
      break;
    default:
      break;
  }
}

void Decode(std::span<const char> text, std::span<std::uint8_t> output,
            DecodeTable table) {
  assert(text.size() % 4 == 0);
  assert(table[static_cast<unsigned char>('=')] == 0);
  const char* in = text.data();
  std::uint8_t* out = output.data();
  const std::size_t groups = text.size() / 4;
  const std::size_t wholeGroups = std::min(groups, output.size() / 3);

  for (std::size_t i = 0; i < wholeGroups; ++i, in += 4, out += 3) {
    const std::uint32_t group = DecodeGroup(in, table);
    out[0] = static_cast<std::uint8_t>(group >> 16);
    out[1] = static_cast<std::uint8_t>(group >> 8);
    out[2] = static_cast<std::uint8_t>(group);
  }

  // The output may end inside the next group (for a padded text, the last
  // one): it gives the one or two bytes that fit. Groups after it give none.
  const std::size_t room = output.size() - wholeGroups * 3;
  if (wholeGroups < groups && room > 0) {
    const std::uint32_t group = DecodeGroup(in, table);
    out[0] = static_cast<std::uint8_t>(group >> 16);
    if (room > 1) out[1] = static_cast<std::uint8_t>(group >> 8);
  }
}

}  // namespace quill::base64
