/*
 * Builds the Base64 decode table, prints the banner, then hands over to the usage screen or to one
 * conversion. Without an argument the status is 1; otherwise it is whatever the conversion
 * returned.
 */
#include "app/quillverantix.h"

#include <cstdio>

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

// On standard error, so that the conversion's output stays as it is for
// the scripts that read it.
void ReportIgnoredArguments(unsigned count) {
  std::fprintf(stderr,
               "Quillverantix: ignored the arguments after the first (%u "
               "more); it converts one file. For several files: "
               "quillverantix-sendto FILE...\n",
               count);
  std::fflush(stderr);
}

}  // namespace

int RunQuillverantix(const char* firstArgument, Services& services,
                     bool argumentIsExact, unsigned furtherArguments) {
  InitBase64DecodeTable();
  PrintBanner();
  if (firstArgument == nullptr) {
    ShowUsageScreen(services);
    return 1;
  }
  const int status = RunConversion(firstArgument, argumentIsExact, services);
  // Comes after the conversion, so the note follows its messages and leaves `status` as it was. A
  // null `firstArgument` has returned by now, so the usage screen never gets this note.
  if (furtherArguments > 0 &&
      services.sendToRoute == SendToRoute::kFileManagerEntries)
    ReportIgnoredArguments(furtherArguments);
  return status;
}

}  // namespace quill
