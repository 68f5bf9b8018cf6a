/*
 * Creates the system's files, clipboard, folders and keyboard, hands them with the first argument
 * to a single run, and returns that run's result as the exit status.
 */
#include "app/quillverantix.h"
#include "platform/clipboard.h"
#include "platform/console_key.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/special_folder.h"

int main(int argc, char** argv) {
  quill::PrepareProcess();
  auto input = quill::CreateSystemFile();
  auto output = quill::CreateSystemFile();
  auto clipboard = quill::CreateSystemClipboard();
  auto specialFolders = quill::CreateSystemSpecialFolders();
  auto keyboard = quill::CreateSystemConsoleKeyboard();
  quill::Services services{*input, *output, *clipboard, *specialFolders,
                           *keyboard};
  const quill::ProgramArgument argument = quill::GetFirstArgument(argc, argv);
  // The program's name and first argument are not counted: argc 4 gives 2. Without the test, argc
  // 1 would wrap from -1 to a huge unsigned count.
  const unsigned furtherArguments = argc > 2 ? argc - 2 : 0;
  return quill::RunQuillverantix(argument.text, services, argument.exact,
                                 furtherArguments);
}
