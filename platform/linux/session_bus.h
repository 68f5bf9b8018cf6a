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

#include "platform/linux/unique_fd.h"

namespace quill::linux_sys {

using BusClock = std::chrono::steady_clock;

// Where the session bus listens, from DBUS_SESSION_BUS_ADDRESS (or the
// usual $XDG_RUNTIME_DIR/bus): the Unix socket paths to try, in order; an
// abstract socket's name starts with '\0'.
std::vector<std::string> SessionBusSockets();

// A method call's arguments, marshalled as the wire wants them.
class BusArguments {
 public:
  void String(const std::string& text);
  void Uint32(std::uint32_t value);
  void Int32(std::int32_t value);
  void EmptyStringArray();
  // A dictionary of one entry whose value is a byte ("a{sv}").
  void ByteHint(const std::string& key, std::uint8_t value);

  const std::string& Bytes() const { return bytes_; }
  const std::string& Signature() const { return signature_; }

 private:
  void Align(std::size_t boundary);
  void Raw32(std::uint32_t value);

  std::string bytes_;
  std::string signature_;
};

struct BusCall {
  std::string destination, path, interface, member;
  BusArguments arguments;
};

// The answer to a call.
struct BusReply {
  bool error = false;
  // The first argument when it is a 32-bit number (a notification's id).
  std::optional<std::uint32_t> number;
};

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
  bool Read(std::size_t count, std::string& into,
            BusClock::time_point deadline);
  std::optional<std::string> ReadLine(BusClock::time_point deadline);

  UniqueFd socket_;
  std::uint32_t serial_ = 0;
  std::string pending_;  // received, not yet taken
};

}  // namespace quill::linux_sys
