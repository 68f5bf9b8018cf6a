// Runs against the real clipboard; under Wine that needs an X display.
#include "platform/clipboard.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

bool Copy(const std::string& text) {
  return quill::CreateSystemClipboard()->SetText(text.c_str(), text.size());
}

// The clipboard's CF_TEXT, or nothing when it holds none.
std::optional<std::string> ReadText() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::string> text;
  if (const HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const auto* chars = static_cast<const char*>(GlobalLock(data))) {
      text.emplace(chars, strnlen(chars, GlobalSize(data)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

TEST(Win32ClipboardTest, TextComesBackAsCfText) {
  std::string large(300000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = "AZaz09+/="[i % 9];
  for (const std::string& text : {std::string("TWFu"), large, std::string()}) {
    ASSERT_TRUE(Copy(text)) << text.size();
    EXPECT_EQ(ReadText(), text) << text.size();
  }
}

TEST(Win32ClipboardTest, ReplacesTheWholeContent) {
  const UINT otherFormat = RegisterClipboardFormatA("Quillverantix test");
  ASSERT_NE(otherFormat, 0u);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_NE(SetClipboardData(otherFormat, block), nullptr);
  CloseClipboard();

  ASSERT_TRUE(Copy("TQ=="));
  EXPECT_FALSE(IsClipboardFormatAvailable(otherFormat));
  EXPECT_EQ(ReadText(), "TQ==");
}

TEST(Win32ClipboardTest, FailsWhileAnotherHolderKeepsTheClipboard) {
  ASSERT_TRUE(Copy("before"));
  // Another thread opens the clipboard for a window of its own and keeps it
  // until told to let go, so every attempt to open it fails.
  const HANDLE opened = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  bool held = false;
  std::thread holder([&] {
    const HWND window =
        CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                        nullptr, nullptr);
    held = window != nullptr && OpenClipboard(window);
    SetEvent(opened);
    WaitForSingleObject(release, INFINITE);
    if (held) CloseClipboard();
    if (window != nullptr) DestroyWindow(window);
  });
  WaitForSingleObject(opened, INFINITE);
  const bool copied = held && Copy("after");
  SetEvent(release);
  holder.join();
  CloseHandle(opened);
  CloseHandle(release);

  ASSERT_TRUE(held);
  EXPECT_FALSE(copied);
  EXPECT_EQ(ReadText(), "before");
}

}  // namespace
