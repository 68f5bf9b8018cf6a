#include "app/media_type.h"

#include <algorithm>
#include <array>
#include <cctype>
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

// Moves `at` past what may stand before the root element: white space, the
// XML declaration and processing instructions, comments and the document
// type with its internal subset. False when the text stops first.
bool SkipProlog(std::string_view text, std::size_t& at) {
  while (true) {
    while (at < text.size() && IsXmlSpace(text[at])) ++at;
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<?")) {
      if (!SkipPast(text, at, "?>")) return false;
    } else if (rest.starts_with("<!--")) {
      if (!SkipPast(text, at, "-->")) return false;
    } else if (rest.starts_with("<!DOCTYPE")) {
      const std::size_t close = text.find('>', at);
      const std::size_t subset = text.find('[', at);
      if (subset < close && !SkipPast(text, at, "]")) return false;
      if (!SkipPast(text, at, ">")) return false;
    } else {
      return at < text.size();
    }
  }
}

// XML text whose root element is "svg", with or without a namespace
// prefix.
bool IsSvgDocument(Head head) {
  std::string_view text = AsText(head);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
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

// In order: the first rule that holds gives the type.
constexpr std::array kContentRules = {
    ContentRule{"image/png", {0, "\x89PNG\r\n\x1A\n"sv}},
    ContentRule{"image/jpeg", {0, "\xFF\xD8\xFF"sv}},
    ContentRule{"image/gif", {0, "GIF87a"sv}},
    ContentRule{"image/gif", {0, "GIF89a"sv}},
    ContentRule{"image/webp", {0, "RIFF"sv}, {8, "WEBP"sv}},
    ContentRule{"audio/wav", {0, "RIFF"sv}, {8, "WAVE"sv}},
    ContentRule{"image/avif", {4, "ftypavif"sv}},
    ContentRule{"image/avif", {4, "ftypavis"sv}},
    ContentRule{"audio/mp4", {4, "ftypM4A "sv}},
    ContentRule{"audio/mp4", {4, "ftypM4B "sv}},
    ContentRule{"video/mp4", {4, "ftypisom"sv}},
    ContentRule{"video/mp4", {4, "ftypiso2"sv}},
    ContentRule{"video/mp4", {4, "ftypmp41"sv}},
    ContentRule{"video/mp4", {4, "ftypmp42"sv}},
    ContentRule{"video/mp4", {4, "ftypavc1"sv}},
    ContentRule{"video/mp4", {4, "ftypdash"sv}},
    ContentRule{"video/mp4", {4, "ftypM4V "sv}},
    // A bitmap's header has four reserved bytes, always zero, after its size.
    ContentRule{"image/bmp", {0, "BM"sv}, {6, "\0\0\0\0"sv}},
    ContentRule{"image/x-icon", {0, "\0\0\1\0"sv}},
    ContentRule{"font/woff", {0, "wOFF"sv}},
    ContentRule{"font/woff2", {0, "wOF2"sv}},
    ContentRule{"font/ttf", {0, "\0\1\0\0"sv}},
    ContentRule{"font/otf", {0, "OTTO"sv}},
    ContentRule{"audio/mpeg", {0, "ID3"sv}},
    ContentRule{"audio/mpeg", {}, {}, StartsWithMpegAudioFrame},
    ContentRule{"audio/ogg", {0, "OggS"sv}},
    ContentRule{"audio/flac", {0, "fLaC"sv}},
    ContentRule{"video/webm", {0, "\x1A\x45\xDF\xA3"sv}, {}, DeclaresWebm},
    ContentRule{"application/pdf", {0, "%PDF-"sv}},
    ContentRule{"image/svg+xml", {}, {}, IsSvgDocument},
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
