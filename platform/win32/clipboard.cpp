// The Windows clipboard: the text goes into a block of global memory that
// the clipboard takes over as CF_TEXT.
#include "platform/clipboard.h"

#include <windows.h>

#include <cstring>

namespace quill {
namespace {

// Another program may hold the clipboard for a moment (a clipboard manager
// reading what we just put there, say); give it about a second.
constexpr int kOpenAttempts = 50;
constexpr DWORD kOpenPause = 20;  // milliseconds

// The text and its terminating zero in a new movable block; null on failure.
HGLOBAL CopyToGlobalBlock(const char* text, std::uint32_t length) {
  const SIZE_T size = SIZE_T{length} + 1;
  if (size == 0) return nullptr;  // length + 1 wrapped around
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return nullptr;
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(target, text, length);
  static_cast<char*>(target)[length] = '\0';
  GlobalUnlock(block);
  return block;
}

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

class WindowsClipboard final : public Clipboard {
 public:
  bool SetText(const char* text, std::uint32_t length) override {
    const HGLOBAL block = CopyToGlobalBlock(text, length);
    if (block == nullptr) return false;
    if (HandOver(block)) return true;
    GlobalFree(block);
    return false;
  }
};

}  // namespace

std::unique_ptr<Clipboard> CreateSystemClipboard() {
  return std::make_unique<WindowsClipboard>();
}

}  // namespace quill
