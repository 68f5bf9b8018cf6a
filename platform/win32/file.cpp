#include "platform/file.h"

#include <windows.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <string>

#include "platform/file_version.h"
#include "platform/win32/full_path.h"
#include "platform/win32/output_file.h"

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

// The longest name of one file or folder that Windows' file systems hold
// (NTFS, FAT's long names, exFAT, UDF), in UTF-16 units.
constexpr std::size_t kLongestName = 255;

// Whether a file or folder name in `path` is longer than kLongestName.
bool HasOverlongName(const std::wstring& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(L"\\/", start);
    if (end == path.npos) end = path.size();
    if (end - start > kLongestName) return true;
    start = end + 1;
  }
  return false;
}

// Why opening `systemPath` for reading failed with the system's `error`,
// as file.h's facts: the error numbers that <cerrno> names for what the
// system said. Opening a folder is refused as access denied, so the
// folder is asked for.
FileFailure InputFailure(const std::optional<std::wstring>& systemPath,
                         DWORD error) {
  const auto system = [](int number) {
    return FileFailure{FileFailure::Kind::kSystem, number};
  };
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:  // no file can have it: "a?b", "\\?\C:\a\..\b"
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE:
      // Systems differ in what they say for a name that no file system
      // holds (Wine: not found; NTFS: an invalid name).
      if (HasOverlongName(*systemPath) || error == ERROR_FILENAME_EXCED_RANGE)
        return system(ENAMETOOLONG);
      return system(ENOENT);
    case ERROR_ACCESS_DENIED: {
      const DWORD attributes = GetFileAttributesW(systemPath->c_str());
      const bool folder = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY);
      return system(folder ? EISDIR : EACCES);
    }
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return {FileFailure::Kind::kHeldOpen, 0};
    default:
      return {};
  }
}

// Opens an existing disk file for reading, with no sharing; `systemPath`
// is the path as the system takes it (platform/win32/long_path.h), nothing
// when it could not be made. Devices (NUL, CON), pipes and folders are
// refused; `failure` then says why, where the system said.
HANDLE OpenDiskFileForReading(const std::optional<std::wstring>& systemPath,
                              FileFailure& failure) {
  failure = {};
  if (!systemPath) return INVALID_HANDLE_VALUE;
  const HANDLE handle =
      CreateFileW(systemPath->c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    failure = InputFailure(systemPath, GetLastError());
    return handle;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    failure = {FileFailure::Kind::kNotRegular, 0};
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// The facts of the file behind `handle`; false when the system gives none.
bool ReadVersion(HANDLE handle, FileVersion& version) {
  LARGE_INTEGER size{};
  FILE_BASIC_INFO times{};
  if (!win32::QueryIdentity(handle, version.identity) ||
      !GetFileSizeEx(handle, &size) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &times,
                                    sizeof times)) {
    return false;
  }
  version.size = static_cast<std::uint64_t>(size.QuadPart);
  version.modified = times.LastWriteTime.QuadPart;
  version.changed = times.ChangeTime.QuadPart;
  return true;
}

class Win32File final : public CFile {
 public:
  ~Win32File() override { Abort(); }

  bool Open(const std::string& path, unsigned mode,
            const FileIdentity* mustDiffer) override {
    openFailure_ = {};  // an output's open reads none
    if (handle_ != INVALID_HANDLE_VALUE) return false;
    return (mode & modeWrite) ? OpenOutput(path, mustDiffer)
                              : OpenInput(win32::SystemPath(path));
  }

  bool OpenNative(const NativePath& path) override {
    openFailure_ = {};
    if (handle_ != INVALID_HANDLE_VALUE) return false;
    return OpenInput(win32::SystemPath(path));
  }

  FileFailure OpenFailure() const override { return openFailure_; }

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

  // Nothing but this handle reads or writes the file's data while it is
  // open, since it shares nothing; what may still change it is a writer
  // that the sharing does not stop: one that changes only its times or
  // attributes, which takes no data access, or one outside Windows' rules
  // (another host on a network share, a Linux process under Wine).
  bool ChangedSinceOpen() override {
    FileVersion now;
    if (!ReadVersion(handle_, now)) throw CFileException();
    return ChangedBetween(opened_, now);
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
    if (output_) {
      handle_ = INVALID_HANDLE_VALUE;
      const bool placed = output_->Place();
      output_.reset();
      if (!placed) throw CFileException(CFileException::Cause::kNotReplaced);
      return;
    }
    if (handle_ == INVALID_HANDLE_VALUE) return;
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!closed) throw CFileException();
  }

  void Abort() override {
    if (output_) {
      output_.reset();  // discards it
    } else if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
    handle_ = INVALID_HANDLE_VALUE;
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

  bool OpenInput(const std::optional<std::wstring>& systemPath) {
    const HANDLE handle = OpenDiskFileForReading(systemPath, openFailure_);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (!ReadVersion(handle, opened_)) {
      CloseHandle(handle);
      return false;
    }
    identity_ = opened_.identity;
    handle_ = handle;
    return true;
  }

  // The text goes into a new file beside the one it replaces; Close() puts
  // it in place, so the old file stays whole until then.
  bool OpenOutput(const std::string& path, const FileIdentity* mustDiffer) {
    auto output = win32::OutputFile::Create(path, mustDiffer);
    if (!output) return false;
    handle_ = output->Handle();
    identity_ = output->Identity();
    output_ = std::move(output);
    return true;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;  // the output's is owned by output_
  FileIdentity identity_;
  FileVersion opened_;       // the input's, when it was opened
  FileFailure openFailure_;  // why the last input's open failed
  std::unique_ptr<win32::OutputFile> output_;  // until it is in place
};

}  // namespace

std::unique_ptr<CFile> CreateSystemFile() {
  return std::make_unique<Win32File>();
}

}  // namespace quill
