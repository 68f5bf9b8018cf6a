// Linux has no shell folders of the Windows kind: every lookup fails.
#include "platform/special_folder.h"

namespace quill {
namespace {

class LinuxSpecialFolders final : public SpecialFolders {
 public:
  bool FindSendToFolder(char*) override { return false; }
};

}  // namespace

std::unique_ptr<SpecialFolders> CreateSystemSpecialFolders() {
  return std::make_unique<LinuxSpecialFolders>();
}

}  // namespace quill
