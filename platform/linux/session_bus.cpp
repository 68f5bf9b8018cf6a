#include "platform/linux/session_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quill::linux_sys {
namespace {

std::string Unescaped(const std::string& value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      text.push_back(static_cast<char>(
          std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16)));
      i += 2;
    } else {
      text.push_back(value[i]);
    }
  }
  return text;
}

// The socket of one "unix:key=value,..." address; empty for another kind.
std::string SocketOf(const std::string& address) {
  if (address.rfind("unix:", 0) != 0) return {};
  std::size_t at = 5;
  while (at < address.size()) {
    const std::size_t end = std::min(address.find(',', at), address.size());
    const std::string pair = address.substr(at, end - at);
    if (pair.rfind("path=", 0) == 0) return Unescaped(pair.substr(5));
    if (pair.rfind("abstract=", 0) == 0)
      return std::string(1, '\0') + Unescaped(pair.substr(9));
    at = end + 1;
  }
  return {};
}

int MillisecondsUntil(BusClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - BusClock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// Waits until `fd` is ready for `events`; false when the deadline comes
// first or it fails.
bool WaitFor(int fd, short events, BusClock::time_point deadline) {
  for (;;) {
    pollfd ready{fd, events, 0};
    const int result = ::poll(&ready, 1, MillisecondsUntil(deadline));
    if (result > 0) return true;
    if (result == 0 || errno != EINTR) return false;
  }
}

std::optional<UniqueFd> ConnectTo(const std::string& socketPath,
                                  BusClock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path)
    return std::nullopt;
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                             socketPath.size() +
                                             (socketPath[0] == '\0' ? 0 : 1));
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.IsValid()) return std::nullopt;
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address),
                length) == 0)
    return fd;
  if (errno != EINPROGRESS && errno != EAGAIN) return std::nullopt;
  if (!WaitFor(fd.Get(), POLLOUT, deadline)) return std::nullopt;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
      error != 0)
    return std::nullopt;
  return fd;
}

std::string Hex(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return hex;
}

}  // namespace

std::vector<std::string> SessionBusSockets() {
  std::vector<std::string> sockets;
  if (const char* addresses = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    const std::string all = addresses;
    std::size_t at = 0;
    while (at <= all.size()) {
      const std::size_t end = std::min(all.find(';', at), all.size());
      if (auto socket = SocketOf(all.substr(at, end - at)); !socket.empty())
        sockets.push_back(socket);
      at = end + 1;
    }
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    sockets.push_back(std::string(runtime) + "/bus");
  }
  return sockets;
}

std::optional<SessionBus> SessionBus::Connect(BusClock::time_point deadline) {
  for (const std::string& socketPath : SessionBusSockets()) {
    auto fd = ConnectTo(socketPath, deadline);
    if (!fd) continue;
    SessionBus bus(std::move(*fd));
    // Who we are, told by the system through the socket itself.
    const std::string auth = std::string(1, '\0') + "AUTH EXTERNAL " +
                             Hex(std::to_string(::getuid())) + "\r\n";
    if (!bus.Write(auth, deadline)) continue;
    const auto answer = bus.ReadLine(deadline);
    if (!answer || answer->rfind("OK ", 0) != 0) continue;
    if (!bus.Write("BEGIN\r\n", deadline)) continue;
    BusCall hello{"org.freedesktop.DBus",
                  "/org/freedesktop/DBus",
                  "org.freedesktop.DBus",
                  "Hello",
                  {}};
    const std::uint32_t serial = bus.Send(hello, deadline);
    const auto reply =
        serial ? bus.WaitForReply(serial, deadline) : std::nullopt;
    if (reply && !reply->error) return bus;
  }
  return std::nullopt;
}

std::uint32_t SessionBus::Send(const BusCall& call,
                               BusClock::time_point deadline) {
  const std::uint32_t serial = ++serial_;
  return Write(MarshalCall(call, serial), deadline) ? serial : 0;
}

std::optional<BusReply> SessionBus::WaitForReply(
    std::uint32_t serial, BusClock::time_point deadline) {
  for (;;) {
    // A message is taken only once it is whole: one that the deadline cuts
    // short stays, and the connection with it.
    if (!Fill(kFixedPartBytes, deadline)) return std::nullopt;
    const auto frame = FrameOf(pending_.substr(0, kFixedPartBytes));
    if (!frame || !Fill(frame->totalLength, deadline)) return std::nullopt;
    const auto received = ParseMessage(Take(frame->totalLength), *frame);
    if (!received) return std::nullopt;
    // Signals and replies to other calls (the bus's own word that we have
    // a name) are passed over.
    if (received->answer && received->replySerial == serial)
      return received->reply;
  }
}

bool SessionBus::Write(const std::string& bytes,
                       BusClock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t result = ::send(socket_.Get(), bytes.data() + sent,
                                  bytes.size() - sent, MSG_NOSIGNAL);
    if (result > 0) {
      sent += static_cast<std::size_t>(result);
    } else if (result < 0 && errno == EINTR) {
      continue;
    } else if (result < 0 && errno == EAGAIN) {
      if (!WaitFor(socket_.Get(), POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool SessionBus::Fill(std::size_t count, BusClock::time_point deadline) {
  while (pending_.size() < count) {
    char buffer[4096];
    const ssize_t result = ::recv(socket_.Get(), buffer, sizeof buffer, 0);
    if (result > 0) {
      pending_.append(buffer, static_cast<std::size_t>(result));
    } else if (result < 0 && errno == EINTR) {
      continue;
    } else if (result < 0 && errno == EAGAIN) {
      if (!WaitFor(socket_.Get(), POLLIN, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

std::string SessionBus::Take(std::size_t count) {
  std::string taken = pending_.substr(0, count);
  pending_.erase(0, count);
  return taken;
}

std::optional<std::string> SessionBus::ReadLine(BusClock::time_point deadline) {
  std::string line;
  while (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) {
    if (line.size() > 4096 || !Fill(1, deadline)) return std::nullopt;
    line += Take(1);
  }
  return line;
}

}  // namespace quill::linux_sys
