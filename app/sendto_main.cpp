// Quillverantix's Send To companion, a program without a console window or
// terminal:
//   QuillverantixSendTo.exe FILE...     (Windows)
//   quillverantix-sendto FILE...        (Linux)
// converts each file with the program beside it, from the file's own
// folder, and shows the outcome as a notification. Exit status 0 when
// every file converted.
#include "app/sendto.h"
#include "platform/arguments.h"

namespace {

int RunWithSystemServices(const std::vector<quill::NativePath>& files) {
  auto runner = quill::CreateSystemProgramRunner();
  auto notifier = quill::CreateSystemNotifier();
  return quill::RunSendTo(files, *runner, *notifier);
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
