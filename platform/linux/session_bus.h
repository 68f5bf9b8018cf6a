// A client of the desktop's session bus (D-Bus), just enough to call a
// method on another program and read its answer, every wait with a
// deadline. The notifier's way to the notification service; written here
// rather than linked so that no wait can outlast its deadline (the usual
// libraries block for up to 25 s while connecting) and so that texts reach
// the service exactly as given.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/bus_message.h"
#include "platform/linux/unique_fd.h"

namespace quill::linux_sys {

using BusClock = std::chrono::steady_clock;

// Where the session bus listens, from DBUS_SESSION_BUS_ADDRESS (or the
// usual $XDG_RUNTIME_DIR/bus): the Unix socket paths to try, in order; an
// abstract socket's name starts with '\0'.
std::vector<std::string> SessionBusSockets();

class SessionBus {
 public:
  // Connected, authenticated and registered on the bus by `deadline`;
  // nothing when there is no bus or it does not answer in time.
  static std::optional<SessionBus> Connect(BusClock::time_point deadline);

  // Sends `call`; its serial, or 0 when it could not be sent in time.
  std::uint32_t Send(const BusCall& call, BusClock::time_point deadline);

  // The reply to the call `serial`; nothing when none comes by `deadline`
  // or the connection fails.
  std::optional<BusReply> WaitForReply(std::uint32_t serial,
                                       BusClock::time_point deadline);

 private:
  explicit SessionBus(UniqueFd socket) : socket_(std::move(socket)) {}
  bool Write(const std::string& bytes, BusClock::time_point deadline);
  // Until at least `count` bytes are received and not yet taken; false
  // when the deadline comes first or the connection fails.
  bool Fill(std::size_t count, BusClock::time_point deadline);
  // The first `count` received bytes, which Fill() made sure of.
  std::string Take(std::size_t count);
  std::optional<std::string> ReadLine(BusClock::time_point deadline);

  UniqueFd socket_;
  std::uint32_t serial_ = 0;
  std::string pending_;  // received, not yet taken
};

}  // namespace quill::linux_sys
