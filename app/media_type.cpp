#include "app/media_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <string>

namespace quill {
namespace {

using namespace std::string_view_literals;
using Head = std::span<const std::uint8_t>;

struct Bytes {
  std::size_t offset = 0;
  std::string_view bytes;  // empty: no condition
};

// A signature: up to two byte strings at fixed offsets and, where those do
// not tell the format apart, a test of the head.
struct ContentRule {
  std::string_view mediaType;
  Bytes first;
  Bytes second = {};
  bool (*holds)(Head) = nullptr;
};

bool HasAt(Head head, const Bytes& expected) {
  if (expected.offset > head.size() ||
      head.size() - expected.offset < expected.bytes.size())
    return false;
  return std::equal(expected.bytes.begin(), expected.bytes.end(),
                    head.begin() + static_cast<std::ptrdiff_t>(expected.offset),
                    [](char want, std::uint8_t have) {
                      return static_cast<std::uint8_t>(want) == have;
                    });
}

std::string_view AsText(Head head) {
  return {reinterpret_cast<const char*>(head.data()), head.size()};
}

// An MPEG audio frame header without an ID3 tag before it: the sync bits,
// and no reserved value in the version, layer, bit rate or sampling rate.
// Layer bits 00 are AAC's (ADTS), which is not MP3.
bool StartsWithMpegAudioFrame(Head head) {
  if (head.size() < 4 || head[0] != 0xFF || (head[1] & 0xE0) != 0xE0)
    return false;
  const unsigned version = (head[1] >> 3) & 3;
  const unsigned layer = (head[1] >> 1) & 3;
  const unsigned bitRate = head[2] >> 4;
  const unsigned samplingRate = (head[2] >> 2) & 3;
  return version != 1 && layer != 0 && bitRate != 15 && samplingRate != 3;
}

// An AAC frame in ADTS, as a raw .aac starts: twelve sync bits, layer 00,
// a sampling rate that is not reserved and a frame at least as long as
// its seven-byte header.
bool StartsWithAdtsFrame(Head head) {
  if (head.size() < 7 || head[0] != 0xFF || (head[1] & 0xF6) != 0xF0)
    return false;
  const unsigned samplingRate = (head[2] >> 2) & 0xF;
  const unsigned frameLength =
      ((head[3] & 3u) << 11) | (unsigned{head[4]} << 3) | (head[5] >> 5);
  return samplingRate < 13 && frameLength >= 7;
}

// The brands of an ISO base media file (MP4, AVIF, ...): the `ftyp` box at
// its start gives the major brand at 8, then, after the minor version, the
// compatible brands up to the box's end.
std::string_view MajorBrand(Head head) {
  return head.size() < 12 || !HasAt(head, {4, "ftyp"sv})
             ? std::string_view{}
             : AsText(head.subspan(8, 4));
}

bool ListsBrand(Head head, bool (*matches)(std::string_view)) {
  if (MajorBrand(head).empty()) return false;
  const std::size_t boxEnd = std::min<std::size_t>(
      head.size(), std::size_t{head[0]} << 24 | std::size_t{head[1]} << 16 |
                       std::size_t{head[2]} << 8 | head[3]);
  for (std::size_t at = 16; at + 4 <= boxEnd; at += 4) {
    if (matches(AsText(head.subspan(at, 4)))) return true;
  }
  return false;
}

bool IsOneOf(std::string_view brand,
             std::initializer_list<std::string_view> brands) {
  return std::find(brands.begin(), brands.end(), brand) != brands.end();
}

bool IsAvifBrand(std::string_view brand) {
  return IsOneOf(brand, {"avif", "avis"});
}

bool IsMp4AudioBrand(std::string_view brand) {
  return IsOneOf(brand, {"M4A ", "M4B "});
}

// The brands that say only "ISO base media" or "MP4", not what it holds.
bool IsGenericMp4Brand(std::string_view brand) {
  return IsOneOf(brand,
                 {"isom", "iso2", "iso4", "iso5", "iso6", "mp41", "mp42"});
}

// An AVIF image or sequence, also where the major brand is the generic
// image one (mif1, msf1) and AVIF is among the compatible brands.
bool IsAvif(Head head) {
  const std::string_view major = MajorBrand(head);
  return IsAvifBrand(major) ||
         (IsOneOf(major, {"mif1", "msf1"}) && ListsBrand(head, IsAvifBrand));
}

// MP4 audio: an audio brand, major or, after a generic major, compatible.
bool IsMp4Audio(Head head) {
  const std::string_view major = MajorBrand(head);
  return IsMp4AudioBrand(major) ||
         (IsGenericMp4Brand(major) && ListsBrand(head, IsMp4AudioBrand));
}

// Any other MP4: a generic or video brand, or a compatible brand that
// starts "mp4".
bool IsMp4Video(Head head) {
  const std::string_view major = MajorBrand(head);
  return IsGenericMp4Brand(major) || IsOneOf(major, {"avc1", "dash", "M4V "}) ||
         ListsBrand(head, [](std::string_view brand) {
           return brand.starts_with("mp4");
         });
}

// An Embedded OpenType font: its version (1.0, 2.1 or 2.2, little-endian)
// at 8; the magic "LP" at 34 is its rule's.
bool HasEotVersion(Head head) {
  return HasAt(head, {8, "\0\0\1\0"sv}) || HasAt(head, {8, "\1\0\2\0"sv}) ||
         HasAt(head, {8, "\2\0\2\0"sv});
}

// An EBML header (shared with Matroska) whose document type is "webm".
bool DeclaresWebm(Head head) {
  constexpr std::size_t kHeaderReach = 64;
  const std::string_view start =
      AsText(head.first(std::min(head.size(), kHeaderReach)));
  return start.find("\x42\x82"sv) != std::string_view::npos &&
         start.find("webm") != std::string_view::npos;
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Moves `at` past `end`; false when the text stops first.
bool SkipPast(std::string_view text, std::size_t& at, std::string_view end) {
  const std::size_t found = text.find(end, at);
  if (found == std::string_view::npos) return false;
  at = found + end.size();
  return true;
}

// Moves `at` past the quoted string that starts there.
bool SkipQuoted(std::string_view text, std::size_t& at) {
  const std::size_t end = text.find(text[at], at + 1);
  if (end == std::string_view::npos) return false;
  at = end + 1;
  return true;
}

// Moves `at` past the document type declaration that starts there: its
// quoted identifiers and its internal subset, where `]` and `>` may stand
// inside quoted values, comments and processing instructions.
bool SkipDoctype(std::string_view text, std::size_t& at) {
  bool inSubset = false;
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    const char c = rest.front();
    if (c == '"' || c == '\'') {
      if (!SkipQuoted(text, at)) return false;
    } else if (inSubset && rest.starts_with("<!--")) {
      if (!SkipPast(text, at, "-->")) return false;
    } else if (inSubset && rest.starts_with("<?")) {
      if (!SkipPast(text, at, "?>")) return false;
    } else {
      ++at;
      if (c == '>' && !inSubset) return true;
      if (c == '[' || c == ']') inSubset = c == '[';
    }
  }
  return false;
}

// Moves `at` past what may stand before the root element: white space, the
// XML declaration and processing instructions, comments and the document
// type with its internal subset, as XML reads them. False when the text
// stops first.
bool SkipProlog(std::string_view text, std::size_t& at) {
  while (true) {
    while (at < text.size() && IsXmlSpace(text[at])) ++at;
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<?")) {
      if (!SkipPast(text, at, "?>")) return false;
    } else if (rest.starts_with("<!--")) {
      if (!SkipPast(text, at, "-->")) return false;
    } else if (rest.starts_with("<!DOCTYPE")) {
      at += 9;
      if (!SkipDoctype(text, at)) return false;
    } else {
      return at < text.size();
    }
  }
}

std::string_view WithoutByteOrderMark(Head head) {
  std::string_view text = AsText(head);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// XML text whose root element is "svg", with or without a namespace
// prefix.
bool IsSvgDocument(Head head) {
  const std::string_view text = WithoutByteOrderMark(head);
  std::size_t at = 0;
  if (!SkipProlog(text, at) || text[at] != '<') return false;
  const std::size_t nameStart = at + 1;
  std::size_t nameEnd = nameStart;
  while (nameEnd < text.size() && !IsXmlSpace(text[nameEnd]) &&
         text[nameEnd] != '>' && text[nameEnd] != '/')
    ++nameEnd;
  if (nameEnd == text.size()) return false;
  std::string_view name = text.substr(nameStart, nameEnd - nameStart);
  if (const std::size_t colon = name.find(':'); colon != name.npos)
    name.remove_prefix(colon + 1);
  return name == "svg";
}

// Other XML: text that starts with the XML declaration.
bool IsXmlDocument(Head head) {
  std::string_view text = WithoutByteOrderMark(head);
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  return text.size() > 5 && text.starts_with("<?xml") && IsXmlSpace(text[5]);
}

// In order: the first rule that holds gives the type.
constexpr std::array kContentRules = {
    ContentRule{"image/png", {0, "\x89PNG\r\n\x1A\n"sv}},
    ContentRule{"image/jpeg", {0, "\xFF\xD8\xFF"sv}},
    ContentRule{"image/gif", {0, "GIF87a"sv}},
    ContentRule{"image/gif", {0, "GIF89a"sv}},
    ContentRule{"image/webp", {0, "RIFF"sv}, {8, "WEBPVP"sv}},
    ContentRule{"audio/wav", {0, "RIFF"sv}, {8, "WAVE"sv}},
    ContentRule{"image/jxl", {0, "\xFF\x0A"sv}},
    ContentRule{"image/jxl", {0, "\0\0\0\x0CJXL \r\n\x87\n"sv}},
    ContentRule{"video/quicktime", {4, "ftypqt  "sv}},
    ContentRule{"image/avif", {4, "ftyp"sv}, {}, IsAvif},
    ContentRule{"audio/mp4", {4, "ftyp"sv}, {}, IsMp4Audio},
    ContentRule{"video/mp4", {4, "ftyp"sv}, {}, IsMp4Video},
    // A bitmap's header has four reserved bytes, always zero, after its size.
    ContentRule{"image/bmp", {0, "BM"sv}, {6, "\0\0\0\0"sv}},
    ContentRule{"image/x-icon", {0, "\0\0\1\0"sv}},
    ContentRule{"font/woff", {0, "wOFF"sv}},
    ContentRule{"font/woff2", {0, "wOF2"sv}},
    ContentRule{"font/ttf", {0, "\0\1\0\0"sv}},
    ContentRule{"font/otf", {0, "OTTO"sv}},
    ContentRule{"font/collection", {0, "ttcf"sv}},
    ContentRule{
        "application/vnd.ms-fontobject", {34, "LP"sv}, {}, HasEotVersion},
    ContentRule{"audio/mpeg", {0, "ID3"sv}},
    ContentRule{"audio/mpeg", {}, {}, StartsWithMpegAudioFrame},
    ContentRule{"audio/aac", {}, {}, StartsWithAdtsFrame},
    ContentRule{"audio/ogg", {0, "OggS\0"sv}},
    ContentRule{"audio/flac", {0, "fLaC"sv}},
    ContentRule{"video/webm", {0, "\x1A\x45\xDF\xA3"sv}, {}, DeclaresWebm},
    ContentRule{"application/pdf", {0, "%PDF-"sv}},
    ContentRule{"application/wasm", {0, "\0asm"sv}},
    ContentRule{"image/svg+xml", {}, {}, IsSvgDocument},
    ContentRule{"application/xml", {}, {}, IsXmlDocument},
};

struct ExtensionRule {
  std::string_view extension;  // lower case, without the dot
  std::string_view mediaType;
};

// Text formats have no signature: their name says what they are.
constexpr std::array kExtensionRules = {
    ExtensionRule{"css", "text/css"},
    ExtensionRule{"js", "text/javascript"},
    ExtensionRule{"mjs", "text/javascript"},
    ExtensionRule{"json", "application/json"},
    ExtensionRule{"html", "text/html"},
    ExtensionRule{"htm", "text/html"},
    ExtensionRule{"txt", "text/plain"},
    ExtensionRule{"csv", "text/csv"},
    ExtensionRule{"md", "text/markdown"},
    ExtensionRule{"markdown", "text/markdown"},
    ExtensionRule{"xml", "application/xml"},
    ExtensionRule{"webmanifest", "application/manifest+json"},
};

bool Holds(const ContentRule& rule, Head head) {
  return (rule.first.bytes.empty() || HasAt(head, rule.first)) &&
         (rule.second.bytes.empty() || HasAt(head, rule.second)) &&
         (rule.holds == nullptr || rule.holds(head));
}

// The part of the name after its last ".", in lower case; empty when the
// bare name has none.
std::string ExtensionOf(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos ||
      fileName.find_first_of("/\\", dot) != std::string_view::npos)
    return {};
  std::string extension(fileName.substr(dot + 1));
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

std::string_view MediaTypeOf(Head head, std::string_view fileName) {
  for (const ContentRule& rule : kContentRules) {
    if (Holds(rule, head)) return rule.mediaType;
  }
  const std::string extension = ExtensionOf(fileName);
  for (const ExtensionRule& rule : kExtensionRules) {
    if (rule.extension == extension) return rule.mediaType;
  }
  return kUnknownMediaType;
}

}  // namespace quill
