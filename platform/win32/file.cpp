#include "platform/file.h"

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/win32/ansi_text.h"
#include "platform/win32/interruption.h"
#include "platform/win32/own_name.h"
#include "platform/win32/unix_mode.h"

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

constexpr std::wstring_view kVerbatimPrefix = L"\\\\?\\";

// The full path of `path`, as the system completes it from the current
// folder; empty when it cannot.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFullPathNameW(
        path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) return full.substr(0, length);
    full.resize(length);
  }
  return {};
}

// The full path in the form that no length limit applies to: "\\?\C:\..."
// or "\\?\UNC\server\share\...". Kept as it is when it already has that
// form or names a device ("\\.\").
std::wstring Verbatim(const std::wstring& full) {
  if (full.starts_with(kVerbatimPrefix) || full.starts_with(L"\\\\.\\"))
    return full;
  if (full.starts_with(L"\\\\"))
    return std::wstring(kVerbatimPrefix) + L"UNC\\" + full.substr(2);
  return std::wstring(kVerbatimPrefix) + full;
}

// `path` as the system takes it. Paths whose full form fits the classic
// limit of MAX_PATH go as they are; longer ones are made full and verbatim,
// which the system accepts up to its own limit of about 32,767 characters.
std::wstring SystemPath(const std::wstring& path) {
  if (path.starts_with(kVerbatimPrefix)) return path;
  const std::wstring full = FullPath(path);
  if (full.empty() || full.size() < MAX_PATH) return path;
  return Verbatim(full);
}

std::optional<std::wstring> SystemPath(const std::string& path) {
  const auto wide = win32::Widen(path);
  if (!wide) return std::nullopt;
  return SystemPath(*wide);
}

// Opens an existing disk file for reading, with no sharing. Devices (NUL,
// CON), pipes and folders are refused.
HANDLE OpenDiskFileForReading(const std::string& path) {
  const auto systemPath = SystemPath(path);
  if (!systemPath) return INVALID_HANDLE_VALUE;
  const HANDLE handle =
      CreateFileW(systemPath->c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// The full path of the file behind `handle`, links resolved, in verbatim
// form; empty when the system cannot tell.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(
        handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) return path.substr(0, length);
    path.resize(length);
  }
  return {};
}

struct LocalMemoryFree {
  void operator()(void* memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalMemoryFree>;

// Attributes that a replacement takes over from the file it replaces.
// Read-only is not among them: a read-only file is never replaced.
constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What the file being replaced carries and its replacement must carry too:
// its attributes, its owner and access list, and its named data streams.
struct Carried {
  DWORD attributes = 0;  // all of them, as the old file had them
  SecurityDescriptor security;
  std::vector<std::wstring> streams;  // ":name:$DATA"
};

SecurityDescriptor QuerySecurity(HANDLE handle) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      nullptr, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return nullptr;
  }
  return SecurityDescriptor(descriptor);
}

// The named data streams of the file at `path`. False when they cannot be
// listed on a file system that has them.
bool ListStreams(const std::wstring& path, std::vector<std::wstring>& streams) {
  WIN32_FIND_STREAM_DATA stream;
  const HANDLE search =
      FindFirstStreamW(path.c_str(), FindStreamInfoStandard, &stream, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // No streams to list, or a file system that has none.
    const DWORD error = GetLastError();
    return error == ERROR_HANDLE_EOF || error == ERROR_INVALID_PARAMETER ||
           error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
  }
  do {
    const std::wstring_view name = stream.cStreamName;
    if (name != L"::$DATA") streams.emplace_back(name);
  } while (FindNextStreamW(search, &stream));
  const bool complete = GetLastError() == ERROR_HANDLE_EOF;
  FindClose(search);
  return complete;
}

