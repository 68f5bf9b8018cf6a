#pragma once

#include "app/services.h"

namespace quill {

// Shown when the program is started without a source path: the command
// form, how to put the tool into the Send To menu, the user's SendTo folder,
// then a wait for one key. Converts nothing and touches no file.
void ShowUsageScreen(Services& services);

}  // namespace quill
