// The socket ring reader over a socket pair: the first byte picks the
// ring's capacity (1-64 bytes, or the download's 10,240), the next four a
// pattern of calls (lines into buffers of 1-40 bytes, single bytes, blocks
// of 1-70 bytes or larger than the ring), the rest arrives on the socket
// and is closed behind. Whatever the calls, the bytes they hand out must be
// the stream in order with only the line ends taken out, every line must
// stay inside its buffer and be terminated, and the end of the stream must
// show as the documented status.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/sock_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5 || size > 65536) return 0;
  const std::uint32_t capacity = data[0] == 0xFF ? 10240 : 1 + data[0] % 64;
  std::uint32_t pattern = 0;
  std::memcpy(&pattern, data + 1, sizeof pattern);
  const std::uint8_t* stream = data + 5;
  const std::size_t length = size - 5;

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  if (length > 0 && ::send(fds[1], stream, length, 0) != static_cast<ssize_t>(length)) std::abort();
  ::close(fds[1]);
  Check(SockReader::Create(kNoSocket, capacity) == nullptr);
  Check(SockReader::Create(fds[0], 0) == nullptr);
  std::unique_ptr<SockReader> reader = SockReader::Create(fds[0], capacity);
  Check(reader != nullptr && reader->GetSocket() == fds[0]);

  std::size_t at = 0;  // the stream's bytes handed out or dropped as line ends
  bool ended = false;
  for (int call = 0; !ended && call < 100000; ++call) {
    const unsigned step = (pattern >> ((call % 8) * 4)) & 0xF;
    Check(reader->GetCount() <= capacity);
    if (step < 5) {
      const std::size_t room = 1 + (step * 9 + call) % 40;
      std::vector<char> line(room + 1, '\x7F');
      int status = 7;
      const int result = reader->ReadLine(line.data(), room, &status, 1000);
      Check(line[room] == '\x7F');
      if (room == 1) {
        Check(result == 0 && status == 1 && line[0] == '\0');
        continue;
      }
      // What the line must hold: the stream's bytes up to a line feed, the
      // buffer's room or the stream's end (the stream may hold NULs).
      std::size_t take = 0;
      bool feed = false;
      while (take < room - 1 && at + take < length) {
        if (stream[at + take] == '\n') {
          feed = true;
          break;
        }
        ++take;
      }
      if (feed) {
        const std::size_t shown = take > 0 && stream[at + take - 1] == '\r' ? take - 1 : take;
        Check(result == 0 && status == 0 && line[shown] == '\0');
        Check(std::memcmp(line.data(), stream + at, shown) == 0);
        at += take + 1;
      } else if (take == room - 1) {
        Check(result == 0 && status == 1 && line[take] == '\0');
        Check(std::memcmp(line.data(), stream + at, take) == 0);
        at += take;
      } else {
        Check(result == -1 && status == -1 && line[take] == '\0');
        Check(std::memcmp(line.data(), stream + at, take) == 0);
        at = length;
        ended = true;
      }
    } else if (step < 9) {
      const int byte = reader->GetByte(1000);
      if (byte == 256) {
        Check(at == length);
        ended = true;
      } else {
        Check(byte >= 0 && byte < 256 && at < length && byte == stream[at]);
        ++at;
      }
    } else {
      const std::size_t want = step == 15 ? capacity + (call % 3) : 1 + (step * 13 + call) % 70;
      std::vector<std::uint8_t> block(want + 1, 0xA5);
      const std::size_t n = reader->Read(block.data(), want, 1000);
      Check(n <= want && block[want] == 0xA5);
      Check(at + n <= length && (n == 0 || std::memcmp(block.data(), stream + at, n) == 0));
      at += n;
      if (n == 0) {
        Check(at == length);
        ended = true;
      }
    }
  }
  Check(ended);
  SockClose(SockReader::Free(std::move(reader)));
  return 0;
}
