// The program's console output as the Send To companion reads it back: the
// reading side of app/messages.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The program's messages in `output` after the lines that name its input
// and output, which are found whole as the program writes them for
// `argument` (kInFilePrefix and kOutFilePrefix lines): a name can never pass
// for a message. One message a non-empty line, without its line end
// ("\n", "\r\n", or the "\r\r\n" of a Windows program's text-mode output).
// The Linux program's line on standard error that says why its input or
// output failed (kCauseLinePrefix) joins the message before it: "Can not
// open input file: No such file or directory". Nothing when `output` does
// not hold those lines.
std::optional<std::vector<std::string>> MessagesAfterNames(
    std::string_view output, const std::string& argument);

// `message` with the `reason` why it happened, as a cause line joins it:
// "Can not open input file: No such file or directory".
std::string JoinReason(std::string_view message, std::string_view reason);

}  // namespace quill
