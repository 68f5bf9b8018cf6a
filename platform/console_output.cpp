#include "platform/console_output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace quill {
namespace {

// The C run time's standard output. On Windows it is a text-mode stream, so
// each "\n" goes out as "\r\n", as the program's messages expect.
class StandardOutput final : public OutputSink {
 public:
  void Write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
};

StandardOutput standardOutput;
OutputSink* currentSink = &standardOutput;

}  // namespace

void Print(std::string_view text) { currentSink->Write(text); }

void PrintFormatted(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    Print(text);
  }
  va_end(args);
}

ScopedOutputSink::ScopedOutputSink(OutputSink& sink) : previous_(currentSink) {
  currentSink = &sink;
}
ScopedOutputSink::~ScopedOutputSink() { currentSink = previous_; }

}  // namespace quill
