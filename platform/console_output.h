// Standard output, the only place the program writes its messages to.
//
// The program's texts end their lines with "\r\n", the Windows console's
// line end. Each platform has its own convention for what reaches the
// stream (platform/<platform>/console_output.cpp): the Windows build writes
// the texts exactly as they stand, the Linux build ends lines with "\n" and
// closes every message on a line of its own.
//
// Every print is flushed before it returns, so a console shows it at once
// and nothing is pending when the process waits for a key or ends. Tests
// capture the text by installing their own sink, which receives it as the
// console would.
#pragma once

#include <string_view>

namespace quill {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(std::string_view text) = 0;
  // Whether a file name must reach this output with its control characters
  // escaped: a terminal would act on them, a script reading a pipe or a
  // file wants the name's bytes.
  virtual bool ShowsNamesEscaped() const { return false; }
  // Takes one line of standard error, its line end included; an output
  // with no standard error of its own drops it.
  virtual void WriteCause(std::string_view /*line*/) {}
  // Whether a name must reach that line escaped, as ShowsNamesEscaped().
  virtual bool CausesShowNamesEscaped() const { return ShowsNamesEscaped(); }
};

// Writes the program's text `text`, never as a format: each "\r\n" in it
// goes out as kConsoleLineEnd.
void Print(std::string_view text);

// printf-style print. The line ends of `format` go out as in Print(); the
// text that the arguments supply (a path, a description) goes out exactly
// as it stands.
void PrintFormatted(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Writes `line` and a line end to standard error in one write, where the
// platform's program writes there (kCausesOnStandardError): why a failure
// that standard output reported happened. Nothing elsewhere.
void PrintCause(std::string_view line);

// Whether names in a PrintCause() line must have their control characters
// escaped now: the current output's answer, for standard error as the
// platform's StandardErrorShowsNamesEscaped() does.
bool CauseNamesShownEscaped();

// Whether names printed now must have their control characters escaped:
// the current output's answer. Standard output answers as the platform's
// StandardOutputShowsNamesEscaped() does.
bool NamesShownEscaped();

// Closes a message that has no line end of its own, such as the clipboard's
// confirmation: writes kOpenMessageEnd.
void EndOpenMessage();

// The platform's conventions.
// What each "\r\n" of the program's texts becomes.
extern const std::string_view kConsoleLineEnd;
// What follows a message that has no line end of its own.
extern const std::string_view kOpenMessageEnd;
// Whether the program says on standard error why a failure happened: on
// Linux; never on Windows, whose program keeps standard error silent.
extern const bool kCausesOnStandardError;
// Whether standard output must show names escaped: on Linux when it is a
// terminal, on Windows when it is a console.
bool StandardOutputShowsNamesEscaped();
// The same for standard error.
bool StandardErrorShowsNamesEscaped();
// Whether standard error is a terminal (on Windows a console or another
// character device), where a person reads what is written to it.
bool StandardErrorIsTerminal();

// Routes the output to `sink` for the lifetime of this object.
class ScopedOutputSink {
 public:
  explicit ScopedOutputSink(OutputSink& sink);
  ~ScopedOutputSink();
  ScopedOutputSink(const ScopedOutputSink&) = delete;
  ScopedOutputSink& operator=(const ScopedOutputSink&) = delete;

 private:
  OutputSink* previous_;
};

}  // namespace quill
