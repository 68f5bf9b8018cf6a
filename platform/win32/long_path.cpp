/*
 * Turns a path into a form Windows calls take at any length. SystemPath() chooses the route:
 * verbatim input and paths with a short full form pass unchanged, longer ones go through
 * FullPath() and Verbatim(), and names ending in a dot or blank through ExactFullPath() instead.
 */
#include "platform/win32/long_path.h"

#include <windows.h>

#include <string_view>

#include "platform/win32/ansi_text.h"
#include "platform/win32/exact_path.h"

namespace quill::win32 {
namespace {

constexpr std::wstring_view kVerbatimPrefix = L"\\\\?\\";

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  // The system would take the dots and blanks off its names' ends.
  if (path.starts_with(kVerbatimPrefix)) return path;
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFullPathNameW(
        path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) return full.substr(0, length);
    // When the buffer is too small, the call returns the size needed, terminator included, so the
    // second attempt fits unless the current folder has changed to a longer one meanwhile.
    full.resize(length);
  }
  return {};
}

std::wstring Verbatim(const std::wstring& full) {
  if (full.starts_with(kVerbatimPrefix) || full.starts_with(L"\\\\.\\"))
    return full;
  // The two leading backslashes give way to the prefix: "\\server\share\a" becomes
  // "\\?\UNC\server\share\a".
  if (full.starts_with(L"\\\\"))
    return std::wstring(kVerbatimPrefix) + L"UNC\\" + full.substr(2);
  return std::wstring(kVerbatimPrefix) + full;
}

std::optional<std::wstring> SystemPath(const std::wstring& path) {
  if (path.starts_with(kVerbatimPrefix)) return path;
  // Such a name is reached only in verbatim form, which keeps it as it is.
  if (HasNameThatLosesItsEnd(path)) {
    const std::wstring exact = ExactFullPath(path);
    if (exact.empty()) return std::nullopt;
    return Verbatim(exact);
  }
  const std::wstring full = FullPath(path);
  // MAX_PATH counts the terminator, so 259 characters still fit and 260 go verbatim.
  if (full.empty() || full.size() < MAX_PATH) return path;
  return Verbatim(full);
}

std::optional<std::wstring> SystemPath(const std::string& path) {
  const auto wide = Widen(path);
  if (!wide) return std::nullopt;
  return SystemPath(*wide);
}

}  // namespace quill::win32
