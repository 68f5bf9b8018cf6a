// Throughput of the encoder, through the pure core and through the
// global-buffer interface the program uses (which adds the allocation).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "codec/base64.h"
#include "codec/base64_core.h"

namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

void BM_EncodeCore(benchmark::State& state) {
  const auto input = RandomBytes(static_cast<std::size_t>(state.range(0)));
  std::vector<char> output(quill::base64::EncodedLength(input.size()));
  for (auto _ : state) {
    quill::base64::Encode(input, output);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeCore)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);

void BM_Base64Encode(benchmark::State& state) {
  const auto input = RandomBytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::uint32_t length = 0;
    Base64Encode(input.data(), static_cast<std::uint32_t>(input.size()),
                 &length);
    benchmark::DoNotOptimize(g_pEncodeBuffer);
    FreeBase64Buffers();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64Encode)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);

}  // namespace
