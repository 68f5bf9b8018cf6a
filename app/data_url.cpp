#include "app/data_url.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

#include "app/media_type.h"
#include "codec/base64_core.h"

namespace quill {
namespace {

// Bytes read and encoded at a time: a multiple of 3, so that only a file's
// last block ends in padding, and at least the head the media type needs.
constexpr std::size_t kBlockBytes = 3 * 16 * 1024;
static_assert(kBlockBytes % 3 == 0 && kBlockBytes >= kMediaTypeHeadSize);

// The file messages are the program's own, so that both say the same of a
// file.
constexpr char kCanNotOpen[] = "Can not open input file";
constexpr char kChangedWhileRead[] = "Error reading file";
constexpr char kReadError[] = "Error while reading file";
constexpr char kReadMemory[] = "Error while reading file: memory allocation";
constexpr char kNotCopied[] =
    "The data: URL text could not be copied into the clipboard";
constexpr char kNoMemoryForText[] =
    "There was not enough memory for the data: URL text";

// A clipboard that takes only a whole text (Windows) gets the parts
// collected and placed at once by Finish().
class CollectedText final : public ClipboardText {
 public:
  explicit CollectedText(Clipboard& clipboard) : clipboard_(clipboard) {}

  bool Add(const char* part, std::size_t length) override {
    try {
      text_.append(part, length);
      return true;
    } catch (const std::bad_alloc&) {
      outOfMemory_ = true;
      return false;
    } catch (const std::length_error&) {
      outOfMemory_ = true;
      return false;
    }
  }

  bool Finish() override {
    if (outOfMemory_ ||
        text_.size() > std::numeric_limits<std::uint32_t>::max())
      return false;
    return clipboard_.SetText(text_.data(),
                              static_cast<std::uint32_t>(text_.size()));
  }

  bool outOfMemory() const { return outOfMemory_; }

 private:
  Clipboard& clipboard_;
  std::string text_;
  bool outOfMemory_ = false;
};

NativePath BareName(const NativePath& path) {
  const std::size_t separator = path.find_last_of(kPathSeparators);
  return separator == NativePath::npos ? path : path.substr(separator + 1);
}

// Why one file's URL could not be made; empty when it was.
using FileFailure = std::string;

// Reads the open `file` in blocks and hands its URL to `text`. The file's
// length is checked against what it held, as the program checks it: a file
// that changed while it was read has no true URL.
class UrlWriter {
 public:
  UrlWriter(ClipboardText& text, std::span<std::uint8_t> block,
            std::span<char> encoded)
      : text_(text), block_(block), encoded_(encoded) {}

  // Hands over the URL of the open `file`, named `name`, and fills in
  // `entry`. False when the file failed (`failure` says why) or the text no
  // longer reaches the clipboard (`failure` left empty).
  bool Write(CFile& file, const std::string& name, DataUrlEntry& entry,
             FileFailure& failure) {
    try {
      return WriteOpen(file, name, entry, failure);
    } catch (const CFileException&) {
      failure = kReadError;
    } catch (const CMemoryException&) {
      failure = kReadMemory;
    }
    return false;
  }

 private:
  bool WriteOpen(CFile& file, const std::string& name, DataUrlEntry& entry,
                 FileFailure& failure) {
    std::uint64_t remaining = file.GetLength();
    std::size_t read = ReadBlock(file, remaining);
    if (read < std::min<std::uint64_t>(remaining, block_.size()))
      return Changed(failure);
    entry.mediaType = std::string(
        MediaTypeOf(block_.first(std::min(read, kMediaTypeHeadSize)), name));
    const std::string prefix = DataUrlPrefix(entry.mediaType);
    entry.length = prefix.size() + base64::EncodedLength(remaining);
    if (!text_.Add(prefix.data(), prefix.size())) return false;
    while (true) {
      if (!Encode(read)) return false;
      remaining -= read;
      if (remaining == 0) break;
      read = ReadBlock(file, remaining);
      if (read < std::min<std::uint64_t>(remaining, block_.size()))
        return Changed(failure);
    }
    std::uint8_t probe;
    if (file.Read(&probe, 1) != 0) return Changed(failure);
    file.Close();
    return true;
  }

  std::size_t ReadBlock(CFile& file, std::uint64_t remaining) {
    const auto count = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(remaining, block_.size()));
    return count == 0 ? 0 : file.Read(block_.data(), count);
  }

  bool Encode(std::size_t bytes) {
    if (bytes == 0) return true;
    const auto length = static_cast<std::size_t>(base64::EncodedLength(bytes));
    base64::Encode(block_.first(bytes), encoded_);
    return text_.Add(encoded_.data(), length);
  }

  static bool Changed(FileFailure& failure) {
    failure = kChangedWhileRead;
    return false;
  }

  ClipboardText& text_;
  std::span<std::uint8_t> block_;
  std::span<char> encoded_;
};

// Hands every file's URL to `text`, a line each; false at the first that
// fails, which `outcome` names.
bool WriteAll(const std::vector<NativePath>& files, CFile& file,
              ClipboardText& text, DataUrlOutcome& outcome) {
  std::vector<std::uint8_t> block(kBlockBytes);
  std::vector<char> encoded(base64::EncodedLength(kBlockBytes));
  UrlWriter writer(text, block, encoded);
  for (const NativePath& path : files) {
    if (!outcome.entries.empty() &&
        !text.Add(kClipboardLineEnd.data(), kClipboardLineEnd.size()))
      return false;
    DataUrlEntry entry;
    const std::string& name = outcome.names[outcome.entries.size()];
    FileFailure failure;
    if (!file.Open(PathForShowing(path), CFile::modeRead)) {
      failure = kCanNotOpen;
    } else if (writer.Write(file, name, entry, failure)) {
      outcome.entries.push_back(std::move(entry));
      continue;
    }
    file.Abort();
    outcome.fileFailed = !failure.empty();
    outcome.failure = failure;
    return false;
  }
  return true;
}

}  // namespace

std::string DataUrlPrefix(std::string_view mediaType) {
  return "data:" + std::string(mediaType) + ";base64,";
}

DataUrlOutcome CopyDataUrls(const std::vector<NativePath>& files, CFile& file,
                            Clipboard& clipboard) {
  DataUrlOutcome outcome;
  for (const NativePath& path : files)
    outcome.names.push_back(PathForShowing(BareName(path)));
  if (files.empty()) return outcome;
  clipboard.Prepare();
  std::unique_ptr<ClipboardText> text = clipboard.StartText();
  CollectedText* collected = nullptr;
  if (!text) {
    auto whole = std::make_unique<CollectedText>(clipboard);
    collected = whole.get();
    text = std::move(whole);
  }
  const bool written = WriteAll(files, file, *text, outcome);
  if (outcome.fileFailed) return outcome;  // destroyed: nothing copied
  // After a part that did not reach it, Finish() gives the clipboard's
  // failure.
  const bool finished = text->Finish();
  if (written && finished) {
    outcome.copied = true;
    return outcome;
  }
  outcome.failure = collected != nullptr && collected->outOfMemory()
                        ? kNoMemoryForText
                        : kNotCopied;
  outcome.clipboardFailure = text->Failure();
  return outcome;
}

}  // namespace quill
