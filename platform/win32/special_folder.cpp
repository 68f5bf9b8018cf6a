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
};

static_assert(MAX_PATH == kPathBufferSize);

}  // namespace

std::unique_ptr<SpecialFolders> CreateSystemSpecialFolders() {
  return std::make_unique<ShellSpecialFolders>();
}

}  // namespace quill
