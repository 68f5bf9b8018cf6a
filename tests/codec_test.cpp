/*
 * Tests the Base64 encoder, the decode table and the release of the codec's buffers. The codec
 * hands its results over in global pointers, so the tests read g_pEncodeBuffer after a call and
 * the fixture clears the globals between tests. Expected texts come from a fixed table and from an
 * independent model, while a captured console and a counting heap make messages, refused requests
 * and leaks visible.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "codec/base64.h"
#include "codec/base64_core.h"
#include "console_text.h"
#include "encode_model.h"
#include "test_names.h"

namespace {

using quill::testing::CapturedOutput;
using quill::testing::ModelEncode;
using quill::testing::OnConsole;
using quill::testing::TestHeap;
using quill::testing::TextTestName;

// Releases the codec's buffers even when a test fails half-way.
class CodecTest : public ::testing::Test {
 protected:
  // A failed ASSERT returns from the test body at once, so a release written at the end of the
  // body would be skipped.
  void TearDown() override { FreeBase64Buffers(); }
};

struct EncodeCase {
  std::vector<unsigned char> input;
  std::string text;

  // Makes a failing case print its expected text instead of a dump of its bytes.
  friend void PrintTo(const EncodeCase& c, std::ostream* out) {
    *out << c.text;
  }
};

class EncodeTableTest : public CodecTest,
                        public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(EncodeTableTest, GivesTextAndTenZeroBytes) {
  const EncodeCase& c = GetParam();
  CapturedOutput output;
  // Starts at a value that no row expects, so the empty input passes only if the encoder really
  // stores 0.
  std::uint32_t length = 12345;
  ASSERT_EQ(Base64Encode(c.input.data(), c.input.size(), &length), 1);
  EXPECT_EQ(length, c.text.size());
  EXPECT_EQ(std::string(g_pEncodeBuffer, length), c.text);
  EXPECT_EQ(std::string(g_pEncodeBuffer + length, 10), std::string(10, '\0'));
  EXPECT_EQ(output.Text(), "");
}

// For example 4D 61 6E is 010011 010110 000101 101110 in groups of six bits, that is 19, 22, 5 and
// 46, or "TWFu". FB FF begins with 62 and 63, which covers "+" and "/".
INSTANTIATE_TEST_SUITE_P(
    KnownTexts, EncodeTableTest,
    ::testing::Values(EncodeCase{{}, ""}, EncodeCase{{0x4D}, "TQ=="},
                      EncodeCase{{0x4D, 0x61}, "TWE="},
                      EncodeCase{{0x4D, 0x61, 0x6E}, "TWFu"},
                      EncodeCase{{0x4D, 0x61, 0x6E, 0x79}, "TWFueQ=="},
                      EncodeCase{{0x00}, "AA=="},
                      EncodeCase{{0x00, 0x00, 0x00}, "AAAA"},
                      EncodeCase{{0xFF}, "/w=="},
                      EncodeCase{{0xFF, 0xFE}, "//4="},
                      EncodeCase{{0xFF, 0xFE, 0xFD}, "//79"},
                      EncodeCase{{0xFB, 0xFF}, "+/8="}),
    [](const auto& info) { return TextTestName(info.param.text); });

TEST_F(CodecTest, MatchesReferenceForManyLengths) {
  // The fixed seed repeats the same bytes in each run, so a failing size can be reproduced.
  std::mt19937 random(20261215);
  for (std::size_t size = 0; size < 600; ++size) {
    std::vector<unsigned char> bytes(size);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    std::uint32_t length = 0;
    ASSERT_EQ(Base64Encode(bytes.data(), size, &length), 1);
    ASSERT_EQ(std::string(g_pEncodeBuffer, length), ModelEncode(bytes))
        << "size " << size;
    ASSERT_EQ(std::string(g_pEncodeBuffer + length, 10), std::string(10, '\0'));
    // The encoder overwrites g_pEncodeBuffer without freeing it, so without this call each round
    // would leak the text of the round before.
    FreeBase64Buffers();
  }
}

TEST_F(CodecTest, LongInputHasNoLineBreaks) {
  // 58 bytes are 19 full groups and one byte over, so 20 groups of 4 characters make 80. That is
  // past the 76 at which MIME encoders break lines.
  const std::vector<unsigned char> bytes(58, 'x');
  std::uint32_t length = 0;
  ASSERT_EQ(Base64Encode(bytes.data(), bytes.size(), &length), 1);
  EXPECT_EQ(length, 80u);
  EXPECT_EQ(std::string(g_pEncodeBuffer, length).find_first_of("\r\n"),
            std::string::npos);
}

TEST_F(CodecTest, RefusedAllocationReportsTextLength) {
  CapturedOutput output;
  TestHeap heap(/*refuseFrom=*/0);
  const unsigned char bytes[] = {1, 2};
  // The encoder must replace this made-up address with null even when it fails, or the release in
  // TearDown would be handed a block that was never allocated.
  g_pEncodeBuffer = reinterpret_cast<char*>(0x1);  // overwritten, not freed
  std::uint32_t length = 0;
  EXPECT_EQ(Base64Encode(bytes, 2, &length), 0);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(g_pEncodeBuffer, nullptr);
  // Two bytes give 4 characters, and the 10 zero bytes behind them bring the request to 14.
  EXPECT_EQ(heap.requests, std::vector<std::size_t>{14});
  EXPECT_EQ(
      output.Text(),
      OnConsole("Base64Encode Error1 Can not allocate memory for 4 bytes\r\n"));
}

