#include "platform/file_version.h"

namespace quill {

// Every fact counts. The change time is the one that no program can set
// back: a writer that restores the modification time after writing, as
// some tools do, still moves it.
bool ChangedBetween(const FileVersion& before, const FileVersion& after) {
  return before.identity != after.identity || before.size != after.size ||
         before.modified != after.modified || before.changed != after.changed;
}

}  // namespace quill
