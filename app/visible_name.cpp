/*
 * Makes a name fit to show by walking it one UTF-8 sequence at a time: control characters and
 * bytes that form no sequence become backslash escapes, and the rest is copied unchanged.
 * ShownName() does this only where the console output asks for it.
 */
#include "app/visible_name.h"

#include <cstddef>
#include <cstdio>

#include "platform/console_output.h"
#include "platform/utf8.h"

namespace quill {
namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    case 0x1B:
      out += "\\e";
      return;
    default:
      break;
  }
  // Three octal digits hold any byte (255 is 377), so the backslash, the digits and the terminator
  // fill the five chars exactly.
  char octal[5];
  std::snprintf(octal, sizeof octal, "\\%03o", byte);
  out += octal;
}

bool IsControl(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead < 0x20 || lead == 0x7F;
  // U+0080 to U+009F: C2 80 to C2 9F.
  return sequence.size() == 2 && lead == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

}  // namespace

std::string VisibleName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const std::size_t length = Utf8SequenceLength(name);
    // Where no sequence is found, one byte is taken, so that the loop still advances.
    const std::string_view sequence = name.substr(0, length ? length : 1);
    if (length == 0 || IsControl(sequence)) {
      // Byte by byte: U+0085, stored as C2 85, becomes \302\205.
      for (const char c : sequence)
        AppendEscaped(out, static_cast<unsigned char>(c));
    } else {
      out += sequence;
    }
    name.remove_prefix(sequence.size());
  }
  return out;
}

std::string ShownName(std::string_view name) {
  return NamesShownEscaped() ? VisibleName(name) : std::string(name);
}

}  // namespace quill
