// Readable names for value-parameterised tests whose parameters are texts.
// CTest lists the names that GoogleTest gives (see tests/CMakeLists.txt),
// so every parameterised suite names its cases.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quill::testing {

// A valid test name for `text`: runs of letters and digits stand as they
// are, every other character is spelled out, parts are joined by "_", and
// the empty text is "Empty". "YQ==" gives "YQ_eq_eq", "+/8=" gives
// "plus_slash_8_eq", "a\r\n" gives "a_CR_LF", "\x80" gives "x80".
inline std::string TextTestName(std::string_view text) {
  struct Spelling {
    char character;
    const char* word;
  };
  static constexpr Spelling kSpelled[] = {
      {'=', "eq"},  {'+', "plus"}, {'/', "slash"}, {'*', "star"},
      {'.', "dot"}, {'\r', "CR"},  {'\n', "LF"}};
  if (text.empty()) return "Empty";
  std::string name;
  bool inWord = false;
  for (const char c : text) {
    const bool alphanumeric = (c >= 'A' && c <= 'Z') ||
                              (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!name.empty() && !(alphanumeric && inWord)) name += '_';
    inWord = alphanumeric;
    if (alphanumeric) {
      name += c;
      continue;
    }
    const char* word = nullptr;
    for (const Spelling& spelling : kSpelled)
      if (spelling.character == c) word = spelling.word;
    char hex[4];
    std::snprintf(hex, sizeof hex, "x%02X", static_cast<unsigned char>(c));
    name += word != nullptr ? word : hex;
  }
  return name;
}

}  // namespace quill::testing
