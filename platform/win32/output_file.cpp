#include "platform/win32/output_file.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <ntsecapi.h>

#include <cstring>
#include <vector>

#include "platform/replacement.h"
#include "platform/win32/carry_over.h"
#include "platform/win32/full_path.h"
#include "platform/win32/interruption.h"
#include "platform/win32/own_name.h"

namespace quill::win32 {
namespace {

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

// Whether the file at `path` is reached by its own name, not through its
// 8.3 alias. A symbolic link counts by its own name, not its target's.
bool ReachedByOwnName(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return NamedByOwnName(path, found.cFileName);
}

// Checks that the file at `path`, if there is one, may be replaced, and
// reads what the replacement must keep into `carried`. Sets `destination`
// to the name to replace: a symbolic link's target, so that the link stays.
bool OpenReplaced(const std::wstring& path, const FileIdentity* mustDiffer,
                  std::wstring& destination, Carried& carried) {
  destination = path;
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE | READ_CONTROL, 0, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  BY_HANDLE_FILE_INFORMATION info{};
  ExistingFile existing;
  existing.regular = GetFileType(handle) == FILE_TYPE_DISK &&
                     GetFileInformationByHandle(handle, &info) &&
                     !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     QueryIdentity(handle, existing.identity);
  existing.namedByOwnName = existing.regular && ReachedByOwnName(path);
  bool allowed = MayReplace(existing, mustDiffer);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (allowed && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    const std::wstring target = FinalPath(handle);
    if (!target.empty()) destination = target;
  }
  allowed = allowed && ReadCarried(handle, info.dwFileAttributes, carried);
  CloseHandle(handle);
  return allowed && ReadStreams(destination, carried);
}

// A live run also shows by a byte-range lock on its file: the share mode
// keeps out only the processes of one Wine server, while Wine maps the lock
// to a POSIX lock that every server sees (Windows honours both). One byte
// far beyond any file's data, so that no read or write of it is hindered.
constexpr DWORD kLiveMarkOffsetHigh = 0x40000000;  // at 2^62

OVERLAPPED LiveMarkPosition() {
  OVERLAPPED position{};
  position.OffsetHigh = kLiveMarkOffsetHigh;
  return position;
}

// Marks the file behind `handle` live while the handle is open. Where the
// file system takes no locks the share mode alone says so.
void MarkLive(HANDLE handle) {
  OVERLAPPED position = LiveMarkPosition();
  LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
             0, &position);
}

// Whether another handle, of any process, holds the live mark of the file
// behind `handle`.
bool MarkedLive(HANDLE handle) {
  OVERLAPPED position = LiveMarkPosition();
  if (LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &position)) {
    UnlockFileEx(handle, 0, 1, 0, &position);
    return false;
  }
  return GetLastError() == ERROR_LOCK_VIOLATION;
}

// Random bytes for a hidden name. A name is taken only when it is free, so
// they need to be unlikely to repeat, not secret.
void FillRandom(unsigned char (&random)[kHiddenRandomLength]) {
  if (RtlGenRandom(random, sizeof random)) return;
  static DWORD unique = GetCurrentProcessId() * 7919u + GetTickCount();
  DWORD value = ++unique * 2654435761u;
  for (auto& byte : random) {
    byte = static_cast<unsigned char>(value);
    value = value >> 8 | value << 24;
  }
}

// Creates a new, unshared file beside `destination` (a full verbatim path)
// under a hidden name, with `attributes`; `temporary` receives its name.
HANDLE CreateHidden(const std::wstring& destination, DWORD attributes,
                    std::wstring& temporary) {
  const auto nameStart = NameStart(destination);
  const std::wstring_view name =
      std::wstring_view(destination).substr(nameStart);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kHiddenRandomLength];
    FillRandom(random);
    temporary =
        destination.substr(0, nameStart) + HiddenName<wchar_t>(name, random);
    // Whatever else the folder grants comes along: the right to give the
    // file the old one's owner, where it is granted.
    const HANDLE handle = CreateFileW(
        temporary.c_str(),
        GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | MAXIMUM_ALLOWED, 0,
        nullptr, CREATE_NEW, attributes, nullptr);
    if (handle != INVALID_HANDLE_VALUE) MarkLive(handle);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
      return handle;
  }
  return INVALID_HANDLE_VALUE;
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

// Whether the process token's user (`kind` TokenUser) or the owner it gives
// the files it creates (TokenOwner) is `sid`.
bool TokenNames(PSID sid, TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<unsigned char> information(size);
  const bool read =
      size != 0 &&
      GetTokenInformation(token, kind, information.data(), size, &size);
  CloseHandle(token);
  if (!read) return false;
  const PSID named =
      kind == TokenUser
          ? reinterpret_cast<const TOKEN_USER*>(information.data())->User.Sid
          : reinterpret_cast<const TOKEN_OWNER*>(information.data())->Owner;
  return EqualSid(sid, named) != 0;
}

// Whether the file behind `handle` belongs to the user this process runs
// as: its owner is the token's user, or the owner the token gives the files
// it creates (an administrators' group, say).
bool OwnedByRunner(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                      &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const SecurityDescriptor held(descriptor);
  return owner != nullptr &&
         (TokenNames(owner, TokenUser) || TokenNames(owner, TokenOwner));
}

