/*
 * Turns a method call into the bytes of one D-Bus message and picks the answer out of a received
 * one. On the way out, BusArguments grows the body and its signature together, and MarshalCall()
 * puts the header in front of them. On the way in, FrameOf() works out the lengths from the first
 * 16 bytes, and ParseMessage() then needs the whole message together with that frame. Padding is
 * counted from the start of the string in both directions, so a buffer built apart keeps its
 * alignment only when it is joined on at a multiple of 8.
 */
#include "platform/linux/bus_message.h"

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

// The length leaves out the closing zero: "abc" on an aligned offset becomes 3 0 0 0, the three
// letters and a zero, 8 bytes in all.
void PutString(std::string& bytes, const std::string& text) {
  Put32(bytes, static_cast<std::uint32_t>(text.size()));
  bytes += text;
  bytes.push_back('\0');
}

// Unlike a string's, the length is a single byte and needs no padding, so a signature must stay
// within 255 bytes.
void PutSignature(std::string& bytes, const std::string& signature) {
  bytes.push_back(static_cast<char>(signature.size()));
  bytes += signature;
  bytes.push_back('\0');
}

// One header field: its code and its value as a variant of `type`.
void PutField(std::string& bytes, std::uint8_t code, char type,
              const std::string& value) {
  // The padding goes before a field, not after it, so what follows the last field is not counted
  // in the fields' length.
  AlignTo(bytes, 8);
  bytes.push_back(static_cast<char>(code));
  PutSignature(bytes, std::string(1, type));
  if (type == 'g')
    PutSignature(bytes, value);
  else
    PutString(bytes, value);
}

// Reads the numbers and strings of a received message.
class Reader {
 public:
  Reader(const std::string& bytes, bool littleEndian)
      : bytes_(bytes), little_(littleEndian) {}

  // The position may already lie past the end after Align() or MoveTo(); adding to it, rather than
  // subtracting it from the size, still gives false then.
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
      // Big-endian bytes 0 0 1 2 are shifted by 24, 16, 8 and 0, which gives 258; little-endian
      // ones by 0, 8, 16 and 24.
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
        // Widened before the closing zero is added, so that a length of 0xFFFFFFFF does not wrap
        // to 0 and pass.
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
  // Not a copy: the string must outlive the reader.
  const std::string& bytes_;
  bool little_;
  std::size_t at_ = 0;
};

}  // namespace

// The whole message: header, its fields, the arguments.
std::string MarshalCall(const BusCall& call, std::uint32_t serial) {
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
  // The length sits at offset 12, after four single bytes and two 32-bit numbers.
  for (int i = 0; i < 4; ++i)
    bytes[12 + i] = static_cast<char>((fieldsLength >> (8 * i)) & 0xFF);
  // The body starts on 8 even when it is empty, which keeps the alignment the arguments were given
  // from their own offset 0.
  AlignTo(bytes, 8);
  return bytes + call.arguments.Bytes();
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
  // Taken after the number is written, since writing it may have padded first.
  const std::size_t lengthAt = bytes_.size() - 4;
  Align(8);  // dictionary entries start on 8
  // The padding before the first entry is not part of the array's length. For the key "abc" that
  // length is 8 for the string, 3 for the signature and 1 for the value: 12.
  const std::size_t start = bytes_.size();
  PutString(bytes_, key);
  PutSignature(bytes_, "y");
  bytes_.push_back(static_cast<char>(value));
  const auto length = static_cast<std::uint32_t>(bytes_.size() - start);
  for (int i = 0; i < 4; ++i)
    bytes_[lengthAt + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  signature_ += "a{sv}";
}

std::optional<MessageFrame> FrameOf(const std::string& fixedPart) {
  if (fixedPart.size() < kFixedPartBytes) return std::nullopt;
  if (fixedPart[0] != 'l' && fixedPart[0] != 'B') return std::nullopt;
  Reader reader(fixedPart, fixedPart[0] == 'l');
  reader.MoveTo(4);
  const std::uint32_t bodyLength = reader.Number().value_or(0);
  reader.MoveTo(12);
  MessageFrame frame;
  frame.fieldsLength = reader.Number().value_or(0);
  // Each length is held to the limit by itself, before the two are added up.
  if (bodyLength > kLongestMessage || frame.fieldsLength > kLongestMessage)
    return std::nullopt;
  // Rounded up to where the body starts: 13 bytes of fields end at 29, so the header takes 32.
  const std::size_t headerEnd =
      (kFixedPartBytes + std::size_t{frame.fieldsLength} + 7) / 8 * 8;
  frame.totalLength = headerEnd + bodyLength;
  return frame;
}

std::optional<ReceivedMessage> ParseMessage(const std::string& message,
                                            const MessageFrame& frame) {
  Reader reader(message, message[0] == 'l');
  ReceivedMessage received;
  const auto type = static_cast<std::uint8_t>(message[1]);
  received.answer = type == kMethodReturn || type == kError;
  std::string signature;
  reader.MoveTo(kFixedPartBytes);
  const std::size_t fieldsEnd =
      kFixedPartBytes + std::size_t{frame.fieldsLength};
  while (reader.At() < fieldsEnd) {
    reader.Align(8);
    const auto code = reader.Byte();
    const auto typeLength = reader.Byte();
    // A field's value is preceded by its type as a signature: length 1, the letter, a zero. The
    // two bytes checked here are the letter and the zero.
    if (!code || typeLength != 1 || !reader.Fits(2)) return std::nullopt;
    const char type = message[reader.At()];
    reader.MoveTo(reader.At() + 2);
    if (*code == kReplySerialField && type == 'u') {
      received.replySerial = reader.Number().value_or(0);
    } else if (*code == kSignatureField && type == 'g') {
      // The length is only peeked at, so that Skip() can then check the whole value and step over
      // it; a signature cut short by the message's end is thus refused.
      if (!reader.Fits(1)) return std::nullopt;
      const std::size_t length =
          static_cast<std::uint8_t>(message[reader.At()]);
      signature = message.substr(reader.At() + 1, length);
      if (!reader.Skip('g')) return std::nullopt;
    } else if (!reader.Skip(type)) {
      // The next field cannot be found without knowing this one's size, so the whole message is
      // given up.
      return std::nullopt;
    }
  }
  reader.MoveTo(fieldsEnd);
  reader.Align(8);
  received.reply.error = type == kError;
  // Stays empty when the first argument has another type or the body is too short for it.
  if (!signature.empty() && signature[0] == 'u')
    received.reply.number = reader.Number();
  return received;
}

}  // namespace quill::linux_sys
