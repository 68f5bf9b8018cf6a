#include "app/data_url_form.h"

#include <algorithm>

#include "platform/utf8.h"

namespace quill {
namespace {

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void ContentFacts::Add(std::span<const std::uint8_t> bytes) {
  if (!valid_) return;
  if (cutLength_ > 0) {  // complete the character the last block cut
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
      valid_ = wanted > text.size();
      cutLength_ = valid_ ? text.size() : 0;
      std::copy_n(text.begin(), cutLength_, cut_.begin());
      return;
    }
    if (length > 1) beyondAscii_ = true;
    text.remove_prefix(length);
  }
}

bool ContentFacts::IsUtf8BeyondAscii() const {
  return valid_ && cutLength_ == 0 && beyondAscii_;
}

bool FormReadsWholeContent(std::string_view mediaType) {
  return mediaType.starts_with("text/");
}

UrlForm ChooseUrlForm(std::string_view mediaType, const ContentFacts& facts) {
  UrlForm form;
  form.utf8Charset =
      FormReadsWholeContent(mediaType) && facts.IsUtf8BeyondAscii();
  return form;
}

std::string TypeInUrl(std::string_view mediaType, UrlForm form) {
  std::string type(mediaType);
  if (form.utf8Charset) type += ";charset=utf-8";
  return type;
}

}  // namespace quill
