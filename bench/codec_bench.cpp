// Throughput of every codec kernel this processor runs, encoding and
// decoding, through the pure core and through Base64Encode/Base64Decode
// (which add the allocation), beside malloc + memcpy + free of the same
// output size in the same run. All times are wall-clock times.
//
// Every row counts the binary bytes (the encoder's input, the decoder's
// output), so encoder and decoder rows compare. The counter x_memcpy is the
// row's speed as a multiple of malloc + memcpy + free of that row's output:
// the text for encoding, the bytes for decoding.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "codec/base64_core.h"
#include "codec/base64_kernels.h"

namespace {

using quill::base64::Kernel;

constexpr std::size_t kSizes[] = {4 << 10, 1 << 20, 64 << 20};

std::string SizeName(std::size_t size) {
  return size >= (1 << 20) ? std::to_string(size >> 20) + "MiB"
                           : std::to_string(size >> 10) + "KiB";
}

// Random bytes (SplitMix64: fast enough for 64 MiB), made once per size.
const std::vector<std::uint8_t>& Data(std::size_t size) {
  static std::map<std::size_t, std::vector<std::uint8_t>> cache;
  auto& bytes = cache[size];
  if (bytes.size() != size) {
    bytes.resize(size);
    std::uint64_t state = 0x9E3779B97F4A7C15u * (size + 1);
    for (std::size_t i = 0; i < size; i += 8) {
      std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      z ^= z >> 31;
      std::memcpy(bytes.data() + i, &z, std::min<std::size_t>(8, size - i));
    }
  }
  return bytes;
}

const std::vector<char>& Text(std::size_t size) {
  static std::map<std::size_t, std::vector<char>> cache;
  auto& text = cache[size];
  if (text.empty()) {
    text.resize(quill::base64::EncodedLength(size));
    quill::base64::Encode(Data(size), text);
  }
  return text;
}

// What the rows are compared with: the heap block of `size` bytes that the
// operation needs, and one copy into it.
void MallocMemcpy(const void* from, std::size_t size) {
  void* block = std::malloc(size);
  std::memcpy(block, from, size);
  benchmark::DoNotOptimize(block);
  benchmark::ClobberMemory();
  std::free(block);
}

// Seconds per malloc + memcpy + free of `size` bytes, measured right after
// the row, so that both see the same state of the machine: over as many
// iterations as the row ran, but for no longer than about 50 ms (the copy can
// be far slower than the row where each allocation maps fresh pages). The
// clock is read after doubling batches, so reading it costs next to nothing.
double ReferenceSeconds(std::size_t size, std::int64_t rowIterations) {
  using Clock = std::chrono::steady_clock;
  const std::vector<char> source(size, 'x');
  std::int64_t iterations = 0;
  std::int64_t batch = 1;
  const auto start = Clock::now();
  std::chrono::duration<double> elapsed{};
  do {
    const std::int64_t count = std::min(batch, rowIterations - iterations);
    for (std::int64_t i = 0; i < count; ++i) {
      MallocMemcpy(source.data(), size);
    }
    iterations += count;
    batch *= 2;
    elapsed = Clock::now() - start;
  } while (iterations < rowIterations && elapsed.count() < 0.05);
  return elapsed.count() / static_cast<double>(iterations);
}

// Throughput in binary bytes and the ratio to malloc + memcpy of
// `outputSize` bytes: a rate counter, reference seconds per iteration over
// the row's (wall-clock) seconds per iteration.
void Report(benchmark::State& state, std::size_t size, std::size_t outputSize) {
  const auto iterations = static_cast<std::int64_t>(state.iterations());
  state.SetBytesProcessed(iterations * static_cast<std::int64_t>(size));
  state.counters["x_memcpy"] =
      benchmark::Counter(static_cast<double>(iterations) *
                             ReferenceSeconds(outputSize, iterations),
                         benchmark::Counter::kIsRate);
}

void MemcpyRow(benchmark::State& state, std::size_t size,
               std::size_t outputSize) {
  const std::vector<char> source(outputSize, 'x');
  for (auto _ : state) MallocMemcpy(source.data(), outputSize);
  Report(state, size, outputSize);
}

void EncodeCore(benchmark::State& state, const Kernel* kernel,
                std::size_t size) {
  const auto& bytes = Data(size);
  std::vector<char> text(quill::base64::EncodedLength(size));
  for (auto _ : state) {
    quill::base64::EncodeWith(*kernel, bytes, text);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  Report(state, size, text.size());
}

void EncodeBuffer(benchmark::State& state, const Kernel* kernel,
                  std::size_t size) {
  const auto& bytes = Data(size);
  const quill::base64::KernelOverride use(*kernel);
  std::uint32_t length = 0;
  for (auto _ : state) {
    Base64Encode(bytes.data(), static_cast<std::uint32_t>(size), &length);
    benchmark::DoNotOptimize(g_pEncodeBuffer);
    benchmark::ClobberMemory();
    FreeBase64Buffers();
  }
  Report(state, size, length);
}

void DecodeCore(benchmark::State& state, const Kernel* kernel,
                std::size_t size) {
  const auto& text = Text(size);
  std::vector<std::uint8_t> bytes(size);
  for (auto _ : state) {
    quill::base64::DecodeWith(*kernel, text, bytes);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  Report(state, size, size);
}

void DecodeBuffer(benchmark::State& state, const Kernel* kernel,
                  std::size_t size) {
  const auto& text = Text(size);
  const quill::base64::KernelOverride use(*kernel);
  std::uint32_t length = 0;
  for (auto _ : state) {
    Base64Decode(text.data(), static_cast<std::uint32_t>(text.size()), &length);
    benchmark::DoNotOptimize(g_pDecodeBuffer);
    benchmark::ClobberMemory();
    FreeBase64Buffers();
  }
  Report(state, size, size);
}

void RegisterAll() {
  using Row = void (*)(benchmark::State&, const Kernel*, std::size_t);
  const std::pair<const char*, Row> rows[] = {{"encode_core", EncodeCore},
                                              {"Base64Encode", EncodeBuffer},
                                              {"decode_core", DecodeCore},
                                              {"Base64Decode", DecodeBuffer}};
  for (const std::size_t size : kSizes) {
    const std::size_t textSize = quill::base64::EncodedLength(size);
    benchmark::RegisterBenchmark(
        ("malloc_memcpy/encode/" + SizeName(size)).c_str(),
        [=](benchmark::State& state) { MemcpyRow(state, size, textSize); })
        ->UseRealTime();
    benchmark::RegisterBenchmark(
        ("malloc_memcpy/decode/" + SizeName(size)).c_str(),
        [=](benchmark::State& state) { MemcpyRow(state, size, size); })
        ->UseRealTime();
    for (const auto& [rowName, row] : rows) {
      for (const Kernel* kernel : quill::base64::AllKernels()) {
        if (!kernel->Usable()) continue;
        const std::string name =
            std::string(rowName) + "/" + kernel->name + "/" + SizeName(size);
        benchmark::RegisterBenchmark(
            name.c_str(),
            [=](benchmark::State& state) { row(state, kernel, size); })
            ->UseRealTime();
      }
    }
  }
}

std::string KernelSummary() {
  std::string usable;
  std::string absent;
  for (const Kernel* kernel : quill::base64::AllKernels()) {
    (kernel->Usable() ? usable : absent) += std::string(" ") + kernel->name;
  }
  return "usable:" + usable +
         "; not usable here:" + (absent.empty() ? " none" : absent) +
         "; chosen: " + quill::base64::BestKernel().name;
}

}  // namespace

int main(int argc, char** argv) {
  InitBase64DecodeTable();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("codec kernels", KernelSummary());
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
