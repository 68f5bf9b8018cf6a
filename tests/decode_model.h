// An independent model of the decoder's lenient rules, shared by the tests
// and the fuzzer. It works bit by bit on the whole text, unlike the
// table-driven group loop that it checks, and compares every observable
// effect of one Base64Decode() call with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture.h"
#include "codec/base64.h"
#include "console_text.h"

namespace quill::testing {

// The bytes that `text` stands for, or nothing when its length is refused.
inline std::optional<std::vector<std::uint8_t>> ModelDecode(
    std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;

  // Only the last two places can shorten the output, each on its own.
  std::size_t padCount = 0;
  if (text.size() >= 1 && text[text.size() - 1] == '=') ++padCount;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padCount;

  // One long string of bits, six per character; "=" and every character
  // outside the alphabet give six zero bits.
  std::vector<bool> bits;
  for (const char c : text) {
    const std::size_t position = kAlphabet.find(c);
    const std::size_t value = position == kAlphabet.npos ? 0 : position;
    for (int bit = 5; bit >= 0; --bit) bits.push_back((value >> bit) & 1);
  }

  std::vector<std::uint8_t> bytes(bits.size() / 8 - padCount);
  for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
    std::uint8_t& byte = bytes[bit / 8];
    byte = static_cast<std::uint8_t>((byte << 1) | bits[bit]);
  }
  return bytes;
}

// Decodes an exact-size heap copy of `text` (so that sanitizers catch any
// read past its end) and describes the first difference from the model, or
// returns "" when there is none. Leaves the result in g_pDecodeBuffer for
// the caller to release.
inline std::string CheckDecodeAgainstModel(std::string_view text) {
  const std::unique_ptr<char[]> copy(new char[text.size()]);
  std::copy(text.begin(), text.end(), copy.get());
  constexpr std::uint32_t kUntouched = 0xA5A5A5A5;
  std::uint32_t length = kUntouched;
  unsigned char* const bufferBefore = g_pDecodeBuffer;

  CapturedOutput output;
  const int result = Base64Decode(
      copy.get(), static_cast<std::uint32_t>(text.size()), &length);
  const auto expected = ModelDecode(text);

  if (!expected) {
    const std::string message = OnConsole("Base64Decode Error1 dwInputLength=" +
                                          std::to_string(text.size()) + "\r\n");
    if (result != 0) return "accepted a length that is not a multiple of 4";
    if (length != kUntouched) return "refusal changed the output length";
    if (g_pDecodeBuffer != bufferBefore) return "refusal changed the buffer";
    if (output.Text() != message) return "refusal printed: " + output.Text();
    return "";
  }
  if (result != 1) return "refused: " + output.Text();
  if (!output.Text().empty()) return "printed: " + output.Text();
  if (length != expected->size()) {
    return "length " + std::to_string(length) + ", model " +
           std::to_string(expected->size());
  }
  if (!std::equal(expected->begin(), expected->end(), g_pDecodeBuffer)) {
    return "bytes differ from the model";
  }
  const unsigned char* slack = g_pDecodeBuffer + length;
  if (std::any_of(slack, slack + kBase64BufferSlack,
                  [](unsigned char b) { return b != 0; })) {
    return "the bytes behind the output are not zero";
  }
  return "";
}

}  // namespace quill::testing
