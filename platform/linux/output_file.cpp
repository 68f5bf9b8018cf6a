#include "platform/linux/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/carry_over.h"
#include "platform/linux/file_identity.h"
#include "platform/linux/interruption.h"
#include "platform/linux/open_regular.h"
#include "platform/linux/placement.h"
#include "platform/linux/unique_fd.h"
#include "platform/replacement.h"

namespace quill::linux_sys {
namespace {

std::string::size_type NameStart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The folder holding `path`, as a path to it.
std::string FolderOf(const std::string& path) {
  const auto nameStart = NameStart(path);
  return nameStart == 0 ? std::string(".") : path.substr(0, nameStart);
}

// The rule of the system's fs.protected_symlinks, applied whatever the
// machine's setting: in a sticky, world-writable folder anyone may plant a
// link, so one is followed only when its owner is this process's user or
// the folder's owner.
bool MayFollow(const std::string& link, const struct stat& linkStatus) {
  if (linkStatus.st_uid == ::geteuid()) return true;
  struct stat folder {};
  if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if ((folder.st_mode & kShared) != kShared) return true;
  return folder.st_uid == linkStatus.st_uid;
}

// The name a write to `path` finally lands on: symbolic links are followed
// (as the system would, at most 40 of them), so that the link stays and its
// target is replaced. A link to a missing file gives that missing name.
// Empty when a link on the way may not be followed.
std::optional<std::string> FollowLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
      return path;
    if (!MayFollow(path, status)) return std::nullopt;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || length == sizeof target) return path;
    const std::string next(target, static_cast<std::size_t>(length));
    path = next.front() == '/' ? next : path.substr(0, NameStart(path)) + next;
  }
  return path;
}

// The existing file `name` of `folderFd`, open for writing, if there is one
// and it may be replaced: a regular file this process could write, not
// `mustDiffer`, not planted in a sticky folder by a third user. False when
// it may not be replaced; `old` stays closed when there is none. What may
// not be replaced is refused unopened: opening a FIFO would release the
// process waiting at its other end, opening another user's file could wait
// on their lease.
bool OpenReplaced(int folderFd, const std::string& name,
                  const FileIdentity* mustDiffer, UniqueFd& old,
                  struct stat& status) {
  struct stat folder {};
  const bool folderSeen = ::fstat(folderFd, &folder) == 0;
  const auto mayReplace = [&](const struct stat& file) {
    // Linux names have no aliases: a path names a file by its own name.
    return folderSeen &&
           MayReplace({.regular = S_ISREG(file.st_mode),
                       .namedByOwnName = true,
                       .identity = IdentityOf(file),
                       .inStickyFolder = (folder.st_mode & S_ISVTX) != 0,
                       .ownedByRunner = file.st_uid == ::geteuid(),
                       .ownedByFolderOwner = file.st_uid == folder.st_uid},
                      mustDiffer);
  };
  // A link put there since the path was resolved is not followed.
  const int fd =
      OpenRegular(folderFd, name, O_WRONLY, false, status, mayReplace);
  if (fd == -1) return errno == ENOENT;
  old = UniqueFd(fd);
  return true;
}

// Creates an unnamed file in `folder`; -1 with errno set on failure.
int CreateUnnamed(int folder) {
  const int fd =
      ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode_t{0666});
  if (fd == -1) return -1;
  // The file gets its name through /proc; without that it never could.
  if (::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
    ::close(fd);
    errno = EOPNOTSUPP;
    return -1;
  }
  return fd;
}

// True when `error`, from creating an unnamed file, means only that the
// system or the file system has no such files.
bool MeansUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

mode_t NewFilePermissions() { return 0666 & ~CurrentUmask(); }

// A hidden name for the new file that replaces `name`, with a random part
// of its own.
std::string RandomHiddenName(const std::string& name) {
  unsigned char random[kHiddenRandomLength] = {};
  if (::getrandom(random, sizeof random, 0) != sizeof random) {
    for (auto& byte : random) byte = static_cast<unsigned char>(std::rand());
  }
  return HiddenName<char>(name, random);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `folder` names the file open as `fd`, without following
// a link.
bool StillNamed(int folder, const char* name, int fd) {
  struct stat named {};
  struct stat open {};
  return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &open) == 0 && SameFile(named, open);
}

