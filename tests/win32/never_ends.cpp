// Test stand-in for the program: one that never ends and does nothing.
#include <windows.h>

int main() {
  Sleep(INFINITE);
  return 0;
}
