#include "codec/base64_core.h"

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

}  // namespace quill::base64
