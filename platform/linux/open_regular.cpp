#include "platform/linux/open_regular.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quill::linux_sys {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Without /proc a handle cannot be reopened: the path is opened again, in a
// way that never waits (O_NONBLOCK), and must still be the file looked at.
// Something swapped in for it meanwhile is refused, but it has been opened.
int ReopenByPath(int folder, const std::string& path, int flags,
                 const struct stat& expected) {
  const int fd = ::openat(folder, path.c_str(), flags | O_NONBLOCK);
  if (fd == -1) return -1;
  struct stat status {};
  const int fileFlags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      !SameFile(status, expected) || fileFlags == -1 ||
      ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) == -1) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Opens the file at `path` once, as OpenRegular() does.
int OpenRegularOnce(int folder, const std::string& path, int access,
                    bool followLinks, struct stat& status,
                    const std::function<bool(const struct stat&)>& mayOpen) {
  const int noFollow = followLinks ? 0 : O_NOFOLLOW;
  const int handle =
      ::openat(folder, path.c_str(), O_PATH | O_CLOEXEC | noFollow);
  if (handle == -1) return -1;
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(handle);
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  if (!mayOpen(status)) {
    ::close(handle);
    errno = EACCES;
    return -1;
  }
  const int flags = access | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(("/proc/self/fd/" + std::to_string(handle)).c_str(), flags);
  const int openError = errno;
  ::close(handle);
  // ENOENT for a handle that is open: /proc is not there.
  if (fd == -1 && openError == ENOENT)
    return ReopenByPath(folder, path, flags | noFollow, status);
  errno = openError;
  return fd;
}

}  // namespace

int OpenRegular(const std::string& path, int access, bool followLinks,
                struct stat& status) {
  return OpenRegular(AT_FDCWD, path, access, followLinks, status,
                     [](const struct stat&) { return true; });
}

int OpenRegular(int folder, const std::string& path, int access,
                bool followLinks, struct stat& status,
                const std::function<bool(const struct stat&)>& mayOpen) {
  // ESTALE: the file looked at was removed before it was opened (a run
  // renamed its new .TXT over it, say), on a file system that cannot open a
  // removed file through its handle. The path names another file now, which
  // is looked at afresh.
  for (int attempt = 0;; ++attempt) {
    const int fd =
        OpenRegularOnce(folder, path, access, followLinks, status, mayOpen);
    if (fd != -1 || errno != ESTALE || attempt == 10) return fd;
  }
}

}  // namespace quill::linux_sys
