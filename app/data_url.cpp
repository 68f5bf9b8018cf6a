#include "app/data_url.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "app/input_reading.h"
#include "app/media_type.h"
#include "app/messages.h"
#include "codec/base64.h"
#include "codec/base64_core.h"

namespace quill {
namespace {

// Bytes read and encoded at a time: a multiple of 3, so that only a file's
// last block ends in padding, and at least the head the media type needs.
constexpr std::size_t kBlockBytes = 3 * 16 * 1024;
static_assert(kBlockBytes % 3 == 0 && kBlockBytes >= kMediaTypeHeadSize);

constexpr char kNotCopied[] =
    "The data: URL text could not be copied into the clipboard";
constexpr char kNoMemoryForText[] =
    "There was not enough memory for the data: URL text";

NativePath BareName(const NativePath& path) {
  const std::size_t separator = path.find_last_of(kPathSeparators);
  return separator == NativePath::npos ? path : path.substr(separator + 1);
}

// Why one file's URL could not be made; empty when it was.
using FileFailure = std::string;

// Opens `path` by the name the system gave, as it came, and runs `use`,
// which reads it and closes it (app/input_reading.h). False when the file
// failed (`failure` says why, as the program says it) or the text no
// longer reaches the clipboard (`failure` left empty).
template <typename Use>
bool UseFile(CFile& file, const NativePath& path, FileFailure& failure,
             Use use) {
  if (!file.OpenNative(path)) {
    failure = kCanNotOpenInput;
    return false;
  }
  const InputOutcome outcome = use();
  failure = outcome.Message();
  return outcome.kind == InputOutcome::Kind::kDone;
}

// Reads the next block of the open `file`, of which `remaining` bytes are
// still to come; false when the file ended before them.
bool ReadBlock(CFile& file, std::uint64_t remaining,
               std::span<std::uint8_t> block, std::size_t& read) {
  const auto count = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(remaining, block.size()));
  read = count == 0 ? 0 : file.Read(block.data(), count);
  return read == count;
}

std::string_view MediaTypeOfBlock(std::span<const std::uint8_t> block,
                                  std::size_t read, const std::string& name) {
  return MediaTypeOf(block.first(std::min(read, kMediaTypeHeadSize)), name);
}

// Reads the rest of the open `file` after the `read` bytes at the start of
// `block`, `bytes` in all, into `facts`; false when it ended early.
bool ReadFacts(CFile& file, std::uint32_t bytes, std::span<std::uint8_t> block,
               std::size_t read, ContentFacts& facts) {
  facts.Add(block.first(read));
  for (std::uint64_t remaining = bytes - read; remaining > 0;) {
    if (!ReadBlock(file, remaining, block, read)) return false;
    facts.Add(block.first(read));
    remaining -= read;
  }
  return true;
}

// The first pass: each file's length, media type and form, and so its
// URL's length, before the clipboard is asked for room for all of them.
// The file is checked again as it is encoded.
class UrlMeasurer {
 public:
  explicit UrlMeasurer(std::span<std::uint8_t> block)
      : block_(block), head_(block.first(kMediaTypeHeadSize)) {}

  // Measures the open `file`, named `name`: its length into `bytes`, its
  // URL into `entry`.
  ReadEnd Measure(CFile& file, const std::string& name, std::uint32_t& bytes,
                  DataUrlEntry& entry) {
    bytes = file.GetLength();
    // Held to the program's own limit, and refused as the program refuses
    // a larger file: as one whose length cannot be had.
    if (bytes > kBase64LongestInput) throw CFileException();
    std::size_t read = 0;
    if (!ReadBlock(file, bytes, head_, read)) return ReadEnd::kNotWhole;
    entry.mediaType = std::string(MediaTypeOfBlock(head_, read, name));
    ContentFacts facts;
    if (FormReadsWholeContent(entry.mediaType) &&
        !ReadFacts(file, bytes, block_, read, facts))
      return ReadEnd::kNotWhole;
    entry.form = ChooseUrlForm(entry.mediaType, facts);
    entry.length = DataUrlPrefix(entry.mediaType, entry.form).size() +
                   (entry.form.percentEncoded ? facts.PercentEncodedLength()
                                              : base64::EncodedLength(bytes));
    return ReadEnd::kRead;
  }

 private:
  std::span<std::uint8_t> block_;
  std::span<std::uint8_t> head_;
};

// The second pass: reads the open `file` in blocks and hands its URL to
// `text`, encoding into the clipboard's own block where it offers one. The
// file must still be what the first pass measured (its form too, which
// its bytes decide again as they are encoded), and be read whole as
// the program reads it (ReadThrough): a file that changed has no true URL,
// and its URL's length was promised to the clipboard.
class UrlWriter {
 public:
  UrlWriter(ClipboardText& text, std::span<std::uint8_t> block,
            std::span<char> encoded)
      : text_(text), block_(block), encoded_(encoded) {}

