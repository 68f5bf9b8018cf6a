// Quillverantix's Send To companion, a program without a console window or
// terminal:
//   QuillverantixSendTo.exe [--data-url] FILE...     (Windows)
//   quillverantix-sendto [--data-url] FILE...        (Linux)
// converts each file with the program beside it, from the file's own
// folder, and shows the outcome as a notification. Exit status 0 when
// every file converted. With --data-url it puts the files' data: URLs on
// the clipboard itself and writes no file (app/data_url.h).
#include "app/data_url_summary.h"
#include "app/sendto.h"
#include "app/sendto_command.h"
#include "platform/arguments.h"

namespace {

int RunWithSystemServices(const std::vector<quill::NativePath>& arguments) {
  const quill::SendToCommand command = quill::ParseSendToCommand(arguments);
  const quill::WatchLimits limits = quill::CompanionWatchLimits();
  auto notifier = quill::CreateSystemNotifier(limits.notificationLimit);
  if (command.dataUrl) {
    auto file = quill::CreateSystemFile();
    auto clipboard = quill::CreateSystemClipboard();
    return quill::RunDataUrls(command.files, quill::NamesFolder, *file,
                              *clipboard, *notifier);
  }
  auto runner = quill::CreateSystemProgramRunner();
  return quill::RunSendTo(command.files, *runner, *notifier, limits);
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
  return RunWithSystemServices({argv + 1, argv + argc});
}
#endif
