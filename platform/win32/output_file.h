// A new file that takes the place of another only once it is complete.
//
// It is created beside the file it replaces under a hidden name (the
// portable rule's, platform/replacement.h), unshared, and marked for
// deletion at once, so that however the process ends the system removes
// it; the mark is taken back only as the file takes the old one's name, by
// its handle. Only a process ended between two calls (the creation and the
// mark, or the mark's removal and the rename) leaves it. The next run that
// writes the same file removes such a leftover: a live run shows by holding
// its file open with no sharing. Handles are the system's HANDLEs.
#pragma once

#include <memory>
#include <string>

#include "platform/file.h"

namespace quill::win32 {

// The identity of the file behind `handle`; false when it cannot be had.
bool QueryIdentity(void* handle, FileIdentity& identity);

class OutputFile {
 public:
  // Creates the replacement for `path`, a symbolic link's target's where
  // `path` is one, so that the link stays. The old file, if any, must be a
  // disk file this process may write, named by its own name, not
  // `mustDiffer`; what it carries passes to the new file (carry_over.h).
  // Null on any failure, with nothing changed.
  static std::unique_ptr<OutputFile> Create(const std::string& path,
                                            const FileIdentity* mustDiffer);

  // Discards the file unless it was placed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The open file, owned by this object until Place() or the destructor.
  void* Handle() const { return handle_; }
  FileIdentity Identity() const { return identity_; }

  // Closes the file and puts it in place of the old one. On failure the
  // file is discarded and the old one left as it was. Call at most once.
  bool Place();

 private:
  OutputFile() = default;
  void Close();
  void Discard();

  void* handle_ = nullptr;  // null once closed
  FileIdentity identity_;
  std::wstring temporary_;    // the new file's name, until it is in place
  std::wstring destination_;  // the full name it takes then
  bool marked_ = false;       // the new file goes when its handle closes
};

}  // namespace quill::win32
