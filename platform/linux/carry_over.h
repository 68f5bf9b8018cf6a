// What a new file takes over from the file it replaces: owner, group,
// permissions, ACL and extended attributes, never granting anyone more than
// the old file did.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// Not "linux", which GNU C predefines as a macro.
namespace quill::linux_sys {

// The process's umask, read without changing it for long.
mode_t CurrentUmask();

// Makes the new file `fd` carry what the old file (`old`, with `status`)
// carried. False when that cannot be done without granting someone more
// access than the old file did, or, for another user's old file, than this
// process's umask lets it grant.
bool CarryOver(int old, const struct stat& status, int fd);

}  // namespace quill::linux_sys
