// Text cut to a notification's limits, which count UTF-16 code units
// (platform/notifier.h). Cuts fall between characters, never inside one or
// between the halves of a surrogate pair, and are marked by an ellipsis.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quill {

inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

// Length of UTF-8 text in UTF-16 code units; a byte that is not UTF-8
// counts as one, as the U+FFFD it would be shown as.
std::size_t Utf16Length(std::string_view text);

// `text` cut to `units` at its end, the ellipsis taking the last unit.
std::string CutEnd(std::string_view text, std::size_t units);

// `text` cut to `units` by dropping its beginning, the ellipsis taking the
// first unit: a path's end (the file name) says most.
std::string CutFront(std::string_view text, std::size_t units);

}  // namespace quill
