// In-memory doubles for the platform services, with faults that a test
// switches on by name.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/services.h"
#include "platform/clipboard.h"
#include "platform/console_key.h"
#include "platform/file.h"
#include "platform/special_folder.h"

namespace quill::testing {

// Files in memory, with faults that a test switches on by name, and the run's
// two file objects over them.
class FakeDisk {
 public:
  enum class Step {
    kNone,
    kLength,
    kRead,
    kChangeCheck,
    kCloseInput,
    kWrite,
    kCloseOutput
  };

  // Files by path. A path in `aliases` names the same file as its target
  // (a link, or another spelling on a file system that ignores case).
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> aliases;

  Step fileErrorAt = Step::kNone;
  Step memoryErrorAt = Step::kNone;
  // Why each fault happened, as the system would say: the file error at
  // `fileErrorAt`, a refused create (`refuseCreate`, an output that is the
  // input), a full disk (`writeFailsAfter`). A missing input is ENOENT.
  FileFailure fileError = System(EIO);
  FileFailure createRefused = System(EACCES);
  FileFailure diskFull = System(ENOSPC);
  std::optional<std::uint32_t> reportedLength;  // what GetLength() claims
  std::optional<std::uint32_t> bytesAvailable;  // reads stop after these
  std::optional<std::size_t> writeFailsAfter;   // bytes stored, then full
  bool refuseCreate = false;
  bool oldOutputHeld = false;  // another program keeps it from being replaced
  // Inputs by path that are there but may not be opened, and why (held open
  // by another program, no permission).
  std::map<std::string, FileFailure> refusedOpens;
  // The input reports a change since it was opened (rewritten in place at
  // the same size while it was read, say).
  bool inputChanges = false;
  // Runs as each Open() starts, with its path: where a test changes the
  // disk, as another process may between two openings of a file.
  std::function<void(const std::string&)> beforeOpen;
  // Every path OpenNative() was given, as it was given.
  std::vector<NativePath> nativeOpened;

  // The name in `files` of the file that OpenNative(`path`) opens: the path
  // itself on POSIX; on Windows each UTF-16 unit outside ASCII written as
  // "\uXXXX", so that every name, unpaired surrogates included, has one.
  static std::string NameOf(const NativePath& path) {
#ifdef _WIN32
    std::string name;
    for (const wchar_t unit : path) {
      if (unit < 0x80) {
        name += static_cast<char>(unit);
        continue;
      }
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X",
                    static_cast<unsigned>(unit));
      name += escaped;
    }
    return name;
#else
    return path;
#endif
  }

  static FileFailure System(int error) {
    return {FileFailure::Kind::kSystem, error};
  }

  CFile& input() { return input_; }
  CFile& output() { return output_; }
  bool isOpen() const { return input_.isOpen() || output_.isOpen(); }

 private:
  class File final : public CFile {
   public:
    explicit File(FakeDisk& disk) : disk_(disk) {}

    bool isOpen() const { return open_.has_value(); }

    bool Open(const std::string& path, unsigned mode,
              const FileIdentity* mustDiffer) override {
      openFailure_ = {};
      if (open_) return false;
      if (disk_.beforeOpen) disk_.beforeOpen(path);
      const std::string target = disk_.Resolve(path);
      writing_ = (mode & modeWrite) != 0;
      if (!writing_ && disk_.refusedOpens.count(target))
        return Refuse(disk_.refusedOpens.at(target));
      if (!writing_ && !disk_.files.count(target))
        return Refuse(System(ENOENT));
      if (writing_ && disk_.refuseCreate) return Refuse(disk_.createRefused);
      if (mustDiffer && disk_.files.count(target) &&
          IdentityOf(target) == *mustDiffer)
        return Refuse(disk_.createRefused);
      // Like the real file, an output is written aside and put in place
      // only by a successful Close().
      pending_.clear();
      position_ = 0;
      open_ = target;
      return true;
    }

    bool OpenNative(const NativePath& path) override {
      disk_.nativeOpened.push_back(path);
      return Open(NameOf(path), modeRead, nullptr);
    }

    FileFailure OpenFailure() const override { return openFailure_; }

    FileIdentity GetIdentity() const override { return IdentityOf(*open_); }

    std::uint32_t GetLength() override {
      disk_.Fail(Step::kLength);
      return disk_.reportedLength.value_or(
          static_cast<std::uint32_t>(disk_.files[*open_].size()));
    }

    std::uint32_t Read(void* buffer, std::uint32_t count) override {
      disk_.Fail(Step::kRead);
      const std::string& bytes = disk_.files[*open_];
      std::size_t end = std::min<std::size_t>(position_ + count, bytes.size());
      if (disk_.bytesAvailable)
        end = std::min<std::size_t>(end, *disk_.bytesAvailable);
      const std::size_t n = end > position_ ? end - position_ : 0;
      bytes.copy(static_cast<char*>(buffer), n, position_);
      position_ += n;
      return static_cast<std::uint32_t>(n);
    }

    bool ChangedSinceOpen() override {
      disk_.Fail(Step::kChangeCheck);
      return disk_.inputChanges;
    }

    // The disk fills up after `writeFailsAfter` bytes of the file.
    void Write(const void* buffer, std::uint32_t count) override {
      std::size_t n = count;
      if (disk_.writeFailsAfter) {
        const std::size_t room = *disk_.writeFailsAfter > pending_.size()
                                     ? *disk_.writeFailsAfter - pending_.size()
                                     : 0;
        n = std::min(n, room);
      }
      pending_.append(static_cast<const char*>(buffer), n);
      if (n < count) throw CFileException(disk_.diskFull);
      disk_.Fail(Step::kWrite);
    }

