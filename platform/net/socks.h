#pragma once
// The client side of SOCKS4, SOCKS4a and SOCKS5 (RFC 1928, with the
// username/password method of RFC 1929). Requests are built whole and sent
// with SockSendAll: 0 when every byte went out, else -1. Replies are read
// byte by byte through a SockReader; a byte that cannot be had fails the
// read with -1.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/sock.h"
#include "platform/net/sock_reader.h"

enum class SocksReplyKind {
  kSocks4,
  kSocks4a,
  kSocks5Greeting,  // version, method
  kSocks5UserPass,  // version, status
  kSocks5Connect,   // version, code, reserved, address type [, bound address, port]
};

struct SocksReply {
  std::uint8_t version = 0;
  // SOCKS4: status (90 granted); greeting: the chosen method;
  // username/password: status; CONNECT: reply code.
  std::uint8_t code = 0;
  std::uint8_t addressType = 0;  // SOCKS5 CONNECT only
  std::string boundAddress;      // address bytes as sent (SOCKS4: 4; SOCKS5 by type)
  std::uint16_t port = 0;        // host byte order
};

// SOCKS5 methods a greeting may offer.
inline constexpr std::uint8_t kSocks5NoAuth = 0x00;
inline constexpr std::uint8_t kSocks5UserPassMethod = 0x02;

// 04 01 port address user 00 (9 + n bytes). `address` in network byte order.
int Socks4Request(SOCKET socket, std::uint32_t address, std::uint16_t port, std::string_view user, int timeoutMs);
// 04 01 port 0.0.0.1 user 00 host 00 (10 + n + m bytes).
int Socks4aRequest(SOCKET socket, std::string_view host, std::uint16_t port, std::string_view user,
                   int timeoutMs);
// 05 01 00, or 05 02 00 02 with username/password offered.
int Socks5Greeting(SOCKET socket, bool offerUserPass, int timeoutMs);
// 01 u user p password. A user or password above 255 bytes cannot be
// written in its length byte: refused (-1, kSockMessageSize), nothing sent.
int Socks5UserPass(SOCKET socket, std::string_view user, std::string_view password, int timeoutMs);
// 05 01 00 then type 1 with the address (10 bytes) when `address` is not
// kNoAddress, else type 3 with the host name (7 + length bytes); a host
// above 255 bytes is refused like a long user name.
int Socks5Request(SOCKET socket, std::uint32_t address, std::string_view host, std::uint16_t port,
                  int timeoutMs);

// Reads one reply of the kind. A SOCKS5 CONNECT reply reads the bound
// address (types 1, 3, 4) and port only when its code is 0.
int SocksReadReply(SockReader& reader, SocksReply* reply, SocksReplyKind kind, int timeoutMs);
// Whether the reply accepts: SOCKS4(a) status 90; greeting methods 0 to 3;
// username/password and CONNECT code 0.
bool SocksReplyOk(const SocksReply& reply, SocksReplyKind kind);
