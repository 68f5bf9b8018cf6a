// The key comes from the console's own input buffer, CONIN$, whatever
// standard input has been redirected to. Its input mode is switched off for
// the wait (no line input, no echo, no Ctrl+C processing, so Ctrl+C is a key
// like any other) and put back afterwards.
#include "platform/console_key.h"

#include <windows.h>

namespace quill {
namespace {

// What the control handler needs; set only for the length of the wait.
HANDLE waitingInput = INVALID_HANDLE_VALUE;
DWORD previousMode = 0;

// Ctrl+Break or closing the console ends the process on another thread:
// put the mode back first, then let the default handling go on.
BOOL WINAPI RestoreOnControlEvent(DWORD) {
  if (waitingInput != INVALID_HANDLE_VALUE)
    SetConsoleMode(waitingInput, previousMode);
  return FALSE;
}

// Keys that give no character but an extended-key code: cursor and editing
// keys, the keypad's centre key and the function keys.
bool IsExtendedKey(WORD key) {
  return (key >= VK_PRIOR && key <= VK_DOWN) || key == VK_INSERT ||
         key == VK_DELETE || key == VK_CLEAR || (key >= VK_F1 && key <= VK_F12);
}

// A press that gives a character or an extended-key code. Releases, mouse,
// focus and size events, and Shift, Ctrl, Alt or a lock key alone give
// neither.
bool EndsWait(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return false;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  if (!key.bKeyDown) return false;
  return key.uChar.AsciiChar != 0 || IsExtendedKey(key.wVirtualKeyCode);
}

void ReadOneKey(HANDLE input) {
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputA(input, &record, 1, &read) && read == 1)
    if (EndsWait(record)) return;
}

class ConsoleInputKeyboard final : public ConsoleKeyboard {
 public:
  void WaitForKey() override {
    // Fails when the process has no console, as under Wine without a
    // terminal; then there is nothing to wait for.
    const HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) WaitRaw(input, mode);
    CloseHandle(input);
  }

 private:
  static void WaitRaw(HANDLE input, DWORD mode) {
    previousMode = mode;
    waitingInput = input;
    SetConsoleCtrlHandler(RestoreOnControlEvent, TRUE);
    SetConsoleMode(input, 0);
    ReadOneKey(input);
    SetConsoleMode(input, previousMode);
    SetConsoleCtrlHandler(RestoreOnControlEvent, FALSE);
    waitingInput = INVALID_HANDLE_VALUE;
  }
};

}  // namespace

std::unique_ptr<ConsoleKeyboard> CreateSystemConsoleKeyboard() {
  return std::make_unique<ConsoleInputKeyboard>();
}

}  // namespace quill
