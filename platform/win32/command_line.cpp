#include "platform/win32/command_line.h"

namespace quill::win32 {
namespace {

template <typename Char>
std::basic_string<Char> Quoted(std::basic_string_view<Char> argument) {
  constexpr Char kQuote = '"';
  constexpr Char kBackslash = '\\';
  std::basic_string<Char> quoted(1, kQuote);
  std::size_t backslashes = 0;
  for (const Char c : argument) {
    if (c == kBackslash) {
      ++backslashes;
      continue;
    }
    quoted.append(c == kQuote ? 2 * backslashes + 1 : backslashes, kBackslash);
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, kBackslash);
  quoted += kQuote;
  return quoted;
}

}  // namespace

std::wstring QuoteArgument(std::wstring_view argument) {
  return Quoted(argument);
}

std::string QuoteArgument(std::string_view argument) {
  return Quoted(argument);
}

}  // namespace quill::win32
