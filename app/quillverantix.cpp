/*
 * Takes a run through its fixed opening, the decode table and then the banner, and hands over to
 * the usage screen or the conversion.
 */
#include "app/quillverantix.h"

#include "app/conversion.h"
#include "app/usage_screen.h"
#include "codec/base64.h"
#include "platform/console_output.h"

namespace quill {
namespace {

void PrintBanner() {
  Print("Quillverantix\r\n");
  Print("=============\r\n\r\n");
  Print(
      "(c) 2026 The Quillverantix team. Files to Base64 for the web.\r\n\r\n");
}

}  // namespace

int RunQuillverantix(const char* firstArgument, Services& services,
                     bool argumentIsExact) {
  InitBase64DecodeTable();
  PrintBanner();
  // Only null means no argument; an empty string goes on to RunConversion.
  if (firstArgument == nullptr) {
    ShowUsageScreen(services);
    return 1;
  }
  return RunConversion(firstArgument, argumentIsExact, services);
}

}  // namespace quill
