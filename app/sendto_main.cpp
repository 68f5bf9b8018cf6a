// Quillverantix's Send To companion, a program without a console window:
//   QuillverantixSendTo.exe FILE...
// converts each file with Quillverantix.exe from its own folder and shows
// the outcome as a notification. Exit status 0 when every file converted.
#include <windows.h>

#include "app/sendto.h"
#include "platform/arguments.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  auto runner = quill::CreateSystemProgramRunner();
  auto notifier = quill::CreateSystemNotifier();
  return quill::RunSendTo(quill::GetArgumentsAsUtf8(), *runner, *notifier);
}
