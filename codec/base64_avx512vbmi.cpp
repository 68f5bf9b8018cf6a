// AVX-512 VBMI kernel: 48 bytes <-> 64 characters per step, with byte
// permutes (vpermb, vpermi2b) and the multishift (vpmultishiftqb). Built with
// -mavx512f -mavx512bw -mavx512vbmi; only called where the processor has
// them and the operating system saves the 512-bit registers.
#include "codec/base64_kernels.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VBMI__)
#include <immintrin.h>

#include "codec/base64_core.h"

namespace quill::base64 {
namespace {

constexpr __mmask64 kThreeQuarters = 0x0000FFFFFFFFFFFF;  // 48 of 64 lanes
// The zero-masking forms with every lane set: GCC 12's unmasked forms start
// from an "undefined" register that -Wmaybe-uninitialized flags.
constexpr __mmask64 kAllLanes = ~__mmask64{0};

// Byte tables, built at compile time.
struct Tables {
  // Per 32-bit lane g, bytes 3g+1, 3g, 3g+2, 3g+1 of the input: each
  // character's 6 bits then lie whole inside one 64-bit lane, at the bit
  // offsets of kSixBitOffsets.
  alignas(64) unsigned char spread[64];
  alignas(64) unsigned char alphabet[64];
  // The six-bit value of every code below 128 (0 outside the alphabet).
  alignas(64) unsigned char valuesLow[64];
  alignas(64) unsigned char valuesHigh[64];
  // The 3 bytes of each 32-bit group, most significant first, packed.
  alignas(64) unsigned char pack[64];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int g = 0; g < 16; ++g) {
    t.spread[4 * g + 0] = static_cast<unsigned char>(3 * g + 1);
    t.spread[4 * g + 1] = static_cast<unsigned char>(3 * g);
    t.spread[4 * g + 2] = static_cast<unsigned char>(3 * g + 2);
    t.spread[4 * g + 3] = static_cast<unsigned char>(3 * g + 1);
    for (int k = 0; k < 3; ++k) {
      t.pack[3 * g + k] = static_cast<unsigned char>(4 * g + 2 - k);
    }
  }
  for (int v = 0; v < 64; ++v) {
    t.alphabet[v] = static_cast<unsigned char>(kAlphabet[v]);
  }
  for (int c = 0; c < 64; ++c) {
    t.valuesLow[c] = kDecodeTable[c];
    t.valuesHigh[c] = kDecodeTable[64 + c];
  }
  return t;
}
constexpr Tables kTables = MakeTables();

// Bit offsets of the four characters in b1|b0<<8|b2<<16|b1<<24, for both
// groups of a 64-bit lane: 10, 4, 22, 16 and 32 more.
constexpr long long kSixBitOffsets = 0x3036242A1016040A;

__m512i Load(const unsigned char (&table)[64]) {
  return _mm512_loadu_si512(table);
}

std::size_t EncodeBlocks(const std::uint8_t* in, std::size_t inSize,
                         char* out) {
  const __m512i spread = Load(kTables.spread);
  const __m512i offsets = _mm512_set1_epi64(kSixBitOffsets);
  const __m512i alphabet = Load(kTables.alphabet);
  // Each step reads exactly 48 bytes (a masked load) and writes 64.
  const std::size_t steps = inSize / 48;
#pragma GCC unroll 4
  for (std::size_t step = 0; step < steps; ++step) {
    const __m512i bytes =
        _mm512_maskz_loadu_epi8(kThreeQuarters, in + 48 * step);
    const __m512i grouped =
        _mm512_maskz_permutexvar_epi8(kAllLanes, spread, bytes);
    // Each output byte takes 8 bits from its offset; the alphabet look-up
    // uses only the low 6.
    const __m512i values =
        _mm512_maskz_multishift_epi64_epi8(kAllLanes, offsets, grouped);
    _mm512_storeu_si512(out + 64 * step, _mm512_maskz_permutexvar_epi8(
                                             kAllLanes, values, alphabet));
  }
  return steps * 48;
}

std::size_t DecodeBlocks(const char* in, std::size_t inSize, std::uint8_t* out,
                         std::size_t outSize) {
  const __m512i valuesLow = Load(kTables.valuesLow);
  const __m512i valuesHigh = Load(kTables.valuesHigh);
  const __m512i pack = Load(kTables.pack);
  // Each step reads 64 characters and writes exactly 48 bytes (a masked
  // store). Counted up front and unrolled, so that the loop's bookkeeping
  // does not cost as much as the decoding.
  const std::size_t steps =
      inSize / 64 < outSize / 48 ? inSize / 64 : outSize / 48;
#pragma GCC unroll 4
  for (std::size_t step = 0; step < steps; ++step) {
    const __m512i chars = _mm512_loadu_si512(in + 64 * step);
    // A 128-entry look-up by the low 7 bits; codes from 128 on give 0. (A
    // test rather than an inverted sign mask, whose inversion GCC's 32-bit
    // code took through the stack.)
    const __mmask64 ascii = _mm512_testn_epi8_mask(
        chars, _mm512_set1_epi8(static_cast<char>(0x80)));
    const __m512i values =
        _mm512_maskz_permutex2var_epi8(ascii, valuesLow, chars, valuesHigh);
    const __m512i pairs =
        _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
    const __m512i groups =
        _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
    _mm512_mask_storeu_epi8(
        out + 48 * step, kThreeQuarters,
        _mm512_maskz_permutexvar_epi8(kAllLanes, pack, groups));
  }
  return steps * 64;
}

}  // namespace

const Kernel kAvx512VbmiKernel = {"avx512vbmi", CpuFeature::kAvx512Vbmi, true,
                                  EncodeBlocks, DecodeBlocks};

}  // namespace quill::base64

#else

namespace quill::base64 {
const Kernel kAvx512VbmiKernel = {"avx512vbmi", CpuFeature::kAvx512Vbmi, false,
                                  nullptr, nullptr};
}  // namespace quill::base64

#endif
