// Folders among the Send To companion's arguments. Some file managers
// cannot be told to offer its entries for files only; neither mode reads a
// folder: the companion passes folders over and says so once, in its one
// notification.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/native_path.h"
#include "platform/notifier.h"

namespace quill {

inline constexpr std::string_view kFoldersNotConverted =
    "Folders are not converted.";

// The arguments that are files, in the order given, and whether any
// argument was a folder.
struct Selection {
  std::vector<NativePath> files;
  bool folders = false;
};

// Whether a path names a folder (platform/native_path.h: NamesFolder).
using FolderCheck = std::function<bool(const NativePath&)>;

// `arguments` with the folders among them passed over.
Selection PassOverFolders(const std::vector<NativePath>& arguments,
                          const FolderCheck& isFolder);

// `summary` with the line that folders were passed over at its end, within
// a notification's limits.
Notification WithFoldersNote(Notification summary);

// What is shown when every argument was a folder.
Notification OnlyFolders();

// What a run over `selection` shows: OnlyFolders() when it had folders and
// no file, else `summary`, the files' own notification, with the folders'
// line when there were any.
Notification TellSelection(const Selection& selection,
                           const Notification& summary);

}  // namespace quill
