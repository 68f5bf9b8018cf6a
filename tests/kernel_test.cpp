// Every kernel that this processor can run against the independent models
// (which the scalar reference kernel matches too): every length at every
// start offset, with inputs in heap blocks that end exactly where the data
// ends, so that AddressSanitizer catches a read past either end, and outputs
// between marks that show any write outside them; lenient texts with every
// byte value; large random sizes against the scalar kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "codec/base64_core.h"
#include "codec/base64_kernels.h"
#include "decode_model.h"
#include "encode_model.h"

namespace quill::base64 {

// Failures name the kernel rather than its address.
void PrintTo(const Kernel* kernel, std::ostream* out) { *out << kernel->name; }

}  // namespace quill::base64

namespace {

using quill::base64::AllKernels;
using quill::base64::DecodedLength;
using quill::base64::DecodeWith;
using quill::base64::EncodedLength;
using quill::base64::EncodeWith;
using quill::base64::Kernel;
using quill::base64::kScalarKernel;
using quill::testing::ModelDecode;
using quill::testing::ModelEncode;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxLength = 1040;  // bytes to encode, text to decode
constexpr std::size_t kOffsets = 64;      // start offsets within a block

const std::string kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// `size` elements at `offset` into a heap block that ends right behind them.
template <typename T>
class ExactBlock {
 public:
  ExactBlock(std::size_t offset, std::size_t size)
      : block_(new T[offset + size]),
        data_(block_.get() + offset),
        size_(size) {}
  template <typename Range>
  requires requires(const Range& r) { r.size(); }
  ExactBlock(std::size_t offset, const Range& contents)
      : ExactBlock(offset, contents.size()) {
    std::copy(contents.begin(), contents.end(), data_);
  }
  std::span<T> Span() const { return {data_, size_}; }
  std::span<const T> ConstSpan() const { return {data_, size_}; }
  std::vector<T> Contents() const { return {data_, data_ + size_}; }

 private:
  std::unique_ptr<T[]> block_;
  T* data_;
  std::size_t size_;
};

// An output at `offset` into a heap block, between a marked lead-in and 64
// marked bytes behind it; the block ends right behind those. Masked vector
// stores escape AddressSanitizer, so a write just past either end of the
// output shows in the marks instead.
template <typename T>
class GuardedOutput {
 public:
  static constexpr std::size_t kGuard = 64;
  static constexpr T kMark = static_cast<T>(0xA5);

  GuardedOutput(std::size_t offset, std::size_t size)
      : block_(offset + size + kGuard, kMark), offset_(offset), size_(size) {}
  std::span<T> Span() { return {block_.data() + offset_, size_}; }
  std::vector<T> Contents() const {
    return {block_.begin() + offset_, block_.begin() + offset_ + size_};
  }
  bool MarksIntact() const {
    const auto marked = [](T c) { return c == kMark; };
    return std::all_of(block_.begin(), block_.begin() + offset_, marked) &&
           std::all_of(block_.begin() + offset_ + size_, block_.end(), marked);
  }

