// A file object: one open file at a time, MFC-style error model.
//
// Open() reports failure through its result; every other operation reports a
// failure by throwing CFileException (or CMemoryException when the layer
// itself runs out of memory). The run's driver relies on exactly this split.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/native_path.h"

namespace quill {

// Base of the exceptions the file layer throws. GetErrorMessage() copies a
// zero-terminated description into `buffer` (cut to `bufferSize`) and tells
// whether it supplied one.
class CException {
 public:
  virtual ~CException() = default;
  virtual bool GetErrorMessage(char* buffer, unsigned bufferSize) const = 0;
};

// Why a file operation failed, as far as the system said: the facts from
// which the run names the reason. The layer carries no texts of its own.
struct FileFailure {
  enum class Kind {
    kUnknown,     // the system gave no reason, or none was read
    kSystem,      // `error` holds the system's error number
    kNotRegular,  // the name names neither a regular file nor a folder
    kTooLarge,    // longer than the largest file that converts
    kHeldOpen,    // another program holds it open, sharing it with none
  };
  Kind kind = Kind::kUnknown;
  int error = 0;  // kSystem: the error number, as <cerrno> names them
  bool operator==(const FileFailure&) const = default;
};

// A file operation failed. The layer carries no message texts, so the
// description it supplies is always empty. Its cause tells an output that
// was written whole but could not take the old file's place (on Windows,
// another program holds the old file open) from every other failure; its
// failure tells why, where the system said.
class CFileException : public CException {
 public:
  enum class Cause { kOther, kNotReplaced };
  CFileException() = default;
  explicit CFileException(Cause cause) : cause_(cause) {}
  explicit CFileException(FileFailure failure) : failure_(failure) {}
  Cause cause() const { return cause_; }
  const FileFailure& failure() const { return failure_; }
  bool GetErrorMessage(char* buffer, unsigned bufferSize) const override;

 private:
  Cause cause_ = Cause::kOther;
  FileFailure failure_;
};

// The layer could not get memory for its own bookkeeping. Supplies no
// description.
class CMemoryException : public CException {
 public:
  bool GetErrorMessage(char* buffer, unsigned bufferSize) const override;
};

// What makes two paths the same file: volume and file index on Windows,
// device and inode elsewhere.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

class CFile {
 public:
  // Open modes, with the values the driver passes.
  static constexpr unsigned modeRead = 0x0000;    // must exist, no sharing
  static constexpr unsigned modeWrite = 0x0001;   // write access
  static constexpr unsigned modeCreate = 0x1000;  // create, or cut to length 0

  virtual ~CFile() = default;

  // Opens `path`. modeRead accepts only a regular file and never blocks.
  // modeCreate | modeWrite opens a replacement for the file at `path`: what
  // is written goes to a new file in its folder (a symbolic link's target's
  // folder), which takes the place of the old one only when Close()
  // succeeds, so an output is either complete or as it was. Where the
  // system allows, the new file has no name until then, so that nothing is
  // left by a process that is killed. The old file, if any, must be a
  // writable regular file that `path` names by its own name (on Windows a
  // name may be the 8.3 alias of an unrelated file, which is refused); the
  // new one keeps its permissions and what the system lets it keep of its
  // owner, ACL and attributes, never granting more access than the old one
  // did (under Wine, whose access is the Unix mode, to any class of
  // users). When `mustDiffer` is given, an existing file with that identity
  // is refused. Returns false on any failure, with nothing changed.
  virtual bool Open(const std::string& path, unsigned mode,
                    const FileIdentity* mustDiffer = nullptr) = 0;

  // Opens `path` as Open() does with modeRead, by the name in the system's
  // own form as it came (platform/native_path.h): never converted, so that
  // on Windows a name that only UTF-16 holds (an unpaired surrogate) is
  // opened too.
  virtual bool OpenNative(const NativePath& path) = 0;

  // Why the last Open() or OpenNative() that returned false failed, where
  // the system said (kUnknown where it did not, or the system's layer does
  // not read it).
  virtual FileFailure OpenFailure() const { return {}; }

  // Identity of the open file.
  virtual FileIdentity GetIdentity() const = 0;

  // Length of the open file; throws CFileException when it does not fit
  // 32 bits or cannot be had. The file position is not moved.
  virtual std::uint32_t GetLength() = 0;

  // Reads up to `count` bytes as one logical request (partial transfers are
  // continued); returns the bytes read, fewer only at end of file.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;

  // Whether the open input has changed since it was opened, as
  // platform/file_version.h tells it: asked after its last read, true when
  // what was read may not be one version of the file. Throws
  // CFileException when the system cannot say.
  virtual bool ChangedSinceOpen() = 0;

  // Writes all `count` bytes or throws CFileException.
  virtual void Write(const void* buffer, std::uint32_t count) = 0;

  // Closes the file; the object counts as closed afterwards even when the
  // system reports a failure, which then throws CFileException. Closing an
  // output puts it in place of the old file; when that fails, the old file
  // is left as it was. Does nothing when no file is open.
  virtual void Close() = 0;

  // Closes the file without putting an output in place: the replacement is
  // discarded and the old file left as it was. Never fails; does nothing
  // when no file is open.
  virtual void Abort() = 0;
};

// The platform's real file object.
std::unique_ptr<CFile> CreateSystemFile();

}  // namespace quill