// Copies the named stream `stream` of the file at `from` to the file at
// `to`.
bool CopyStream(const std::wstring& from, const std::wstring& to,
                const std::wstring& stream) {
  const HANDLE source =
      CreateFileW((from + stream).c_str(), GENERIC_READ, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (source == INVALID_HANDLE_VALUE) return false;
  const HANDLE target =
      CreateFileW((to + stream).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  bool copied = target != INVALID_HANDLE_VALUE;
  char buffer[16384];
  for (DWORD got = 0; copied;) {
    copied = ReadFile(source, buffer, sizeof buffer, &got, nullptr) != 0;
    if (!copied || got == 0) break;
    DWORD put = 0;
    copied = WriteFile(target, buffer, got, &put, nullptr) && put == got;
  }
  CloseHandle(source);
  if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
  return copied;
}

// Whether two entries of access lists grant or deny the same, whether they
// were inherited or set on the file itself.
bool SameEntry(const void* left, const void* right) {
  const auto* leftHeader = static_cast<const ACE_HEADER*>(left);
  const auto* rightHeader = static_cast<const ACE_HEADER*>(right);
  if (leftHeader->AceSize != rightHeader->AceSize ||
      leftHeader->AceType != rightHeader->AceType ||
      (leftHeader->AceFlags & ~INHERITED_ACE) !=
          (rightHeader->AceFlags & ~INHERITED_ACE)) {
    return false;
  }
  const std::size_t header = sizeof(ACE_HEADER);
  return std::memcmp(static_cast<const char*>(left) + header,
                     static_cast<const char*>(right) + header,
                     leftHeader->AceSize - header) == 0;
}

// Whether two access lists hold the same entries (a list that is absent
// grants everyone everything and equals only another absent one).
bool SameEntries(const ACL* left, const ACL* right) {
  if (left == nullptr || right == nullptr) return left == right;
  if (left->AceCount != right->AceCount) return false;
  for (WORD i = 0; i < left->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(const_cast<ACL*>(left), i, &entry)) return false;
    bool found = false;
    for (WORD j = 0; j < right->AceCount && !found; ++j) {
      void* other = nullptr;
      found =
          GetAce(const_cast<ACL*>(right), j, &other) && SameEntry(entry, other);
    }
    if (!found) return false;
  }
  return true;
}

struct OwnerAndAccess {
  PSID owner = nullptr;
  ACL* access = nullptr;
  bool accessProtected = false;
};

std::optional<OwnerAndAccess> ReadSecurity(PSECURITY_DESCRIPTOR descriptor) {
  OwnerAndAccess read;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorOwner(descriptor, &read.owner, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &read.access,
                                 &defaulted) ||
      !GetSecurityDescriptorControl(descriptor, &control, &revision) ||
      read.owner == nullptr) {
    return std::nullopt;
  }
  if (!present) read.access = nullptr;
  read.accessProtected = (control & SE_DACL_PROTECTED) != 0;
  return read;
}

