// The system clipboard, as plain text.
#pragma once

#include <cstdint>
#include <memory>

namespace quill {

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Gets ready to take a text, ahead of SetText(), so that what the
  // hand-off needs first can start while other work goes on. Optional.
  // Changes nothing on the clipboard, also when SetText() never follows.
  virtual void Prepare() {}

  // Replaces the clipboard's whole content with the `length` characters at
  // `text`, which need not be followed by a terminating zero (the text may
  // be a mapped file's pages, which end with it). Returns false when the
  // text could not be placed there.
  virtual bool SetText(const char* text, std::uint32_t length) = 0;
};

std::unique_ptr<Clipboard> CreateSystemClipboard();

}  // namespace quill
