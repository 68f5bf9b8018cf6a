#include "codec/base64_kernels.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace quill::base64 {
namespace {

struct CpuFlags {
  bool ssse3 = false;
  bool avx2 = false;
  bool avx512Vbmi = false;
};

#if defined(__i386__) || defined(__x86_64__)

// The register state that the operating system saves on a task switch.
std::uint64_t ReadXcr0() {
  std::uint32_t low;
  std::uint32_t high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

constexpr std::uint64_t kXcr0SseAvx = 0x6;         // XMM and YMM upper halves
constexpr std::uint64_t kXcr0Avx512 = 0x6 | 0xE0;  // and opmask, ZMM state

CpuFlags DetectCpu() {
  CpuFlags flags;
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return flags;
  flags.ssse3 = (ecx & bit_SSSE3) != 0;

  // Wider registers are usable only when the operating system saves them.
  const bool osSavesState = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0;
  if (!osSavesState || __get_cpuid_max(0, nullptr) < 7) return flags;
  const std::uint64_t xcr0 = ReadXcr0();
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  flags.avx2 = (xcr0 & kXcr0SseAvx) == kXcr0SseAvx && (ebx & bit_AVX2) != 0;
  flags.avx512Vbmi = (xcr0 & kXcr0Avx512) == kXcr0Avx512 &&
                     (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0 &&
                     (ecx & bit_AVX512VBMI) != 0;
  return flags;
}

#else

CpuFlags DetectCpu() { return {}; }

#endif

}  // namespace

bool CpuSupports(CpuFeature feature) {
  static const CpuFlags flags = DetectCpu();
  switch (feature) {
    case CpuFeature::kNone:
      return true;
    case CpuFeature::kSsse3:
      return flags.ssse3;
    case CpuFeature::kAvx2:
      return flags.avx2;
    case CpuFeature::kAvx512Vbmi:
      return flags.avx512Vbmi;
  }
  return false;
}

}  // namespace quill::base64
