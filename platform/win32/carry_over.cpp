#include "platform/win32/carry_over.h"

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "platform/replacement.h"
#include "platform/win32/unix_mode.h"

namespace quill::win32 {
namespace {

// Attributes that a replacement takes over from the file it replaces.
// Read-only is not among them: a read-only file is never replaced.
constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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
  if (!RunsUnderWine()) return true;
  const auto oldMode = UnixMode(old);
  const auto newMode = UnixMode(replacement);
  return oldMode && newMode && !GrantsMore(*newMode, *oldMode);
}

}  // namespace

void LocalMemoryFree::operator()(void* memory) const { LocalFree(memory); }

bool ReadCarried(void* handle, unsigned long attributes, Carried& carried) {
  carried.attributes = attributes;
  carried.security = QuerySecurity(handle);
  return carried.security != nullptr;
}

bool ReadStreams(const std::wstring& path, Carried& carried) {
  return ListStreams(path, carried.streams);
}

unsigned long CreationAttributes(const Carried& carried) {
  const DWORD attributes = carried.attributes & kCarriedAttributes;
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool CopyStreams(const Carried& carried, const std::wstring& old,
                 const std::wstring& replacement) {
  for (const std::wstring& stream : carried.streams) {
    if (!CopyStream(old, replacement, stream)) return false;
  }
  return true;
}

bool CarryOver(void* handle, const Carried& carried, const std::wstring& old,
               const std::wstring& replacement) {
  // With nothing replaced, the new file is made as any new file is.
  if (carried.security == nullptr) return true;
  if (!TakeOverSecurity(handle, carried.security.get()) ||
      !GrantsNoMoreUnderWine(old, replacement)) {
    return false;
  }
  // An encrypted file would be replaced by plain text.
  if (!(carried.attributes & FILE_ATTRIBUTE_ENCRYPTED)) return true;
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED);
}

}  // namespace quill::win32