// A hidden file is visible to other runs' clean-up from the instant it is
// created, and its lock can only be taken after that: in between, a run
// cleaning up may take the lock first and remove the file. So clean-up
// removes only a file whose lock it holds and that its name still names
// (RemoveIfAbandoned), and the creating run owns its file only once it holds
// the lock and the name still names that file. If clean-up holds the lock
// first, it is removing the file: the run lets it go and takes a new name.
// If clean-up has already removed it and let the lock go, the run's lock is
// on a file without that name any more, which the check after it finds.
// Once both hold, no other run can take the lock, so none removes the file.
enum class Claim { kOwned, kUnlockable, kLost };

Claim ClaimCreated(int folder, const std::string& name, int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Where the file system has no locks nothing is marked, and nothing is
    // ever taken for abandoned either.
    return errno == EWOULDBLOCK ? Claim::kLost : Claim::kUnlockable;
  }
  return StillNamed(folder, name.c_str(), fd) ? Claim::kOwned : Claim::kLost;
}

// Creates the new file that replaces `name` in `folder` under a hidden name
// of its own, which `temporary` receives, and locks it as a live run's (see
// ClaimCreated); -1 on failure.
int CreateHidden(int folder, const std::string& name, std::string& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = RandomHiddenName(name);
    UniqueFd fd(::openat(folder, temporary.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_t{0600}));
    if (!fd.IsValid()) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A file lost to clean-up is that run's to remove, whether or not it
    // still has the name: removing the name here could remove another's.
    if (ClaimCreated(folder, temporary, fd.Get()) != Claim::kLost)
      return fd.Release();
  }
  return -1;
}