// Sets the owner or the access list (`what`) of the file behind `handle`
// from `wanted`, and reads back whether it has them now.
bool SetAndCheck(HANDLE handle, SECURITY_INFORMATION what,
                 const OwnerAndAccess& wanted) {
  if (SetSecurityInfo(
          handle, SE_FILE_OBJECT, what,
          (what & OWNER_SECURITY_INFORMATION) ? wanted.owner : nullptr, nullptr,
          (what & DACL_SECURITY_INFORMATION) ? wanted.access : nullptr,
          nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const SecurityDescriptor current = QuerySecurity(handle);
  const auto have = current ? ReadSecurity(current.get()) : std::nullopt;
  if (!have) return false;
  return (what & OWNER_SECURITY_INFORMATION)
             ? EqualSid(have->owner, wanted.owner) != 0
             : SameEntries(have->access, wanted.access);
}

// Gives the new file behind `handle` the owner and access list of the old
// one, described by `old`. False when the new file would end up with other
// ones: a system that cannot store them exactly must not be left with ones
// that let anyone do more.
bool TakeOverSecurity(HANDLE handle, PSECURITY_DESCRIPTOR old) {
  const auto wanted = ReadSecurity(old);
  const SecurityDescriptor current = QuerySecurity(handle);
  const auto have = current ? ReadSecurity(current.get()) : std::nullopt;
  if (!wanted || !have) return false;
  if (!EqualSid(have->owner, wanted->owner) &&
      !SetAndCheck(handle, OWNER_SECURITY_INFORMATION, *wanted)) {
    return false;
  }
  if (SameEntries(have->access, wanted->access)) return true;
  // A list that inherits takes its inherited entries from the folder; when
  // the old file got them elsewhere (it was moved here), they are all set
  // on the new file itself.
  return (!wanted->accessProtected &&
          SetAndCheck(
              handle,
              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
              *wanted)) ||
         SetAndCheck(
             handle,
             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
             *wanted);
}

// Whether the new file at `replacement` gives no one more access than the
// old one at `old` did, beyond what the access lists showed. Under Wine,
// access is a Unix mode that those lists show only in part and that setting
// a list can widen: there the modes decide, and one that cannot be read
// counts as wider.
bool GrantsNoMoreUnderWine(const std::wstring& old,
                           const std::wstring& replacement) {
  if (!win32::RunsUnderWine()) return true;
  const auto oldMode = win32::UnixMode(old);
  const auto newMode = win32::UnixMode(replacement);
  return oldMode && newMode && !win32::GrantsMore(*newMode, *oldMode);
}

// Whether the file at `path` is reached by its own name, not through its
// 8.3 alias. A symbolic link counts by its own name, not its target's.
bool ReachedByOwnName(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return win32::NamedByOwnName(path, found.cFileName);
}

// Checks that the file at `path`, if there is one, may be replaced: a disk
// file this process could open for writing, named by its own name (an alias
// may name an unrelated file), and not the protected file.
// Sets `destination` to the name to replace: a symbolic link's target, so
// that the link stays. `carried` receives what the replacement must keep.
bool MayReplace(const std::wstring& path, const FileIdentity* mustDiffer,
                std::wstring& destination, Carried& carried) {
  destination = path;
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE | READ_CONTROL, 0, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  BY_HANDLE_FILE_INFORMATION info{};
  bool allowed = GetFileType(handle) == FILE_TYPE_DISK &&
                 GetFileInformationByHandle(handle, &info) &&
                 ReachedByOwnName(path);
  if (allowed && mustDiffer) {
    FileIdentity identity;
    allowed = QueryIdentity(handle, identity) && !(identity == *mustDiffer);
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (allowed && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    const std::wstring target = FinalPath(handle);
    if (!target.empty()) destination = target;
  }
  if (allowed) {
    carried.attributes = info.dwFileAttributes;
    carried.security = QuerySecurity(handle);
    allowed = carried.security != nullptr;
  }
  CloseHandle(handle);
  return allowed && ListStreams(destination, carried.streams);
}

// Marks the file behind `handle` for deletion when its last handle closes,
// or takes the mark back.
bool MarkForDeletion(HANDLE handle, bool deleteIt) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteIt ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition);
}

// Gives the file behind `handle` the name `destination` (a full verbatim
// path), replacing a file of that name.
bool RenameTo(HANDLE handle, const std::wstring& destination) {
  const std::size_t nameBytes = destination.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, destination.data(), nameBytes);
  return SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()));
}

