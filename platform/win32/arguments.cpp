#include "platform/arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/utf16.h"

namespace quill {

std::vector<std::string> GetArgumentsAsUtf8() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf16ToUtf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace quill
