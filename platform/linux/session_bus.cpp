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

// Every number goes out little-endian ('l'); replies may come either way.
constexpr char kLittleEndian = 'l';
constexpr std::uint8_t kMethodCall = 1;
constexpr std::uint8_t kMethodReturn = 2;
constexpr std::uint8_t kError = 3;
constexpr std::uint8_t kPathField = 1, kInterfaceField = 2, kMemberField = 3,
                       kReplySerialField = 5, kDestinationField = 6,
                       kSignatureField = 8;
// A reply larger than this is not one to a notification: the connection is
// given up rather than the memory.
constexpr std::uint32_t kLongestMessage = 1 << 20;

void AlignTo(std::string& bytes, std::size_t boundary) {
  while (bytes.size() % boundary != 0) bytes.push_back('\0');
}

void Put32(std::string& bytes, std::uint32_t value) {
  AlignTo(bytes, 4);
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutString(std::string& bytes, const std::string& text) {
  Put32(bytes, static_cast<std::uint32_t>(text.size()));
  bytes += text;
  bytes.push_back('\0');
}

void PutSignature(std::string& bytes, const std::string& signature) {
  bytes.push_back(static_cast<char>(signature.size()));
  bytes += signature;
  bytes.push_back('\0');
}

// One header field: its code and its value as a variant of `type`.
void PutField(std::string& bytes, std::uint8_t code, char type,
              const std::string& value) {
  AlignTo(bytes, 8);
  bytes.push_back(static_cast<char>(code));
  PutSignature(bytes, std::string(1, type));
  if (type == 'g')
    PutSignature(bytes, value);
  else
    PutString(bytes, value);
}

// The whole message: header, its fields, the arguments.
std::string Marshal(const BusCall& call, std::uint32_t serial) {
  std::string bytes;
  bytes += kLittleEndian;
  bytes.push_back(static_cast<char>(kMethodCall));
  bytes.push_back('\0');  // no flags: a reply is wanted
  bytes.push_back('\1');  // the protocol's version
  Put32(bytes, static_cast<std::uint32_t>(call.arguments.Bytes().size()));
  Put32(bytes, serial);
  Put32(bytes, 0);  // the fields' length, set below
  const std::size_t fieldsStart = bytes.size();
  PutField(bytes, kPathField, 'o', call.path);
  if (!call.interface.empty())
    PutField(bytes, kInterfaceField, 's', call.interface);
  PutField(bytes, kMemberField, 's', call.member);
  PutField(bytes, kDestinationField, 's', call.destination);
  if (!call.arguments.Signature().empty())
    PutField(bytes, kSignatureField, 'g', call.arguments.Signature());
  const auto fieldsLength =
      static_cast<std::uint32_t>(bytes.size() - fieldsStart);
  for (int i = 0; i < 4; ++i)
    bytes[12 + i] = static_cast<char>((fieldsLength >> (8 * i)) & 0xFF);
  AlignTo(bytes, 8);
  return bytes + call.arguments.Bytes();
}

// Reads the numbers and strings of a received message.
class Reader {
 public:
  Reader(const std::string& bytes, bool littleEndian)
      : bytes_(bytes), little_(littleEndian) {}

  bool Fits(std::size_t count) const { return at_ + count <= bytes_.size(); }
  void Align(std::size_t boundary) {
    at_ = (at_ + boundary - 1) / boundary * boundary;
  }
  std::size_t At() const { return at_; }
  void MoveTo(std::size_t at) { at_ = at; }

  std::optional<std::uint8_t> Byte() {
    if (!Fits(1)) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::optional<std::uint32_t> Number() {
    Align(4);
    if (!Fits(4)) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<std::uint8_t>(bytes_[at_ + i]);
      value |= static_cast<std::uint32_t>(byte)
               << (little_ ? 8 * i : 24 - 8 * i);
    }
    at_ += 4;
    return value;
  }
  // Skips a value of the one-letter type `type`; false for one it cannot.
  bool Skip(char type) {
    switch (type) {
      case 'y':
        return Byte().has_value();
      case 'u':
      case 'i':
      case 'b':
        return Number().has_value();
      case 's':
      case 'o': {
        const auto length = Number();
        if (!length || !Fits(std::size_t{*length} + 1)) return false;
        at_ += *length + 1;
        return true;
      }
      case 'g': {
        const auto length = Byte();
        if (!length || !Fits(std::size_t{*length} + 1)) return false;
        at_ += *length + 1;
        return true;
      }
    }
    return false;
  }

 private:
  const std::string& bytes_;
  bool little_;
  std::size_t at_ = 0;
};

// A received message's kind, the serial it replies to and its reply.
struct Received {
  std::uint8_t type = 0;
  std::uint32_t replySerial = 0;
  BusReply reply;
};

std::optional<Received> Parse(const std::string& message,
                              std::uint32_t fieldsLength) {
  Reader reader(message, message[0] == 'l');
  Received received;
  received.type = static_cast<std::uint8_t>(message[1]);
  std::string signature;
  reader.MoveTo(16);
  const std::size_t fieldsEnd = 16 + std::size_t{fieldsLength};
  while (reader.At() < fieldsEnd) {
    reader.Align(8);
    const auto code = reader.Byte();
    const auto typeLength = reader.Byte();
    if (!code || typeLength != 1 || !reader.Fits(2)) return std::nullopt;
    const char type = message[reader.At()];
    reader.MoveTo(reader.At() + 2);
    if (*code == kReplySerialField && type == 'u') {
      received.replySerial = reader.Number().value_or(0);
    } else if (*code == kSignatureField && type == 'g') {
      if (!reader.Fits(1)) return std::nullopt;
      const std::size_t length =
          static_cast<std::uint8_t>(message[reader.At()]);
      signature = message.substr(reader.At() + 1, length);
      if (!reader.Skip('g')) return std::nullopt;
    } else if (!reader.Skip(type)) {
      return std::nullopt;
    }
  }
  reader.MoveTo(fieldsEnd);
  reader.Align(8);
  received.reply.error = received.type == kError;
  if (!signature.empty() && signature[0] == 'u')
    received.reply.number = reader.Number();
  return received;
}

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

void BusArguments::Align(std::size_t boundary) { AlignTo(bytes_, boundary); }
void BusArguments::Raw32(std::uint32_t value) { Put32(bytes_, value); }

void BusArguments::String(const std::string& text) {
  PutString(bytes_, text);
  signature_ += 's';
}

void BusArguments::Uint32(std::uint32_t value) {
  Raw32(value);
  signature_ += 'u';
}

void BusArguments::Int32(std::int32_t value) {
  Raw32(static_cast<std::uint32_t>(value));
  signature_ += 'i';
}

void BusArguments::EmptyStringArray() {
  Raw32(0);
  signature_ += "as";
}

void BusArguments::ByteHint(const std::string& key, std::uint8_t value) {
  Raw32(0);  // the entries' length, set below
  const std::size_t lengthAt = bytes_.size() - 4;
  Align(8);  // dictionary entries start on 8
  const std::size_t start = bytes_.size();
  PutString(bytes_, key);
  PutSignature(bytes_, "y");
  bytes_.push_back(static_cast<char>(value));
  const auto length = static_cast<std::uint32_t>(bytes_.size() - start);
  for (int i = 0; i < 4; ++i)
    bytes_[lengthAt + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  signature_ += "a{sv}";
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
  return Write(Marshal(call, serial), deadline) ? serial : 0;
}

std::optional<BusReply> SessionBus::WaitForReply(
    std::uint32_t serial, BusClock::time_point deadline) {
  for (;;) {
    std::string fixed;
    if (!Read(16, fixed, deadline)) return std::nullopt;
    if (fixed[0] != 'l' && fixed[0] != 'B') return std::nullopt;
    Reader reader(fixed, fixed[0] == 'l');
    reader.MoveTo(4);
    const std::uint32_t bodyLength = reader.Number().value_or(0);
    reader.MoveTo(12);
    const std::uint32_t fieldsLength = reader.Number().value_or(0);
    if (bodyLength > kLongestMessage || fieldsLength > kLongestMessage)
      return std::nullopt;
    const std::size_t headerEnd = (16 + std::size_t{fieldsLength} + 7) / 8 * 8;
    std::string rest;
    if (!Read(headerEnd - 16 + bodyLength, rest, deadline)) return std::nullopt;
    const auto received = Parse(fixed + rest, fieldsLength);
    if (!received) return std::nullopt;
    // Signals and replies to other calls (the bus's own word that we have
    // a name) are passed over.
    if ((received->type == kMethodReturn || received->type == kError) &&
        received->replySerial == serial)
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

bool SessionBus::Read(std::size_t count, std::string& into,
                      BusClock::time_point deadline) {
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
  into = pending_.substr(0, count);
  pending_.erase(0, count);
  return true;
}

std::optional<std::string> SessionBus::ReadLine(BusClock::time_point deadline) {
  std::string line;
  while (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) {
    std::string one;
    if (line.size() > 4096 || !Read(1, one, deadline)) return std::nullopt;
    line += one;
  }
  return line;
}

}  // namespace quill::linux_sys