  ReadEnd Write(CFile& file, const std::string& name, std::uint32_t bytes,
                const DataUrlEntry& entry) {
    if (file.GetLength() != bytes) return ReadEnd::kNotWhole;
    std::uint64_t remaining = bytes;
    std::size_t read = 0;
    if (!ReadBlock(file, remaining, block_, read) ||
        MediaTypeOfBlock(block_, read, name) != entry.mediaType)
      return ReadEnd::kNotWhole;
    const std::string prefix = DataUrlPrefix(entry.mediaType, entry.form);
    if (!text_.Add(prefix.data(), prefix.size())) return ReadEnd::kStopped;
    const bool scanned = FormReadsWholeContent(entry.mediaType);
    ContentFacts facts;
    std::uint64_t left = entry.length - prefix.size();  // of its text
    while (true) {
      if (scanned) facts.Add(block_.first(read));
      const ReadEnd encoded = Encode(read, entry.form, left);
      if (encoded != ReadEnd::kRead) return encoded;
      remaining -= read;
      if (remaining == 0) break;
      if (!ReadBlock(file, remaining, block_, read)) return ReadEnd::kNotWhole;
    }
    return left == 0 && ChooseUrlForm(entry.mediaType, facts) == entry.form
               ? ReadEnd::kRead
               : ReadEnd::kNotWhole;
  }

 private:
  // Hands over the text of the block's first `bytes` bytes, of which the
  // URL has `left` characters to come: more means that the file changed.
  ReadEnd Encode(std::size_t bytes, UrlForm form, std::uint64_t& left) {
    const std::span<const std::uint8_t> data = block_.first(bytes);
    const std::size_t length =
        form.percentEncoded
            ? PercentEncodedLength(data)
            : static_cast<std::size_t>(base64::EncodedLength(bytes));
    if (length > left) return ReadEnd::kNotWhole;
    left -= length;
    if (length == 0) return ReadEnd::kRead;
    char* place = text_.Place(length);
    if (place == nullptr) place = encoded_.data();
    if (form.percentEncoded)
      PercentEncode(data, place);
    else
      base64::Encode(data, {place, length});
    return text_.Add(place, length) ? ReadEnd::kRead : ReadEnd::kStopped;
  }

  ClipboardText& text_;
  std::span<std::uint8_t> block_;
  std::span<char> encoded_;
};

// Names the file at `index` as the one that failed; the URLs before it
// stay listed.
void FileFailedAt(DataUrlOutcome& outcome, std::size_t index,
                  FileFailure failure) {
  outcome.entries.resize(index);
  outcome.fileFailed = true;
  outcome.failure = std::move(failure);
}

// Measures every file into `outcome.entries` and `bytes`; false at the
// first that fails, which `outcome` names.
bool MeasureAll(const std::vector<NativePath>& files, CFile& file,
                std::span<std::uint8_t> block,
                std::vector<std::uint32_t>& bytes, DataUrlOutcome& outcome) {
  UrlMeasurer measurer(block);
  for (std::size_t index = 0; index < files.size(); ++index) {
    DataUrlEntry entry;
    std::uint32_t length = 0;
    FileFailure failure;
    if (!UseFile(file, files[index], failure, [&] {
          return ReadPart(file, [&] {
            return measurer.Measure(file, outcome.names[index], length, entry);
          });
        })) {
      FileFailedAt(outcome, index, std::move(failure));
      return false;
    }
    outcome.entries.push_back(std::move(entry));
    bytes.push_back(length);
  }
  return true;
}

// The characters of every URL and of the line ends between them.
std::uint64_t TotalLength(const std::vector<DataUrlEntry>& entries) {
  std::uint64_t total = (entries.size() - 1) * kClipboardLineEnd.size();
  for (const DataUrlEntry& entry : entries) total += entry.length;
  return total;
}

// Hands every measured file's URL to `text`, a line each; false at the
// first that fails (which `outcome` names) or that the clipboard no longer
// takes.
bool WriteAll(const std::vector<NativePath>& files, CFile& file,
              const std::vector<std::uint32_t>& bytes,
              std::span<std::uint8_t> block, ClipboardText& text,
              DataUrlOutcome& outcome) {
  std::vector<char> encoded(std::max<std::size_t>(
      base64::EncodedLength(block.size()), kPercentEncodedMax * block.size()));
  UrlWriter writer(text, block, encoded);
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (index > 0 &&
        !text.Add(kClipboardLineEnd.data(), kClipboardLineEnd.size()))
      return false;
    FileFailure failure;
    if (!UseFile(file, files[index], failure, [&] {
          return ReadThrough(file, [&] {
            return writer.Write(file, outcome.names[index], bytes[index],
                                outcome.entries[index]);
          });
        })) {
      if (!failure.empty()) FileFailedAt(outcome, index, std::move(failure));
      return false;
    }
  }
  return true;
}

}  // namespace

DataUrlOutcome CopyDataUrls(const std::vector<NativePath>& files, CFile& file,
                            Clipboard& clipboard) {
  DataUrlOutcome outcome;
  for (const NativePath& path : files)
    outcome.names.push_back(PathForShowing(BareName(path)));
  if (files.empty()) return outcome;
  clipboard.Prepare();
  std::vector<std::uint8_t> block(kBlockBytes);
  std::vector<std::uint32_t> bytes;
  if (!MeasureAll(files, file, block, bytes, outcome)) return outcome;
  const std::unique_ptr<ClipboardText> text =
      clipboard.StartText(TotalLength(outcome.entries));
  if (!text) {
    outcome.failure = kNoMemoryForText;
    return outcome;
  }
  const bool written = WriteAll(files, file, bytes, block, *text, outcome);
  if (outcome.fileFailed) return outcome;  // destroyed: nothing copied
  // After a part that did not reach it, Finish() gives the clipboard's
  // failure.
  const bool finished = text->Finish();
  if (written && finished) {
    outcome.copied = true;
    return outcome;
  }
  outcome.failure = kNotCopied;
  outcome.clipboardFailure = text->Failure();
  return outcome;
}

}  // namespace quill
