#include "platform/process.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/console_output.h"
#include "platform/win32/ansi_text.h"

namespace quill {
namespace {

using win32::Widen;

// The 8-bit argument is what the user typed only when it reads back as the
// system's own UTF-16 argument. Characters outside the code page come as
// look-alikes ("ł" as "l", "．" as ".") or as "?", and must not be acted on.
bool IsExactArgument(const char* text) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return false;
  const bool exact = count > 1 && Widen(text) == std::wstring(wide[1]);
  LocalFree(wide);
  return exact;
}

// A console shows text in its own code page, which is not the ANSI one the
// program's text is in (with a UTF-8 code page the two differ always).
// Written as UTF-16, every character shows as it is.
class ConsoleWindowOutput final : public OutputSink {
 public:
  explicit ConsoleWindowOutput(HANDLE console) : console_(console) {}

  void Write(std::string_view text) override {
    const std::optional<std::wstring> wide = Widen(text);
    if (!wide) return WriteBytes(text);
    DWORD written = 0;
    WriteConsoleW(console_, wide->data(), static_cast<DWORD>(wide->size()),
                  &written, nullptr);
  }
  // A console acts on a name's control characters.
  bool ShowsNamesEscaped() const override { return true; }

 private:
  void WriteBytes(std::string_view text) {
    DWORD written = 0;
    WriteFile(console_, text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
  }

  HANDLE console_;
};

}  // namespace

ProgramArgument GetFirstArgument(int argc, char** argv) {
  if (argc < 2) return {};
  return {argv[1], IsExactArgument(argv[1])};
}

void PrepareProcess() {
  // A parent may pass standard handles that name nothing in this process
  // (closed, or never inherited). The C run time treats those as absent,
  // but the value stays behind and may later be given to a handle of the
  // run, the output file's among them; anything that then asked for the
  // standard handle would write into that file. Cleared, it names nothing.
  for (const DWORD which :
       {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
    DWORD flags = 0;
    if (!GetHandleInformation(handle, &flags)) SetStdHandle(which, nullptr);
  }
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) return;
  // Lives until the process ends.
  static ConsoleWindowOutput console(output);
  static ScopedOutputSink route(console);
}

}  // namespace quill
