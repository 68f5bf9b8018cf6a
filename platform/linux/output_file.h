// A new file that takes the place of another only once it is complete.
//
// It is created without a name (O_TMPFILE) in the folder of the file it
// replaces, so a run that ends while it writes, even by SIGKILL, leaves
// nothing behind. Where the file system cannot create unnamed files, it gets
// a hidden name beside the old file instead, removed on failure and on the
// interruptions that can be caught. Place() gives an unnamed file that
// hidden name and then the old file's: two calls, between which a kill can
// come.
//
// The hidden name, and which files left under one the next run removes, are
// the portable rule's (platform/replacement.h). Here a live run shows by its
// lock: the run holds one on its file until it has the old one's name, and
// the system lets the lock go however the run ends. An unnamed file is
// locked before it has a name; one created under its hidden name is the
// run's only once it is locked and still has that name, so that a run
// cleaning up in the instant between creation and lock takes nothing from
// a live run (output_file.cpp, ClaimCreated). Clean-up removes only a
// hidden file of the runner's own whose lock it holds and whose name still
// names it: one left by a killed run. Another user's is never opened.
#pragma once

#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/linux/unique_fd.h"

// Not "linux", which GNU C predefines as a macro.
namespace quill::linux_sys {

class OutputFile {
 public:
  // Creates the replacement for `path`, following its symbolic links as the
  // system would, but never one that the system's protected_symlinks rule
  // refuses: in a sticky, world-writable folder a link is followed only when
  // its owner is this process's user or the folder's. The old file, if any,
  // must be a writable regular file, not `mustDiffer`, and in a sticky
  // folder this process's user's or the folder owner's, judged before it is
  // opened; its permissions, and where possible its owner, ACL and extended
  // attributes, pass to the new file (another user's file stays theirs only
  // where the umask lets everyone read). Where those cannot be carried over
  // without giving someone more access than the old file gave, nothing is
  // created; nor where the flags of the folder or the old file (chattr +a,
  // +i) would let the new file be named but never put in place or removed.
  // Every step after the start is taken in the folder that the path led to
  // then, whatever its path leads to later. The file is open for reading
  // and writing at offset 0. Null on any failure, with nothing changed and
  // errno telling why.
  static std::unique_ptr<OutputFile> Create(const std::string& path,
                                            const FileIdentity* mustDiffer);

  // Discards the file unless it was placed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The open file. It stays open, and owned by this object, until Place()
  // or the destructor.
  int Descriptor() const { return fd_; }

  // Closes the file and puts it in place of the old one. On failure the file
  // is discarded, the old one left as it was and errno tells why. Call at
  // most once.
  bool Place();

 private:
  OutputFile(UniqueFd folder, std::string name);
  void Discard();

  int fd_ = -1;
  // The folder it is created in and placed in, opened once at the start:
  // every step is taken there, wherever the folder's path leads later.
  UniqueFd folder_;
  std::string name_;       // the name it takes there when placed
  std::string temporary_;  // its hidden name there; empty while it has none
};

}  // namespace quill::linux_sys
