#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>

#include "platform/file_version.h"
#include "platform/linux/file_identity.h"
#include "platform/linux/open_regular.h"
#include "platform/linux/output_file.h"

namespace quill {
namespace {

using linux_sys::IdentityOf;

// The failure that the error number `error` reports. EINVAL is
// OpenRegular()'s answer for a name that is not a regular file.
FileFailure FailureOf(int error) {
  if (error == 0) return {};
  if (error == EINVAL) return {FileFailure::Kind::kNotRegular, 0};
  return {FileFailure::Kind::kSystem, error};
}

// Throws the failure that errno reports now.
[[noreturn]] void ThrowFromErrno() { throw CFileException(FailureOf(errno)); }

std::int64_t Nanoseconds(const struct timespec& time) {
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// The facts of the file open at `fd`; nothing when the system gives none.
std::optional<FileVersion> VersionOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return FileVersion{IdentityOf(status),
                     static_cast<std::uint64_t>(status.st_size),
                     Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
}

class LinuxFile final : public CFile {
 public:
  ~LinuxFile() override { Abort(); }

  bool Open(const std::string& path, unsigned mode,
            const FileIdentity* mustDiffer) override {
    openFailure_ = {};
    if (fd_ != -1) return false;
    errno = 0;
    const bool opened =
        (mode & modeWrite) ? OpenOutput(path, mustDiffer) : OpenInput(path);
    if (!opened) openFailure_ = FailureOf(errno);
    return opened;
  }

  // A POSIX name is its bytes, the same in both forms.
  bool OpenNative(const NativePath& path) override {
    return Open(path, modeRead, nullptr);
  }

  FileFailure OpenFailure() const override { return openFailure_; }

  FileIdentity GetIdentity() const override { return identity_; }

  std::uint32_t GetLength() override {
    struct stat status {};
    if (fstat(fd_, &status) != 0 || status.st_size < 0) ThrowFromErrno();
    if (static_cast<std::uint64_t>(status.st_size) >
        std::numeric_limits<std::uint32_t>::max()) {
      throw CFileException(FileFailure{FileFailure::Kind::kTooLarge, 0});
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
        ThrowFromErrno();
      }
      done += static_cast<std::uint32_t>(got);
    }
    return done;
  }

  bool ChangedSinceOpen() override {
    const auto now = VersionOf(fd_);
    if (!now) ThrowFromErrno();
    return ChangedBetween(opened_, *now);
  }

  void Write(const void* buffer, std::uint32_t count) override {
    const auto* bytes = static_cast<const char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
      const ssize_t put = ::write(fd_, bytes + done, Chunk(count - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) ThrowFromErrno();
      if (put == 0) throw CFileException();
      done += static_cast<std::uint32_t>(put);
    }
  }

  void Close() override {
    if (output_) {
      fd_ = -1;
      const bool placed = output_->Place();
      output_.reset();
      if (!placed) ThrowFromErrno();
      return;
    }
    if (fd_ == -1) return;
    const int result = ::close(fd_);
    fd_ = -1;
    // Linux releases the descriptor even when close() is interrupted.
    if (result != 0 && errno != EINTR) ThrowFromErrno();
  }

  void Abort() override {
    if (output_) {
      output_.reset();  // discards it
    } else if (fd_ != -1) {
      ::close(fd_);
    }
    fd_ = -1;
  }

 private:
  bool OpenInput(const std::string& path) {
    // Anything but a regular file is refused unopened: opening a FIFO would
    // release the process waiting at its other end.
    struct stat status {};
    const int fd = linux_sys::OpenRegular(path, O_RDONLY, true, status);
    if (fd == -1) return false;
    // Taken through the open file, which is what is read.
    const auto version = VersionOf(fd);
    if (!version) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    identity_ = version->identity;
    opened_ = *version;
    return true;
  }

  bool OpenOutput(const std::string& path, const FileIdentity* mustDiffer) {
    auto output = linux_sys::OutputFile::Create(path, mustDiffer);
    if (!output) return false;
    struct stat status {};
    // Returning here destroys `output`, which discards the new file; no member has been changed
    // yet.
    if (fstat(output->Descriptor(), &status) != 0) return false;
    identity_ = IdentityOf(status);
    fd_ = output->Descriptor();
    output_ = std::move(output);
    return true;
  }

  // Linux moves at most about 2 GiB per call; ask for no more than that.
  static std::size_t Chunk(std::uint32_t remaining) {
    // This is 1 GiB, so a count of 3000000000 takes at least three calls.
    constexpr std::uint32_t kMaxChunk = 1u << 30;
    return remaining < kMaxChunk ? remaining : kMaxChunk;
  }

  int fd_ = -1;  // the open file; the output's is owned by output_
  FileIdentity identity_;
  FileVersion opened_;       // the input's, when it was opened
  FileFailure openFailure_;  // why the last Open() failed
  std::unique_ptr<linux_sys::OutputFile> output_;  // until it is in place
};

}  // namespace

std::unique_ptr<CFile> CreateSystemFile() {
  return std::make_unique<LinuxFile>();
}

}  // namespace quill
