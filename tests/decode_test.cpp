#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "codec/base64.h"
#include "console_text.h"
#include "decode_model.h"
#include "test_names.h"

namespace {

using quill::testing::CapturedOutput;
using quill::testing::CheckDecodeAgainstModel;
using quill::testing::OnConsole;
using quill::testing::TestHeap;
using quill::testing::TextTestName;
using Bytes = std::vector<std::uint8_t>;

class DecodeTest : public ::testing::Test {
 protected:
  void SetUp() override { InitBase64DecodeTable(); }
  // Releases the codec's buffers even when a test fails half-way.
  void TearDown() override { FreeBase64Buffers(); }
};

// The decoded bytes followed by the slack, as the buffer must hold them.
Bytes WithSlack(Bytes bytes) {
  bytes.resize(bytes.size() + kBase64BufferSlack, 0);
  return bytes;
}

Bytes BufferContents(std::uint32_t length) {
  return Bytes(g_pDecodeBuffer, g_pDecodeBuffer + length + kBase64BufferSlack);
}

struct DecodeCase {
  std::string text;
  int result;
  std::optional<std::uint32_t> length;  // none: the caller's value stays
  Bytes bytes;
  std::string message = {};  // printed, with "\r\n"; nothing on success

  friend void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
  }
};

class DecodeTableTest : public DecodeTest,
                        public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeTableTest, GivesResultLengthAndBytes) {
  const DecodeCase& c = GetParam();
  CapturedOutput output;
  TestHeap heap(/*refuseFrom=*/1000);
  // The blocks go back to the heap that gave them, before it goes.
  struct ReleasedAtEnd {
    ~ReleasedAtEnd() { FreeBase64Buffers(); }
  } releasedAtEnd;
  // A block an earlier call left: a success overwrites the pointer without
  // releasing the block, a refusal leaves the pointer as it is.
  auto* const earlier = static_cast<unsigned char*>(quill::HeapAllocate(1));
  g_pDecodeBuffer = earlier;
  constexpr std::uint32_t kUntouched = 0xDEADBEEF;
  std::uint32_t length = kUntouched;

  EXPECT_EQ(Base64Decode(c.text.data(), c.text.size(), &length), c.result);
  EXPECT_EQ(output.Text(), OnConsole(c.message));
  EXPECT_EQ(length, c.length.value_or(kUntouched));
  if (c.result == 0) {
    EXPECT_EQ(g_pDecodeBuffer, earlier);
    EXPECT_EQ(heap.requests, std::vector<std::size_t>{1});
    return;
  }
  ASSERT_NE(g_pDecodeBuffer, earlier);
  EXPECT_EQ(heap.requests, (std::vector<std::size_t>{1, length + 10}));
  EXPECT_EQ(heap.live, 2);
  EXPECT_EQ(BufferContents(length), WithSlack(c.bytes));
  quill::HeapRelease(earlier);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, DecodeTableTest,
    ::testing::Values(
        DecodeCase{"YWJj", 1, 3, {0x61, 0x62, 0x63}},
        DecodeCase{"YWI=", 1, 2, {0x61, 0x62}},
        DecodeCase{"YQ==", 1, 1, {0x61}},
        DecodeCase{"YWJjZA==", 1, 4, {0x61, 0x62, 0x63, 0x64}},
        DecodeCase{"AAAA", 1, 3, {0x00, 0x00, 0x00}},
        DecodeCase{"////", 1, 3, {0xFF, 0xFF, 0xFF}},
        // The bits that the pads cut off are dropped without a test.
        DecodeCase{"YR==", 1, 1, {0x61}}, DecodeCase{"Y===", 1, 1, {0x60}},
        DecodeCase{"====", 1, 1, {0x00}},
        // "=" counts as 0 anywhere; only the last two places shorten.
        DecodeCase{"AB=C", 1, 2, {0x00, 0x10}},
        DecodeCase{"A=B=", 1, 2, {0x00, 0x00}},
        DecodeCase{"YQ==YWJj", 1, 6, {0x61, 0x00, 0x00, 0x61, 0x62, 0x63}},
        // Characters outside the alphabet count as 0 too.
        DecodeCase{"YW*j", 1, 3, {0x61, 0x60, 0x23}},
        DecodeCase{"Y\x80==", 1, 1, {0x60}},
        DecodeCase{"YW\r\nJj==", 1, 4, {0x61, 0x60, 0x00, 0x26}},
        DecodeCase{"", 1, 0, {}},
        DecodeCase{"YWJ",
                   0,
                   std::nullopt,
                   {},
                   "Base64Decode Error1 dwInputLength=3\r\n"},
        DecodeCase{"YWJj\r\n",
                   0,
                   std::nullopt,
                   {},
                   "Base64Decode Error1 dwInputLength=6\r\n"}),
    [](const auto& info) { return TextTestName(info.param.text); });

// Lengths from 2^31 on print as they are, not as negative numbers, and are
// refused before a single character is read (the pointer is never valid).
TEST_F(DecodeTest, RefusedLengthPrintsUnsigned) {
  const auto* never = reinterpret_cast<const char*>(0x10);
  for (const std::uint32_t inputLength : {0x80000001u, 0xFFFFFFFFu}) {
    CapturedOutput output;
    std::uint32_t length = 7;
    EXPECT_EQ(Base64Decode(never, inputLength, &length), 0);
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(output.Text(), OnConsole("Base64Decode Error1 dwInputLength=" +
                                       std::to_string(inputLength) + "\r\n"));
  }
}

