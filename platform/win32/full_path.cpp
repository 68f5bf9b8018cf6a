#include "platform/win32/full_path.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/win32/ansi_text.h"

namespace quill::win32 {
namespace {

constexpr std::wstring_view kVerbatimPrefix = L"\\\\?\\";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The path's names, split at its separators.
std::vector<std::wstring> Names(std::wstring_view path) {
  std::vector<std::wstring> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

bool LosesItsEnd(const std::wstring& name) {
  return name != L"." && name != L".." &&
         (name.back() == L'.' || name.back() == L' ');
}

// The length of the root that starts the full path `full`: "C:\" or
// "\\server\share\".
std::size_t RootLength(const std::wstring& full) {
  if (!full.starts_with(L"\\\\")) return full.size() < 3 ? full.size() : 3;
  std::size_t at = 2;
  for (int part = 0; part < 2 && at < full.size(); ++part) {
    while (at < full.size() && !IsSeparator(full[at])) ++at;
    if (at < full.size()) ++at;
  }
  return at;
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  if (path.starts_with(kVerbatimPrefix)) return path;
  // Room for the classic limit first; a longer full path is asked for again
  // with the size that answer gave (the current folder may have changed).
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFullPathNameW(
        path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) return full.substr(0, length);
    full.resize(length);
  }
  return {};
}

bool HasNameThatLosesItsEnd(const std::wstring& path) {
  const std::vector<std::wstring> names = Names(path);
  return std::any_of(names.begin(), names.end(), LosesItsEnd);
}

std::wstring ExactFullPath(const std::wstring& path) {
  std::size_t rest = 0;
  std::wstring start;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    start = path.substr(0, RootLength(path));
    rest = start.size();
  } else if (path.size() >= 2 && path[1] == L':') {
    rest = path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    start = FullPath(path.substr(0, rest));
  } else {
    rest = !path.empty() && IsSeparator(path[0]) ? 1 : 0;
    start = FullPath(rest == 1 ? L"\\" : L".");
  }
  if (start.empty()) return {};
  const std::size_t root = RootLength(start);
  std::vector<std::wstring> names =
      Names(std::wstring_view(start).substr(root));
  for (std::wstring& name : Names(std::wstring_view(path).substr(rest))) {
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
    } else if (name != L".") {
      names.push_back(std::move(name));
    }
  }
  std::wstring full = start.substr(0, root);
  if (!full.empty() && !IsSeparator(full.back())) full += L'\\';
  for (std::size_t i = 0; i < names.size(); ++i)
    full += (i > 0 ? L"\\" : L"") + names[i];
  return full;
}

std::wstring Verbatim(const std::wstring& full) {
  if (full.starts_with(kVerbatimPrefix) || full.starts_with(L"\\\\.\\"))
    return full;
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
  if (full.empty() || full.size() < MAX_PATH) return path;
  return Verbatim(full);
}

std::optional<std::wstring> SystemPath(const std::string& path) {
  const auto wide = Widen(path);
  if (!wide) return std::nullopt;
  return SystemPath(*wide);
}

}  // namespace quill::win32
