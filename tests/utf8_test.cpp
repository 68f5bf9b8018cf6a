// The one UTF-8 reader: the length of the character at a text's start, the
// length a lead byte announces, and whether a whole text is UTF-8.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

using namespace std::string_literals;

struct SequenceCase {
  const char* what;
  std::string text;
  std::size_t length;  // of the valid character at its start, or 0
};

TEST(Utf8, SequenceLengthAcceptsOnlyTheShortestFormOfAScalarValue) {
  const SequenceCase cases[] = {
      {"ascii", "a", 1},
      {"nul", "\0"s, 1},
      {"ascii, then more", "ab", 1},
      {"two bytes, lowest", "\xC2\x80", 2},
      {"two bytes, highest", "\xDF\xBF", 2},
      {"three bytes, lowest", "\xE0\xA0\x80", 3},
      {"three bytes, euro", "\xE2\x82\xAC", 3},
      {"three bytes, below the surrogates", "\xED\x9F\xBF", 3},
      {"three bytes, above the surrogates", "\xEE\x80\x80", 3},
      {"three bytes, highest", "\xEF\xBF\xBF", 3},
      {"four bytes, lowest", "\xF0\x90\x80\x80", 4},
      {"four bytes, emoji, then more", "\xF0\x9F\x98\x80z", 4},
      {"four bytes, U+10FFFF", "\xF4\x8F\xBF\xBF", 4},
      {"empty", "", 0},
      {"stray continuation", "\x80", 0},
      {"stray continuation, highest", "\xBF", 0},
      {"overlong two bytes (C0)", "\xC0\xAF", 0},
      {"overlong two bytes (C1)", "\xC1\xBF", 0},
      {"overlong three bytes", "\xE0\x9F\xBF", 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0},
      {"surrogate, lowest", "\xED\xA0\x80", 0},
      {"surrogate, highest", "\xED\xBF\xBF", 0},
      {"above U+10FFFF (F4 90)", "\xF4\x90\x80\x80", 0},
      {"above U+10FFFF (F5)", "\xF5\x80\x80\x80", 0},
      {"no lead byte (FF)", "\xFF", 0},
      {"truncated two bytes", "\xC3", 0},
      {"truncated three bytes", "\xE2\x82", 0},
      {"truncated four bytes", "\xF0\x9F\x98", 0},
      {"lead, then ascii", "\xC3("s, 0},
      {"lead, then a lead", "\xE2\xE2\x82\xAC", 0},
      {"third byte no continuation", "\xE2\x82("s, 0},
      {"fourth byte no continuation", "\xF0\x9F\x98("s, 0},
  };
  for (const SequenceCase& c : cases)
    EXPECT_EQ(Utf8SequenceLength(c.text), c.length) << c.what;
}

TEST(Utf8, LeadByteTellsTheLengthItStarts) {
  const struct {
    unsigned char lead;
    std::size_t length;
  } cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 0},
               {0xC1, 0}, {0xC2, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
               {0xF0, 4}, {0xF4, 4}, {0xF5, 0}, {0xFF, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(Utf8LengthFromLead(c.lead), c.length) << int{c.lead};
}

TEST(Utf8, WholeTextIsUtf8WithoutNul) {
  const struct {
    const char* what;
    std::string text;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"mixed widths", "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"nul inside", "a\0b"s, false},
      {"nul at the end", "ab\0"s, false},
      {"invalid at the end", "ab\xC3", false},
      {"surrogate inside", "a\xED\xA0\x80z", false},
      {"stray continuation after a character", "\xC3\xBC\xBC", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUtf8WithoutNul(c.text), c.valid) << c.what;
}

}  // namespace
}  // namespace quill
