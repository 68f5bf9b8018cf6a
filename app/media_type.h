// The media type that a data: URL gives a file: from the signature at the
// start of its content first, then from its name's extension for the text
// formats pages use, else application/octet-stream. One table, the same
// on every system: the desktop's MIME database differs between systems and
// installations (and Windows has none that a program can rely on), and a
// URL pasted into a page must say the same for the same file everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quill {

// How much of a file's start MediaTypeOf() looks at: enough for every
// binary signature, and for an SVG's XML declaration, comments and
// document type before its root element.
inline constexpr std::size_t kMediaTypeHeadSize = 4096;

inline constexpr std::string_view kUnknownMediaType =
    "application/octet-stream";

// The media type of a file that starts with `head` (its first
// kMediaTypeHeadSize bytes, or all of a shorter file) and is named
// `fileName` (its bare name or a path; only the extension counts).
std::string_view MediaTypeOf(std::span<const std::uint8_t> head,
                             std::string_view fileName);

}  // namespace quill