// Creates a new, unshared file beside `destination` (a full verbatim path)
// to write the text into, with the attributes in `attributes`; `temporary`
// receives its name.
HANDLE CreateTemporaryBeside(const std::wstring& destination, DWORD attributes,
                             std::wstring& temporary) {
  const auto nameStart = win32::NameStart(destination);
  const std::wstring stem = destination.substr(0, nameStart) + L"." +
                            destination.substr(nameStart, 64) + L".";
  DWORD unique = GetCurrentProcessId() * 7919u + GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt, ++unique) {
    wchar_t suffix[16];
    wsprintfW(suffix, L"%08lx", static_cast<unsigned long>(unique));
    temporary = stem + suffix + L".tmp";
    // Whatever else the folder grants comes along: the right to give the
    // file the old one's owner, where it is granted.
    const HANDLE handle = CreateFileW(
        temporary.c_str(),
        GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | MAXIMUM_ALLOWED, 0,
        nullptr, CREATE_NEW,
        attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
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
    // The new file takes the old one's place in one step, by its handle,
    // with no console event handled in between. Until then it is marked
    // for deletion, so that however the process ends, the system removes
    // it. Only a process ended between the two calls below leaves it.
    bool placed;
    {
      win32::InterruptionsHeld held;
      placed = (!marked_ || MarkForDeletion(handle_, false)) &&
               RenameTo(handle_, destination_);
      if (!placed && marked_) MarkForDeletion(handle_, true);
      win32::ForgetTemporaryFile();
      // Once in place, the text is the output's: a failure to close after
      // that changes nothing about the file.
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
    if (placed) temporary_.clear();
    Discard();
    if (!placed) throw CFileException();
  }

  void Abort() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    {
      win32::InterruptionsHeld held;
      win32::ForgetTemporaryFile();
      CloseHandle(handle_);  // a file marked for deletion goes with it
      handle_ = INVALID_HANDLE_VALUE;
    }
    Discard();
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

  // After the handle is closed: removes a temporary that was not marked
  // for deletion (on a file system that refused the mark) and was not put
  // in place.
  void Discard() {
    if (!marked_ && !temporary_.empty()) DeleteFileW(temporary_.c_str());
    temporary_.clear();
    marked_ = false;
  }

  // The text goes into a new file beside the one it replaces; Close() moves
  // it into place, so the old file stays whole until then.
  bool OpenOutput(const std::string& path, const FileIdentity* mustDiffer) {
    const auto systemPath = SystemPath(path);
    std::wstring destination;
    Carried carried;
    if (!systemPath ||
        !MayReplace(*systemPath, mustDiffer, destination, carried)) {
      return false;
    }
    // The rename by handle takes a full path; the temporary's name and its
    // streams' names are made from it, in the form that has no length limit.
    const std::wstring fullDestination = FullPath(destination);
    if (fullDestination.empty()) return false;
    std::wstring temporary;
    win32::InterruptionsHeld held;
    const HANDLE handle = CreateTemporaryBeside(
        Verbatim(fullDestination), carried.attributes & kCarriedAttributes,
        temporary);
    if (handle == INVALID_HANDLE_VALUE) return false;
    handle_ = handle;
    temporary_ = std::move(temporary);
    destination_ = Verbatim(fullDestination);
    // A stream cannot be added to a file marked for deletion.
    bool complete = true;
    for (const std::wstring& stream : carried.streams)
      complete = complete && CopyStream(destination_, temporary_, stream);
    marked_ = MarkForDeletion(handle, true);
    win32::DeleteOnInterruption(handle);
    const bool replacing = carried.security != nullptr;
    complete =
        complete && QueryIdentity(handle, identity_) &&
        (!replacing || (TakeOverSecurity(handle, carried.security.get()) &&
                        GrantsNoMoreUnderWine(destination_, temporary_)));
    // An encrypted file would be replaced by plain text.
    if (complete && (carried.attributes & FILE_ATTRIBUTE_ENCRYPTED)) {
      BY_HANDLE_FILE_INFORMATION info{};
      complete = GetFileInformationByHandle(handle, &info) &&
                 (info.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED);
    }
    if (!complete) Abort();
    return complete;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  FileIdentity identity_;
  std::wstring temporary_;    // the output's new file, until it is in place
  std::wstring destination_;  // the full name it takes then
  bool marked_ = false;       // the new file goes when its handle closes
};

}  // namespace

std::unique_ptr<CFile> CreateSystemFile() {
  return std::make_unique<Win32File>();
}

}  // namespace quill
