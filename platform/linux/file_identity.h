// What makes two paths the same file on Linux, read from the file's status:
// for the input's version and for the output's rule of which file it must
// not replace.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/file.h"

namespace quill::linux_sys {

// The device and inode of the file that `status` describes.
inline FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace quill::linux_sys
