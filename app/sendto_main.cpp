// Quillverantix's Send To companion, a program without a console window or
// terminal:
//   QuillverantixSendTo.exe [--data-url] [--] FILE...     (Windows)
//   quillverantix-sendto [--data-url] [--] FILE...        (Linux)
// converts each file with the program beside it, from the file's own
// folder, and shows the outcome as a notification (and on standard error
// when that is a terminal). Exit status 0 when every file converted. With
// --data-url it puts the files' data: URLs on the clipboard itself and
// writes no file (app/data_url.h). --help and --version answer on standard
// output; an unknown option is refused with status 2 (app/sendto_command.h).
#include <cstdio>
#include <string>

#include "app/data_url_summary.h"
#include "app/sendto.h"
#include "app/sendto_command.h"
#include "app/sendto_terminal.h"
#include "platform/arguments.h"
#include "platform/console_output.h"
#include "platform/process.h"

namespace {

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int Run(const quill::SendToCommand& command) {
  const quill::WatchLimits limits = quill::CompanionWatchLimits();
  auto system = quill::CreateSystemNotifier(limits.notificationLimit);
  quill::TerminalEchoNotifier notifier(*system,
                                       quill::StandardErrorIsTerminal());
  if (command.action == quill::SendToCommand::Action::kDataUrls) {
    auto file = quill::CreateSystemFile();
    auto clipboard = quill::CreateSystemClipboard();
    return quill::RunDataUrls(command.files, quill::NamesFolder, *file,
                              *clipboard, notifier);
  }
  auto runner = quill::CreateSystemProgramRunner();
  auto probe = quill::CreateSystemFile();
  return quill::RunSendTo(command.files, *runner, *probe, notifier, limits);
}

int RunWithSystemServices(const std::vector<quill::NativePath>& arguments) {
  using Action = quill::SendToCommand::Action;
  const quill::SendToCommand command = quill::ParseSendToCommand(arguments);
  switch (command.action) {
    case Action::kHelp:
      Write(stdout, quill::SendToHelpText());
      return 0;
    case Action::kVersion:
      Write(stdout, quill::SendToVersionText());
      return 0;
    case Action::kRefused:
      Write(stderr, quill::SendToRefusalText(command));
      return quill::kRefusedCommandStatus;
    case Action::kConvert:
    case Action::kDataUrls:
      break;
  }
  return Run(command);
}

}  // namespace

#ifdef _WIN32
#include <windows.h>

// The command line arrives as UTF-16 and its names go on as they are.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return RunWithSystemServices(quill::GetNativeArguments());
}
#else
int main(int argc, char** argv) {
  // What its starter left (SIGCHLD ignored, which would let the system reap
  // each run before its end is known; a closed standard descriptor) is set
  // right first, as the program does.
  quill::PrepareProcess();
  return RunWithSystemServices({argv + 1, argv + argc});
}
#endif
