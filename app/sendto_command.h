// The Send To companion's command line: FILE... converts each file (the
// .TXT and the clipboard, by the program); --data-url FILE... copies the
// files' data: URLs to the clipboard instead; --help and --version tell
// what it is (on Windows /? asks for help too). Every argument that starts
// with "--" before a "--" is an option, wherever it stands; the first "--"
// ends the options, so that a file named "--data-url" can be given, and
// every later argument is a file. An option it does not know is refused:
// nothing runs.
#pragma once

#include <string>
#include <vector>

#include "platform/native_path.h"

namespace quill {

struct SendToCommand {
  enum class Action { kConvert, kDataUrls, kHelp, kVersion, kRefused };
  Action action = Action::kConvert;
  std::vector<NativePath> files;
  std::string refused;  // kRefused: the first unknown option, for showing
};

SendToCommand ParseSendToCommand(const std::vector<NativePath>& arguments);

// The companion's exit status for a command line it refuses.
inline constexpr int kRefusedCommandStatus = 2;

// What --help prints on standard output, its lines ended by "\n".
std::string SendToHelpText();
// What --version prints on standard output: the name and the version.
std::string SendToVersionText();
// The line on standard error that refuses `command` (kRefused), its option
// shown with its control characters escaped.
std::string SendToRefusalText(const SendToCommand& command);

}  // namespace quill
