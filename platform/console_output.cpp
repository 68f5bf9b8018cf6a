#include "platform/console_output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace quill {
namespace {

constexpr std::string_view kTextLineEnd = "\r\n";

// The C run time's standard output. On Windows it is a text-mode stream, so
// each "\n" goes out as "\r\n", as the program's messages expect.
class StandardOutput final : public OutputSink {
 public:
  void Write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  bool ShowsNamesEscaped() const override {
    return StandardOutputShowsNamesEscaped();
  }
  void WriteCause(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  bool CausesShowNamesEscaped() const override {
    return StandardErrorShowsNamesEscaped();
  }
};

StandardOutput standardOutput;
OutputSink* currentSink = &standardOutput;

// `text` with its line ends in the platform's form.
std::string WithConsoleLineEnds(std::string_view text) {
  std::string converted;
  converted.reserve(text.size());
  while (true) {
    const auto end = text.find(kTextLineEnd);
    converted.append(text.substr(0, end));
    if (end == std::string_view::npos) return converted;
    converted.append(kConsoleLineEnd);
    text.remove_prefix(end + kTextLineEnd.size());
  }
}

}  // namespace

void Print(std::string_view text) {
  if (kConsoleLineEnd == kTextLineEnd) {
    currentSink->Write(text);
  } else {
    currentSink->Write(WithConsoleLineEnds(text));
  }
}

void PrintFormatted(const char* format, ...) {
  // Only the format is the program's own text; converted before the
  // arguments go in, so that a "\r\n" inside a path stays as it is.
  const std::string ownFormat = WithConsoleLineEnds(format);
  std::va_list args;
  va_start(args, format);
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, ownFormat.c_str(), measure);
  va_end(measure);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, ownFormat.c_str(), args);
    currentSink->Write(text);
  }
  va_end(args);
}

void PrintCause(std::string_view line) {
  if (!kCausesOnStandardError) return;
  std::string whole(line);
  whole += '\n';
  currentSink->WriteCause(whole);
}

bool CauseNamesShownEscaped() { return currentSink->CausesShowNamesEscaped(); }

bool NamesShownEscaped() { return currentSink->ShowsNamesEscaped(); }

void EndOpenMessage() {
  if (!kOpenMessageEnd.empty()) currentSink->Write(kOpenMessageEnd);
}

ScopedOutputSink::ScopedOutputSink(OutputSink& sink) : previous_(currentSink) {
  currentSink = &sink;
}
ScopedOutputSink::~ScopedOutputSink() { currentSink = previous_; }

}  // namespace quill
