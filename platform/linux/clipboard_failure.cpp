/*
 * Words a clipboard failure as one line for standard error. The cause is chosen from the most
 * basic up: no display set, then no helper tried, then what the tried helpers reported, so an
 * earlier cause hides the later ones. No state is kept between calls.
 */
#include "platform/linux/clipboard_failure.h"

#include <string.h>
#include <sys/wait.h>

#include <cstdio>

namespace quill::linux_sys {

std::string DescribeEnd(int waitStatus) {
  if (WIFEXITED(waitStatus))
    return "exited with status " + std::to_string(WEXITSTATUS(waitStatus));
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    std::string text = "was ended by signal " + std::to_string(signal);
    // A signal without an abbreviation, such as a real-time one, gives null here and is described
    // by its number alone.
    if (const char* name = ::sigabbrev_np(signal))
      text.append(" (SIG").append(name).append(")");
    return text;
  }
  return "ended with wait status " + std::to_string(waitStatus);
}

std::string ClipboardFailureCause(bool wayland, bool x11,
                                  const std::vector<std::string>& failures,
                                  const std::string& defaultPath) {
  const std::string program = "Quillverantix: ";
  if (!wayland && !x11) {
    return program +
           "no desktop session to hold the clipboard (neither DISPLAY nor "
           "WAYLAND_DISPLAY is set)";
  }
  // At least one display is set by now, so the last choice below means X11 alone.
  if (failures.empty()) {
    // The packages that serve this session.
    const char* packages = wayland && x11 ? "wl-clipboard, xclip or xsel"
                           : wayland      ? "wl-clipboard"
                                          : "xclip or xsel";
    const std::string searched = defaultPath.empty()
                                     ? "on PATH"
                                     : "in the system's default path " +
                                           defaultPath + " (PATH is not set)";
    return program + "no clipboard helper found " + searched + " (install " +
           packages + ")";
  }
  std::string line =
      program + (failures.size() == 1 ? "the clipboard helper failed: "
                                      : "the clipboard helpers failed: ");
  // The separator goes before each entry but the first: failures "a" and "b" end the line with
  // "helpers failed: a; b".
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i != 0) line += "; ";
    line += failures[i];
  }
  return line;
}

void ReportClipboardFailure(bool wayland, bool x11,
                            const std::vector<std::string>& failures,
                            const std::string& defaultPath) {
  // One write, so that the line stays whole beside other output.
  const std::string line =
      ClipboardFailureCause(wayland, x11, failures, defaultPath) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Pushes the line out even where stderr has been given a buffer.
  std::fflush(stderr);
}

}  // namespace quill::linux_sys
