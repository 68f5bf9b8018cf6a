#include "platform/win32/own_name.h"

#include <windows.h>

namespace quill::win32 {

std::wstring::size_type NameStart(std::wstring_view path) {
  const auto separator = path.find_last_of(L"\\/:");
  return separator == std::wstring_view::npos ? 0 : separator + 1;
}

bool NamedByOwnName(std::wstring_view path, std::wstring_view ownName) {
  const std::wstring_view spelled = path.substr(NameStart(path));
  // The ordinal comparison with case ignored uses the system's table of
  // upper-case letters, as NTFS does: no linguistic equivalences ("ß" is
  // not "SS").
  return CompareStringOrdinal(spelled.data(), static_cast<int>(spelled.size()),
                              ownName.data(), static_cast<int>(ownName.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace quill::win32
