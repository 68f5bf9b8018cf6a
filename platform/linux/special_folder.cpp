// Linux has no shell folders of the Windows kind: every lookup fails. The
// program's own folder comes from /proc/self/exe.
#include "platform/special_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace quill {
namespace {

class LinuxSpecialFolders final : public SpecialFolders {
 public:
  bool FindSendToFolder(char*) override { return false; }

  bool FindProgramFolder(std::string& folder) override {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) == sizeof path) return false;
    const std::string program(path, static_cast<size_t>(length));
    const auto slash = program.rfind('/');
    if (slash == std::string::npos) return false;
    folder = program.substr(0, slash == 0 ? 1 : slash);
    return true;
  }

  bool Exists(const std::string& path) override {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
  }
};

}  // namespace

std::unique_ptr<SpecialFolders> CreateSystemSpecialFolders() {
  return std::make_unique<LinuxSpecialFolders>();
}

}  // namespace quill