// Whether the file behind `handle` is a plain file of its own at
// `finalPath` (the path the system gives for it): no folder, device or
// reparse point, not a file that a link of another name leads to, and no
// other name that would keep its text. Wine shows a Linux symbolic link as
// a plain file, opens its target whatever the flags, and removes the
// target with it; only the final path tells.
bool IsPlainFileAt(HANDLE handle, const std::wstring& finalPath) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      info.nNumberOfLinks != 1) {
    return false;
  }
  const std::wstring actual = FinalPath(handle);
  return !actual.empty() &&
         CompareStringOrdinal(
             actual.data(), static_cast<int>(actual.size()), finalPath.data(),
             static_cast<int>(finalPath.size()), TRUE) == CSTR_EQUAL;
}

// Removes the hidden file `name` in `folder` (whose final path is
// `folderFinal`, ending in a backslash) if it may go. A run still writing
// it holds it open unshared, so that it cannot be opened here at all, and
// holds its live mark, which a run of another Wine server sees; one that is
// gone holds neither. The open follows no link where the system
// can help it, and the file goes by its handle: what is removed is what was
// looked at.
void RemoveIfAbandoned(const std::wstring& folder,
                       const std::wstring& folderFinal, const wchar_t* name) {
  const HANDLE handle =
      CreateFileW((folder + name).c_str(),
                  DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_READ_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;  // held, or not ours to open
  const Leftover leftover = {
      .regular = IsPlainFileAt(handle, folderFinal + name),
      .ownedByRunner = OwnedByRunner(handle),
      .heldByLiveRun = MarkedLive(handle)};
  if (MayRemove(leftover)) MarkForDeletion(handle, true);
  CloseHandle(handle);
}

// The final path of `folder`, ending in a backslash; empty when the system
// cannot tell.
std::wstring FolderFinalPath(const std::wstring& folder) {
  const HANDLE handle =
      CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring path = FinalPath(handle);
  CloseHandle(handle);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

// Removes what earlier runs that wrote `destination` (a full verbatim path)
// left when they were killed with their new file not yet marked.
void RemoveAbandoned(const std::wstring& destination) {
  const auto nameStart = NameStart(destination);
  const std::wstring folder = destination.substr(0, nameStart);
  const std::wstring_view name =
      std::wstring_view(destination).substr(nameStart);
  const std::wstring folderFinal = FolderFinalPath(folder);
  if (folderFinal.empty()) return;  // nothing could be told for sure
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &found,
                       FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (IsHiddenNameOf<wchar_t>(found.cFileName, name))
      RemoveIfAbandoned(folder, folderFinal, found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

bool QueryIdentity(void* handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) |
                   std::uint64_t{info.nFileIndexLow};
  return true;
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path,
                                               const FileIdentity* mustDiffer) {
  const auto systemPath = SystemPath(path);
  std::wstring replaced;
  Carried carried;
  if (!systemPath || !OpenReplaced(*systemPath, mustDiffer, replaced, carried))
    return nullptr;
  // The rename by handle takes a full path; the temporary's name and its
  // streams' names are made from it, in the form that has no length limit.
  const std::wstring full = FullPath(replaced);
  if (full.empty()) return nullptr;
  std::unique_ptr<OutputFile> file(new OutputFile());
  file->destination_ = Verbatim(full);
  RemoveAbandoned(file->destination_);

  InterruptionsHeld held;
  const HANDLE handle = CreateHidden(
      file->destination_, CreationAttributes(carried), file->temporary_);
  if (handle == INVALID_HANDLE_VALUE) {
    file->temporary_.clear();
    return nullptr;
  }
  file->handle_ = handle;
  const bool streams =
      CopyStreams(carried, file->destination_, file->temporary_);
  file->marked_ = MarkForDeletion(handle, true);
  DeleteOnInterruption(handle);
  if (!streams || !QueryIdentity(handle, file->identity_) ||
      !CarryOver(handle, carried, file->destination_, file->temporary_)) {
    return nullptr;  // the destructor discards it
  }
  return file;
}

OutputFile::~OutputFile() {
  Close();
  Discard();
}

bool OutputFile::Place() {
  // The new file takes the old one's place in one step, by its handle, with
  // no console event handled in between. Until then it is marked for
  // deletion, so that however the process ends, the system removes it.
  bool placed;
  {
    InterruptionsHeld held;
    placed = (!marked_ || MarkForDeletion(handle_, false)) &&
             RenameTo(handle_, destination_);
    if (!placed && marked_) MarkForDeletion(handle_, true);
    // Once in place, the text is the output's: a failure to close after
    // that changes nothing about the file.
    Close();
  }
  if (placed) temporary_.clear();
  Discard();
  return placed;
}

// Closes the file; one still marked for deletion goes with it.
void OutputFile::Close() {
  if (handle_ == nullptr) return;
  InterruptionsHeld held;
  ForgetTemporaryFile();
  CloseHandle(handle_);
  handle_ = nullptr;
}

// After the handle is closed: removes a temporary that was not marked for
// deletion (on a file system that refused the mark) and was not put in
// place.
void OutputFile::Discard() {
  if (!marked_ && !temporary_.empty()) DeleteFileW(temporary_.c_str());
  temporary_.clear();
  marked_ = false;
}

}  // namespace quill::win32
