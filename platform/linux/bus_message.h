// The session bus's (D-Bus) wire format, just what a method call and its
// reply need: a call marshalled as the wire wants it, and what a received
// message says. The connection that carries them is session_bus.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quill::linux_sys {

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

// `call` as one message, with `serial`.
std::string MarshalCall(const BusCall& call, std::uint32_t serial);

// Every message starts with a fixed part of this many bytes, which gives
// its whole length.
inline constexpr std::size_t kFixedPartBytes = 16;

// The lengths that a message's fixed part gives: its header fields' and
// the whole message's. Nothing when it is no message, or one far larger
// than a reply to a notification (the connection is then given up rather
// than the memory).
struct MessageFrame {
  std::uint32_t fieldsLength = 0;
  std::size_t totalLength = 0;
};
std::optional<MessageFrame> FrameOf(const std::string& fixedPart);

// A received message: whether it answers a call (a reply or an error), the
// serial of the call it answers, and the answer.
struct ReceivedMessage {
  bool answer = false;
  std::uint32_t replySerial = 0;
  BusReply reply;
};
// `message`, whole, as FrameOf() framed it; nothing when it cannot be read.
std::optional<ReceivedMessage> ParseMessage(const std::string& message,
                                            const MessageFrame& frame);

}  // namespace quill::linux_sys
