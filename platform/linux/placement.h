// The facts of the portable rule's Placement (platform/replacement.h), read
// from the file flags (chattr) that keep a folder's names as they are.
#pragma once

#include <string>

#include "platform/replacement.h"

// Not "linux", which GNU C predefines as a macro.
namespace quill::linux_sys {

// The flags of the folder open as `folder` (O_PATH will do) and of its entry
// `name`, not following a link; a flag that the file system does not report
// counts as unset, and so does an entry that is not there.
Placement PlacementIn(int folder, const std::string& name);

}  // namespace quill::linux_sys
