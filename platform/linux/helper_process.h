// One clipboard helper at work: started on a pipe of its own, given the
// text, and then either seen to take it or ended before it could take a
// text cut short.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/clipboard.h"
#include "platform/linux/child_process.h"
#include "platform/linux/clipboard_helpers.h"

namespace quill::linux_sys {

// A helper hands the selection to a process of its own that stays behind to
// serve it (xclip and wl-copy fork one, xsel a detached one), then exits. It
// may exit with success even where that process could not be made (a fork
// refused under a process limit): the clipboard was never taken. So success
// counts only once a process it left behind is seen alive. Such a process,
// orphaned by the helper's exit, comes to this process instead of init, so
// that it can be seen whatever session or group it moved to.
struct ServerWatch {
  bool othersBefore = false;  // children of ours not started by the helper
};

// Made before the helper starts.
ServerWatch WatchForServer();

class RunningHelper {
 public:
  // Starts `helper`, its guard first. Interrupted from then on until the
  // whole text is in its pipe, the run ends the helper rather than leave it
  // serving a text cut short; killed, it leaves that to the guard.
  // Interrupted later, it leaves the helper to serve the whole text.
  // Nothing, with errno set, on failure.
  static std::optional<RunningHelper> Launch(const Helper& helper);
  ~RunningHelper();
  RunningHelper(RunningHelper&& other) noexcept;
  RunningHelper& operator=(RunningHelper&& other) noexcept;

  // Puts the next part of the text into its pipe; false when it does not
  // take it.
  bool Feed(const char* text, std::size_t length);

  // Completes the hand-off once the whole text is in the pipe, with `watch`
  // made before it started; nothing when it took all of the text and left a
  // process serving it. A helper that failed is ended with all it started.
  std::optional<HelperFailure> HandOver(const ServerWatch& watch);

  // Ends a helper that has not had all of the text, or did not take it. It
  // is killed before its input closes, so it never sees the end of a text
  // and takes no selection.
  HelperFailure Dismiss();

 private:
  RunningHelper(std::string name, Child child, UniqueFd input,
                GroupGuard guard);
  HelperFailure Failure(HelperFailure::Kind kind, const ChildEnd& end = {});

  std::string name_;
  Child child_;
  UniqueFd input_;  // the writing end of its pipe
  // Holds that end open as well until the whole text is in the pipe.
  std::optional<GroupGuard> guard_;
  bool done_ = false;  // ended, or seen through its hand-off
};

}  // namespace quill::linux_sys
