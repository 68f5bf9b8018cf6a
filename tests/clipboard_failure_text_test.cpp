/*
 * Compares the sentence that ClipboardFailureCause builds with the exact wording expected for each
 * kind of failure. Small builders fill in a ClipboardFailure, one for helpers that were tried and
 * failed, one for helpers that were not found, and a single table pairs each failure with its
 * text. The failures are plain values made by hand, so no helper has to be installed for the rows.
 */
#include "app/clipboard_failure_text.h"

#include <gtest/gtest.h>

namespace {

using quill::ClipboardFailure;
using quill::HelperEnd;
using quill::HelperFailure;

HelperFailure Helper(const char* name, HelperFailure::Kind kind,
                     HelperEnd end = {}, const char* reason = "") {
  // The closing 5 is the number of seconds that the stalled and hung rows expect to read back, as
  // in "did not finish within 5 seconds".
  return {name, kind, std::move(end), reason, 5};
}

// The packages are filled in although no expected text of these rows mentions them: once a helper
// was tried, the cause must leave out the install hint.
ClipboardFailure Failed(std::vector<HelperFailure> helpers) {
  ClipboardFailure failure;
  failure.packages = {"xclip", "xsel"};
  failure.helpers = std::move(helpers);
  return failure;
}

// Leaves the helpers empty, so the cause speaks of a missing helper. A default path, when given,
// takes the place of "on PATH" in the text.
ClipboardFailure NotFound(std::vector<std::string> packages,
                          std::string defaultPath = "") {
  ClipboardFailure failure;
  failure.packages = std::move(packages);
  failure.defaultPath = std::move(defaultPath);
  return failure;
}

struct CauseCase {
  const char* name;
  ClipboardFailure failure;
  std::string cause;  // after "Quillverantix: "
};

// The session, the missing helper with the packages to install, or each
// helper tried and how it failed.
TEST(ClipboardFailureTextTest, NamesTheCause) {
  using Kind = HelperFailure::Kind;
  const HelperEnd exited3{HelperEnd::Kind::kExited, 3, ""};
  // Signal names are held without their prefix: 9 with KILL reads "signal 9 (SIGKILL)", while the
  // nameless 40 below gives the bare number without brackets.
  const HelperEnd killed{HelperEnd::Kind::kSignalled, 9, "KILL"};
  const HelperEnd unnamed{HelperEnd::Kind::kSignalled, 40, ""};
  const HelperEnd stopped{HelperEnd::Kind::kOther, 4991, ""};
  // The package rows pin how lists are joined: two names read "xclip or xsel", three read
  // "wl-clipboard, xclip or xsel". Several failed helpers are instead parted by semicolons, in the
  // order given, after the plural "helpers".
  const CauseCase cases[] = {
      {"no session", ClipboardFailure{true, {}, "", {}},
       "no desktop session to hold the clipboard (neither DISPLAY nor "
       "WAYLAND_DISPLAY is set)"},
      {"X11", NotFound({"xclip", "xsel"}),
       "no clipboard helper found on PATH (install xclip or xsel)"},
      {"Wayland", NotFound({"wl-clipboard"}),
       "no clipboard helper found on PATH (install wl-clipboard)"},
      {"both", NotFound({"wl-clipboard", "xclip", "xsel"}),
       "no clipboard helper found on PATH (install wl-clipboard, xclip or "
       "xsel)"},
      {"default path", NotFound({"xclip", "xsel"}, "/bin:/usr/bin"),
       "no clipboard helper found in the system's default path "
       "/bin:/usr/bin (PATH is not set) (install xclip or xsel)"},
      {"exit status", Failed({Helper("xclip", Kind::kFailed, exited3)}),
       "the clipboard helper failed: xclip exited with status 3"},
      {"signal", Failed({Helper("xclip", Kind::kFailed, killed)}),
       "the clipboard helper failed: xclip was ended by signal 9 (SIGKILL)"},
      {"unnamed signal", Failed({Helper("xclip", Kind::kFailed, unnamed)}),
       "the clipboard helper failed: xclip was ended by signal 40"},
      {"other end", Failed({Helper("xclip", Kind::kFailed, stopped)}),
       "the clipboard helper failed: xclip ended with wait status 4991"},
      {"lost", Failed({Helper("xclip", Kind::kFailed)}),
       "the clipboard helper failed: xclip could not be waited for"},
      {"no server", Failed({Helper("xclip", Kind::kNoServer)}),
       "the clipboard helper failed: xclip exited with status 0 but left no "
       "process serving the clipboard"},
      {"quit early", Failed({Helper("xclip", Kind::kQuitEarly, exited3)}),
       "the clipboard helper failed: xclip exited with status 3 before it "
       "took the whole text"},
      {"stalled", Failed({Helper("xclip", Kind::kStalled)}),
       "the clipboard helper failed: xclip took nothing of the text for 5 "
       "seconds"},
      {"hung", Failed({Helper("xclip", Kind::kHung)}),
       "the clipboard helper failed: xclip did not finish within 5 seconds"},
      {"not started",
       Failed({Helper("xclip", Kind::kNotStarted, {},
                      "No such file or directory")}),
       "the clipboard helper failed: xclip could not be started (No such "
       "file or directory)"},
      {"every helper",
       Failed({Helper("wl-copy", Kind::kFailed, exited3),
               Helper("xclip", Kind::kStalled),
               Helper("xsel", Kind::kQuitEarly, killed)}),
       "the clipboard helpers failed: wl-copy exited with status 3; xclip "
       "took nothing of the text for 5 seconds; xsel was ended by signal 9 "
       "(SIGKILL) before it took the whole text"},
  };
  // A mismatch does not end the loop, so one run shows each wrong row by its name.
  for (const CauseCase& c : cases) {
    EXPECT_EQ(quill::ClipboardFailureCause(c.failure),
              "Quillverantix: " + c.cause)
        << c.name;
  }
}

}  // namespace
