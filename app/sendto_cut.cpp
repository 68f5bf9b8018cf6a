#include "app/sendto_cut.h"

namespace quill {
namespace {

// Byte offset where the whole characters that take the first `units`
// UTF-16 units end: at most `units` of them, or, `atLeast`, the fewest that
// take `units` or more (a surrogate pair can straddle the count). The end
// of `text` when it is shorter.
std::size_t PrefixBytes(std::string_view text, std::size_t units,
                        bool atLeast = false) {
  std::size_t used = 0, at = 0;
  while (at < text.size() && used < units) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t width = byte >= 0xF0 ? 2 : 1;
    if (used + width > units && !atLeast) break;
    used += width;
    do ++at;
    while (at < text.size() && (text[at] & 0xC0) == 0x80);
  }
  return at;
}

}  // namespace

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continues a character
    units += byte >= 0xF0 ? 2 : 1;        // four bytes: a surrogate pair
  }
  return units;
}

std::string CutEnd(std::string_view text, std::size_t units) {
  if (Utf16Length(text) <= units) return std::string(text);
  if (units == 0) return {};
  return std::string(text.substr(0, PrefixBytes(text, units - 1))) +
         std::string(kEllipsis);
}

std::string CutFront(std::string_view text, std::size_t units) {
  const std::size_t length = Utf16Length(text);
  if (length <= units) return std::string(text);
  if (units == 0) return {};
  const std::size_t start =
      PrefixBytes(text, length - (units - 1), /*atLeast=*/true);
  return std::string(kEllipsis) + std::string(text.substr(start));
}

}  // namespace quill
