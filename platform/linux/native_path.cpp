#include "platform/native_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quill {

// Any folder that can be opened can be entered, whatever its length.
bool CanBeCurrentFolder(const NativePath&) { return true; }

bool NamesFolder(const NativePath& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

NativePath FullPath(const NativePath& path) {
  if (path.empty() || path.front() == '/') return path;
  std::string folder(4096, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return path;
    folder.resize(folder.size() * 2);
  }
  folder.resize(folder.find('\0'));
  return folder == "/" ? folder + path : folder + "/" + path;
}

// POSIX paths are bytes, and shown as they are: VisibleName() escapes what
// is not UTF-8.
std::string PathForShowing(const NativePath& path) { return path; }

std::string JoinForShowing(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace quill
