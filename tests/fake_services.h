// In-memory doubles for the platform services, with faults that a test
// switches on by name.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/services.h"
#include "platform/clipboard.h"
#include "platform/console_key.h"
#include "platform/file.h"
#include "platform/special_folder.h"

namespace quill::testing {

class FakeFile final : public CFile {
 public:
  enum class Step { kNone, kLength, kRead, kCloseInput, kWrite, kCloseOutput };

  // Files by path. A path in `aliases` names the same file as its target
  // (a link, or another spelling on a file system that ignores case).
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> aliases;

  Step fileErrorAt = Step::kNone;
  Step memoryErrorAt = Step::kNone;
  std::optional<std::uint32_t> reportedLength;  // what GetLength() claims
  std::optional<std::uint32_t> bytesAvailable;  // reads stop after these
  std::optional<std::size_t> writeFailsAfter;   // bytes stored, then a failure
  bool refuseCreate = false;
  // Files are mapped (MapInput, MapOutput) as the real ones are where the
  // system allows; otherwise read and written.
  bool mappable = false;
  bool outputPageLost = false;  // a mapped output's storage fails

  bool isOpen() const { return open_.has_value(); }

  bool Open(const std::string& path, unsigned mode,
            const FileIdentity* mustDiffer) override {
    if (open_) return false;
    const std::string target = Resolve(path);
    writing_ = (mode & modeWrite) != 0;
    if (!writing_ && !files.count(target)) return false;
    if (writing_ && refuseCreate) return false;
    if (mustDiffer && files.count(target) && IdentityOf(target) == *mustDiffer)
      return false;
    // Like the real file, an output is written aside and put in place only
    // by a successful Close().
    pending_.clear();
    position_ = 0;
    open_ = target;
    return true;
  }

  FileIdentity GetIdentity() const override { return IdentityOf(*open_); }

  std::uint32_t GetLength() override {
    Fail(Step::kLength);
    return reportedLength.value_or(
        static_cast<std::uint32_t>(files[*open_].size()));
  }

  std::uint32_t Read(void* buffer, std::uint32_t count) override {
    Fail(Step::kRead);
    const std::string& bytes = files[*open_];
    std::size_t end = std::min<std::size_t>(position_ + count, bytes.size());
    if (bytesAvailable) end = std::min<std::size_t>(end, *bytesAvailable);
    const std::size_t n = end > position_ ? end - position_ : 0;
    bytes.copy(static_cast<char*>(buffer), n, position_);
    position_ += n;
    return static_cast<std::uint32_t>(n);
  }

  void Write(const void* buffer, std::uint32_t count) override {
    std::size_t n = count;
    if (writeFailsAfter) n = std::min(n, *writeFailsAfter);
    pending_.append(static_cast<const char*>(buffer), n);
    if (n < count) throw CFileException();
    Fail(Step::kWrite);
  }

  // A view of the input as it is now; a file that is shorter than the view
  // (bytesAvailable) faults when its view is read, as a mapped file does.
  std::unique_ptr<CFileView> MapInput(std::uint32_t length) override {
    if (!mappable || length == 0) return nullptr;
    Fail(Step::kRead);
    std::string bytes = files[*open_].substr(0, length);
    std::size_t present = bytes.size();
    if (bytesAvailable)
      present = std::min<std::size_t>(present, *bytesAvailable);
    inputCutShort_ = present < length;
    bytes.resize(length);
    position_ = length;
    return std::make_unique<View>(std::move(bytes));
  }

  // The storage is reserved as a write of `length` bytes would need it.
  char* MapOutput(std::uint32_t length) override {
    if (!mappable) return nullptr;
    if (writeFailsAfter && *writeFailsAfter < length) throw CFileException();
    Fail(Step::kWrite);
    pending_.assign(length, '\0');
    return pending_.data();
  }

  ViewFault RunOnViews(const std::function<void()>& step) override {
    if (inputCutShort_) return ViewFault::kInput;
    if (outputPageLost && !pending_.empty()) return ViewFault::kOutput;
    step();
    return ViewFault::kNone;
  }

  void Close() override {
    if (!open_) return;
    const std::string target = *open_;
    open_.reset();
    Fail(writing_ ? Step::kCloseOutput : Step::kCloseInput);
    if (writing_) files[target] = pending_;
  }

  void Abort() override {
    open_.reset();
    pending_.clear();
  }

 private:
  std::string Resolve(const std::string& path) const {
    const auto alias = aliases.find(path);
    return alias == aliases.end() ? path : alias->second;
  }

  FileIdentity IdentityOf(const std::string& target) const {
    return {1, std::hash<std::string>{}(target)};
  }

  void Fail(Step step) const {
    if (fileErrorAt == step) throw CFileException();
    if (memoryErrorAt == step) throw CMemoryException();
  }

  class View final : public CFileView {
   public:
    explicit View(std::string bytes) : bytes_(std::move(bytes)) {}
    const unsigned char* Bytes() const override {
      return reinterpret_cast<const unsigned char*>(bytes_.data());
    }

   private:
    std::string bytes_;
  };

  std::optional<std::string> open_;
  bool inputCutShort_ = false;
  bool writing_ = false;
  std::size_t position_ = 0;  // of the next read
  std::string pending_;       // an output's text until it is put in place
};

class FakeClipboard final : public Clipboard {
 public:
  bool refuses = false;
  std::optional<std::string> text;  // what was placed, with its terminator

  bool SetText(const char* data, std::uint32_t length) override {
    if (refuses) return false;
    // Stored with a terminator, as a clipboard of C strings keeps it; the
    // caller's text need not have one.
    text = std::string(data, length) + '\0';
    return true;
  }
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
  FakeFile file;
  FakeClipboard clipboard;
  FakeSpecialFolders specialFolders;
  FakeConsoleKeyboard keyboard;

  Services Bind() { return {file, clipboard, specialFolders, keyboard}; }
};

}  // namespace quill::testing