// Marks the new file `fd` as owned by a live run. The lock goes only with
// the file's last descriptor, which the system closes however the run ends,
// SIGKILL included. An unnamed file is locked before it can have a name, so
// no other run ever sees it unlocked.
void MarkOwned(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

// What the name `entry` in `folder` shows, not following a link: decided
// before anything is opened.
std::optional<struct stat> LookAt(int folder, const char* entry) {
  struct stat status {};
  if (::fstatat(folder, entry, &status, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  return status;
}

// Removes the hidden file `entry` of `folder` if it may go: it is the
// runner's, no run holds its lock any more, and the name is still that
// file's. Another user's file is never opened: an open could wait on
// their lease, and it is not ours to remove. The runner's own is opened
// without waiting (a lease of its own, a FIFO swapped in) and must be the
// file looked at.
void RemoveIfAbandoned(int folder, const char* entry) {
  const auto seen = LookAt(folder, entry);
  if (!seen) return;
  Leftover leftover = {.regular = S_ISREG(seen->st_mode),
                       .ownedByRunner = seen->st_uid == ::geteuid()};
  if (!MayOpenLeftover(leftover)) return;
  constexpr int kWithoutWaiting =
      O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  UniqueFd file(::openat(folder, entry, O_RDONLY | kWithoutWaiting));
  // A file of ours that we may only write (mode 200, say).
  if (!file.IsValid() && errno == EACCES)
    file = UniqueFd(::openat(folder, entry, O_WRONLY | kWithoutWaiting));
  struct stat opened {};
  if (!file.IsValid() || ::fstat(file.Get(), &opened) != 0 ||
      !SameFile(opened, *seen)) {
    return;
  }
  leftover.heldByLiveRun = ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0;
  if (!MayRemove(leftover)) return;
  if (StillNamed(folder, entry, file.Get())) ::unlinkat(folder, entry, 0);
}

// Removes what earlier runs that wrote `name` in `folderFd` left when they
// were killed with their new file under its hidden name.
void RemoveAbandoned(int folderFd, std::string_view name) {
  UniqueFd listed(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* folder = listed.IsValid() ? ::fdopendir(listed.Get()) : nullptr;
  if (folder == nullptr) return;
  listed.Release();  // the listing owns it now
  while (const dirent* entry = ::readdir(folder)) {
    if (IsHiddenNameOf<char>(entry->d_name, name))
      RemoveIfAbandoned(::dirfd(folder), entry->d_name);
  }
  ::closedir(folder);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path,
                                               const FileIdentity* mustDiffer) {
  const auto destination = FollowLinks(path);
  if (!destination) {
    errno = EACCES;  // as the system's protected_symlinks answers
    return nullptr;
  }
  // Every later step is taken in this folder, even if a folder on the path
  // is renamed or swapped for a link meanwhile.
  UniqueFd folder(
      ::open(FolderOf(*destination).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsValid()) return nullptr;
  const std::string name = destination->substr(NameStart(*destination));
  if (!MayPutInPlace(PlacementIn(folder.Get(), name))) {
    errno = EPERM;  // as a rename in an append-only folder answers
    return nullptr;
  }
  UniqueFd old;
  struct stat oldStatus {};
  if (!OpenReplaced(folder.Get(), name, mustDiffer, old, oldStatus))
    return nullptr;

  RemoveAbandoned(folder.Get(), name);
  std::unique_ptr<OutputFile> file(new OutputFile(std::move(folder), name));
  file->fd_ = CreateUnnamed(file->folder_.Get());
  if (file->fd_ != -1) {
    MarkOwned(file->fd_);
  } else {
    if (!MeansUnsupported(errno)) return nullptr;
    std::string temporary;
    InterruptionsDeferred deferred;
    file->fd_ = CreateHidden(file->folder_.Get(), name, temporary);
    if (file->fd_ == -1) return nullptr;
    file->temporary_ = std::move(temporary);
    RemoveOnInterruption(file->folder_.Get(), file->temporary_.c_str());
  }

  bool carried = true;  // an unnamed file is created as any new file is
  if (old.IsValid()) {
    carried = CarryOver(old.Get(), oldStatus, file->fd_);
  } else if (!file->temporary_.empty()) {
    carried = ::fchmod(file->fd_, NewFilePermissions()) == 0;
  }
  if (!carried) return nullptr;
  return file;
}

OutputFile::OutputFile(UniqueFd folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

OutputFile::~OutputFile() {
  InterruptionsDeferred deferred;
  Discard();
}

void OutputFile::Discard() {
  // errno still tells why the file is discarded, after a failure.
  const int failure = errno;
  // The name goes while the lock still shows the file as ours: once it is
  // let go, another run may remove the file, and the name be taken anew.
  if (!temporary_.empty()) {
    ::unlinkat(folder_.Get(), temporary_.c_str(), 0);
    ForgetTemporaryFile();
    temporary_.clear();
  }
  if (fd_ != -1) ::close(std::exchange(fd_, -1));
  errno = failure;
}

bool OutputFile::Place() {
  // Interruptions wait until the file has the destination's name, or none.
  InterruptionsDeferred deferred;
  if (temporary_.empty()) {
    // A name of its own first: linkat() will not replace an existing file.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    std::string name;
    for (int attempt = 0;; ++attempt) {
      name = RandomHiddenName(name_);
      if (::linkat(AT_FDCWD, self.c_str(), folder_.Get(), name.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
        break;
      }
      if (errno != EEXIST || attempt == 100) {
        Discard();
        return false;
      }
    }
    temporary_ = std::move(name);
  }
  // The lock stays until the file has its final name: a copy of the
  // descriptor keeps it while the file is closed, which is when the file
  // system reports the last write's failure.
  const UniqueFd lockKeeper(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
  const int result = ::close(std::exchange(fd_, -1));
  // Linux releases the descriptor even when close() is interrupted.
  const bool closed = result == 0 || errno == EINTR;
  if (!lockKeeper.IsValid() || !closed ||
      ::renameat(folder_.Get(), temporary_.c_str(), folder_.Get(),
                 name_.c_str()) != 0) {
    Discard();
    return false;
  }
  temporary_.clear();
  ForgetTemporaryFile();
  return true;
}

}  // namespace quill::linux_sys
