// The codec's kernels beside two widely used SIMD Base64 libraries (aklomp's
// base64 and simdutf), in one process, on the same buffers. Built only where
// their sources are at hand (bench/CMakeLists.txt), for measurement only.
//
// For every size and every kernel level, our kernel runs through the pure
// core (EncodeWith/DecodeWith: caller's buffers, as the peers take them) and
// each peer is forced to its matching kernel where it allows it. The
// contenders take turns, the order rotating run by run, so that all see the
// same moments of the machine; each sample is the time of enough calls to
// take a while, and the best sample of `--runs` counts. GB/s count binary
// bytes (the encoder's input, the decoder's output). Every contender's
// output is first compared byte for byte with our scalar reference.
//
//   codec_peer_bench [--runs N] [--max-mib N] [--sizes 4K,1M,...]
//
// Prints a Markdown table on standard output; exits 1 on a mismatch.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "codec/base64_core.h"
#include "codec/base64_kernels.h"

extern "C" {
#include <libbase64.h>
}
#if QUILL_PEER_SIMDUTF
#include <simdutf.h>
#endif

namespace {

namespace b64 = quill::base64;

// One way to encode and decode: ours with one kernel, or a peer's.
struct Contender {
  std::string name;
  // Return the length written.
  std::function<std::size_t(const std::uint8_t*, std::size_t, char*)> encode;
  std::function<std::size_t(const char*, std::size_t, std::uint8_t*)> decode;
};

// A kernel level: ours and the peers' kernels of the same instruction set.
struct Level {
  const b64::Kernel* ours;
  int aklompFlag;
  const char* aklompName;
  const char* simdutfName;  // nearest simdutf kernel
};

const Level kLevels[] = {
    {&b64::kScalarKernel, BASE64_FORCE_PLAIN, "plain", "fallback"},
    {&b64::kSsse3Kernel, BASE64_FORCE_SSSE3, "ssse3", "westmere"},
    {&b64::kAvx2Kernel, BASE64_FORCE_AVX2, "avx2", "haswell"},
    {&b64::kAvx512VbmiKernel, BASE64_FORCE_AVX512, "avx512", "icelake"},
};

Contender Ours(const b64::Kernel& kernel) {
  return {std::string("ours ") + kernel.name,
          [&kernel](const std::uint8_t* in, std::size_t size, char* out) {
            const std::size_t length = b64::EncodedLength(size);
            b64::EncodeWith(kernel, {in, size}, {out, length});
            return length;
          },
          [&kernel](const char* in, std::size_t size, std::uint8_t* out) {
            const std::size_t length = b64::DecodedLength({in, size});
            b64::DecodeWith(kernel, {in, size}, {out, length});
            return length;
          }};
}

// aklomp's library, forced to one kernel; absent when built without it.
bool AklompHas(int flag) {
  char out[3];
  std::size_t length = 0;
  return base64_decode("QUJD", 4, out, &length, flag) != -1;
}

Contender Aklomp(const Level& level) {
  const int flag = level.aklompFlag;
  return {std::string("aklomp ") + level.aklompName,
          [flag](const std::uint8_t* in, std::size_t size, char* out) {
            std::size_t length = 0;
            base64_encode(reinterpret_cast<const char*>(in), size, out, &length,
                          flag);
            return length;
          },
          [flag](const char* in, std::size_t size, std::uint8_t* out) {
            std::size_t length = 0;
            if (base64_decode(in, size, reinterpret_cast<char*>(out), &length,
                              flag) != 1) {
              return std::size_t{0};
            }
            return length;
          }};
}

#if QUILL_PEER_SIMDUTF
const simdutf::implementation* SimdutfKernel(const char* name) {
  const auto* kernel = simdutf::get_available_implementations()[name];
  return kernel != nullptr && kernel->supported_by_runtime_system() ? kernel
                                                                    : nullptr;
}

Contender Simdutf(const simdutf::implementation* kernel) {
  return {"simdutf " + std::string(kernel->name()),
          [kernel](const std::uint8_t* in, std::size_t size, char* out) {
            return kernel->binary_to_base64(reinterpret_cast<const char*>(in),
                                            size, out);
          },
          [kernel](const char* in, std::size_t size, std::uint8_t* out) {
            const auto result = kernel->base64_to_binary(
                in, size, reinterpret_cast<char*>(out));
            return result.error == simdutf::SUCCESS ? result.count : 0;
          }};
}
#endif

// A buffer on its own pages, touched once so that no run pays for faults.
struct Buffer {
  explicit Buffer(std::size_t size)
      : data(static_cast<std::uint8_t*>(
            ::operator new (size + 64, std::align_val_t{4096}))),
        size(size) {
    std::memset(data, 0, size + 64);
  }
  ~Buffer() { ::operator delete (data, std::align_val_t{4096}); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  char* chars() const { return reinterpret_cast<char*>(data); }
  std::uint8_t* data;
  std::size_t size;
};

void FillRandom(Buffer& buffer) {
  std::uint64_t state = 0x9E3779B97F4A7C15u * (buffer.size + 1);
  for (std::size_t i = 0; i < buffer.size; i += 8) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    std::memcpy(buffer.data + i, &z, std::min<std::size_t>(8, buffer.size - i));
  }
}

using Clock = std::chrono::steady_clock;

// Seconds per call, over `calls` calls.
template <typename Call>
double Sample(std::size_t calls, Call&& call) {
  const auto start = Clock::now();
  for (std::size_t i = 0; i < calls; ++i) call();
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  return elapsed.count() / static_cast<double>(calls);
}

struct Row {
  const char* operation;
  std::size_t levelIndex;
  std::vector<std::size_t> contenders;  // indices into the contender list
  std::vector<double> best;             // seconds, per contender
};

std::string SizeName(std::size_t size) {
  return size >= (1u << 20) ? std::to_string(size >> 20) + " MiB"
                            : std::to_string(size >> 10) + " KiB";
}

std::string Speed(std::size_t bytes, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f",
                static_cast<double>(bytes) / seconds / 1e9);
  return text;
}

