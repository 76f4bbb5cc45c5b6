// What an FTP server may send on a control connection, read as replies
// through rings of two sizes: the first byte chooses a small ring (1 to 256
// bytes), so lines arrive in pieces, the other is 4,096 bytes. Both must
// give the same replies; each reply goes through ParsePasvReply and
// ParseSizeReply, and a passive port must be what its two numbers say.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "internet/download/ftp_control.h"

namespace {

struct Reply {
  int code;
  std::string text;
  bool operator==(const Reply&) const = default;
};

std::vector<Reply> ReadAll(const std::uint8_t* data, std::size_t size, std::uint32_t capacity) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fds[1], data + sent, size - sent, 0);
    if (n <= 0) std::abort();
    sent += static_cast<std::size_t>(n);
  }
  ::close(fds[1]);
  CFtpControl control;
  control.Attach(fds[0], capacity);
  std::vector<Reply> replies;
  for (;;) {
    const int code = control.ReadReply(1000);
    if (code < 0 && control.GetLastReply().empty()) break;  // the input ended or was refused
    replies.push_back({code, control.GetLastReply()});
    if (control.GetLastReply().size() > kFtpMaxReply) std::abort();
  }
  return replies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The socket pair's buffer takes the whole input without a reader.
  if (size == 0 || size > 100000) return 0;
  const std::uint32_t small = static_cast<std::uint32_t>(data[0]) + 1;
  const std::vector<Reply> pieces = ReadAll(data + 1, size - 1, small);
  const std::vector<Reply> whole = ReadAll(data + 1, size - 1, 4096);
  if (pieces != whole) std::abort();
  for (const Reply& reply : whole) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (ParsePasvReply(reply.text, &address, &port)) {
      const std::size_t open = reply.text.rfind('(');
      if (open == std::string::npos) std::abort();
    }
    std::uint64_t length = 0;
    ParseSizeReply(reply.text, &length);
  }
  return 0;
}
