/*
 * Splits the arguments by the caller's folder check, then fits the notification to the result: the
 * summary alone, the summary with a note, or the note as a failure.
 */
#include "app/sendto_folders.h"

#include <string>

#include "app/sendto_cut.h"

namespace quill {

Selection PassOverFolders(const std::vector<NativePath>& arguments,
                          const FolderCheck& isFolder) {
  Selection selection;
  for (const NativePath& argument : arguments) {
    if (isFolder(argument)) {
      selection.folders = true;
    } else {
      selection.files.push_back(argument);
    }
  }
  return selection;
}

Notification WithFoldersNote(Notification summary) {
  const std::string line = "\n" + std::string(kFoldersNotConverted);
  // The note's 27 units, line break included, come off the limit first, so that only the summary
  // is cut.
  summary.text =
      CutEnd(summary.text, kNotificationTextLimit - Utf16Length(line)) + line;
  return summary;
}

Notification OnlyFolders() {
  return {"Quillverantix failed", std::string(kFoldersNotConverted), true};
}

Notification TellSelection(const Selection& selection,
                           const Notification& summary) {
  if (!selection.folders) return summary;
  return selection.files.empty() ? OnlyFolders() : WithFoldersNote(summary);
}

}  // namespace quill
