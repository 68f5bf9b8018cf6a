// AVX2 kernel: 24 bytes <-> 32 characters per step, each 128-bit half
// working like the SSSE3 kernel on 12 bytes. Built with -mavx2; only called
// where the processor has AVX2 and the operating system saves its registers.
#include "codec/base64_kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace quill::base64 {
namespace {

// A 16-byte pattern repeated in both halves (byte shuffles work per half).
__m256i Repeat(__m128i pattern) { return _mm256_broadcastsi128_si256(pattern); }

// The 32 six-bit values of two times 12 bytes, one per lane; see the SSSE3
// kernel for how the multiplies place them.
// `spread` gives each 32-bit lane its group's bytes b1 b0 b2 b1.
__m256i SplitIntoSixBits(__m256i bytes, __m256i spread) {
  spread = _mm256_shuffle_epi8(bytes, spread);
  const __m256i downward = _mm256_mulhi_epu16(
      _mm256_and_si256(spread, _mm256_set1_epi32(0x0FC0FC00)),
      _mm256_set1_epi32(0x04000040));
  const __m256i upward = _mm256_mullo_epi16(
      _mm256_and_si256(spread, _mm256_set1_epi32(0x003F03F0)),
      _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(downward, upward);
}

__m256i ToAlphabet(__m256i values) {
  // Range numbers: 0..25 -> 0, 26..51 -> 1, 52..61 -> 2..11, 62 -> 12,
  // 63 -> 13: the saturated distance above 51, plus 1 from 26 on (the
  // comparison's -1 subtracted).
  const __m256i fromLower = _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25));
  const __m256i range = _mm256_sub_epi8(
      _mm256_subs_epu8(values, _mm256_set1_epi8(51)), fromLower);
  const __m256i distance = _mm256_shuffle_epi8(
      Repeat(_mm_setr_epi8('A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52,
                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                           '0' - 52, '0' - 52, '+' - 62, '/' - 63, 0, 0)),
      range);
  return _mm256_add_epi8(values, distance);
}

// From this many bytes of text on, the encoder stores with non-temporal
// (streaming) stores where the text lies on a multiple of 4: text that large
// is not read back from the caches, and streaming it spares reading every
// line of it before it is written.
constexpr std::size_t kStreamingFrom = std::size_t{16} << 20;

// The 32 characters of the 24 bytes at `in`, read with two loads.
__m256i EncodeFirstStep(const std::uint8_t* in) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i high =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
  const __m256i bytes =
      _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  return ToAlphabet(
      SplitIntoSixBits(bytes, Repeat(_mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6,
                                                   8, 7, 10, 9, 11, 10))));
}

// `steps` steps of 24 bytes into 32 characters. The first reads its halves
// with two loads (16 bytes at +0 and at +12); every later one with a single
// load from 4 bytes before its 24, so that the low half finds its 12 bytes
// at 4 and the high half at 0. Each step thus reads up to 4 bytes past its
// 24. Unrolled, so that the loop's bookkeeping costs little; streaming
// stores need `out` 32-byte aligned.
template <bool kStreaming>
void EncodeSteps(const std::uint8_t* in, char* out, std::size_t steps) {
  const auto store = [](char* to, __m256i value) {
    if constexpr (kStreaming) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(to), value);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), value);
    }
  };
  const __m256i spreadFrom4 = _mm256_setr_epi8(
      5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14,  // low half
      1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);      // high half
  store(out, EncodeFirstStep(in));
#pragma GCC unroll 4
  for (std::size_t step = 1; step < steps; ++step) {
    const __m256i bytes = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(in + 24 * step - 4));
    store(out + 32 * step, ToAlphabet(SplitIntoSixBits(bytes, spreadFrom4)));
  }
}

