// Throughput of the encoder and the decoder, through the pure core and
// through the global-buffer interface (which adds the allocation).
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

// Decoding is measured in decoded bytes, so its figures compare with the
// encoder's.
std::vector<char> RandomText(std::size_t byteCount) {
  const auto bytes = RandomBytes(byteCount);
  std::vector<char> text(quill::base64::EncodedLength(bytes.size()));
  quill::base64::Encode(bytes, text);
  return text;
}

void BM_DecodeCore(benchmark::State& state) {
  const auto text = RandomText(static_cast<std::size_t>(state.range(0)));
  std::vector<std::uint8_t> output(quill::base64::DecodedLength(text));
  for (auto _ : state) {
    quill::base64::Decode(text, output);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeCore)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);

void BM_Base64Decode(benchmark::State& state) {
  InitBase64DecodeTable();
  const auto text = RandomText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::uint32_t length = 0;
    Base64Decode(text.data(), static_cast<std::uint32_t>(text.size()), &length);
    benchmark::DoNotOptimize(g_pDecodeBuffer);
    FreeBase64Buffers();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64Decode)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);

}  // namespace
