#include "app/sendto_cut.h"

#include "platform/utf8.h"

namespace quill {
namespace {

// What the character that starts `text` takes: its bytes, and its UTF-16
// units, two for a character beyond U+FFFF (a surrogate pair). A byte that
// starts no valid character stands alone, as the one unit of U+FFFD.
struct Character {
  std::size_t bytes;
  std::size_t units;
};

Character FirstCharacter(std::string_view text) {
  const std::size_t length = Utf8SequenceLength(text);
  if (length == 0) return {1, 1};
  return {length, length == 4 ? std::size_t{2} : std::size_t{1}};
}

// Byte offset where the whole characters that take the first `units`
// UTF-16 units end: at most `units` of them, or, `atLeast`, the fewest that
// take `units` or more (a surrogate pair can straddle the count). The end
// of `text` when it is shorter.
std::size_t PrefixBytes(std::string_view text, std::size_t units,
                        bool atLeast = false) {
  std::size_t used = 0, at = 0;
  while (at < text.size() && used < units) {
    const Character next = FirstCharacter(text.substr(at));
    if (used + next.units > units && !atLeast) break;
    used += next.units;
    at += next.bytes;
  }
  return at;
}

}  // namespace

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Character next = FirstCharacter(text.substr(at));
    units += next.units;
    at += next.bytes;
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
