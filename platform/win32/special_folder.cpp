#include "platform/special_folder.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <cstring>

namespace quill {
namespace {

class ShellSpecialFolders final : public SpecialFolders {
 public:
  bool FindSendToFolder(char* buffer) override {
    // The shell may clear its buffer when it fails; a buffer of our own
    // keeps the caller's contents in that case.
    char path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_SENDTO, FALSE))
      return false;
    std::memcpy(buffer, path, kPathBufferSize);
    return true;
  }

  // In the ANSI code page, as the usage screen's other paths are.
  bool FindProgramFolder(std::string& folder) override {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return false;
    const std::string program(path, length);
    const auto separator = program.find_last_of("\\/");
    if (separator == std::string::npos) return false;
    folder = program.substr(0, separator);
    return true;
  }

  bool Exists(const std::string& path) override {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
};

static_assert(MAX_PATH == kPathBufferSize);

}  // namespace

std::unique_ptr<SpecialFolders> CreateSystemSpecialFolders() {
  return std::make_unique<ShellSpecialFolders>();
}

}  // namespace quill
