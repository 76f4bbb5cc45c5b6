// A SOCKS proxy's reply bytes: the first byte chooses the kind (SOCKS4,
// SOCKS4a, SOCKS5 greeting, username/password or CONNECT), the rest comes
// on a socket pair. SocksReadReply must read no more than its kind allows
// (8; 2; 2; 4 or 4 + address + 2 for CONNECT), and an accepted read must
// have read exactly that.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/net/socks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const SocksReplyKind kind = static_cast<SocksReplyKind>(data[0] % 5);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  if (size > 1 && ::send(fds[1], data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) std::abort();
  ::close(fds[1]);
  auto reader = SockReader::Create(fds[0], 1024);
  SocksReply reply;
  const int result = SocksReadReply(*reader, &reply, kind, 1000);
  // What is left: in the ring and still in the socket.
  std::size_t left = 0;
  char rest[1024];
  for (std::size_t n; (n = reader->Read(rest, sizeof(rest), 1000)) > 0;) left += n;
  const std::size_t available = size - 1;
  const std::size_t consumed = available - left;
  std::size_t expected = 0;
  switch (kind) {
    case SocksReplyKind::kSocks4:
    case SocksReplyKind::kSocks4a: expected = 8; break;
    case SocksReplyKind::kSocks5Greeting:
    case SocksReplyKind::kSocks5UserPass: expected = 2; break;
    case SocksReplyKind::kSocks5Connect:
      expected = 4;
      if (reply.code == 0) {
        const std::size_t address = reply.addressType == 1 ? 4
                                    : reply.addressType == 4 ? 16
                                    : reply.addressType == 3 ? 1 + reply.boundAddress.size()
                                                             : 0;
        expected += address + 2;
      }
      break;
  }
  if (result == 0 && consumed != expected) std::abort();
  // A reply cut short has used up every byte there was.
  if (result == -1 && left != 0) std::abort();
  if (result != 0 && result != -1) std::abort();
  SockClose(SockReader::Free(std::move(reader)));
  return 0;
}
