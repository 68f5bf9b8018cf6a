// Feeds arbitrary bytes to the decoder and checks every call against the
// independent model: the global-buffer interface with its messages and
// buffer, the pure core writing into outputs of every shorter length, and
// every codec kernel this processor runs, decoding the bytes as text and
// encoding them as data.
// Built with address and undefined-behaviour sanitizers, so any read or
// write outside the input, the buffer or the output stops the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "codec/base64.h"
#include "codec/base64_core.h"
#include "codec/base64_kernels.h"
#include "decode_model.h"
#include "encode_model.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "decoder differs from the model: %s\n", what.c_str());
  std::abort();
}

// The core with an exact-size output that ends before DecodedLength(): it
// must write exactly the first bytes the model gives, and nothing beyond.
void CheckShortOutput(std::string_view text, const std::uint8_t* data) {
  const auto expected = quill::testing::ModelDecode(text);
  if (!expected || expected->empty()) return;
  const std::size_t size = data[0] % expected->size();
  const std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[size]);
  quill::base64::Decode(text, {output.get(), size});
  if (!std::equal(output.get(), output.get() + size, expected->begin())) {
    Fail("short output");
  }
}

// Each kernel on exact-size heap copies, against the models.
void CheckKernels(std::string_view text) {
  const std::unique_ptr<char[]> input(new char[text.size()]);
  std::copy(text.begin(), text.end(), input.get());
  const auto expectedBytes = quill::testing::ModelDecode(text);
  const std::string expectedText = quill::testing::ModelEncode(text);
  const std::span<const std::uint8_t> data(
      reinterpret_cast<const std::uint8_t*>(input.get()), text.size());

  for (const quill::base64::Kernel* kernel : quill::base64::AllKernels()) {
    if (!kernel->Usable()) continue;
    if (expectedBytes) {
      const std::size_t size = expectedBytes->size();
      const std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[size]);
      quill::base64::DecodeWith(*kernel, {input.get(), text.size()},
                                {output.get(), size});
      if (!std::equal(output.get(), output.get() + size,
                      expectedBytes->begin())) {
        Fail(std::string("kernel decode: ") + kernel->name);
      }
    }
    const std::size_t length = expectedText.size();
    const std::unique_ptr<char[]> encoded(new char[length]);
    quill::base64::EncodeWith(*kernel, data, {encoded.get(), length});
    if (!std::equal(encoded.get(), encoded.get() + length,
                    expectedText.begin())) {
      Fail(std::string("kernel encode: ") + kernel->name);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const bool initialised = (InitBase64DecodeTable(), true);
  (void)initialised;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string difference = quill::testing::CheckDecodeAgainstModel(text);
  FreeBase64Buffers();
  if (!difference.empty()) Fail(difference);
  if (size > 0) CheckShortOutput(text, data);
  CheckKernels(text);
  return 0;
}
