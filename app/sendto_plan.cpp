#include "app/sendto_plan.h"

#include <cstddef>

namespace quill {
namespace {

// The length of the drive that starts `path` ("C:"), 0 for none.
std::size_t DriveLength(const NativePath& path) {
  return kPathsHaveDrives && path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

}  // namespace

RunPlan PlanRun(const NativePath& file) {
  const std::size_t separator = file.find_last_of(kPathSeparators);
  if (separator == file.npos) {
    // "C:name" names a file in drive C's current folder.
    const std::size_t drive = DriveLength(file);
    if (drive > 0)
      return {file.substr(0, drive), file.substr(drive), file.substr(drive)};
    return {{}, file, file};
  }
  const NativePath name = file.substr(separator + 1);
  if (name.empty()) return {{}, file, file};
  NativePath folder = file.substr(0, separator);
  // A root, or a drive's root, keeps its separator.
  if (folder.size() == DriveLength(folder)) folder += kPathSeparator;
  // Too long for a current folder: the program gets the full path, which
  // its file layer opens whatever its length.
  if (!CanBeCurrentFolder(folder)) return {{}, FullPath(file), name};
  return {folder, name, name};
}

}  // namespace quill
