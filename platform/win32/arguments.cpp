/*
 * Splits the process's UTF-16 command line into arguments, leaving out the program name; the list
 * is empty when the split fails.
 */
#include "platform/arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace quill {

std::vector<NativePath> GetNativeArguments() {
  std::vector<NativePath> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(wide[i]);
  LocalFree(wide);
  return arguments;
}

}  // namespace quill
