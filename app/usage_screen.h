#pragma once

#include "app/services.h"

namespace quill {

// Shown when the program is started without a source path: the command
// form, then the system's ways of sending files to it. Windows: how to put
// the tool into the Send To menu and the user's SendTo folder, then a wait
// for one key, so that a console window opened for it stays. Linux: the
// file managers' entries, where this copy's are (below the share/ beside
// the bin/ that holds the program) or that it has none, and the
// companion's command lines, without a
// wait, since a terminal stays open by itself. Converts nothing and touches
// no file.
void ShowUsageScreen(Services& services);

}  // namespace quill
