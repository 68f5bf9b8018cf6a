/*
 * Decides how a file's content is written in a data: URL and produces the pieces of that URL.
 * Facts are gathered block by block, in file order, and are complete only after the last block;
 * the form is then chosen from them and the media type, and fixes the prefix. Length counting and
 * percent-encoding share one test of which bytes go out unchanged, so the two agree.
 */
#include "app/data_url_form.h"

#include <algorithm>

#include "platform/utf8.h"

namespace quill {
namespace {

constexpr std::string_view kSvg = "image/svg+xml";

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool IsUrlSafe(std::uint8_t byte) {
  constexpr std::string_view kSafePunctuation = "-._~!$*+,/:;=?@";
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') ||
         kSafePunctuation.find(static_cast<char>(byte)) !=
             std::string_view::npos;
}

// The base64 text of `bytes` bytes: 4 characters for every 3, padded.
std::uint64_t Base64Length(std::uint64_t bytes) { return (bytes + 2) / 3 * 4; }

std::uint64_t UrlLength(std::string_view mediaType, UrlForm form,
                        const ContentFacts& facts) {
  return DataUrlPrefix(mediaType, form).size() +
         (form.percentEncoded ? facts.PercentEncodedLength()
                              : Base64Length(facts.Bytes()));
}

}  // namespace

// Both counts come before the early return, so they cover the whole content even after it proves
// not to be UTF-8.
void ContentFacts::Add(std::span<const std::uint8_t> bytes) {
  bytes_ += bytes.size();
  percentEncoded_ += quill::PercentEncodedLength(bytes);
  if (!valid_) return;
  if (cutLength_ > 0) {  // complete the character the last block cut
    // With a character split as C3 | A9, cut_ holds C3, wanted is 2 and taken is 1; the rest of
    // the block then starts on a new character.
    const std::size_t wanted = Utf8LengthFromLead(cut_[0]);
    const std::size_t taken = std::min(wanted - cutLength_, bytes.size());
    std::copy_n(bytes.begin(), taken, cut_.begin() + cutLength_);
    cutLength_ += taken;
    bytes = bytes.subspan(taken);
    if (cutLength_ < wanted) return;
    valid_ = Utf8SequenceLength(AsText({cut_.data(), cutLength_})) == wanted;
    cutLength_ = 0;
    if (!valid_) return;
    beyondAscii_ = true;
  }
  std::string_view text = AsText(bytes);
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      // A character that the block's end cuts is judged with the next.
      const std::size_t wanted =
          Utf8LengthFromLead(static_cast<unsigned char>(text.front()));
      // Fewer bytes left than the lead byte calls for means a cut, such as E2 82 with 3 wanted;
      // otherwise the bytes are not UTF-8, and valid_ stays false from here on.
      valid_ = wanted > text.size();
      cutLength_ = valid_ ? text.size() : 0;
      std::copy_n(text.begin(), cutLength_, cut_.begin());
      return;
    }
    if (length > 1) beyondAscii_ = true;
    text.remove_prefix(length);
  }
}

// A character still cut when the content ends counts as invalid.
bool ContentFacts::IsUtf8BeyondAscii() const {
  return valid_ && cutLength_ == 0 && beyondAscii_;
}

bool FormReadsWholeContent(std::string_view mediaType) {
  return mediaType.starts_with("text/") || mediaType == kSvg;
}

// SVG is percent-encoded when that gives the shorter URL.
UrlForm ChooseUrlForm(std::string_view mediaType, const ContentFacts& facts) {
  UrlForm form;
  form.utf8Charset =
      mediaType.starts_with("text/") && facts.IsUtf8BeyondAscii();
  if (mediaType == kSvg) {
    const UrlForm percent{false, true};
    // A tie keeps base64. For 300 bytes, base64 takes 26 + 400 = 426 characters; with 53 bytes
    // escaped, percent-encoding takes 19 + 300 + 106 = 425 and wins, with 54 it takes 427 and
    // loses.
    form.percentEncoded = UrlLength(mediaType, percent, facts) <
                          UrlLength(mediaType, form, facts);
  }
  return form;
}

std::string DataUrlPrefix(std::string_view mediaType, UrlForm form) {
  return "data:" + TypeInUrl(mediaType, form) +
         (form.percentEncoded ? "," : ";base64,");
}

std::string TypeInUrl(std::string_view mediaType, UrlForm form) {
  std::string type(mediaType);
  if (form.utf8Charset) type += ";charset=utf-8";
  return type;
}

std::string_view FormName(std::string_view mediaType, UrlForm form) {
  if (mediaType != kSvg) return {};
  return form.percentEncoded ? "percent-encoded" : "Base64";
}

std::size_t PercentEncodedLength(std::span<const std::uint8_t> bytes) {
  std::size_t length = 0;
  for (const std::uint8_t byte : bytes)
    length += IsUrlSafe(byte) ? 1 : kPercentEncodedMax;
  return length;
}

// Writes no terminator, and `out` must have room for PercentEncodedLength(bytes) characters. The
// byte 3C becomes %3C: its low digit, 12, gives 'A' + 2.
void PercentEncode(std::span<const std::uint8_t> bytes, char* out) {
  const auto hex = [](unsigned digit) {
    return static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
  };
  for (const std::uint8_t byte : bytes) {
    if (IsUrlSafe(byte)) {
      *out++ = static_cast<char>(byte);
      continue;
    }
    *out++ = '%';
    *out++ = hex(byte >> 4);
    *out++ = hex(byte & 0xFu);
  }
}

}  // namespace quill
