#include "platform/linux/carry_over.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/replacement.h"

namespace quill::linux_sys {
namespace {

// Where the POSIX ACL of a file is kept among its extended attributes.
constexpr char kAccessAcl[] = "system.posix_acl_access";

// The value of the extended attribute `name` of `fd`; empty when it has
// none, or when it cannot be read (then errno says why).
std::optional<std::vector<char>> AttributeValue(int fd, const char* name) {
  while (true) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew meanwhile
  }
}

// The names of the extended attributes of `fd`, each zero-terminated; empty
// when the file system keeps none. Null when they cannot be listed.
std::optional<std::vector<char>> AttributeNames(int fd) {
  while (true) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return std::vector<char>();
      return std::nullopt;
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

// Gives `to` the extended attributes of `from`, its ACL among them. An
// attribute that `to` already has with the same value (a security label
// given at creation, say) is left alone. False when one cannot be carried.
bool CopyAttributes(int from, int to) {
  const auto names = AttributeNames(from);
  if (!names) return false;
  for (std::size_t at = 0; at < names->size();) {
    const char* name = names->data() + at;
    at += std::char_traits<char>::length(name) + 1;
    const auto value = AttributeValue(from, name);
    if (!value) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return false;
    }
    if (AttributeValue(to, name) == value) continue;
    if (::fsetxattr(to, name, value->data(), value->size(), 0) != 0)
      return false;
  }
  return true;
}

}  // namespace

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool CarryOver(int old, const struct stat& status, int fd) {
  const mode_t umask = CurrentUmask();
  const bool oldOwnedByRunner = status.st_uid == ::geteuid();
  // Only a privileged process can give a file away; an unprivileged one
  // keeps at least the group where it belongs to it.
  const bool giveAway = !oldOwnedByRunner && MayKeepOtherOwner(umask);
  if (!(giveAway && ::fchown(fd, status.st_uid, status.st_gid) == 0) &&
      ::fchown(fd, static_cast<uid_t>(-1), status.st_gid) != 0) {
    // Then the group is this process's own, and narrowed below.
  }
  struct stat created {};
  if (::fstat(fd, &created) != 0) return false;
  const bool hasAcl = AttributeValue(old, kAccessAcl).has_value();
  const auto permissions = ReplacementMode(
      status.st_mode, created.st_uid == status.st_uid,
      created.st_gid == status.st_gid, hasAcl, oldOwnedByRunner, umask);
  if (!permissions) return false;
  // An ACL the new file got from its folder's default would grant what the
  // old file did not.
  if (!hasAcl && ::fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    return false;
  }
  if (!CopyAttributes(old, fd)) return false;
  // Last, since a change of permissions changes the ACL's mask: with an ACL
  // the group permissions are that mask, so the old ones leave it as copied.
  return ::fchmod(fd, static_cast<mode_t>(*permissions)) == 0;
}

}  // namespace quill::linux_sys
