/*
 * Turns the record of a failed clipboard copy into one readable sentence and can print it. The
 * text is built from the inside out: how a helper process ended becomes part of that helper's
 * clause, the clauses are joined into the cause, and the program's name goes in front. The
 * functions share no state.
 */
#include "app/clipboard_failure_text.h"

#include "platform/console_output.h"

namespace quill {
namespace {

// "a", "a or b", "a, b or c".
std::string Alternatives(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The last word follows " or ", earlier ones ", ": of three words, i = 1 adds ", " and i = 2,
    // where i + 1 equals the size, adds " or ".
    if (i != 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

// "exited with status 1", "was ended by signal 9 (SIGKILL)".
std::string DescribeEnd(const HelperEnd& end) {
  switch (end.kind) {
    case HelperEnd::Kind::kExited:
      return "exited with status " + std::to_string(end.number);
    case HelperEnd::Kind::kSignalled: {
      std::string text = "was ended by signal " + std::to_string(end.number);
      // The name is stored without its SIG, which is added here; with no name the number stands
      // alone.
      if (!end.signalName.empty()) text += " (SIG" + end.signalName + ")";
      return text;
    }
    case HelperEnd::Kind::kOther:
      return "ended with wait status " + std::to_string(end.number);
    case HelperEnd::Kind::kLost:
      break;
  }
  return "could not be waited for";
}

// How one helper failed, its name first: "xclip exited with status 1".
std::string DescribeHelper(const HelperFailure& failure) {
  const std::string seconds = std::to_string(failure.seconds) + " seconds";
  std::string how;
  switch (failure.kind) {
    case HelperFailure::Kind::kNotStarted:
      how = "could not be started (" + failure.reason + ")";
      break;
    case HelperFailure::Kind::kQuitEarly:
      how = DescribeEnd(failure.end) + " before it took the whole text";
      break;
    case HelperFailure::Kind::kStalled:
      how = "took nothing of the text for " + seconds;
      break;
    case HelperFailure::Kind::kFailed:
      how = DescribeEnd(failure.end);
      break;
    case HelperFailure::Kind::kHung:
      how = "did not finish within " + seconds;
      break;
    case HelperFailure::Kind::kNoServer:
      how = "exited with status 0 but left no process serving the clipboard";
      break;
  }
  return failure.helper + " " + how;
}

// The checks run from the widest cause to the narrowest: without a session the helper list is not
// looked at, and only a list with entries is described helper by helper.
std::string Cause(const ClipboardFailure& failure) {
  if (failure.noSession) {
    return "no desktop session to hold the clipboard (neither DISPLAY nor "
           "WAYLAND_DISPLAY is set)";
  }
  if (failure.helpers.empty()) {
    // An empty default path stands for a search of PATH, so this field also selects the wording.
    const std::string searched = failure.defaultPath.empty()
                                     ? "on PATH"
                                     : "in the system's default path " +
                                           failure.defaultPath +
                                           " (PATH is not set)";
    return "no clipboard helper found " + searched + " (install " +
           Alternatives(failure.packages) + ")";
  }
  std::string line = failure.helpers.size() == 1
                         ? "the clipboard helper failed: "
                         : "the clipboard helpers failed: ";
  for (std::size_t i = 0; i < failure.helpers.size(); ++i) {
    if (i != 0) line += "; ";
    line += DescribeHelper(failure.helpers[i]);
  }
  return line;
}

}  // namespace

std::string ClipboardFailureCause(const ClipboardFailure& failure) {
  return "Quillverantix: " + Cause(failure);
}

void ReportClipboardFailure(const ClipboardFailure& failure) {
  PrintCause(ClipboardFailureCause(failure));
}

}  // namespace quill
