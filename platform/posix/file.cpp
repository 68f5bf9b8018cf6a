#include "platform/file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

#include "platform/posix/interruption.h"

namespace quill {
namespace {

FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino)};
}

bool ClearNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
}

std::string::size_type NameStart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The name a write to `path` finally lands on: symbolic links are followed
// (as the system would, at most 40 of them), so that the link stays and its
// target is replaced. A link to a missing file gives that missing name.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || length == sizeof target) break;
    const std::string next(target, static_cast<std::size_t>(length));
    path = next.front() == '/' ? next : path.substr(0, NameStart(path)) + next;
  }
  return path;
}

// What an existing file being replaced hands on to its replacement.
struct ReplacedFile {
  mode_t permissions;
  uid_t owner;
  gid_t group;
};

// Checks that the file at `path`, if there is one, may be replaced: it must
// be a regular file this process could open for writing, and not the
// protected file. Sets `replaced` when the file exists.
bool MayReplace(const std::string& path, const FileIdentity* mustDiffer,
                std::optional<ReplacedFile>& replaced) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd == -1) return errno == ENOENT;
  struct stat status {};
  const bool allowed = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                       !(mustDiffer && IdentityOf(status) == *mustDiffer);
  ::close(fd);
  if (allowed)
    replaced = ReplacedFile{static_cast<mode_t>(status.st_mode & 07777),
                            status.st_uid, status.st_gid};
  return allowed;
}

mode_t NewFilePermissions() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

class PosixFile final : public CFile {
 public:
  ~PosixFile() override { Abort(); }

  bool Open(const std::string& path, unsigned mode,
            const FileIdentity* mustDiffer) override {
    if (fd_ != -1) return false;
    return (mode & modeWrite) ? OpenOutput(path, mustDiffer) : OpenInput(path);
  }

  FileIdentity GetIdentity() const override { return identity_; }

  std::uint32_t GetLength() override {
    struct stat status {};
    if (fstat(fd_, &status) != 0 || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) >
            std::numeric_limits<std::uint32_t>::max()) {
      throw CFileException();
    }
    return static_cast<std::uint32_t>(status.st_size);
  }

  std::uint32_t Read(void* buffer, std::uint32_t count) override {
    auto* bytes = static_cast<char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
      const ssize_t got = ::read(fd_, bytes + done, Chunk(count - done));
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        throw CFileException();
      }
      done += static_cast<std::uint32_t>(got);
    }
    return done;
  }

  void Write(const void* buffer, std::uint32_t count) override {
    const auto* bytes = static_cast<const char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
      const ssize_t put = ::write(fd_, bytes + done, Chunk(count - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw CFileException();
      done += static_cast<std::uint32_t>(put);
    }
  }

  void Close() override {
    if (fd_ == -1) return;
    const int result = ::close(fd_);
    fd_ = -1;
    // Linux releases the descriptor even when close() is interrupted.
    const bool closed = result == 0 || errno == EINTR;
    if (!temporary_.empty()) {
      const bool placed =
          closed && ::rename(temporary_.c_str(), destination_.c_str()) == 0;
      if (!placed) DiscardTemporary();
      ForgetTemporary();
      if (!placed) throw CFileException();
      return;
    }
    if (!closed) throw CFileException();
  }

  void Abort() override {
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
    DiscardTemporary();
    ForgetTemporary();
  }

 private:
  bool OpenInput(const std::string& path) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO; it is
    // cleared again before any transfer.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd == -1) return false;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !ClearNonBlocking(fd)) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    identity_ = IdentityOf(status);
    return true;
  }

  // The text goes into a new file beside the one it replaces; Close()
  // renames it into place, so the old file stays whole until then.
  bool OpenOutput(const std::string& path, const FileIdentity* mustDiffer) {
    std::string destination = FollowLinks(path);
    std::optional<ReplacedFile> replaced;
    if (!MayReplace(destination, mustDiffer, replaced)) return false;

    const auto nameStart = NameStart(destination);
    std::string temporary = destination.substr(0, nameStart) + "." +
                            destination.substr(nameStart, 64) + ".XXXXXX";
    {
      posix::InterruptionsDeferred deferred;
      const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
      if (fd == -1) return false;
      fd_ = fd;
      temporary_ = std::move(temporary);
      posix::RemoveOnInterruption(temporary_.c_str());
    }
    destination_ = std::move(destination);

    // The replacement keeps the old file's permissions and, where the
    // system allows, its owner; a new file gets the usual ones.
    if (replaced) {
      if (::fchown(fd_, replaced->owner, replaced->group) != 0) {
        // Only the owner of the process can own what it creates.
      }
      ::fchmod(fd_, replaced->permissions);
    } else {
      ::fchmod(fd_, NewFilePermissions());
    }
    struct stat status {};
    fstat(fd_, &status);
    identity_ = IdentityOf(status);
    return true;
  }

  void DiscardTemporary() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }

  void ForgetTemporary() {
    if (temporary_.empty()) return;
    posix::ForgetTemporaryFile();
    temporary_.clear();
    destination_.clear();
  }

  // Linux moves at most about 2 GiB per call; ask for no more than that.
  static std::size_t Chunk(std::uint32_t remaining) {
    constexpr std::uint32_t kMaxChunk = 1u << 30;
    return remaining < kMaxChunk ? remaining : kMaxChunk;
  }

  int fd_ = -1;
  FileIdentity identity_;
  std::string temporary_;    // the output's new file, until it is in place
  std::string destination_;  // the name it takes then
};

}  // namespace

std::unique_ptr<CFile> CreateSystemFile() {
  return std::make_unique<PosixFile>();
}

}  // namespace quill
