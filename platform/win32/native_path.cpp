#include "platform/native_path.h"

#include <windows.h>

#include "platform/win32/full_path.h"

namespace quill {
namespace {

void AppendUtf8(std::string& out, unsigned long code) {
  const auto byte = [&](unsigned long value) {
    out += static_cast<char>(value);
  };
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xC0 | (code >> 6));
    byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    byte(0xE0 | (code >> 12));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  } else {
    byte(0xF0 | (code >> 18));
    byte(0x80 | ((code >> 12) & 0x3F));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  }
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A path in verbatim ("\\?\") or device ("\\.\") form, which a current
// folder cannot be.
bool IsVerbatimOrDevice(const NativePath& path) {
  return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\");
}

}  // namespace

// The system keeps a current folder, with a trailing backslash, in MAX_PATH
// characters, and enters another folder for a name that ends in "." or a
// blank.
bool CanBeCurrentFolder(const NativePath& folder) {
  if (IsVerbatimOrDevice(folder) || win32::HasNameThatLosesItsEnd(folder))
    return false;
  const std::wstring full = FullPath(folder);
  const bool trailing = !full.empty() && full.back() == L'\\';
  return full.size() + (trailing ? 0 : 1) < MAX_PATH;
}

bool NamesFolder(const NativePath& path) {
  const auto exact = win32::SystemPath(path);
  if (!exact) return false;
  const DWORD attributes = GetFileAttributesW(exact->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

NativePath FullPath(const NativePath& path) {
  if (IsVerbatimOrDevice(path)) return path;
  const std::wstring full = win32::HasNameThatLosesItsEnd(path)
                                ? win32::ExactFullPath(path)
                                : win32::FullPath(path);
  return full.empty() ? path : full;
}

// Each pair as its character; an unpaired surrogate in the three bytes it
// would take if it were a character (ED A0 80 to ED BF BF), which are not
// UTF-8 and so are shown escaped, never as U+FFFD or another name's letter.
std::string PathForShowing(const NativePath& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if (IsHighSurrogate(c) && i + 1 < path.size() &&
        IsLowSurrogate(path[i + 1])) {
      AppendUtf8(out, 0x10000 +
                          ((static_cast<unsigned long>(c) - 0xD800) << 10) +
                          (static_cast<unsigned long>(path[i + 1]) - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, static_cast<unsigned long>(c));
    }
  }
  return out;
}

std::string JoinForShowing(const std::string& folder, const std::string& name) {
  // "C:" is drive C's current folder: "C:name" is in it, "C:\name" is not.
  const bool drive = folder.size() == 2 && folder[1] == ':';
  if (drive ||
      (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')))
    return folder + name;
  return folder + "\\" + name;
}

}  // namespace quill
