#include "platform/linux/helper_process.h"

#include <errno.h>

#include <utility>

#include "platform/linux/interruption.h"
#include "platform/linux/pipe_feed.h"

namespace quill::linux_sys {
namespace {

HelperEnd HelperEndOf(const ChildEnd& end) {
  switch (end.kind) {
    case ChildEnd::Kind::kExited:
      return {HelperEnd::Kind::kExited, end.number, {}};
    case ChildEnd::Kind::kSignalled:
      return {HelperEnd::Kind::kSignalled, end.number, SignalName(end.number)};
    case ChildEnd::Kind::kOther:
      return {HelperEnd::Kind::kOther, end.number, {}};
    case ChildEnd::Kind::kLost:
      break;
  }
  return {};
}

// Starts the helper in its guard's process group, so that it can be ended
// with everything it started, reading from `input`.
std::optional<Child> StartHelper(const Helper& helper, int input,
                                 const GroupGuard& guard) {
  SpawnPlan plan;
  plan.argv = helper.command;
  plan.input = Descriptor(input);
  // It lingers to serve the selection: it must hold none of our output
  // streams open, or a reader of our output would wait for it.
  plan.output = plan.error = NullDevice();
  plan.group = SpawnPlan::Group::kJoinGroup;
  plan.joinGroup = guard.Group();
  plan.signals = SpawnPlan::Signals::kUsual;
  InterruptionsDeferred deferred;
  auto child = Child::Start(plan);
  if (child) EndOnInterruption(guard.Group());
  return child;
}

}  // namespace

ServerWatch WatchForServer() {
  AdoptOrphans();
  return {HasLiveChild()};
}

std::optional<RunningHelper> RunningHelper::Launch(const Helper& helper) {
  auto pipe = MakePipe();
  if (!pipe) return std::nullopt;
  // The guard comes first: from the helper's first instant, the end of its
  // input can come only from this process while it lives, never from its
  // death, even one between the two starts.
  auto guard = GroupGuard::Start(pipe->write.Get());
  if (!guard) return std::nullopt;
  auto child = StartHelper(helper, pipe->read.Get(), *guard);
  const int startError = errno;
  pipe->read.Close();
  if (!child) {
    guard->Collect();
    errno = startError;
    return std::nullopt;
  }
  PrepareToFeed(pipe->write.Get());
  return RunningHelper(helper.name, std::move(*child), std::move(pipe->write),
                       std::move(*guard));
}

RunningHelper::RunningHelper(std::string name, Child child, UniqueFd input,
                             GroupGuard guard)
    : name_(std::move(name)),
      child_(std::move(child)),
      input_(std::move(input)),
      guard_(std::move(guard)) {}

RunningHelper::RunningHelper(RunningHelper&& other) noexcept
    : name_(std::move(other.name_)),
      child_(std::move(other.child_)),
      input_(std::move(other.input_)),
      guard_(std::move(other.guard_)),
      done_(std::exchange(other.done_, true)) {}

RunningHelper& RunningHelper::operator=(RunningHelper&& other) noexcept {
  if (this != &other) {
    if (!done_) Dismiss();
    name_ = std::move(other.name_);
    child_ = std::move(other.child_);
    input_ = std::move(other.input_);
    guard_ = std::move(other.guard_);
    done_ = std::exchange(other.done_, true);
  }
  return *this;
}

RunningHelper::~RunningHelper() {
  if (!done_) Dismiss();
}

bool RunningHelper::Feed(const char* text, std::size_t length) {
  return WriteAll(input_.Get(), text, length);
}

std::optional<HelperFailure> RunningHelper::HandOver(const ServerWatch& watch) {
  // The whole text is in the pipe: an interruption from here on leaves the
  // helper, and the process it leaves to serve the text, alone. Forgotten
  // before the guard goes, so that there is no instant in which neither
  // the guard nor the handler would end a helper not yet given it all.
  ForgetProcessGroup();
  // The guard goes while the helper takes the rest, not after. From then on
  // the helper may see the end of its input whatever happens to this
  // process: it has all of the text.
  guard_->Release();
  // The pipe may hold much of the text: the helper has it only once the
  // pipe is empty.
  if (!AwaitDrained(input_.Get(), child_)) return Dismiss();
  done_ = true;
  input_.Close();
  const auto end = child_.WaitUntil(Clock::now() + kIdleLimit);
  const bool succeeded = end && end->Succeeded();
  if (!succeeded) child_.EndGroup();
  guard_->Collect();
  if (!end) return Failure(HelperFailure::Kind::kHung);
  if (!succeeded) return Failure(HelperFailure::Kind::kFailed, *end);
  // One in the helper's process group is its; any other child counts only
  // when none was there before the helper.
  if (child_.GroupLives() || (!watch.othersBefore && HasLiveChild()))
    return std::nullopt;
  return Failure(HelperFailure::Kind::kNoServer);
}

HelperFailure RunningHelper::Dismiss() {
  done_ = true;
  const bool quit = child_.HasEnded();
  const ChildEnd end = child_.EndGroup();
  input_.Close();
  guard_->Collect();
  ForgetProcessGroup();
  return quit ? Failure(HelperFailure::Kind::kQuitEarly, end)
              : Failure(HelperFailure::Kind::kStalled);
}

HelperFailure RunningHelper::Failure(HelperFailure::Kind kind,
                                     const ChildEnd& end) {
  const int seconds = static_cast<int>(kIdleLimit.count());
  return {name_, kind, HelperEndOf(end), {}, seconds};
}

}  // namespace quill::linux_sys
