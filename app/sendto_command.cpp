/*
 * Sorts the companion's arguments into options and files in one pass, then weighs the options into
 * a single action. Parsing prints and runs nothing: it fills a SendToCommand, from which the
 * caller picks the help, version or refusal text.
 */
#include "app/sendto_command.h"

#include <algorithm>
#include <string_view>

#include "app/visible_name.h"
#include "platform/program_runner.h"

namespace quill {
namespace {

using Action = SendToCommand::Action;

// Compares a native argument with an ASCII option, on either width.
bool Is(const NativePath& argument, std::string_view option) {
  // Given both ends of both ranges, std::equal also compares the lengths, so "--data" does not
  // match "--data-url".
  return std::equal(argument.begin(), argument.end(), option.begin(),
                    option.end(), [](auto have, char want) {
                      return have == static_cast<unsigned char>(want);
                    });
}

// One dash is not enough: "-x" is a file. A bare "--" would pass, but the parser stops before it.
bool LooksLikeOption(const NativePath& argument) {
  return argument.size() >= 2 && argument[0] == '-' && argument[1] == '-';
}

// "/?" does not start with "--", so the parser must ask this as well as LooksLikeOption(), or it
// would be taken for a file.
bool AsksForHelp(const NativePath& argument) {
  return Is(argument, "--help") ||
         (kSlashQuestionAsksForHelp && Is(argument, "/?"));
}

// What the options before the files ask for, in the order of weight: an
// unknown option refuses the line whatever else it holds, help and the
// version run nothing.
Action ActionOf(const std::vector<NativePath>& options, std::string& refused) {
  bool help = false, version = false, dataUrl = false;
  for (const NativePath& option : options) {
    if (AsksForHelp(option)) {
      help = true;
    } else if (Is(option, "--version")) {
      version = true;
    } else if (Is(option, "--data-url")) {
      dataUrl = true;
    } else {
      // Escaped here, so SendToRefusalText() can insert it as it stands. Returning at once keeps
      // the first unknown option and lets it outweigh a "--help" before it.
      refused = VisibleName(PathForShowing(option));
      return Action::kRefused;
    }
  }
  if (help) return Action::kHelp;
  if (version) return Action::kVersion;
  return dataUrl ? Action::kDataUrls : Action::kConvert;
}

}  // namespace

SendToCommand ParseSendToCommand(const std::vector<NativePath>& arguments) {
  SendToCommand command;
  const auto end = std::find_if(
      arguments.begin(), arguments.end(),
      [](const NativePath& argument) { return Is(argument, "--"); });
  std::vector<NativePath> options;
  for (auto argument = arguments.begin(); argument != end; ++argument) {
    if (LooksLikeOption(*argument) || AsksForHelp(*argument)) {
      options.push_back(*argument);
    } else {
      command.files.push_back(*argument);
    }
  }
  // `end + 1` leaves out the "--" itself and is valid only when one was found. For `a --data-url
  // -- --help` the files are "a" and "--help", and the action is kDataUrls.
  if (end != arguments.end())
    command.files.insert(command.files.end(), end + 1, arguments.end());
  command.action = ActionOf(options, command.refused);
  // These actions convert nothing, so they carry no files. An empty command line stays kConvert,
  // with no files either.
  if (command.action == Action::kHelp || command.action == Action::kVersion ||
      command.action == Action::kRefused)
    command.files.clear();
  return command;
}

std::string SendToHelpText() {
  const std::string name = kCompanionName;
  std::string text =
      "Usage: " + name + " [--data-url] [--] FILE...\n" +
      "Converts each FILE to Base64 with " + kProgramName +
      ", from FILE's own folder:\n"
      "its text goes to the clipboard and into a .TXT file beside it. The\n"
      "outcome shows as a notification, and on standard error when that is a\n"
      "terminal.\n\n"
      "  --data-url  copy the files' data: URLs to the clipboard instead;\n"
      "              no file is written\n"
      "  --          end of the options: every later argument is a file\n";
  // Lists "/?" only where AsksForHelp() accepts it.
  text += kSlashQuestionAsksForHelp ? "  --help, /? show this help\n"
                                    : "  --help      show this help\n";
  text +=
      "  --version   show the version\n\n"
      "Exit status: 0 when every file was converted, 1 when one was not,\n"
      "2 for an option it does not know.\n"
      "More: " +
      std::string(kCompanionManual) + "\n";
  return text;
}

std::string SendToVersionText() {
  return std::string(kCompanionName) + " " + QUILL_VERSION + "\n";
}

std::string SendToRefusalText(const SendToCommand& command) {
  const std::string name = kCompanionName;
  return name + ": unknown option " + command.refused + " (see " + name +
         " --help; after -- every argument is a file)\n";
}

}  // namespace quill
