#include "platform/linux/session_bus.h"

#include <cerrno>

namespace quill::linux_sys {
namespace {

// The library's own limit on a call's answer: none. An answer that comes
// in time is read however long after it came (the progress notification's
// after the whole run); the waits here end at their deadlines.
constexpr std::uint64_t kNoLimitOfTheLibrary = UINT64_MAX;

int OnAnswer(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto& answer = *static_cast<BusAnswer*>(data);
  answer.came = true;
  answer.error = sd_bus_message_is_method_error(reply, nullptr) != 0;
  std::uint32_t number = 0;
  if (!answer.error && sd_bus_message_read_basic(reply, 'u', &number) > 0)
    answer.number = number;
  return 0;
}

}  // namespace

std::unique_ptr<SessionBus> SessionBus::Open() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  return std::unique_ptr<SessionBus>(new SessionBus(bus));
}

// Not sd_bus_flush_close_unref(), which waits until all that is queued is
// written, as long as that takes.
SessionBus::~SessionBus() { sd_bus_close_unref(bus_); }

sd_bus_message* SessionBus::NewCall(const BusMethod& method) {
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus_, &call, method.destination,
                                     method.path, method.interface,
                                     method.member) < 0)
    return nullptr;
  return call;
}

const BusAnswer* SessionBus::Send(sd_bus_message* call) {
  auto answer = std::make_unique<BusAnswer>();
  // The slot is the bus's: it goes with the bus, before the answers.
  const int sent = sd_bus_call_async(bus_, nullptr, call, OnAnswer,
                                     answer.get(), kNoLimitOfTheLibrary);
  sd_bus_message_unref(call);
  if (sent < 0) return nullptr;
  answers_.push_back(std::move(answer));
  return answers_.back().get();
}

bool SessionBus::WaitFor(const BusAnswer& answer,
                         BusClock::time_point deadline) {
  return RunUntil([&answer] { return answer.came; }, deadline);
}

bool SessionBus::WaitUntilWritten(BusClock::time_point deadline) {
  return RunUntil([this] { return AllWritten(); }, deadline);
}

bool SessionBus::AllWritten() const {
  std::uint64_t queued = 0;
  return sd_bus_is_ready(bus_) > 0 &&
         sd_bus_get_n_queued_write(bus_, &queued) >= 0 && queued == 0;
}

// The library's loop: everything that is ready is processed, one message
// a round, and only then waited for, never past the deadline. A peer that
// never stops sending keeps the loop from waiting at all; the deadline is
// looked at every round all the same.
template <typename Done>
bool SessionBus::RunUntil(Done done, BusClock::time_point deadline) {
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - BusClock::now());
    if (left.count() <= 0) return false;
    const int processed = sd_bus_process(bus_, nullptr);
    if (processed < 0) return done();  // the connection ended
    if (processed > 0) continue;
    const int waited =
        sd_bus_wait(bus_, static_cast<std::uint64_t>(left.count()));
    if (waited < 0 && waited != -EINTR) return done();
  }
}

}  // namespace quill::linux_sys