std::size_t EncodeBlocks(const std::uint8_t* in, std::size_t inSize,
                         char* out) {
  const auto stepsFor = [](std::size_t size) {
    return size >= 28 ? (size - 4) / 24 : 0;
  };
  const std::size_t steps = stepsFor(inSize);
  const std::size_t head =
      (32 - reinterpret_cast<std::uintptr_t>(out) % 32) % 32;
  if (32 * steps < kStreamingFrom || head % 4 != 0) {
    if (steps > 0) EncodeSteps<false>(in, out, steps);
    return steps * 24;
  }
  // The groups up to the next aligned 32 bytes of text first: the first 4
  // bytes of text per group, stored by 32-bit lanes.
  const std::size_t groups = head / 4;
  const __m256i firstGroups =
      _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(groups)),
                         _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  _mm256_maskstore_epi32(reinterpret_cast<int*>(out), firstGroups,
                         EncodeFirstStep(in));
  const std::size_t rest = stepsFor(inSize - 3 * groups);
  EncodeSteps<true>(in + 3 * groups, out + head, rest);
  _mm_sfence();
  return 3 * groups + 24 * rest;
}

// Each character's six-bit value, 0 for "=" and every character outside the
// alphabet. The nibble classes are the SSSE3 kernel's, turned around so that
// an alphabet character's classes from its two nibbles share no bit: one
// test then tells whether a whole block is alphabet characters, as nearly
// every block is, and only other blocks pay for clearing their outsiders.
__m256i ToSixBits(__m256i chars) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(chars, 4), nibble);
  const __m256i low = _mm256_and_si256(chars, nibble);
  // By low nibble, the classes that hold no alphabet character with it, and
  // bit 4; by high nibble, its class, or bit 4 where it has none.
  const __m256i lowMisses = _mm256_shuffle_epi8(
      Repeat(_mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                           0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A)),
      low);
  const __m256i highClass = _mm256_shuffle_epi8(
      Repeat(_mm_setr_epi8(0x10, 0x10, 1, 2, 4, 8, 4, 8, 0x10, 0x10, 0x10, 0x10,
                           0x10, 0x10, 0x10, 0x10)),
      high);

  const __m256i slash = _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('/'));
  const __m256i distance = _mm256_shuffle_epi8(
      Repeat(_mm_setr_epi8(0, 63 - '/', 62 - '+', 52 - '0', -'A', -'A',
                           26 - 'a', 26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0)),
      _mm256_add_epi8(high, slash));
  const __m256i values = _mm256_add_epi8(chars, distance);
  if (__builtin_expect(_mm256_testz_si256(lowMisses, highClass), 1)) {
    return values;
  }
  const __m256i inside = _mm256_cmpeq_epi8(
      _mm256_and_si256(lowMisses, highClass), _mm256_setzero_si256());
  return _mm256_and_si256(values, inside);
}

// Joins four six-bit values per 32-bit lane into their 3 bytes, packed into
// the low 24 bytes.
__m256i JoinSixBits(__m256i values) {
  const __m256i pairs =
      _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i groups =
      _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i perHalf = _mm256_shuffle_epi8(
      groups, Repeat(_mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1,
                                   -1, -1, -1)));
  return _mm256_permutevar8x32_epi32(perHalf,
                                     _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

std::size_t DecodeBlocks(const char* in, std::size_t inSize, std::uint8_t* out,
                         std::size_t outSize) {
  // Each step reads 32 characters and writes 32 bytes, of which 24 are the
  // eight groups' bytes.
  const std::size_t outSteps = outSize >= 32 ? (outSize - 8) / 24 : 0;
  const std::size_t steps = inSize / 32 < outSteps ? inSize / 32 : outSteps;
#pragma GCC unroll 2
  for (std::size_t step = 0; step < steps; ++step) {
    const __m256i chars =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * step));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 24 * step),
                        JoinSixBits(ToSixBits(chars)));
  }
  return steps * 32;
}

}  // namespace

const Kernel kAvx2Kernel = {"avx2", CpuFeature::kAvx2, true, EncodeBlocks,
                            DecodeBlocks};

}  // namespace quill::base64

#else

namespace quill::base64 {
const Kernel kAvx2Kernel = {"avx2", CpuFeature::kAvx2, false, nullptr, nullptr};
}  // namespace quill::base64

#endif
