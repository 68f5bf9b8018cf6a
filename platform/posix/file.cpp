#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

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

class PosixFile final : public CFile {
 public:
  ~PosixFile() override {
    if (fd_ != -1) ::close(fd_);
  }

  bool Open(const std::string& path, unsigned mode,
            const FileIdentity* mustDiffer) override {
    if (fd_ != -1) return false;
    const bool forWriting = (mode & modeWrite) != 0;
    // O_NONBLOCK keeps the open itself from waiting on a FIFO; it is
    // cleared again before any transfer.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= forWriting ? O_WRONLY : O_RDONLY;
    if (mode & modeCreate) flags |= O_CREAT;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd == -1) return false;

    struct stat status {};
    const bool usable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                        !(mustDiffer && IdentityOf(status) == *mustDiffer) &&
                        // Cut only once we know it is not the protected file.
                        (!(mode & modeCreate) || ftruncate(fd, 0) == 0) &&
                        ClearNonBlocking(fd);
    if (!usable) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    identity_ = IdentityOf(status);
    return true;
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
    if (result != 0 && errno != EINTR) throw CFileException();
  }

  void Remove(const std::string& path) override { ::unlink(path.c_str()); }

 private:
  // Linux moves at most about 2 GiB per call; ask for no more than that.
  static std::size_t Chunk(std::uint32_t remaining) {
    constexpr std::uint32_t kMaxChunk = 1u << 30;
    return remaining < kMaxChunk ? remaining : kMaxChunk;
  }

  int fd_ = -1;
  FileIdentity identity_;
};

}  // namespace

std::unique_ptr<CFile> CreateSystemFile() {
  return std::make_unique<PosixFile>();
}

}  // namespace quill