struct Options {
  int runs = 15;
  std::vector<std::size_t> sizes = {4u << 10, 64u << 10, 1u << 20,
                                    8u << 20, 64u << 20, 256u << 20};
};

std::size_t ParseSize(const std::string& text) {
  const std::size_t number = std::strtoull(text.c_str(), nullptr, 10);
  const char unit = text.empty() ? 'K' : text.back();
  return unit == 'M' ? number << 20 : number << 10;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--runs") {
      options.runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--max-mib") {
      const std::size_t most = std::strtoull(value.c_str(), nullptr, 10) << 20;
      std::erase_if(options.sizes, [most](std::size_t s) { return s > most; });
    } else if (name == "--sizes") {
      options.sizes.clear();
      for (std::size_t from = 0; from <= value.size();) {
        const std::size_t comma = std::min(value.find(',', from), value.size());
        options.sizes.push_back(ParseSize(value.substr(from, comma - from)));
        from = comma + 1;
      }
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

// Runs every row of one size; false on a mismatch.
bool MeasureSize(std::size_t size, int runs,
                 const std::vector<Contender>& contenders,
                 std::vector<Row>& rows) {
  Buffer bytes(size);
  FillRandom(bytes);
  const std::size_t textSize = b64::EncodedLength(size);
  Buffer reference(textSize);
  b64::EncodeWith(b64::kScalarKernel, {bytes.data, size},
                  {reference.chars(), textSize});
  Buffer text(textSize);
  Buffer decoded(size);

  bool same = true;
  for (Row& row : rows) {
    const bool encoding = row.operation[0] == 'e';
    for (const std::size_t c : row.contenders) {
      std::size_t length = 0;
      if (encoding) {
        std::memset(text.data, 0, textSize);
        length = contenders[c].encode(bytes.data, size, text.chars());
      } else {
        std::memset(decoded.data, 0, size);
        length =
            contenders[c].decode(reference.chars(), textSize, decoded.data);
      }
      const bool equal =
          encoding ? length == textSize &&
                         std::memcmp(text.data, reference.data, textSize) == 0
                   : length == size &&
                         std::memcmp(decoded.data, bytes.data, size) == 0;
      if (!equal) {
        std::fprintf(stderr, "MISMATCH: %s %s %s\n", contenders[c].name.c_str(),
                     row.operation, SizeName(size).c_str());
        same = false;
      }
    }
  }

  // Enough calls per sample to take about 16 MiB of input.
  const std::size_t calls = std::max<std::size_t>(1, (16u << 20) / size);
  for (int run = 0; run < runs; ++run) {
    for (Row& row : rows) {
      const bool encoding = row.operation[0] == 'e';
      const std::size_t n = row.contenders.size();
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t slot = (k + static_cast<std::size_t>(run)) % n;
        const Contender& contender = contenders[row.contenders[slot]];
        const double seconds =
            encoding
                ? Sample(
                      calls,
                      [&] { contender.encode(bytes.data, size, text.chars()); })
                : Sample(calls, [&] {
                    contender.decode(reference.chars(), textSize, decoded.data);
                  });
        row.best[slot] = std::min(row.best[slot], seconds);
      }
    }
  }
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: codec_peer_bench [--runs N] [--max-mib N] "
                 "[--sizes 4K,64K,1M,...]\n");
    return 2;
  }

  // Per level: ours, aklomp's, simdutf's, each where it runs here.
  std::vector<Contender> contenders;
  std::vector<Row> levelRows;
  std::vector<std::string> columns(3);
  for (std::size_t l = 0; l < std::size(kLevels); ++l) {
    const Level& level = kLevels[l];
    Row row{"", l, {}, {}};
    if (level.ours->Usable()) {
      row.contenders.push_back(contenders.size());
      contenders.push_back(Ours(*level.ours));
    }
    if (b64::CpuSupports(level.ours->feature) && AklompHas(level.aklompFlag)) {
      row.contenders.push_back(contenders.size());
      contenders.push_back(Aklomp(level));
    }
#if QUILL_PEER_SIMDUTF
    if (const auto* kernel = SimdutfKernel(level.simdutfName)) {
      row.contenders.push_back(contenders.size());
      contenders.push_back(Simdutf(kernel));
    }
#endif
    if (!row.contenders.empty()) levelRows.push_back(row);
  }

  std::printf(
      "| operation | size | kernel | ours GB/s | aklomp GB/s | simdutf GB/s "
      "| ours / faster peer |\n|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  bool same = true;
  for (const std::size_t size : options.sizes) {
    std::vector<Row> rows;
    for (const char* operation : {"encode", "decode"}) {
      for (Row row : levelRows) {
        row.operation = operation;
        row.best.assign(row.contenders.size(), 1e30);
        rows.push_back(row);
      }
    }
    try {
      same = MeasureSize(size, options.runs, contenders, rows) && same;
    } catch (const std::bad_alloc&) {
      std::printf("| | %s | | no memory for the buffers | | | |\n",
                  SizeName(size).c_str());
      continue;
    }
    for (const Row& row : rows) {
      // Columns by library; the kernel column names the peers' kernels.
      std::string cells[3] = {"-", "-", "-"};
      std::string kernels;
      double ours = 0;
      double fasterPeer = 1e30;
      for (std::size_t i = 0; i < row.contenders.size(); ++i) {
        const std::string& name = contenders[row.contenders[i]].name;
        const int column = name.rfind("ours", 0) == 0     ? 0
                           : name.rfind("aklomp", 0) == 0 ? 1
                                                          : 2;
        cells[column] = Speed(size, row.best[i]);
        kernels += (kernels.empty() ? "" : ", ") + name;
        if (column == 0) {
          ours = row.best[i];
        } else {
          fasterPeer = std::min(fasterPeer, row.best[i]);
        }
      }
      char ratio[32] = "-";
      if (ours > 0 && fasterPeer < 1e30) {
        std::snprintf(ratio, sizeof ratio, "%.2f", fasterPeer / ours);
      }
      std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row.operation,
                  SizeName(size).c_str(), kernels.c_str(), cells[0].c_str(),
                  cells[1].c_str(), cells[2].c_str(), ratio);
    }
    std::fflush(stdout);
  }
  if (!same) std::fprintf(stderr, "outputs differ (see MISMATCH above)\n");
  return same ? 0 : 1;
}
