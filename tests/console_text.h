// What each build's console shows for the program's texts, which are
// written with "\r\n" line ends: the Windows program prints them as they
// stand and continues a message without a line end on the same line; the
// Linux program ends lines with "\n" and ends such a message with one.
#pragma once

#include <string>
#include <string_view>

namespace quill::testing {

#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kOpenMessageEnd = "";
#else
inline constexpr std::string_view kLineEnd = "\n";
inline constexpr std::string_view kOpenMessageEnd = "\n";
#endif

// `text` with each "\r\n" as this build's console line end.
inline std::string OnConsole(std::string_view text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.substr(at, 2) == "\r\n") {
      shown += kLineEnd;
      ++at;
    } else {
      shown += text[at];
    }
  }
  return shown;
}

}  // namespace quill::testing
