#include "app/sendto_output.h"

#include <cstddef>

#include "app/messages.h"
#include "app/output_path.h"

namespace quill {
namespace {

// `text` with every line end ("\n", "\r\n", and the "\r\r\n" of a Windows
// program's text-mode output) as "\n".
std::string WithPlainLineEnds(std::string_view text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::size_t end = at;
    while (end < text.size() && text[end] == '\r') ++end;
    if (end > at && end < text.size() && text[end] == '\n') at = end;
    plain += text[at];
  }
  return plain;
}

// The non-empty lines of `text`, without line ends.
std::vector<std::string> NonEmptyLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == text.npos) end = text.size();
    if (end > start) lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::optional<std::vector<std::string>> MessagesAfterNames(
    std::string_view output, const std::string& argument) {
  const std::string plain = WithPlainLineEnds(output);
  const std::string names =
      WithPlainLineEnds(kInFilePrefix + argument + "\n" + kOutFilePrefix +
                        DeriveOutputPath(argument) + "\n");
  const std::size_t at = plain.find(names);
  if (at == plain.npos) return std::nullopt;
  return NonEmptyLines(std::string_view(plain).substr(at + names.size()));
}

}  // namespace quill
