// Runs against the real clipboard; under Wine that needs an X display.
#include "platform/clipboard.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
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

// The text made in the clipboard's own block: parts written in place and
// parts copied there join into one CF_TEXT with its terminating zero.
TEST(Win32ClipboardTest, PartsWrittenInPlaceOrCopiedMakeOneText) {
  const auto text = quill::CreateSystemClipboard()->StartText(12);
  ASSERT_NE(text, nullptr);
  char* place = text->Place(4);
  ASSERT_NE(place, nullptr);
  std::memcpy(place, "TWFu", 4);
  ASSERT_TRUE(text->Add(place, 4));
  ASSERT_TRUE(text->Add("TWFu", 4));
  place = text->Place(4);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(text->Place(5), nullptr) << "past the text's end";
  std::memcpy(place, "TQ==", 4);
  ASSERT_TRUE(text->Add(place, 4));
  ASSERT_TRUE(text->Finish());
  EXPECT_EQ(ReadText(), "TWFuTWFuTQ==");
}

// A text that does not come to its announced length, one that is never
// finished, and one whose block cannot be had leave the clipboard as it
// was.
TEST(Win32ClipboardTest, IncompleteOrUnheldTextLeavesTheClipboard) {
  ASSERT_TRUE(Copy("before"));
  {
    const auto text = quill::CreateSystemClipboard()->StartText(8);
    ASSERT_TRUE(text->Add("TWFu", 4));
    EXPECT_FALSE(text->Finish()) << "short";
  }
  {
    const auto text = quill::CreateSystemClipboard()->StartText(4);
    ASSERT_TRUE(text->Add("TW", 2));
    EXPECT_FALSE(text->Add("Fu==", 4));
    EXPECT_FALSE(text->Finish()) << "overrun";
  }
  {
    const auto text = quill::CreateSystemClipboard()->StartText(4);
    ASSERT_TRUE(text->Add("TWFu", 4));
  }  // never finished
  EXPECT_EQ(quill::CreateSystemClipboard()->StartText(UINT64_MAX), nullptr);
  EXPECT_EQ(ReadText(), "before");
}

}  // namespace
