#include "platform/linux/placement.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace quill::linux_sys {
namespace {

struct Flags {
  bool appendOnly = false;
  bool immutable = false;
};

// Read through statx, which needs neither the right to read the file nor
// an open of it (an open could wait on another user's lease).
Flags FlagsOf(int folder, const char* name, int how) {
  struct statx status {};
  if (::statx(folder, name, how | AT_STATX_SYNC_AS_STAT, STATX_TYPE, &status) !=
      0) {
    return {};
  }
  return {.appendOnly = (status.stx_attributes & STATX_ATTR_APPEND) != 0,
          .immutable = (status.stx_attributes & STATX_ATTR_IMMUTABLE) != 0};
}

}  // namespace

Placement PlacementIn(int folder, const std::string& name) {
  const Flags folderFlags = FlagsOf(folder, "", AT_EMPTY_PATH);
  const Flags oldFlags = FlagsOf(folder, name.c_str(), AT_SYMLINK_NOFOLLOW);
  return {.folderAppendOnly = folderFlags.appendOnly,
          .folderImmutable = folderFlags.immutable,
          .oldFileFixed = oldFlags.appendOnly || oldFlags.immutable};
}

}  // namespace quill::linux_sys
