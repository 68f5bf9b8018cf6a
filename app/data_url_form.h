// The form of a file's data: URL beyond its media type: whether the type
// says its text's charset (a text type's URL defaults to US-ASCII in a
// browser, so UTF-8 text says so), and whether its text is Base64 or, for
// SVG where that is shorter, percent-encoded. The bytes decide, which the
// run reads whole for the types whose form depends on them (ContentFacts).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quill {

// What a file's bytes tell of its URL's form, gathered block by block in
// order; characters may be cut between blocks.
class ContentFacts {
 public:
  void Add(std::span<const std::uint8_t> bytes);

  // After the last block: every byte forms valid UTF-8 (platform/utf8.h),
  // with at least one that is not ASCII (a byte-order mark counts).
  bool IsUtf8BeyondAscii() const;
  std::uint64_t Bytes() const { return bytes_; }
  std::uint64_t PercentEncodedLength() const { return percentEncoded_; }

 private:
  std::uint64_t bytes_ = 0;
  std::uint64_t percentEncoded_ = 0;
  bool valid_ = true;
  bool beyondAscii_ = false;
  std::array<std::uint8_t, 4> cut_{};  // a character that a block cut
  std::size_t cutLength_ = 0;
};

struct UrlForm {
  bool utf8Charset = false;     // ";charset=utf-8" follows the type
  bool percentEncoded = false;  // the text is the bytes percent-encoded
  bool operator==(const UrlForm&) const = default;
};

// Whether the form of a URL of `mediaType` depends on the whole content:
// a text type (text/*) or SVG.
bool FormReadsWholeContent(std::string_view mediaType);

// The form of the URL of a file of `mediaType` whose bytes gave `facts`
// (ignored where the form does not depend on them).
UrlForm ChooseUrlForm(std::string_view mediaType, const ContentFacts& facts);

// The start of a file's data: URL, before its text:
// "data:text/html;charset=utf-8;base64,", "data:image/svg+xml,".
std::string DataUrlPrefix(std::string_view mediaType, UrlForm form = {});

// The type as the URL gives it: "text/html;charset=utf-8".
std::string TypeInUrl(std::string_view mediaType, UrlForm form);

// What the notification calls the form of a type that has a choice of
// two ("percent-encoded", "Base64"); empty for the others.
std::string_view FormName(std::string_view mediaType, UrlForm form);

// Percent-encoding, safe inside a quoted HTML attribute, a CSS url() in
// either quotes and a srcset: every byte but letters, digits and
// - . _ ~ ! $ * + , / : ; = ? @ is written %XX (upper-case hex digits).
inline constexpr std::size_t kPercentEncodedMax = 3;  // characters a byte
std::size_t PercentEncodedLength(std::span<const std::uint8_t> bytes);
// Writes PercentEncodedLength(bytes) characters at `out`.
void PercentEncode(std::span<const std::uint8_t> bytes, char* out);

}  // namespace quill
