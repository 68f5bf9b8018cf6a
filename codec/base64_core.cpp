#include "codec/base64_core.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "codec/base64_kernels.h"

namespace quill::base64 {
namespace {

// ---- The plain group loops: any table, any length, the tails. ----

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

void EncodePlain(std::span<const std::uint8_t> input, std::span<char> output) {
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

void DecodePlain(std::span<const char> text, std::span<std::uint8_t> output,
                 DecodeTable table) {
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

// ---- The scalar kernel: the same rules, several bytes per step. ----

// Unaligned little-endian stores and big-endian loads, as single moves.
void StoreLittleEndian64(void* to, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) {
    word = __builtin_bswap64(word);
  }
  std::memcpy(to, &word, sizeof word);
}

std::uint64_t LoadBigEndian64(const std::uint8_t* from) {
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  if constexpr (std::endian::native == std::endian::little) {
    word = __builtin_bswap64(word);
  }
  return word;
}

// The two characters of every 12-bit value, in text order, so one look-up
// and one 2-byte store cover half a group.
using CharPair = std::array<char, 2>;
constexpr std::array<CharPair, 4096> MakePairTable() {
  std::array<CharPair, 4096> table{};
  for (std::size_t v = 0; v < table.size(); ++v) {
    table[v] = {kAlphabet[v >> 6], kAlphabet[v & 0x3F]};
  }
  return table;
}
constexpr std::array<CharPair, 4096> kPairTable = MakePairTable();

// The eight characters of the two groups in bits 63 to 16 of `bits`, stored
// pair by pair: cheaper than joining them into one word first.
inline void EncodeTwoGroups(std::uint64_t bits, char* out) {
  std::memcpy(out, kPairTable[bits >> 52].data(), 2);
  std::memcpy(out + 2, kPairTable[(bits >> 40) & 0xFFF].data(), 2);
  std::memcpy(out + 4, kPairTable[(bits >> 28) & 0xFFF].data(), 2);
  std::memcpy(out + 6, kPairTable[(bits >> 16) & 0xFFF].data(), 2);
}

std::uint32_t LoadBigEndian32(const std::uint8_t* from) {
  std::uint32_t word;
  std::memcpy(&word, from, sizeof word);
  if constexpr (std::endian::native == std::endian::little) {
    word = __builtin_bswap32(word);
  }
  return word;
}

// The four characters of the group in the low 24 bits of `bits`.
inline void EncodeGroupBits(std::uint32_t bits, char* out) {
  std::memcpy(out, kPairTable[(bits >> 12) & 0xFFF].data(), 2);
  std::memcpy(out + 2, kPairTable[bits & 0xFFF].data(), 2);
}

std::size_t ScalarEncode(const std::uint8_t* in, std::size_t inSize,
                         char* out) {
  // Each step encodes 12 bytes: with 64-bit registers from two overlapping
  // 8-byte loads, with 32-bit ones (where 64-bit shifts take several
  // instructions) from four 4-byte loads, the last one from a byte early.
  // Counted up front and unrolled, so that the bookkeeping costs little.
  const std::size_t steps = inSize / 12;
#pragma GCC unroll 2
  for (std::size_t step = 0; step < steps; ++step, out += 16) {
    const std::uint8_t* const from = in + 12 * step;
    if constexpr (sizeof(void*) >= 8) {
      EncodeTwoGroups(LoadBigEndian64(from), out);
      EncodeTwoGroups(LoadBigEndian64(from + 4) << 16, out + 8);
    } else {
      EncodeGroupBits(LoadBigEndian32(from) >> 8, out);
      EncodeGroupBits(LoadBigEndian32(from + 3) >> 8, out + 4);
      EncodeGroupBits(LoadBigEndian32(from + 6) >> 8, out + 8);
      EncodeGroupBits(LoadBigEndian32(from + 8), out + 12);
    }
  }
  return 12 * steps;
}

// For each character position in a group, the character's 6 bits already in
// their place among the group's 3 bytes, as a little-endian word: a group is
// the OR of four look-ups.
using ShiftedTable = std::array<std::uint32_t, 256>;

template <int kPosition>
constexpr ShiftedTable MakeShiftedTable() {
  ShiftedTable table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    const std::uint32_t v = kDecodeTable[c];
    const std::uint32_t group = v << (18 - 6 * kPosition);
    // Bytes of the group, most significant first in memory.
    table[c] =
        ((group >> 16) & 0xFF) | (group & 0xFF00) | ((group & 0xFF) << 16);
  }
  return table;
}
constexpr ShiftedTable kShifted0 = MakeShiftedTable<0>();
constexpr ShiftedTable kShifted1 = MakeShiftedTable<1>();
constexpr ShiftedTable kShifted2 = MakeShiftedTable<2>();
constexpr ShiftedTable kShifted3 = MakeShiftedTable<3>();

// The 3 bytes of one group in the low bytes of a little-endian word.
std::uint32_t DecodeGroupBytes(const char* in) {
  const auto* c = reinterpret_cast<const unsigned char*>(in);
  return kShifted0[c[0]] | kShifted1[c[1]] | kShifted2[c[2]] | kShifted3[c[3]];
}

std::size_t ScalarDecode(const char* in, std::size_t inSize, std::uint8_t* out,
                         std::size_t outSize) {
  const char* const start = in;
  // Each step writes 8 bytes, of which 6 are the two groups' bytes.
  std::size_t steps =
      std::min(inSize / 8, outSize >= 2 ? (outSize - 2) / 6 : 0);
  for (; steps > 0; --steps, in += 8, out += 6) {
    const std::uint64_t bytes =
        DecodeGroupBytes(in) | std::uint64_t{DecodeGroupBytes(in + 4)} << 24;
    StoreLittleEndian64(out, bytes);
  }
  return static_cast<std::size_t>(in - start);
}

bool IsStandardTable(DecodeTable table) {
  if (table.data() == kDecodeTable.data()) return true;
  return std::equal(table.begin(), table.end(), kDecodeTable.begin());
}

}  // namespace

const Kernel kScalarKernel = {"scalar", CpuFeature::kNone, true, ScalarEncode,
                              ScalarDecode};

std::span<const Kernel* const> AllKernels() {
  static constexpr const Kernel* kAll[] = {&kScalarKernel, &kSsse3Kernel,
                                           &kAvx2Kernel, &kAvx512VbmiKernel};
  return kAll;
}

const Kernel& BestKernel() {
  static const Kernel& best = []() -> const Kernel& {
    const auto all = AllKernels();
    const auto usable = std::find_if(
        all.rbegin(), all.rend(), [](const Kernel* k) { return k->Usable(); });
    return **usable;  // the scalar kernel always is
  }();
  return best;
}

namespace {
const Kernel* overridden = nullptr;
}  // namespace

const Kernel& ActiveKernel() {
  return overridden != nullptr ? *overridden : BestKernel();
}

KernelOverride::KernelOverride(const Kernel& kernel) : previous_(overridden) {
  assert(kernel.Usable());
  overridden = &kernel;
}

KernelOverride::~KernelOverride() { overridden = previous_; }

void EncodeWith(const Kernel& kernel, std::span<const std::uint8_t> input,
                std::span<char> output) {
  assert(output.size() >= EncodedLength(input.size()));
  std::size_t done = kernel.encode(input.data(), input.size(), output.data());
  if (&kernel != &kScalarKernel) {
    done += ScalarEncode(input.data() + done, input.size() - done,
                         output.data() + done / 3 * 4);
  }
  EncodePlain(input.subspan(done), output.subspan(done / 3 * 4));
}

void DecodeWith(const Kernel& kernel, std::span<const char> text,
                std::span<std::uint8_t> output) {
  assert(text.size() % 4 == 0);
  // Only whole groups whose 3 bytes all fit go to the kernels.
  const std::size_t wholeChars =
      std::min(text.size() / 4, output.size() / 3) * 4;
  std::size_t done =
      kernel.decode(text.data(), wholeChars, output.data(), output.size());
  if (&kernel != &kScalarKernel) {
    done += ScalarDecode(text.data() + done, wholeChars - done,
                         output.data() + done / 4 * 3,
                         output.size() - done / 4 * 3);
  }
  DecodePlain(text.subspan(done), output.subspan(done / 4 * 3), kDecodeTable);
}

void Encode(std::span<const std::uint8_t> input, std::span<char> output) {
  EncodeWith(ActiveKernel(), input, output);
}

void Decode(std::span<const char> text, std::span<std::uint8_t> output,
            DecodeTable table) {
  assert(text.size() % 4 == 0);
  assert(table[static_cast<unsigned char>('=')] == 0);
  // The kernels know the standard alphabet only.
  if (IsStandardTable(table)) {
    DecodeWith(ActiveKernel(), text, output);
  } else {
    DecodePlain(text, output, table);
  }
}

}  // namespace quill::base64
