// Opening a path only when it names a regular file. Opening anything else
// can act on it: opening a FIFO releases a process waiting at its other
// end, opening a device can rewind a tape or hang up a line. So the path is
// first looked at through a handle that opens nothing (O_PATH), and only a
// regular file is then opened, through that handle, never through the path
// again: what is opened is the file that was looked at.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace quill::linux_sys {

// Opens the regular file at `path` with `access` (O_RDONLY or O_WRONLY;
// O_CLOEXEC and O_NOCTTY are added), following symbolic links only when
// `followLinks`, and fills `status`. Returns -1 with errno set when it cannot
// be opened: ENOENT when there is nothing at `path`, EISDIR when there is a
// folder, EINVAL when there is something else that is not a regular file,
// which is then left unopened.
int OpenRegular(const std::string& path, int access, bool followLinks,
                struct stat& status);

// The same for `path` taken in the folder open as `folder` (AT_FDCWD: the
// working folder), but the file is opened only when `mayOpen` accepts what
// was looked at (`status`); otherwise -1 with errno EACCES, and nothing
// opened: an open can wait on another user's lease.
int OpenRegular(int folder, const std::string& path, int access,
                bool followLinks, struct stat& status,
                const std::function<bool(const struct stat&)>& mayOpen);

}  // namespace quill::linux_sys
