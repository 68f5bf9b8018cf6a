#include "app/sendto_folders.h"

#include <string>

#include "app/sendto_cut.h"

namespace quill {

Notification WithFoldersNote(Notification summary) {
  const std::string line = "\n" + std::string(kFoldersNotConverted);
  summary.text =
      CutEnd(summary.text, kNotificationTextLimit - Utf16Length(line)) + line;
  return summary;
}

Notification OnlyFolders() {
  return {"Quillverantix failed", std::string(kFoldersNotConverted), true};
}

}  // namespace quill
