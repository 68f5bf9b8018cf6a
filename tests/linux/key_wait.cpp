// The Linux console keyboard on its own, for the terminal tests: says that
// it waits, waits for one key and exits with status 1, as the program's
// Windows usage screen does. The Linux program itself no longer waits.
#include <memory>

#include "platform/console_key.h"
#include "platform/console_output.h"

int main() {
  quill::Print("Waiting for a key\r\n");
  quill::CreateSystemConsoleKeyboard()->WaitForKey();
  return 1;
}
