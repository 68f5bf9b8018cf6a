// The system clipboard, as plain text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quill {

// A text handed to the clipboard part by part, in order, while it is made.
// The clipboard changes only when Finish() confirms the whole text;
// destroyed before that, the hand-off leaves the clipboard as it was.
class ClipboardText {
 public:
  virtual ~ClipboardText() = default;

  // Hands over the next `length` characters, which the caller may change
  // once the call returns. False when the text can no longer reach the
  // clipboard; Finish() then reports the failure.
  virtual bool Add(const char* part, std::size_t length) = 0;

  // After the last part: true when the clipboard now holds the whole text.
  virtual bool Finish() = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Gets ready to take a text, ahead of SetText() or StartText(), so that
  // what the hand-off needs first can start while other work goes on.
  // Optional. Changes nothing on the clipboard, also when no text follows.
  virtual void Prepare() {}

  // Replaces the clipboard's whole content with the `length` characters at
  // `text`, which need not be followed by a terminating zero. Returns false
  // when the text could not be placed there.
  virtual bool SetText(const char* text, std::uint32_t length) = 0;

  // Starts a text that is handed over in parts, for a clipboard that can
  // take one that way; null for one that takes only a whole text.
  virtual std::unique_ptr<ClipboardText> StartText() { return nullptr; }
};

std::unique_ptr<Clipboard> CreateSystemClipboard();

}  // namespace quill