 private:
  std::vector<T> block_;
  std::size_t offset_;
  std::size_t size_;
};

Bytes RandomBytes(std::mt19937& random, std::size_t size) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Text the lenient rules single out: alphabet characters mixed with "=" and
// every other byte value, at random places.
std::string RandomHostileText(std::mt19937& random, std::size_t size) {
  std::string text(size, 'A');
  for (char& c : text) {
    const unsigned kind = random() % 8;
    if (kind < 4) {
      c = kAlphabet[random() % 64];
    } else if (kind < 5) {
      c = '=';
    } else {
      c = static_cast<char>(random());
    }
  }
  return text;
}

// Each on an exact-size heap copy, into a guarded output.
std::string Encoded(const Kernel& kernel, const Bytes& bytes) {
  const ExactBlock<std::uint8_t> input(0, bytes);
  GuardedOutput<char> output(0, EncodedLength(bytes.size()));
  EncodeWith(kernel, input.ConstSpan(), output.Span());
  EXPECT_TRUE(output.MarksIntact());
  const std::vector<char> text = output.Contents();
  return {text.begin(), text.end()};
}

Bytes Decoded(const Kernel& kernel, const std::string& text) {
  const ExactBlock<char> input(0, text);
  GuardedOutput<std::uint8_t> output(0, DecodedLength(text));
  DecodeWith(kernel, input.ConstSpan(), output.Span());
  EXPECT_TRUE(output.MarksIntact());
  return output.Contents();
}

std::string Describe(const Kernel& kernel) {
  if (!kernel.compiledIn) return "not compiled into this build";
  return "not supported by this processor or operating system";
}

class KernelTest : public ::testing::TestWithParam<const Kernel*> {
 protected:
  void SetUp() override {
    if (!Tested().Usable()) {
      GTEST_SKIP() << Tested().name << ": " << Describe(Tested());
    }
  }
  const Kernel& Tested() const { return *GetParam(); }
};

TEST_P(KernelTest, EncodesEveryLengthAtEveryOffset) {
  std::mt19937 random(8);
  const Bytes source = RandomBytes(random, kMaxLength);
  for (std::size_t length = 0; length <= kMaxLength; ++length) {
    const Bytes bytes(source.begin(), source.begin() + length);
    const std::string expected = ModelEncode(bytes);
    for (std::size_t offset = 0; offset < kOffsets; ++offset) {
      const ExactBlock<std::uint8_t> input(offset, bytes);
      GuardedOutput<char> output(offset, expected.size());
      EncodeWith(Tested(), input.ConstSpan(), output.Span());
      ASSERT_EQ(output.Contents(),
                std::vector<char>(expected.begin(), expected.end()))
          << "length " << length << ", offset " << offset;
      ASSERT_TRUE(output.MarksIntact())
          << "length " << length << ", offset " << offset;
    }
  }
}

// Canonical texts with 0, 1 and 2 pads and hostile texts of every length,
// each into an exact-size output and into one that ends early.
TEST_P(KernelTest, DecodesEveryLengthAtEveryOffset) {
  std::mt19937 random(9);
  const Bytes source = RandomBytes(random, kMaxLength);
  for (std::size_t length = 0; length <= kMaxLength; length += 4) {
    std::vector<std::string> texts = {RandomHostileText(random, length)};
    for (std::size_t cut = 0; cut < 3 && cut * 4 < length + 4; ++cut) {
      const std::size_t byteCount = length / 4 * 3 - (length > 0 ? cut : 0);
      texts.push_back(
          ModelEncode(Bytes(source.begin(), source.begin() + byteCount)));
    }
    for (const std::string& text : texts) {
      const Bytes expected = ModelDecode(text).value();
      for (std::size_t offset = 0; offset < kOffsets; ++offset) {
        const ExactBlock<char> input(offset, text);
        // Shortfalls of 1 to 64 bytes across the offsets.
        const std::size_t shortSize =
            expected.size() > offset ? expected.size() - offset - 1 : 0;
        for (const std::size_t size : {expected.size(), shortSize}) {
          GuardedOutput<std::uint8_t> output(offset, size);
          DecodeWith(Tested(), input.ConstSpan(), output.Span());
          ASSERT_EQ(output.Contents(),
                    Bytes(expected.begin(), expected.begin() + size))
              << ::testing::PrintToString(text) << ", offset " << offset
              << ", output size " << size;
          ASSERT_TRUE(output.MarksIntact())
              << ::testing::PrintToString(text) << ", offset " << offset
              << ", output size " << size;
        }
      }
    }
  }
}

// Every byte value at every place of a 64-character block, in the middle of
// canonical text.
TEST_P(KernelTest, DecodesEveryByteValueAtEveryPlace) {
  std::mt19937 random(10);
  std::string canonical(192, 'A');
  for (char& c : canonical) c = kAlphabet[random() % 64];
  for (int value = 0; value < 256; ++value) {
    for (std::size_t place = 0; place < 64; ++place) {
      std::string text = canonical;
      text[64 + place] = static_cast<char>(value);
      text[place] = static_cast<char>(value);
      ASSERT_EQ(Decoded(Tested(), text), ModelDecode(text).value())
          << "value " << value << ", place " << place;
    }
  }
}

TEST_P(KernelTest, MatchesScalarKernelOnLargeRandomSizes) {
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> sizes(1000, 3 << 20);
  for (int i = 0; i < 8; ++i) {
    const std::size_t size = sizes(random);
    const Bytes bytes = RandomBytes(random, size);
    const std::string text = Encoded(kScalarKernel, bytes);
    ASSERT_EQ(Encoded(Tested(), bytes), text) << "size " << size;
    ASSERT_EQ(Decoded(Tested(), text), bytes) << "size " << size;
    const std::string hostile = RandomHostileText(random, size / 4 * 4);
    ASSERT_EQ(Decoded(Tested(), hostile), Decoded(kScalarKernel, hostile))
        << "hostile, size " << size;
  }
}

// Outputs of several MiB, where a kernel may switch to full-width loops
// (past 4 MiB) and to streaming stores once its output is aligned (past
// 16 MiB), at start offsets that reach an aligned line in different ways or
// never, in text and in bytes.
TEST_P(KernelTest, MatchesScalarKernelOnOutputsOfMegabytes) {
  std::mt19937 random(13);
  for (const std::size_t megabytes : {6u, 16u}) {
    const Bytes bytes = RandomBytes(random, (megabytes << 20) + 1001);
    const std::string text = Encoded(kScalarKernel, bytes);
    for (const std::size_t offset : {0u, 4u, 16u, 33u, 48u}) {
      GuardedOutput<char> textOutput(offset, text.size());
      EncodeWith(Tested(), bytes, textOutput.Span());
      ASSERT_TRUE(
          std::equal(text.begin(), text.end(), textOutput.Span().begin()))
          << megabytes << " MiB, offset " << offset;
      ASSERT_TRUE(textOutput.MarksIntact())
          << megabytes << " MiB, offset " << offset;
      GuardedOutput<std::uint8_t> byteOutput(offset, bytes.size());
      DecodeWith(Tested(), text, byteOutput.Span());
      ASSERT_TRUE(
          std::equal(bytes.begin(), bytes.end(), byteOutput.Span().begin()))
          << megabytes << " MiB, offset " << offset;
      ASSERT_TRUE(byteOutput.MarksIntact())
          << megabytes << " MiB, offset " << offset;
    }
  }
}

// The buffer interface runs the kernel that the codec is told to use.
TEST_P(KernelTest, BufferInterfaceGivesTheModelsResults) {
  const quill::base64::KernelOverride use(Tested());
  InitBase64DecodeTable();
  std::mt19937 random(12);
  for (const std::size_t size : {0u, 1u, 2u, 47u, 48u, 49u, 4096u, 70001u}) {
    const Bytes bytes = RandomBytes(random, size);
    std::uint32_t length = 0;
    ASSERT_EQ(Base64Encode(bytes.data(), size, &length), 1);
    EXPECT_EQ(std::string(g_pEncodeBuffer, length), ModelEncode(bytes));
    FreeBase64Buffers();
    const std::string hostile = RandomHostileText(random, size / 4 * 4);
    EXPECT_EQ(quill::testing::CheckDecodeAgainstModel(hostile), "");
    FreeBase64Buffers();
  }
}

// A kernel that this build has no code for has nothing to test: it is
// listed by the report below instead. (Skipping it from SetUp would do as
// well, but a skip message is also sent to the debugger output on Windows,
// which ends the 32-bit program under Wine on qemu.)
std::vector<const Kernel*> CompiledInKernels() {
  std::vector<const Kernel*> kernels;
  for (const Kernel* kernel : AllKernels()) {
    if (kernel->compiledIn) kernels.push_back(kernel);
  }
  return kernels;
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, KernelTest, ::testing::ValuesIn(CompiledInKernels()),
    [](const ::testing::TestParamInfo<const Kernel*>& info) {
      return std::string(info.param->name);
    });

// The run-time choice: the fastest usable kernel, and the scalar one always.
TEST(KernelChoiceTest, BestKernelIsTheLastUsableOne) {
  const auto all = AllKernels();
  ASSERT_EQ(all.front(), &kScalarKernel);
  EXPECT_TRUE(kScalarKernel.Usable());
  const auto best =
      std::find(all.begin(), all.end(), &quill::base64::BestKernel());
  ASSERT_NE(best, all.end());
  EXPECT_TRUE((*best)->Usable());
  EXPECT_TRUE(std::none_of(best + 1, all.end(),
                           [](const Kernel* k) { return k->Usable(); }));
}

// The 32-bit builds carry no AVX-512 kernel, which no test run could reach
// there; the run-time choice tops out at AVX2.
TEST(KernelChoiceTest, ThirtyTwoBitBuildsLeaveAvx512Out) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "a 64-bit build keeps every kernel";
  EXPECT_FALSE(quill::base64::kAvx512VbmiKernel.compiledIn);
  EXPECT_NE(&quill::base64::BestKernel(), &quill::base64::kAvx512VbmiKernel);
}

// Says which kernels this run covers, so a run on a processor or emulator
// without some instruction set shows what it could not reach.
class KernelReport : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const Kernel* kernel : AllKernels()) {
      std::printf("kernel %-10s %s\n", kernel->name,
                  kernel->Usable() ? "tested"
                                   : ("SKIPPED: " + Describe(*kernel)).c_str());
    }
  }
};
const auto* const kReport =
    ::testing::AddGlobalTestEnvironment(new KernelReport);

}  // namespace