// Lengths whose text or block would not fit 32-bit counts are refused before
// any byte is read (the data pointer here is never valid) and without wrap.
// The longest input that the conversion accepts is the last one for which
// the heap is asked.
TEST_F(CodecTest, RefusesLengthsBeyondThirtyTwoBits) {
  // This is 3 * 1073741821, whose text takes 4294967284 characters; with 10 more bytes the block
  // is 4294967294, just within 32 bits. One more input byte adds 4 characters and pushes the block
  // past the limit, though the text length alone still fits. For 0xFFFFFFFF the text length does
  // not fit either, so the stored length is 0xFFFFFFFF while the message gives the full
  // 5726623060.
  EXPECT_EQ(kBase64LongestInput, 3'221'225'463u);
  struct Case {
    std::uint32_t dataLength;
    std::uint32_t storedLength;
    const char* message;
    bool heapAsked;
  };
  const Case cases[] = {
      {kBase64LongestInput, 4294967284u,
       "Base64Encode Error1 Can not allocate memory for 4294967284 bytes\r\n",
       true},
      {kBase64LongestInput + 1, 4294967288u,
       "Base64Encode Error1 Can not allocate memory for 4294967288 bytes\r\n",
       false},
      {0xFFFFFFFFu, 0xFFFFFFFFu,
       "Base64Encode Error1 Can not allocate memory for 5726623060 bytes\r\n",
       false},
  };
  for (const Case& c : cases) {
    CapturedOutput output;
    // Refusing every request keeps the accepted length from taking 4 GiB and reading the bad
    // pointer. Since each row therefore returns 0, only the list of requests tells whether the
    // length check let it through.
    TestHeap heap(/*refuseFrom=*/0);
    std::uint32_t length = 0;
    const auto* never = reinterpret_cast<const unsigned char*>(0x10);
    EXPECT_EQ(Base64Encode(never, c.dataLength, &length), 0);
    EXPECT_EQ(length, c.storedLength);
    EXPECT_EQ(g_pEncodeBuffer, nullptr);
    EXPECT_EQ(output.Text(), OnConsole(c.message));
    EXPECT_EQ(!heap.requests.empty(), c.heapAsked) << c.dataLength;
  }
}

// Codes outside the alphabet hold 0, the same as "A", so the table alone cannot tell "=" or a
// stray character from a real "A".
TEST_F(CodecTest, DecodeTableHoldsAlphabetPositionsOnly) {
  InitBase64DecodeTable();
  const std::pair<unsigned char, int> known[] = {
      {'A', 0},  {'Z', 25}, {'a', 26}, {'z', 51}, {'0', 52}, {'9', 61},
      {'+', 62}, {'/', 63}, {'=', 0},  {'-', 0},  {'_', 0},  {0, 0}};
  for (auto [code, value] : known) EXPECT_EQ(g_Base64DecodeTable[code], value);
  for (int code = 128; code < 256; ++code)
    EXPECT_EQ(g_Base64DecodeTable[code], 0);

  // Filling the table a second time must change nothing, so the first result is kept for
  // comparison.
  unsigned char first[256];
  std::copy(std::begin(g_Base64DecodeTable), std::end(g_Base64DecodeTable),
            first);
  InitBase64DecodeTable();
  EXPECT_TRUE(std::equal(std::begin(first), std::end(first),
                         std::begin(g_Base64DecodeTable)));
}

TEST_F(CodecTest, FreeReleasesEachBufferOnceAndNullsIt) {
  // Has to be in place before the first allocation, so that both the file buffer and the encoder's
  // text are counted, giving the 2 expected below.
  TestHeap heap;
  std::uint32_t length = 0;
  g_pFileBuffer = static_cast<unsigned char*>(quill::HeapAllocate(13));
  ASSERT_EQ(Base64Encode(g_pFileBuffer, 3, &length), 1);
  EXPECT_EQ(heap.live, 2);
  FreeBase64Buffers();
  EXPECT_EQ(heap.live, 0);
  EXPECT_EQ(g_pFileBuffer, nullptr);
  EXPECT_EQ(g_pEncodeBuffer, nullptr);
  // The test heap counts down on each release, even of a null block, so a repeated release would
  // show as a negative count.
  FreeBase64Buffers();  // nothing left to release twice
  EXPECT_EQ(heap.live, 0);
}

}  // namespace
