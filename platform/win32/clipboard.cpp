// The Windows clipboard: the text goes into a block of global memory that
// the clipboard takes over as CF_TEXT, with a terminating zero.
#include "platform/clipboard.h"

#include <windows.h>

#include <cstring>
#include <limits>

namespace quill {
namespace {

// Another program may hold the clipboard for a moment (a clipboard manager
// reading what we just put there, say); give it about a second.
constexpr int kOpenAttempts = 50;
constexpr DWORD kOpenPause = 20;  // milliseconds

bool OpenClipboardPatiently() {
  for (int attempt = 1;; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    if (attempt == kOpenAttempts) return false;
    Sleep(kOpenPause);
  }
}

// Hands `block` to the clipboard as its only content. True when the
// clipboard took it; the block then belongs to the clipboard.
bool HandOver(HGLOBAL block) {
  if (!OpenClipboardPatiently()) return false;
  const bool taken =
      EmptyClipboard() && SetClipboardData(CF_TEXT, block) != nullptr;
  // The data is placed once SetClipboardData returns; a failing close
  // changes nothing about that.
  CloseClipboard();
  return taken;
}

// The text is made in the block that the clipboard takes over: the one
// copy of it the process holds. Its parts are written in place, or copied
// there when they come from elsewhere.
class BlockHandOff final : public ClipboardText {
 public:
  // The hand-off of a text of `length` characters; null when the block for
  // it and its terminating zero cannot be had.
  static std::unique_ptr<BlockHandOff> Start(std::uint64_t length) {
    if (length >= std::numeric_limits<SIZE_T>::max()) return nullptr;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(length) + 1);
    if (block == nullptr) return nullptr;
    auto* text = static_cast<char*>(GlobalLock(block));
    if (text == nullptr) {
      GlobalFree(block);
      return nullptr;
    }
    return std::unique_ptr<BlockHandOff>(
        new BlockHandOff(block, text, static_cast<std::size_t>(length)));
  }

  ~BlockHandOff() override {
    if (block_ == nullptr) return;  // the clipboard's now
    if (text_ != nullptr) GlobalUnlock(block_);
    GlobalFree(block_);
  }
  BlockHandOff(const BlockHandOff&) = delete;
  BlockHandOff& operator=(const BlockHandOff&) = delete;

  char* Place(std::size_t length) override {
    return Fits(length) ? text_ + filled_ : nullptr;
  }

  bool Add(const char* part, std::size_t length) override {
    if (!Fits(length)) {
      overrun_ = true;
      return false;
    }
    if (part != text_ + filled_) std::memcpy(text_ + filled_, part, length);
    filled_ += length;
    return true;
  }

  bool Finish() override {
    if (text_ == nullptr || overrun_ || filled_ != length_) return false;
    text_[length_] = '\0';
    GlobalUnlock(block_);
    text_ = nullptr;
    if (!HandOver(block_)) return false;
    block_ = nullptr;
    return true;
  }

 private:
  BlockHandOff(HGLOBAL block, char* text, std::size_t length)
      : block_(block), text_(text), length_(length) {}

  bool Fits(std::size_t length) const {
    return text_ != nullptr && length <= length_ - filled_;
  }

  HGLOBAL block_;  // null once the clipboard has it
  char* text_;     // the locked block, until Finish()
  std::size_t length_;
  std::size_t filled_ = 0;
  bool overrun_ = false;  // more was added than the text's length
};

class WindowsClipboard final : public Clipboard {
 public:
  std::unique_ptr<ClipboardText> StartText(std::uint64_t length) override {
    return BlockHandOff::Start(length);
  }
};

}  // namespace

std::unique_ptr<Clipboard> CreateSystemClipboard() {
  return std::make_unique<WindowsClipboard>();
}

}  // namespace quill
