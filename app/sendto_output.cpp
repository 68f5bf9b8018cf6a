#include "app/sendto_output.h"

#include <cstddef>

#include "app/messages.h"
#include "app/output_path.h"

namespace quill {
namespace {

// What stands between a message and its reason.
constexpr std::string_view kReasonJoint = ": ";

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

// Where a cause line for `name` begins in `text` at `from` or after, at the
// start of a line; npos when there is none.
std::size_t FindCauseLine(const std::string& text, const std::string& prefix,
                          std::size_t from) {
  for (std::size_t at = from; (at = text.find(prefix, at)) != text.npos; ++at) {
    if (at == 0 || text[at - 1] == '\n') return at;
  }
  return text.npos;
}

// `messages` with each cause line of the program's for the file `name`
// ("Quillverantix: NAME: reason") made part of the message before it,
// "Can not open input file: No such file or directory": found by the whole
// name, so that its line breaks neither split the line nor pass for
// messages.
void JoinCauseLines(std::string& messages, const std::string& name) {
  const std::string prefix =
      WithPlainLineEnds(std::string(kCauseLinePrefix) + name + ": ");
  for (std::size_t at = 0;
       (at = FindCauseLine(messages, prefix, at)) != messages.npos;) {
    std::size_t messageEnd = at;
    while (messageEnd > 0 && messages[messageEnd - 1] == '\n') --messageEnd;
    const std::string joint(messageEnd == 0 ? "" : kReasonJoint);
    messages.replace(messageEnd, at + prefix.size() - messageEnd, joint);
    at = messageEnd + joint.size();
  }
}

}  // namespace

std::string JoinReason(std::string_view message, std::string_view reason) {
  std::string joined(message);
  joined += kReasonJoint;
  joined += reason;
  return joined;
}

std::optional<std::vector<std::string>> MessagesAfterNames(
    std::string_view output, const std::string& argument) {
  const std::string plain = WithPlainLineEnds(output);
  const std::string names =
      WithPlainLineEnds(kInFilePrefix + argument + "\n" + kOutFilePrefix +
                        DeriveOutputPath(argument) + "\n");
  const std::size_t at = plain.find(names);
  if (at == plain.npos) return std::nullopt;
  std::string messages = plain.substr(at + names.size());
  JoinCauseLines(messages, argument);
  JoinCauseLines(messages, DeriveOutputPath(argument));
  return NonEmptyLines(messages);
}

}  // namespace quill
