// An independent model of the encoder, shared by the tests: it walks the
// input bit by bit, six bits per character, unlike the table-driven loops
// that it checks.
#pragma once

#include <cstddef>
#include <string>

namespace quill::testing {

template <typename Bytes>
std::string ModelEncode(const Bytes& bytes) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  const std::size_t bitCount = bytes.size() * 8;
  for (std::size_t bit = 0; bit < bitCount; bit += 6) {
    int value = 0;
    for (std::size_t b = bit; b < bit + 6; ++b) {
      const int set =
          b < bitCount
              ? (static_cast<unsigned char>(bytes[b / 8]) >> (7 - b % 8)) & 1
              : 0;
      value = value * 2 + set;
    }
    text += alphabet[value];
  }
  while (text.size() % 4 != 0) text += '=';
  return text;
}

}  // namespace quill::testing
