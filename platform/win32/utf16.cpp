#include "platform/win32/utf16.h"

#include <windows.h>

namespace quill {
namespace {

std::wstring ToUtf16(UINT codePage, DWORD flags, std::string_view text,
                     bool& valid) {
  valid = true;
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  if (length <= 0) {
    valid = false;
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring Utf8ToUtf16(std::string_view text) {
  bool valid = false;
  return ToUtf16(CP_UTF8, 0, text, valid);
}

std::string Utf16ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr,
                                         0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

std::string ProgramTextToUtf8(std::string_view text) {
  // The program writes in its ANSI code page, which is UTF-8 wherever the
  // system honours its manifest; text in a legacy code page is hardly ever
  // valid UTF-8 as well.
  bool valid = false;
  ToUtf16(CP_UTF8, MB_ERR_INVALID_CHARS, text, valid);
  if (valid) return std::string(text);
  return Utf16ToUtf8(ToUtf16(CP_ACP, 0, text, valid));
}

}  // namespace quill