    void Close() override {
      if (!open_) return;
      const std::string target = *open_;
      open_.reset();
      disk_.Fail(writing_ ? Step::kCloseOutput : Step::kCloseInput);
      if (writing_ && disk_.oldOutputHeld && disk_.files.count(target))
        throw CFileException(CFileException::Cause::kNotReplaced);
      if (writing_) disk_.files[target] = pending_;
    }

    void Abort() override {
      open_.reset();
      pending_.clear();
    }

   private:
    bool Refuse(const FileFailure& failure) {
      openFailure_ = failure;
      return false;
    }

    FileIdentity IdentityOf(const std::string& target) const {
      return {1, std::hash<std::string>{}(target)};
    }

    FakeDisk& disk_;
    std::optional<std::string> open_;
    bool writing_ = false;
    std::size_t position_ = 0;  // of the next read
    std::string pending_;       // an output's text until it is put in place
    FileFailure openFailure_;   // why the last Open() failed
  };

  std::string Resolve(const std::string& path) const {
    const auto alias = aliases.find(path);
    return alias == aliases.end() ? path : alias->second;
  }

  void Fail(Step step) const {
    if (fileErrorAt == step) throw CFileException(fileError);
    if (memoryErrorAt == step) throw CMemoryException();
  }

  File input_{*this};
  File output_{*this};
};

// Takes a text in parts, as copies (the Linux clipboard's pipe) or, with
// kBlock, written in place in a block that holds the whole text (the
// Windows clipboard's CF_TEXT block). `refuses` makes Finish() fail; a
// block longer than `blockLimit` characters cannot be had. Parts that do
// not add up to the text's announced length fail it.
class FakeClipboard final : public Clipboard {
 public:
  enum class Kind { kCopies, kBlock };
  Kind kind = Kind::kCopies;
  bool refuses = false;
  std::uint64_t blockLimit = std::uint64_t{64} << 20;
  std::optional<std::string> text;  // what was placed, with its terminator
  std::size_t largestPart = 0;
  std::size_t copiedIntoBlock = 0;  // characters Add() had to copy (kBlock)
  std::optional<std::uint64_t> startedLength;  // given to the last StartText()

  std::unique_ptr<ClipboardText> StartText(std::uint64_t length) override {
    startedLength = length;
    if (kind == Kind::kBlock && length > blockLimit) return nullptr;
    return std::make_unique<Parts>(*this, length);
  }

 private:
  // Stored with a terminator, as a clipboard of C strings keeps it; the
  // caller's text need not have one.
  void Place(std::string whole) { text = std::move(whole) + '\0'; }

  // Collects the parts; the clipboard gets them only from Finish().
  class Parts final : public ClipboardText {
   public:
    Parts(FakeClipboard& clipboard, std::uint64_t length)
        : clipboard_(clipboard), length_(length) {
      if (clipboard_.kind == Kind::kBlock)
        received_.resize(static_cast<std::size_t>(length));
    }

    char* Place(std::size_t length) override {
      if (clipboard_.kind != Kind::kBlock || length > length_ - filled_)
        return nullptr;
      return received_.data() + filled_;
    }

    bool Add(const char* part, std::size_t length) override {
      clipboard_.largestPart = std::max(clipboard_.largestPart, length);
      if (overrun_ || length > length_ - filled_) {
        overrun_ = true;  // Finish() fails
        return false;
      }
      if (clipboard_.kind == Kind::kCopies) {
        received_.append(part, length);
      } else if (part != received_.data() + filled_) {
        clipboard_.copiedIntoBlock += length;
        std::memcpy(received_.data() + filled_, part, length);
      }
      filled_ += length;
      return !clipboard_.refuses;
    }

    bool Finish() override {
      if (clipboard_.refuses || overrun_ || filled_ != length_) return false;
      clipboard_.Place(std::move(received_));
      return true;
    }

   private:
    FakeClipboard& clipboard_;
    std::uint64_t length_;  // announced
    std::uint64_t filled_ = 0;
    bool overrun_ = false;
    std::string received_;
  };
};

// Knows the SendTo folder when `sendTo` holds one; fails otherwise.
class FakeSpecialFolders final : public SpecialFolders {
 public:
  std::optional<std::string> sendTo;

  bool FindSendToFolder(char* buffer) override {
    if (!sendTo) return false;
    std::memcpy(buffer, sendTo->c_str(), sendTo->size() + 1);
    return true;
  }

  std::optional<std::string> programFolder;  // nullopt: the lookup fails
  std::set<std::string> existing;            // the paths that exist

  bool FindProgramFolder(std::string& folder) override {
    if (!programFolder) return false;
    folder = *programFolder;
    return true;
  }
  bool Exists(const std::string& path) override {
    return existing.count(path) != 0;
  }
};

// Counts the waits; `onWait` runs in each, so a test can look at what had
// happened by then.
class FakeConsoleKeyboard final : public ConsoleKeyboard {
 public:
  int waits = 0;
  std::function<void()> onWait;

  void WaitForKey() override {
    ++waits;
    if (onWait) onWait();
  }
};

// The four doubles of one run, and the Services that hands them over.
struct FakeServices {
  FakeDisk disk;
  FakeClipboard clipboard;
  FakeSpecialFolders specialFolders;
  FakeConsoleKeyboard keyboard;

  Services Bind() {
    return {disk.input(), disk.output(), clipboard, specialFolders, keyboard};
  }
};

}  // namespace quill::testing
