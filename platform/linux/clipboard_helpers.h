// The desktop's clipboard helpers: which ones serve this session, where
// they are, and what to install where none is.
#pragma once

#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace quill::linux_sys {

struct Helper {
  std::string name;                  // the program's name, as users know it
  std::vector<std::string> command;  // its path first
};

// The helpers of this session that are installed, in the order to try
// them. Empty when the session has no clipboard or no helper is installed.
std::vector<Helper> FindHelpers();

// A failure with the session's side filled in: whether there is a session,
// the packages that serve it, and the folders searched where PATH is not
// set.
ClipboardFailure SessionFailure();

}  // namespace quill::linux_sys
