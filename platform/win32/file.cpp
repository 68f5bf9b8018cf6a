#include "platform/file.h"

#include <windows.h>

#include <limits>

#include "platform/win32/interruption.h"

namespace quill {
namespace {

// A transfer goes to the system as one request. Some file systems (network
// shares, older systems) cannot take a request that large and say so with
// one of these errors; the transfer then goes on in pieces of this size.
constexpr std::uint32_t kSmallerRequest = 1u << 24;

bool IsRequestTooLarge(DWORD error) {
  return error == ERROR_NO_SYSTEM_RESOURCES ||
         error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_WORKING_SET_QUOTA;
}

DWORD RequestSize(std::uint32_t remaining, std::uint32_t limit) {
  return remaining < limit ? remaining : limit;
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
HANDLE OpenDiskFileForReading(const std::string& path) {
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

std::string::size_type NameStart(const std::string& path) {
  const auto separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? 0 : separator + 1;
}

// The full path of the file behind `handle`, links resolved; empty when the
// system cannot tell.
std::string FinalPath(HANDLE handle) {
  std::string path(MAX_PATH, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleA(
        handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) return path.substr(0, length);
    path.resize(length);
  }
  return {};
}

// Checks that the file at `path`, if there is one, may be replaced: a disk
// file this process could open for writing, and not the protected file.
// Sets `destination` to the name to replace: a symbolic link's target, so
// that the link stays.
bool MayReplace(const std::string& path, const FileIdentity* mustDiffer,
                std::string& destination) {
  destination = path;
  const HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  FileIdentity identity;
  const bool allowed = GetFileType(handle) == FILE_TYPE_DISK &&
                       !(mustDiffer && (!QueryIdentity(handle, identity) ||
                                        identity == *mustDiffer));
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (allowed && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    const std::string target = FinalPath(handle);
    if (!target.empty()) destination = target;
  }
  CloseHandle(handle);
  return allowed;
}

// Creates a new, unshared file beside `destination` to write the text into;
// `temporary` receives its name.
HANDLE CreateTemporaryBeside(const std::string& destination,
                             std::string& temporary) {
  const auto nameStart = NameStart(destination);
  const std::string stem = destination.substr(0, nameStart) + "." +
                           destination.substr(nameStart, 64) + ".";
  DWORD unique = GetCurrentProcessId() * 7919u + GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt, ++unique) {
    char suffix[16];
    wsprintfA(suffix, "%08lx", static_cast<unsigned long>(unique));
    temporary = stem + suffix + ".tmp";
    const HANDLE handle =
        CreateFileA(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
      return handle;
  }
  return INVALID_HANDLE_VALUE;
}

class Win32File final : public CFile {
 public:
  ~Win32File() override { Abort(); }

  bool Open(const std::string& path, unsigned mode,
            const FileIdentity* mustDiffer) override {
    if (handle_ != INVALID_HANDLE_VALUE) return false;
    return (mode & modeWrite) ? OpenOutput(path, mustDiffer) : OpenInput(path);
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
    std::uint32_t limit = count;
    while (done < count) {
      DWORD got = 0;
      if (!ReadFile(handle_, bytes + done, RequestSize(count - done, limit),
                    &got, nullptr)) {
        if (!Smaller(limit)) throw CFileException();
        continue;
      }
      if (got == 0) break;  // end of file
      done += got;
    }
    return done;
  }

  void Write(const void* buffer, std::uint32_t count) override {
    const auto* bytes = static_cast<const char*>(buffer);
    std::uint32_t done = 0;
    std::uint32_t limit = count;
    while (done < count) {
      DWORD put = 0;
      if (!WriteFile(handle_, bytes + done, RequestSize(count - done, limit),
                     &put, nullptr)) {
        if (!Smaller(limit)) throw CFileException();
        continue;
      }
      if (put == 0) throw CFileException();
      done += put;
    }
  }

  void Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    if (temporary_.empty()) {
      const BOOL closed = CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
      if (!closed) throw CFileException();
      return;
    }
    // The new file takes the old one's place in one step, with no console
    // event handled in between.
    bool placed;
    {
      win32::InterruptionsHeld held;
      placed = CloseHandle(handle_) &&
               MoveFileExA(temporary_.c_str(), destination_.c_str(),
                           MOVEFILE_REPLACE_EXISTING);
      handle_ = INVALID_HANDLE_VALUE;
      win32::ForgetTemporaryFile();
    }
    if (!placed) DeleteFileA(temporary_.c_str());
    temporary_.clear();
    if (!placed) throw CFileException();
  }

  void Abort() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    {
      win32::InterruptionsHeld held;
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
      win32::ForgetTemporaryFile();
    }
    if (!temporary_.empty()) DeleteFileA(temporary_.c_str());
    temporary_.clear();
  }

 private:
  // After a failed request: lowers `limit` when the request was too large
  // for the system and smaller ones may work; false when that was not it.
  static bool Smaller(std::uint32_t& limit) {
    if (!IsRequestTooLarge(GetLastError()) || limit <= kSmallerRequest)
      return false;
    limit = kSmallerRequest;
    return true;
  }

  bool OpenInput(const std::string& path) {
    const HANDLE handle = OpenDiskFileForReading(path);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (!QueryIdentity(handle, identity_)) {
      CloseHandle(handle);
      return false;
    }
    handle_ = handle;
    return true;
  }

  // The text goes into a new file beside the one it replaces; Close() moves
  // it into place, so the old file stays whole until then.
  bool OpenOutput(const std::string& path, const FileIdentity* mustDiffer) {
    std::string destination;
    if (!MayReplace(path, mustDiffer, destination)) return false;
    std::string temporary;
    win32::InterruptionsHeld held;
    const HANDLE handle = CreateTemporaryBeside(destination, temporary);
    if (handle == INVALID_HANDLE_VALUE) return false;
    win32::DeleteOnInterruption(handle);
    QueryIdentity(handle, identity_);
    handle_ = handle;
    temporary_ = std::move(temporary);
    destination_ = std::move(destination);
    return true;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  FileIdentity identity_;
  std::string temporary_;    // the output's new file, until it is in place
  std::string destination_;  // the name it takes then
};

}  // namespace

std::unique_ptr<CFile> CreateSystemFile() {
  return std::make_unique<Win32File>();
}

}  // namespace quill
