// The codec's interchangeable inner loops. Internal to the codec, its tests
// and its benchmarks: callers use Encode()/Decode() from base64_core.h, which
// run the best kernel that this processor and operating system support.
//
// A kernel converts whole groups only (3 bytes <-> 4 characters) and stops
// where its next step would read or write outside the spans it was given;
// the portable code finishes the rest. Every kernel gives exactly the bytes
// of the scalar one, which is the reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quill::base64 {

// What a kernel needs beyond the baseline instruction set.
enum class CpuFeature { kNone, kSsse3, kAvx2, kAvx512Vbmi };

// Whether the processor has `feature` and the operating system saves the
// registers it uses (cpuid and xgetbv). Asked once, then remembered.
bool CpuSupports(CpuFeature feature);

struct Kernel {
  const char* name;
  CpuFeature feature;
  // False when this build has no code for the kernel (not an x86 target, or
  // a compiler without the instruction set); then both functions are null.
  bool compiledIn;

  // Encodes the first 3*k bytes of in[0, inSize) into 4*k characters at
  // `out`, for the largest k its blocks reach without reading past
  // in + inSize, and returns 3*k. `out` has room for EncodedLength(inSize).
  std::size_t (*encode)(const std::uint8_t* in, std::size_t inSize, char* out);

  // Decodes the first 4*k characters of in[0, inSize) (a multiple of 4) into
  // 3*k bytes at `out` leniently ("=" and every character outside the
  // alphabet count as 0), for the largest k its blocks reach without reading
  // past in + inSize or writing past out + outSize, and returns 4*k.
  std::size_t (*decode)(const char* in, std::size_t inSize, std::uint8_t* out,
                        std::size_t outSize);

  bool Usable() const { return compiledIn && CpuSupports(feature); }
};

// Every kernel, usable or not, from the scalar reference to the fastest.
std::span<const Kernel* const> AllKernels();

// The fastest usable kernel, chosen on first use.
const Kernel& BestKernel();

// The kernel that Encode() and Decode() run, and through them the buffer
// interface: BestKernel(), unless a KernelOverride lives.
const Kernel& ActiveKernel();

// Makes the codec run `kernel`, which must be usable, for the lifetime of
// this object, so tests and benchmarks can reach each kernel through the
// public operations. Not for the program: it has no way to choose.
class KernelOverride {
 public:
  explicit KernelOverride(const Kernel& kernel);
  ~KernelOverride();
  KernelOverride(const KernelOverride&) = delete;
  KernelOverride& operator=(const KernelOverride&) = delete;

 private:
  const Kernel* previous_;
};

// Encode()/Decode() of base64_core.h with the standard table, run with
// `kernel` and finished with the portable code.
void EncodeWith(const Kernel& kernel, std::span<const std::uint8_t> input,
                std::span<char> output);
void DecodeWith(const Kernel& kernel, std::span<const char> text,
                std::span<std::uint8_t> output);

// The portable reference. Also finishes what every other kernel leaves.
extern const Kernel kScalarKernel;

// The kernels of the vector units, each in its own translation unit built
// with its instruction set's flags. Constant-initialised, so they can be
// used from any static initialiser.
extern const Kernel kSsse3Kernel;
extern const Kernel kAvx2Kernel;
extern const Kernel kAvx512VbmiKernel;

}  // namespace quill::base64
