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

// From this many bytes of output on, the main loops read and write whole
// 64-byte vectors. Below it, where the data stays in the L2 and L3 caches,
// steps of exactly 48 bytes (masked loads when encoding, masked stores when
// decoding) measured 5 to 8 % faster on AMD Zen 4; from memory they run at
// half the speed or less.
constexpr std::size_t kFullWidthFrom = std::size_t{4} << 20;

// From this many bytes of output on, a call stores with non-temporal
// (streaming) stores where it can: text that large is not read back from the
// caches, and streaming it spares the reads of every output line before it
// is written (over a third of the memory traffic). Below it, plain stores,
// so that a caller's next step finds the output in the caches.
constexpr std::size_t kStreamingFrom = std::size_t{16} << 20;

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
  // The same for four vectors of groups at once, as three full vectors: the
  // bytes of output vector k, as indices into the two adjacent vectors of
  // groups k and k + 1 (vpermt2b).
  alignas(64) unsigned char join[3][64];
};

// Where byte `i` of the 192 bytes of four vectors of groups comes from,
// counted over the four vectors' 256 bytes.
constexpr int JoinedByteSource(int i) {
  const int vector = i / 48;
  const int group = i % 48 / 3;
  return 64 * vector + 4 * group + 2 - i % 3;
}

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
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 64; ++i) {
      t.join[k][i] =
          static_cast<unsigned char>(JoinedByteSource(64 * k + i) - 64 * k);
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

// The lanes below `count` (at most 64).
__mmask64 FirstLanes(std::size_t count) {
  return count >= 64 ? kAllLanes : (__mmask64{1} << count) - 1;
}

// Bytes from `address` up to the next multiple of 64.
std::size_t ToNextLine(const void* address) {
  return (64 - reinterpret_cast<std::uintptr_t>(address) % 64) % 64;
}

// The full-width stores of the main loops: plain, or streaming to a
// 64-byte aligned address.
template <bool kStreaming>
void Store(void* to, __m512i value) {
  if constexpr (kStreaming) {
    _mm512_stream_si512(static_cast<__m512i*>(to), value);
  } else {
    _mm512_storeu_si512(to, value);
  }
}

struct Encoder {
  __m512i spread = Load(kTables.spread);
  __m512i offsets = _mm512_set1_epi64(kSixBitOffsets);
  __m512i alphabet = Load(kTables.alphabet);

  // The 64 characters of the first 48 of the 64 bytes in `bytes`, or of
  // the 48 from `shift` (at most 16) on.
  __m512i Encode(__m512i bytes, char shift = 0) const {
    const __m512i from = _mm512_add_epi8(spread, _mm512_set1_epi8(shift));
    const __m512i grouped =
        _mm512_maskz_permutexvar_epi8(kAllLanes, from, bytes);
    // Each output byte takes 8 bits from its offset; the alphabet look-up
    // uses only the low 6.
    const __m512i values =
        _mm512_maskz_multishift_epi64_epi8(kAllLanes, offsets, grouped);
    return _mm512_maskz_permutexvar_epi8(kAllLanes, values, alphabet);
  }

  // Up to 16 groups (3 bytes each read, 4 characters written), masked.
  void EncodeGroups(const std::uint8_t* in, char* out,
                    std::size_t groups) const {
    const __m512i bytes = _mm512_maskz_loadu_epi8(FirstLanes(3 * groups), in);
    _mm512_mask_storeu_epi8(out, FirstLanes(4 * groups), Encode(bytes));
  }

  // `steps` steps of exactly 48 bytes each, read with masked loads.
  void EncodeMaskedSteps(const std::uint8_t* in, char* out,
                         std::size_t steps) const {
#pragma GCC unroll 4
    for (std::size_t step = 0; step < steps; ++step) {
      _mm512_storeu_si512(
          out + 64 * step,
          Encode(_mm512_maskz_loadu_epi8(kThreeQuarters, in + 48 * step)));
    }
  }

  // `steps` steps of 48 bytes, each read with a full 64-byte load (masked
  // loads are slow to stream from memory), so the caller leaves 16 bytes
  // to read behind the last step.
  template <bool kStreaming>
  void EncodeSteps(const std::uint8_t* in, char* out, std::size_t steps) const {
#pragma GCC unroll 4
    for (std::size_t step = 0; step < steps; ++step) {
      Store<kStreaming>(out + 64 * step,
                        Encode(_mm512_loadu_si512(in + 48 * step)));
    }
  }
};

std::size_t EncodeBlocks(const std::uint8_t* in, std::size_t inSize,
                         char* out) {
  const Encoder encoder;
  std::size_t groups = inSize / 3;
  if (4 * groups < kFullWidthFrom) {
    encoder.EncodeMaskedSteps(in, out, inSize / 48);
    return inSize / 48 * 48;
  }
  const std::uint8_t* const start = in;
  // Streaming needs aligned stores: whole groups up to the next line first,
  // where the text lies on a multiple of 4.
  const std::size_t head = ToNextLine(out);
  if (4 * groups >= kStreamingFrom && head % 4 == 0) {
    encoder.EncodeGroups(in, out, head / 4);
    in += head / 4 * 3;
    out += head;
    groups -= head / 4;
    const std::size_t steps = groups >= 21 ? (3 * groups - 16) / 48 : 0;
    encoder.EncodeSteps<true>(in, out, steps);
    _mm_sfence();
    in += 48 * steps, out += 64 * steps, groups -= 16 * steps;
  } else {
    const std::size_t steps = groups >= 21 ? (3 * groups - 16) / 48 : 0;
    encoder.EncodeSteps<false>(in, out, steps);
    in += 48 * steps, out += 64 * steps, groups -= 16 * steps;
  }
  // Fewer than 22 groups are left. One more step if 16 of them are, from a
  // load that ends with the input at the latest (a load reaching past it,
  // even a masked one, is slow where the memory behind is not mapped); the
  // scalar code does the last 17 bytes at most.
  const std::size_t left = static_cast<std::size_t>(start + inSize - in);
  if (groups >= 16 && inSize >= 64) {
    const std::size_t shift = left >= 64 ? 0 : 64 - left;  // at most 16
    const __m512i bytes = _mm512_loadu_si512(in - shift);
    _mm512_storeu_si512(out, encoder.Encode(bytes, static_cast<char>(shift)));
    in += 48;
  }
  return static_cast<std::size_t>(in - start);
}

struct Decoder {
  __m512i valuesLow = Load(kTables.valuesLow);
  __m512i valuesHigh = Load(kTables.valuesHigh);
  __m512i pack = Load(kTables.pack);
  __m512i join0 = Load(kTables.join[0]);
  __m512i join1 = Load(kTables.join[1]);
  __m512i join2 = Load(kTables.join[2]);

  // The 3 bytes of each group of 64 characters, in the low 3 bytes of its
  // 32-bit lane, least significant first.
  __m512i Groups(const char* in) const {
    const __m512i chars = _mm512_loadu_si512(in);
    // A 128-entry look-up by the low 7 bits; codes from 128 on give 0. (A
    // test rather than an inverted sign mask, whose inversion GCC's 32-bit
    // code took through the stack.)
    const __mmask64 ascii = _mm512_testn_epi8_mask(
        chars, _mm512_set1_epi8(static_cast<char>(0x80)));
    const __m512i values =
        _mm512_maskz_permutex2var_epi8(ascii, valuesLow, chars, valuesHigh);
    const __m512i pairs =
        _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
    return _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
  }

  // 64 characters into 48 bytes, with a masked store.
  void DecodeStep(const char* in, std::uint8_t* out) const {
    _mm512_mask_storeu_epi8(
        out, kThreeQuarters,
        _mm512_maskz_permutexvar_epi8(kAllLanes, pack, Groups(in)));
  }

  // `blocks` blocks of 256 characters into 192 bytes, stored as three full
  // vectors (masked stores are slow to stream to memory).
  template <bool kStreaming>
  void DecodeBlocks(const char* in, std::uint8_t* out,
                    std::size_t blocks) const {
    for (std::size_t block = 0; block < blocks; ++block) {
      const char* const from = in + 256 * block;
      std::uint8_t* const to = out + 192 * block;
      const __m512i g0 = Groups(from);
      const __m512i g1 = Groups(from + 64);
      const __m512i g2 = Groups(from + 128);
      const __m512i g3 = Groups(from + 192);
      Store<kStreaming>(to, _mm512_permutex2var_epi8(g0, join0, g1));
      Store<kStreaming>(to + 64, _mm512_permutex2var_epi8(g1, join1, g2));
      Store<kStreaming>(to + 128, _mm512_permutex2var_epi8(g2, join2, g3));
    }
  }
};

std::size_t DecodeBlocks(const char* in, std::size_t inSize, std::uint8_t* out,
                         std::size_t outSize) {
  const Decoder decoder;
  // Steps of 64 characters into exactly 48 bytes; four make a block.
  std::size_t steps = inSize / 64 < outSize / 48 ? inSize / 64 : outSize / 48;
  const char* const start = in;
  if (48 * steps < kFullWidthFrom) {
#pragma GCC unroll 4
    for (std::size_t step = 0; step < steps; ++step) {
      decoder.DecodeStep(in + 64 * step, out + 48 * step);
    }
    return 64 * steps;
  }
  if (48 * steps >= kStreamingFrom && ToNextLine(out) % 16 == 0) {
    // Streaming needs aligned stores: each step moves the output 16 bytes
    // back against the line, so at most three reach the next line.
    for (; ToNextLine(out) != 0; --steps, in += 64, out += 48) {
      decoder.DecodeStep(in, out);
    }
    decoder.DecodeBlocks<true>(in, out, steps / 4);
    _mm_sfence();
  } else {
    decoder.DecodeBlocks<false>(in, out, steps / 4);
  }
  in += 256 * (steps / 4), out += 192 * (steps / 4);
  for (steps %= 4; steps > 0; --steps, in += 64, out += 48) {
    decoder.DecodeStep(in, out);
  }
  return static_cast<std::size_t>(in - start);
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
