// SSSE3 kernel: 12 bytes <-> 16 characters per step. Built with -mssse3;
// only called where the processor has SSSE3.
#include "codec/base64_kernels.h"

#if defined(__SSSE3__)
#include <tmmintrin.h>

namespace quill::base64 {
namespace {

// The 16 six-bit values of 12 bytes (in the low 12 lanes), one per lane.
__m128i SplitIntoSixBits(__m128i bytes) {
  // Each 32-bit lane gets its group's bytes b1 b0 b2 b1, so that every
  // character's 6 bits lie in one 16-bit half: b1|b0<<8 holds the first two
  // characters, b2|b1<<8 the last two.
  const __m128i spread = _mm_shuffle_epi8(
      bytes, _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  // Characters 0 and 2 move down into the low byte of their half (a high
  // multiply by 2^6 and 2^10), characters 1 and 3 up into the high byte (a
  // low multiply by 2^4 and 2^8).
  const __m128i downward =
      _mm_mulhi_epu16(_mm_and_si128(spread, _mm_set1_epi32(0x0FC0FC00)),
                      _mm_set1_epi32(0x04000040));
  const __m128i upward =
      _mm_mullo_epi16(_mm_and_si128(spread, _mm_set1_epi32(0x003F03F0)),
                      _mm_set1_epi32(0x01000010));
  return _mm_or_si128(downward, upward);
}

// The alphabet character of each six-bit value: the value plus the distance
// of its range's first character.
__m128i ToAlphabet(__m128i values) {
  // Range numbers: 0..25 -> 0, 26..51 -> 1, 52..61 -> 2..11, 62 -> 12,
  // 63 -> 13: the saturated distance above 51, plus 1 from 26 on (the
  // comparison's -1 subtracted).
  const __m128i fromLower = _mm_cmpgt_epi8(values, _mm_set1_epi8(25));
  const __m128i range =
      _mm_sub_epi8(_mm_subs_epu8(values, _mm_set1_epi8(51)), fromLower);
  const __m128i distance = _mm_shuffle_epi8(
      _mm_setr_epi8('A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                    '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                    '+' - 62, '/' - 63, 0, 0),
      range);
  return _mm_add_epi8(values, distance);
}

std::size_t EncodeBlocks(const std::uint8_t* in, std::size_t inSize,
                         char* out) {
  // Each step reads 16 bytes and uses 12. Counted up front and unrolled, so
  // that the loop's bookkeeping costs little.
  const std::size_t steps = inSize >= 16 ? (inSize - 4) / 12 : 0;
#pragma GCC unroll 4
  for (std::size_t step = 0; step < steps; ++step) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12 * step));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * step),
                     ToAlphabet(SplitIntoSixBits(bytes)));
  }
  return steps * 12;
}

// Each character's six-bit value, 0 for "=" and every character outside the
// alphabet. Classified by its high and low nibble: an alphabet character's
// classes from both nibbles share a bit.
__m128i ToSixBits(__m128i chars) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi32(chars, 4), nibble);
  const __m128i low = _mm_and_si128(chars, nibble);
  // Bit 0: "+" "/" (0x2B, 0x2F); bit 1: digits (0x30..0x39); bit 2: 0x41..0x4F
  // and 0x61..0x6F; bit 3: 0x50..0x5A and 0x70..0x7A.
  const __m128i lowClasses = _mm_shuffle_epi8(
      _mm_setr_epi8(10, 14, 14, 14, 14, 14, 14, 14, 14, 14, 12, 5, 4, 4, 4, 5),
      low);
  const __m128i highClasses = _mm_shuffle_epi8(
      _mm_setr_epi8(0, 0, 1, 2, 4, 8, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0), high);
  // Their common bits: 0 outside the alphabet, one of bits 0 to 3 inside.
  const __m128i shared = _mm_and_si128(lowClasses, highClasses);

  // The distance to the value by high nibble; "/" shares its nibble with "+"
  // and takes slot 1 instead (high nibble 1 holds no alphabet character).
  const __m128i slash = _mm_cmpeq_epi8(chars, _mm_set1_epi8('/'));
  const __m128i distance = _mm_shuffle_epi8(
      _mm_setr_epi8(0, 63 - '/', 62 - '+', 52 - '0', -'A', -'A', 26 - 'a',
                    26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0),
      _mm_add_epi8(high, slash));
  // The sign operation keeps each value where `shared` is positive and
  // gives 0 where it is 0: one instruction for the outsiders.
  return _mm_sign_epi8(_mm_add_epi8(chars, distance), shared);
}

// Joins four six-bit values per 32-bit lane into their 3 bytes, packed into
// the low 12 bytes.
__m128i JoinSixBits(__m128i values) {
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
  const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  return _mm_shuffle_epi8(groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14,
                                                13, 12, -1, -1, -1, -1));
}

std::size_t DecodeBlocks(const char* in, std::size_t inSize, std::uint8_t* out,
                         std::size_t outSize) {
  // Each step reads 16 characters and writes 16 bytes, of which 12 are the
  // four groups' bytes.
  const std::size_t outSteps = outSize >= 16 ? (outSize - 4) / 12 : 0;
  const std::size_t steps = inSize / 16 < outSteps ? inSize / 16 : outSteps;
#pragma GCC unroll 2
  for (std::size_t step = 0; step < steps; ++step) {
    const __m128i chars =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * step));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12 * step),
                     JoinSixBits(ToSixBits(chars)));
  }
  return steps * 16;
}

}  // namespace

const Kernel kSsse3Kernel = {"ssse3", CpuFeature::kSsse3, true, EncodeBlocks,
                             DecodeBlocks};

}  // namespace quill::base64

#else

namespace quill::base64 {
const Kernel kSsse3Kernel = {"ssse3", CpuFeature::kSsse3, false, nullptr,
                             nullptr};
}  // namespace quill::base64

#endif
