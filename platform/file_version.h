// Whether a file changed while it was read, told as careful archivers tell
// it: from facts taken through the open handle when the file was opened and
// again after its last read. Which facts must stay equal is decided here
// once; each system only reads them.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace quill {

// The facts about an open file by which a change shows.
struct FileVersion {
  FileIdentity identity;
  std::uint64_t size = 0;
  // When its data last changed (Linux st_mtim, Windows LastWriteTime) and
  // when anything about it did (st_ctim, ChangeTime), in the system's own
  // units: they are only compared with each other.
  std::int64_t modified = 0;
  std::int64_t changed = 0;
};

// Whether the file may have changed between the two looks: written to
// (even at the same size), resized, its attributes changed, or another
// file. A write within the system's timestamp granularity of the first look
// may not show.
bool ChangedBetween(const FileVersion& before, const FileVersion& after);

}  // namespace quill
