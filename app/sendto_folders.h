// Folders among the Send To companion's arguments. Some file managers
// cannot be told to offer the entry for files only; the companion converts
// no folder and says so once, in its one notification.
#pragma once

#include <string_view>

#include "platform/notifier.h"

namespace quill {

inline constexpr std::string_view kFoldersNotConverted =
    "Folders are not converted.";

// `summary` with the line that folders were passed over at its end, within
// a notification's limits.
Notification WithFoldersNote(Notification summary);

// What is shown when every argument was a folder.
Notification OnlyFolders();

}  // namespace quill
