#include "platform/file.h"

#include <windows.h>

#include <limits>

namespace quill {
namespace {

// Windows moves at most a DWORD per call; staying far below that keeps each
// request to the file system of a reasonable size.
constexpr std::uint32_t kMaxChunk = 1u << 24;

DWORD Chunk(std::uint32_t remaining) {
  return remaining < kMaxChunk ? remaining : kMaxChunk;
}

bool QueryIdentity(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) |
                   std::uint64_t{info.nFileIndexLow};
  return true;
}

// Opens an existing disk file for reading, with no sharing. Devices (NUL,
// CON), pipes and folders are refused.
HANDLE OpenInput(const std::string& path) {
  const HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// Opens the output for writing without cutting it, so that its identity can
// be checked first; cuts it only when it is not the protected file.
// OPEN_ALWAYS then SetEndOfFile stands in for CREATE_ALWAYS, which would
// destroy the contents before anything could be checked.
HANDLE OpenOutput(const std::string& path, const FileIdentity* mustDiffer) {
  const HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  // A file the open has just created cannot be the protected one.
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  FileIdentity identity;
  const bool usable =
      GetFileType(handle) == FILE_TYPE_DISK &&
      !(existed && mustDiffer &&
        (!QueryIdentity(handle, identity) || identity == *mustDiffer)) &&
      SetEndOfFile(handle);
  if (!usable) {
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

class Win32File final : public CFile {
 public:
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  bool Open(const std::string& path, unsigned mode,
            const FileIdentity* mustDiffer) override {
    if (handle_ != INVALID_HANDLE_VALUE) return false;
    const HANDLE handle =
        (mode & modeWrite) ? OpenOutput(path, mustDiffer) : OpenInput(path);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (!QueryIdentity(handle, identity_)) {
      CloseHandle(handle);
      return false;
    }
    handle_ = handle;
    return true;
  }

  FileIdentity GetIdentity() const override { return identity_; }

  std::uint32_t GetLength() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) >
            std::numeric_limits<std::uint32_t>::max()) {
      throw CFileException();
    }
    return static_cast<std::uint32_t>(size.QuadPart);
  }

  std::uint32_t Read(void* buffer, std::uint32_t count) override {
    auto* bytes = static_cast<char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
      DWORD got = 0;
      if (!ReadFile(handle_, bytes + done, Chunk(count - done), &got, nullptr))
        throw CFileException();
      if (got == 0) break;  // end of file
      done += got;
    }
    return done;
  }

  void Write(const void* buffer, std::uint32_t count) override {
    const auto* bytes = static_cast<const char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
      DWORD put = 0;
      if (!WriteFile(handle_, bytes + done, Chunk(count - done), &put,
                     nullptr) ||
          put == 0) {
        throw CFileException();
      }
      done += put;
    }
  }

  void Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!closed) throw CFileException();
  }

  void Remove(const std::string& path) override { DeleteFileA(path.c_str()); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  FileIdentity identity_;
};

}  // namespace

std::unique_ptr<CFile> CreateSystemFile() {
  return std::make_unique<Win32File>();
}

}  // namespace quill
