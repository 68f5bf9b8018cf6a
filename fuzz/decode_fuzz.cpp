// Feeds arbitrary bytes to the decoder and checks every call against the
// independent model: the global-buffer interface with its messages and
// buffer, and the pure core writing into outputs of every shorter length.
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
#include "decode_model.h"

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
  return 0;
}
