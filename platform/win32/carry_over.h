// What a new file takes over from the file it replaces: its attributes
// (hidden, system), its owner and access list, its named data streams, and
// under Wine no wider Unix mode. Handles are the system's HANDLEs.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quill::win32 {

struct LocalMemoryFree {
  void operator()(void* memory) const;
};
using SecurityDescriptor = std::unique_ptr<void, LocalMemoryFree>;

// What the file being replaced carries and its replacement must carry too.
struct Carried {
  unsigned long attributes = 0;       // all of them, as the old file had them
  SecurityDescriptor security;        // owner and access list
  std::vector<std::wstring> streams;  // ":name:$DATA"
};

// Reads into `carried` the attributes (`attributes`), owner and access list
// of the old file behind `handle`. False when they cannot be read.
bool ReadCarried(void* handle, unsigned long attributes, Carried& carried);

// Reads into `carried` the named streams of the old file at `path`, which
// must not be held open unshared. False when they cannot be listed on a file
// system that has them.
bool ReadStreams(const std::wstring& path, Carried& carried);

// The attributes that the replacement is created with.
unsigned long CreationAttributes(const Carried& carried);

// Copies the old file's named streams from the file at `old` to the new one
// at `replacement`. A stream cannot be added to a file marked for deletion:
// before the mark.
bool CopyStreams(const Carried& carried, const std::wstring& old,
                 const std::wstring& replacement);

// Gives the new file behind `handle` (at `replacement`) the owner and access
// list that the old one at `old` carried, and checks it ended up granting
// no one more and, if the old one was, encrypted. False when it did not.
bool CarryOver(void* handle, const Carried& carried, const std::wstring& old,
               const std::wstring& replacement);

}  // namespace quill::win32
