/*
 * Builds each SOCKS client message as one byte string and sends it whole, and decodes proxy
 * replies one byte at a time from a SockReader. A SOCKS5 exchange runs greeting, then user and
 * password if the proxy chose that method, then the connect request, with a SocksReadReply of the
 * matching kind after each; the SOCKS4 forms need one request and one reply. Reading and judging
 * are separate: SocksReadReply answers 0 for a complete refusal too, so the caller must still ask
 * SocksReplyOk. Nothing is kept between calls.
 */
#include "platform/net/socks.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

// A partial send counts as failure, since a proxy cannot act on a truncated message.
int SendWhole(SOCKET socket, const std::string& message, int timeoutMs) {
  return SockSendAll(socket, message.data(), message.size(), timeoutMs) == message.size() ? 0 : -1;
}

// High byte first, by shifting, so the host's byte order does not matter: port 1080 (0x0438) goes
// out as 04 38.
void AppendPort(std::string& message, std::uint16_t port) {
  message.push_back(static_cast<char>(port >> 8));
  message.push_back(static_cast<char>(port & 0xFF));
}

// The value is already in network order, so its memory bytes are copied as they lie; shifting as
// in AppendPort would reverse them on a little-endian host.
void AppendAddress(std::string& message, std::uint32_t networkAddress) {
  char bytes[4];
  std::memcpy(bytes, &networkAddress, 4);
  message.append(bytes, 4);
}

// Sets the last error itself, because no socket call runs on this path to set one.
bool FitsLengthByte(std::string_view text) {
  if (text.size() <= 255) return true;
  SockSetLastError(kSockMessageSize);
  return false;
}

// Reads `count` bytes into `out` (appended); false when one cannot be had.
bool ReadBytes(SockReader& reader, std::size_t count, std::string* out, int timeoutMs) {
  for (std::size_t i = 0; i < count; ++i) {
    const int byte = reader.GetByte(timeoutMs);
    // GetByte reports a missing byte as a value above 255, so the test must come before the
    // narrowing cast, which would turn it into ordinary data.
    if (byte > 255) return false;
    if (out) out->push_back(static_cast<char>(byte));
  }
  return true;
}

bool ReadByte(SockReader& reader, std::uint8_t* out, int timeoutMs) {
  const int byte = reader.GetByte(timeoutMs);
  if (byte > 255) return false;
  *out = static_cast<std::uint8_t>(byte);
  return true;
}

// `*port` changes only when both bytes arrived; 04 then 38 gives 1080.
bool ReadPort(SockReader& reader, std::uint16_t* port, int timeoutMs) {
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  if (!ReadByte(reader, &high, timeoutMs) || !ReadByte(reader, &low, timeoutMs)) return false;
  *port = static_cast<std::uint16_t>(high << 8 | low);
  return true;
}

}  // namespace

int Socks4Request(SOCKET socket, std::uint32_t address, std::uint16_t port, std::string_view user, int timeoutMs) {
  std::string message("\x04\x01", 2);
  AppendPort(message, port);
  AppendAddress(message, address);
  message.append(user);
  message.push_back('\0');
  return SendWhole(socket, message, timeoutMs);
}

int Socks4aRequest(SOCKET socket, std::string_view host, std::uint16_t port, std::string_view user,
                   int timeoutMs) {
  std::string message("\x04\x01", 2);
  AppendPort(message, port);
  // The length is explicit because the literal starts with a zero byte; without it, append would
  // stop there and add nothing.
  message.append("\x00\x00\x00\x01", 4);
  message.append(user);
  message.push_back('\0');
  message.append(host);
  message.push_back('\0');
  return SendWhole(socket, message, timeoutMs);
}

int Socks5Greeting(SOCKET socket, bool offerUserPass, int timeoutMs) {
  const std::string message = offerUserPass ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
  return SendWhole(socket, message, timeoutMs);
}

int Socks5UserPass(SOCKET socket, std::string_view user, std::string_view password, int timeoutMs) {
  // Both lengths are checked before anything is built; a size of 256 would wrap to 0 in its length
  // byte and shift every later field.
  if (!FitsLengthByte(user) || !FitsLengthByte(password)) return -1;
  std::string message(1, '\x01');
  message.push_back(static_cast<char>(user.size()));
  message.append(user);
  message.push_back(static_cast<char>(password.size()));
  message.append(password);
  return SendWhole(socket, message, timeoutMs);
}

int Socks5Request(SOCKET socket, std::uint32_t address, std::string_view host, std::uint16_t port,
                  int timeoutMs) {
  std::string message("\x05\x01\x00", 3);
  // A given address wins and `host` is then ignored, not even checked for length.
  if (address != kNoAddress) {
    message.push_back('\x01');
    AppendAddress(message, address);
  } else {
    if (!FitsLengthByte(host)) return -1;
    message.push_back('\x03');
    message.push_back(static_cast<char>(host.size()));
    message.append(host);
  }
  AppendPort(message, port);
  return SendWhole(socket, message, timeoutMs);
}

// The reply is cleared first, so no field of an earlier reply survives; after -1 it may be partly
// filled.
int SocksReadReply(SockReader& reader, SocksReply* reply, SocksReplyKind kind, int timeoutMs) {
  *reply = SocksReply{};
  if (!ReadByte(reader, &reply->version, timeoutMs) || !ReadByte(reader, &reply->code, timeoutMs)) return -1;
  switch (kind) {
    case SocksReplyKind::kSocks4:
    case SocksReplyKind::kSocks4a:
      // SOCKS4 puts the port before the address, the reverse of the SOCKS5 order below.
      if (!ReadPort(reader, &reply->port, timeoutMs)) return -1;
      return ReadBytes(reader, 4, &reply->boundAddress, timeoutMs) ? 0 : -1;
    case SocksReplyKind::kSocks5Greeting:
    case SocksReplyKind::kSocks5UserPass:
      return 0;
    case SocksReplyKind::kSocks5Connect: {
      // The reserved byte is read and dropped through the null `out`, to reach the address type
      // behind it.
      if (!ReadBytes(reader, 1, nullptr, timeoutMs) || !ReadByte(reader, &reply->addressType, timeoutMs)) {
        return -1;
      }
      // A refusal ends here with 0, leaving whatever follows the address type unread in the
      // reader.
      if (reply->code != 0) return 0;
      std::size_t length = 0;
      switch (reply->addressType) {
        case 0x01: length = 4; break;
        case 0x04: length = 16; break;
        // A host name carries its own length byte, so "abc" arrives as 03 61 62 63; the length
        // itself is not stored in boundAddress.
        case 0x03: {
          std::uint8_t size = 0;
          if (!ReadByte(reader, &size, timeoutMs)) return -1;
          length = size;
          break;
        }
        default: length = 0; break;
      }
      if (!ReadBytes(reader, length, &reply->boundAddress, timeoutMs)) return -1;
      return ReadPort(reader, &reply->port, timeoutMs) ? 0 : -1;
    }
  }
  return -1;
}

bool SocksReplyOk(const SocksReply& reply, SocksReplyKind kind) {
  switch (kind) {
    case SocksReplyKind::kSocks4:
    case SocksReplyKind::kSocks4a: return reply.code == 90;
    // 0xFF, the protocol's answer for no acceptable method, fails here. The caller still has to
    // look at `code` to learn which method was chosen.
    case SocksReplyKind::kSocks5Greeting: return reply.code <= 3;
    case SocksReplyKind::kSocks5UserPass:
    case SocksReplyKind::kSocks5Connect: return reply.code == 0;
  }
  return false;
}
