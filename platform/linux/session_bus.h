// The user's session bus (D-Bus) through sd-bus (libsystemd), every wait
// ending at a deadline of the caller's. The library connects,
// authenticates and says Hello only as its loop runs, and the loop here
// looks at the deadline every round, so a bus or a peer that is slow,
// stopped or never stops sending holds no wait past it. The library's own
// blocking calls (sd_bus_call, sd_bus_flush), which wait as long as it
// sees fit, are never used.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quill::linux_sys {

using BusClock = std::chrono::steady_clock;

// The answer to one call, filled in once it has come.
struct BusAnswer {
  bool came = false;
  bool error = false;  // an error, or the connection ended first
  // The first argument when it is a 32-bit number (a notification's id).
  std::optional<std::uint32_t> number;
};

// The four names that address a method.
struct BusMethod {
  const char* destination;
  const char* path;
  const char* interface;
  const char* member;
};

class SessionBus {
 public:
  // The bus that DBUS_SESSION_BUS_ADDRESS names (or the usual
  // $XDG_RUNTIME_DIR/bus), opened without waiting; nothing when there is
  // none to open.
  static std::unique_ptr<SessionBus> Open();
  // Closed at once, whatever is still queued.
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // A call of `method` to give its arguments (sd_bus_message_append) and
  // then to Send(); nothing when it cannot be made.
  sd_bus_message* NewCall(const BusMethod& method);
  // Queues `call` (taking it); its answer, which stays while the bus
  // does, or nothing when it cannot be queued.
  const BusAnswer* Send(sd_bus_message* call);

  // Runs the connection until `answer` has come; false when the deadline
  // or the connection's end comes first.
  bool WaitFor(const BusAnswer& answer, BusClock::time_point deadline);
  // Runs the connection until the bus has taken us in and all that is
  // queued is written; false when the deadline or the connection's end
  // comes first.
  bool WaitUntilWritten(BusClock::time_point deadline);

 private:
  explicit SessionBus(sd_bus* bus) : bus_(bus) {}
  template <typename Done>
  bool RunUntil(Done done, BusClock::time_point deadline);
  bool AllWritten() const;

  sd_bus* bus_;
  std::vector<std::unique_ptr<BusAnswer>> answers_;
};

}  // namespace quill::linux_sys
