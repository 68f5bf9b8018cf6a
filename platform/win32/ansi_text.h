// The program's 8-bit text is in the ANSI code page (UTF-8 where the system
// grants the manifest's request); the system's own text is UTF-16.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace quill::win32 {

// `text` in the ANSI code page, as UTF-16; nothing when it holds bytes that
// are no text in that code page.
inline std::optional<std::wstring> Widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS,
                                         text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size,
                      wide.data(), length);
  return wide;
}

}  // namespace quill::win32