TEST_F(DecodeTest, RefusedAllocationLeavesNullAndPrintsBothLines) {
  struct Case {
    std::string text;
    std::uint32_t length;
  };
  for (const Case& c : {Case{"YWI=", 2}, Case{"", 0}, Case{"YWJjZA==", 4}}) {
    SCOPED_TRACE(c.text);
    CapturedOutput output;
    TestHeap heap(/*refuseFrom=*/2);
    auto* const earlier = static_cast<unsigned char*>(quill::HeapAllocate(1));
    g_pDecodeBuffer = earlier;  // overwritten with null, not released
    std::uint32_t length = 0xDEADBEEF;

    EXPECT_EQ(Base64Decode(c.text.data(), c.text.size(), &length), 0);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(g_pDecodeBuffer, nullptr);
    EXPECT_EQ(heap.requests, (std::vector<std::size_t>{1, c.length + 10}));
    EXPECT_EQ(heap.live, 1);
    EXPECT_EQ(output.Text(),
              OnConsole("Base64Decode Error2 Can not allocate memory for " +
                        std::to_string(c.length) + " bytes\r\nError2\r\n"));
    quill::HeapRelease(earlier);
  }
}

// A release after an encode nulls the pointers, so the release after a later
// decode frees only the decoder's block.
TEST_F(DecodeTest, ReleasesEachBlockOnceAcrossEncodeAndDecode) {
  TestHeap heap;
  const unsigned char bytes[] = {'a', 'b', 'c'};
  std::uint32_t length = 0;
  ASSERT_EQ(Base64Encode(bytes, 3, &length), 1);
  FreeBase64Buffers();
  ASSERT_EQ(Base64Decode("YWJj", 4, &length), 1);
  EXPECT_EQ(heap.live, 1);
  FreeBase64Buffers();
  EXPECT_EQ(heap.live, 0);
  EXPECT_EQ(g_pEncodeBuffer, nullptr);
  EXPECT_EQ(g_pDecodeBuffer, nullptr);
}

// RFC 4648's own test vectors (sections 10 and 9).
TEST_F(DecodeTest, DecodesRfc4648Vectors) {
  const std::pair<std::string, Bytes> vectors[] = {
      {"", {}},
      {"Zg==", {'f'}},
      {"Zm8=", {'f', 'o'}},
      {"Zm9v", {'f', 'o', 'o'}},
      {"Zm9vYg==", {'f', 'o', 'o', 'b'}},
      {"Zm9vYmE=", {'f', 'o', 'o', 'b', 'a'}},
      {"Zm9vYmFy", {'f', 'o', 'o', 'b', 'a', 'r'}},
      {"FPucA9l+", {0x14, 0xFB, 0x9C, 0x03, 0xD9, 0x7E}},
      {"FPucA9k=", {0x14, 0xFB, 0x9C, 0x03, 0xD9}},
      {"FPucAw==", {0x14, 0xFB, 0x9C, 0x03}},
  };
  for (const auto& [text, bytes] : vectors) {
    std::uint32_t length = 0;
    ASSERT_EQ(Base64Decode(text.data(), text.size(), &length), 1) << text;
    EXPECT_EQ(BufferContents(length), WithSlack(bytes)) << text;
    FreeBase64Buffers();
  }
}

Bytes RandomBytes(std::mt19937& random, std::size_t size) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST_F(DecodeTest, DecodesEncoderTextBackToInput) {
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 3000; ++size) sizes.push_back(size);
  for (std::size_t size : {1u << 20, (1u << 20) + 1, (3u << 20) + 2}) {
    sizes.push_back(size);
  }
  std::mt19937 random(4648);
  for (const std::size_t size : sizes) {
    const Bytes bytes = RandomBytes(random, size);
    std::uint32_t textLength = 0;
    std::uint32_t length = 0;
    ASSERT_EQ(Base64Encode(bytes.data(), size, &textLength), 1);
    ASSERT_EQ(Base64Decode(g_pEncodeBuffer, textLength, &length), 1);
    ASSERT_EQ(BufferContents(length), WithSlack(bytes)) << "size " << size;
    FreeBase64Buffers();
  }
}

// Random texts over an alphabet skewed toward what the lenient rules single
// out: "=", characters outside the alphabet (URL-safe ones, NUL,
// codes from 128 on, line breaks), and lengths that are not multiples of 4.
std::string RandomLenientText(std::mt19937& random) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static const std::string kOutsiders("-_\0\x80\xC3\xFF\r\n *", 10);
  std::uniform_int_distribution<std::size_t> groups(0, 12);
  std::size_t size = groups(random) * 4;
  if (random() % 8 == 0) size += 1 + random() % 3;

  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned kind = random() % 10;
    if (kind < 6) {
      text += kAlphabet[random() % kAlphabet.size()];
    } else if (kind < 8) {
      text += '=';
    } else {
      text += kOutsiders[random() % kOutsiders.size()];
    }
  }
  return text;
}

TEST_F(DecodeTest, FollowsLenientModelOnArbitraryTexts) {
  std::mt19937 random(20261215);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = RandomLenientText(random);
    ASSERT_EQ(CheckDecodeAgainstModel(text), "")
        << ::testing::PrintToString(text);
    FreeBase64Buffers();
  }
}

}  // namespace
