// Test helpers for the process-wide seams: captured standard output and a
// heap that refuses on cue.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console_output.h"
#include "platform/heap.h"

namespace quill::testing {

// Collects everything printed while it lives. `terminal` says whether it
// stands for a terminal, which shows names escaped, or a pipe or file.
class CapturedOutput final : public OutputSink {
 public:
  explicit CapturedOutput(bool terminal = false)
      : terminal_(terminal), scope_(*this) {}
  void Write(std::string_view text) override { text_ += text; }
  bool ShowsNamesEscaped() const override { return terminal_; }
  void WriteCause(std::string_view line) override { causes_ += line; }
  const std::string& Text() const { return text_; }
  // What went to standard error: the cause lines.
  const std::string& Causes() const { return causes_; }

 private:
  std::string text_;
  std::string causes_;
  bool terminal_;
  ScopedOutputSink scope_;
};

// A heap that refuses every request of at least `refuseFrom` bytes, and
// counts what is still held so tests can see leaks and double releases.
class TestHeap final : public Heap {
 public:
  explicit TestHeap(std::size_t refuseFrom = SIZE_MAX)
      : refuseFrom_(refuseFrom), scope_(*this) {}
  void* Allocate(std::size_t size) override {
    requests.push_back(size);
    if (size >= refuseFrom_) return nullptr;
    ++live;
    return std::malloc(size);
  }
  void Release(void* block) override {
    --live;
    std::free(block);
  }

  std::vector<std::size_t> requests;
  int live = 0;

 private:
  std::size_t refuseFrom_;
  ScopedHeap scope_;
};

}  // namespace quill::testing
