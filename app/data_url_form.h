// The form of a file's data: URL beyond its media type: whether the type
// says its text's charset. A text type's URL defaults to US-ASCII in a
// browser, so UTF-8 text says so; the bytes decide, which the run reads
// whole for the types whose form depends on them (ContentFacts).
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

 private:
  bool valid_ = true;
  bool beyondAscii_ = false;
  std::array<std::uint8_t, 4> cut_{};  // a character that a block cut
  std::size_t cutLength_ = 0;
};

struct UrlForm {
  bool utf8Charset = false;  // ";charset=utf-8" follows the type
  bool operator==(const UrlForm&) const = default;
};

// Whether the form of a URL of `mediaType` depends on the whole content:
// a text type (text/*).
bool FormReadsWholeContent(std::string_view mediaType);

// The form of the URL of a file of `mediaType` whose bytes gave `facts`
// (ignored where the form does not depend on them).
UrlForm ChooseUrlForm(std::string_view mediaType, const ContentFacts& facts);

// The type as the URL gives it: "text/html;charset=utf-8".
std::string TypeInUrl(std::string_view mediaType, UrlForm form);

}  // namespace quill
