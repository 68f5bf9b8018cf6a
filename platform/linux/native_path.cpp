#include "platform/native_path.h"

namespace quill {

// POSIX paths are bytes, and shown as they are: VisibleName() escapes what
// is not UTF-8.
std::string PathForShowing(const NativePath& path) { return path; }

std::string JoinForShowing(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace quill
