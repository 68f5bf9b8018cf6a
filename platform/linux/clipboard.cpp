// The clipboard on Linux is served by a helper program of the desktop
// (clipboard_helpers.h). The first helper of the session gets the text on
// its standard input as it is made; one that fails gives way to the next.
#include "platform/clipboard.h"

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/heap.h"
#include "platform/linux/clipboard_helpers.h"
#include "platform/linux/helper_process.h"
#include "platform/linux/pipe_feed.h"

namespace quill {
namespace {

using linux_sys::Helper;
using linux_sys::RunningHelper;
using linux_sys::ServerWatch;

class HelperClipboard final : public Clipboard {
 public:
  // Starting a helper takes a while (it connects to its display); started
  // early, it does that while the file is read and encoded.
  void Prepare() override;
  std::unique_ptr<ClipboardText> StartText(std::uint64_t length) override;

 private:
  std::vector<Helper> helpers_;
  std::optional<RunningHelper> prepared_;  // the first helper, started early
  ServerWatch preparedWatch_{};
};

// Gives `signal` the action `handler` while it lives.
class ScopedSignalAction {
 public:
  ScopedSignalAction(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigaction(signal, &action, &previous_);
  }
  ~ScopedSignalAction() { ::sigaction(signal_, &previous_, nullptr); }
  ScopedSignalAction(const ScopedSignalAction&) = delete;
  ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

// One text for the session's helpers, handed over in parts. The first
// helper that starts gets the parts as they come. When one fails, the next
// is given the text from its start, which is kept for that while it is
// short: long enough for a helper that cannot reach its display to be found
// out, since such a helper takes nothing and the pipe holds at most one
// part besides the one being written. Past that, a helper that fails ends
// the hand-off.
class HelperHandOff final : public ClipboardText {
 public:
  // `started`, when given, is the first helper, started while `watch` was
  // made.
  HelperHandOff(std::vector<Helper> helpers,
                std::optional<RunningHelper> started, ServerWatch watch);
  ~HelperHandOff() override;
  HelperHandOff(const HelperHandOff&) = delete;
  HelperHandOff& operator=(const HelperHandOff&) = delete;

  bool Add(const char* part, std::size_t length) override;
  bool Finish() override;
  std::optional<ClipboardFailure> Failure() const override { return failure_; }

 private:
  static constexpr std::size_t kKeptText =
      2 * std::size_t{linux_sys::kPipeSize};

  bool Begin(std::optional<RunningHelper> started = std::nullopt);
  bool MoveOn();
  void Keep(const char* part, std::size_t length);
  void StopKeeping();

  // A helper that quits early must not take the process down with it.
  ScopedSignalAction ignoredPipe_{SIGPIPE, SIG_IGN};
  // Inherited from a parent, an ignored SIGCHLD would make the helper's
  // exit status impossible to collect.
  ScopedSignalAction collectable_{SIGCHLD, SIG_DFL};
  std::vector<Helper> helpers_;
  std::size_t index_ = 0;                // of the helper being given the text
  std::optional<RunningHelper> helper_;  // that helper, while it takes it
  ServerWatch watch_;                    // made before it started
  bool keeping_ = true;                  // while the text so far is kept
  char* kept_ = nullptr;  // that text, once there is a part of it
  std::size_t keptLength_ = 0;
  // A helper that cannot reach its display (a stale WAYLAND_DISPLAY, a
  // compositor without clipboard support) must not hide one that can; each
  // one that failed is named in the failure.
  std::vector<HelperFailure> failures_;
  std::optional<ClipboardFailure> failure_;  // once Finish() has failed
};

void HelperClipboard::Prepare() {
  if (prepared_) return;
  helpers_ = linux_sys::FindHelpers();
  if (helpers_.empty()) return;
  preparedWatch_ = linux_sys::WatchForServer();
  prepared_ = RunningHelper::Launch(helpers_.front());
}

// A helper takes a text of any length through its pipe.
std::unique_ptr<ClipboardText> HelperClipboard::StartText(
    std::uint64_t /*length*/) {
  if (!prepared_) helpers_ = linux_sys::FindHelpers();
  return std::make_unique<HelperHandOff>(
      helpers_, std::exchange(prepared_, std::nullopt), preparedWatch_);
}

HelperHandOff::HelperHandOff(std::vector<Helper> helpers,
                             std::optional<RunningHelper> started,
                             ServerWatch watch)
    : helpers_(std::move(helpers)), watch_(watch) {
  if (helpers_.empty()) return;
  if (!Begin(std::move(started))) MoveOn();
}

HelperHandOff::~HelperHandOff() {
  helper_.reset();
  StopKeeping();
}

bool HelperHandOff::Add(const char* part, std::size_t length) {
  Keep(part, length);
  if (!helper_) return false;
  if (helper_->Feed(part, length)) return true;
  failures_.push_back(helper_->Dismiss());
  helper_.reset();
  return MoveOn();
}

bool HelperHandOff::Finish() {
  while (helper_) {
    auto failure = helper_->HandOver(watch_);
    helper_.reset();
    if (!failure) return true;
    failures_.push_back(std::move(*failure));
    MoveOn();
  }
  failure_ = linux_sys::SessionFailure();
  failure_->helpers = failures_;
  return false;
}

// Gives the helper `index_`, started now unless it is `started`, the text
// so far; false, with its failure noted, when it does not take it.
bool HelperHandOff::Begin(std::optional<RunningHelper> started) {
  if (started) {
    helper_ = std::move(started);
  } else {
    watch_ = linux_sys::WatchForServer();
    helper_ = RunningHelper::Launch(helpers_[index_]);
  }
  if (!helper_) {
    const int error = errno;
    HelperFailure failure;
    failure.helper = helpers_[index_].name;
    failure.kind = HelperFailure::Kind::kNotStarted;
    failure.reason = std::strerror(error);
    failures_.push_back(std::move(failure));
    return false;
  }
  if (helper_->Feed(kept_, keptLength_)) return true;
  failures_.push_back(helper_->Dismiss());
  helper_.reset();
  return false;
}

// Moves on to the next helper that takes the text so far; false when
// there is none, or the text is no longer kept.
bool HelperHandOff::MoveOn() {
  while (keeping_ && ++index_ < helpers_.size()) {
    if (Begin()) return true;
  }
  return false;
}

// Keeps the text so far while it is short and a next helper might need it.
// From the heap, which serves a block this large from huge pages faulted in
// at once: fresh 4 KiB pages, a fault each, would cost more than the copy.
void HelperHandOff::Keep(const char* part, std::size_t length) {
  if (!keeping_) return;
  const bool nextHelper = index_ + 1 < helpers_.size();
  if (nextHelper && kept_ == nullptr)
    kept_ = static_cast<char*>(HeapAllocate(kKeptText));
  if (!nextHelper || kept_ == nullptr || keptLength_ + length > kKeptText)
    return StopKeeping();
  std::memcpy(kept_ + keptLength_, part, length);
  keptLength_ += length;
}

void HelperHandOff::StopKeeping() {
  keeping_ = false;
  if (kept_ != nullptr) HeapRelease(std::exchange(kept_, nullptr));
}

}  // namespace

std::unique_ptr<Clipboard> CreateSystemClipboard() {
  return std::make_unique<HelperClipboard>();
}

}  // namespace quill
