// Standard output, the only place the program writes text to.
//
// Every print is flushed before it returns, so a console shows it at once
// and nothing is pending when the process waits for a key or ends. Tests
// capture the text by installing their own sink.
#pragma once

#include <string_view>

namespace quill {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(std::string_view text) = 0;
};

// Writes `text` exactly as it stands, never as a format.
void Print(std::string_view text);

// printf-style print; the formatted text goes through Print().
void PrintFormatted(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Routes Print() to `sink` for the lifetime of this object.
class ScopedOutputSink {
 public:
  explicit ScopedOutputSink(OutputSink& sink);
  ~ScopedOutputSink();
  ScopedOutputSink(const ScopedOutputSink&) = delete;
  ScopedOutputSink& operator=(const ScopedOutputSink&) = delete;

 private:
  OutputSink* previous_;
};

}  // namespace quill
