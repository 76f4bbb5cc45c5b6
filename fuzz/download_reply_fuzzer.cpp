// A download server's reply as the HTTP download reads it, over a socket
// pair through the socket ring reader of the download's capacity: the
// header byte by byte from the ring up to its blank line (64 KiB at most),
// ParseReplyHeader against a URL with a folder path, then the body: a
// chunked one through the response parser fed from the ring's blocks, any
// other as the blocks the ring holds up to the announced length. The first
// byte picks a small announced length for a chunked body. Redirects keep a
// path that begins with '/'; no body byte is handed out that was not sent,
// and a chunked body never grows past what was sent.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "internet/download/http_exchange.h"
#include "internet/download/http_reply.h"
#include "platform/net/http_response_parser.h"
#include "platform/net/sock_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

enum class HeaderEnd { kWhole, kTooLong, kBroken };

// The header's lines joined by CR LF, read as the download's exchange does.
HeaderEnd ReadHeader(SockReader& reader, std::string* header, std::size_t* consumed) {
  std::string line;
  for (;;) {
    const int byte = reader.GetByte(1000);
    if (byte > 255) return HeaderEnd::kBroken;
    ++*consumed;
    if (byte != '\n') {
      line.push_back(static_cast<char>(byte));
      if (header->size() + line.size() > kMaxHttpHeader) return HeaderEnd::kTooLong;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return HeaderEnd::kWhole;
    header->append(line);
    header->append("\r\n");
    line.clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 100000) return 0;
  const std::uint64_t announced = 1 + data[0] * 97u;
  const std::size_t sent = size - 1;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  if (sent > 0 && ::send(fds[1], data + 1, sent, 0) != static_cast<ssize_t>(sent)) std::abort();
  ::close(fds[1]);
  std::unique_ptr<SockReader> reader = SockReader::Create(fds[0], kHttpReaderCapacity);
  Check(reader != nullptr);

  std::string header;
  std::size_t taken = 0;  // the header's bytes, line ends included
  const HeaderEnd end = ReadHeader(*reader, &header, &taken);
  Check(taken <= sent);
  Check(header.size() <= kMaxHttpHeader + 2);
  if (end == HeaderEnd::kWhole) {
    HttpTarget target;
    Check(ParseUrl("http://example.com:8080/files/a/b.zip", &target));
    target.url = "http://example.com:8080/files/a/b.zip";
    std::string referer;
    HttpReplyInfo info;
    const int parsed = ParseReplyHeader(header, &target, &referer, &info, 1000000000);
    Check(parsed >= 0 && parsed <= 3);
    Check(!target.path.empty() && target.path[0] == '/');
    Check(target.host.find('/') == std::string::npos);
    if (parsed == kReplyAccepted) {
      std::size_t body = 0;
      std::vector<char> raw(kHttpReaderCapacity);
      if (info.chunked) {
        CHttpResponseParser parser;
        parser.Feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", nullptr);
        std::string decoded;
        std::size_t fed = 0;
        for (int n = 0; n < 1000; ++n) {
          const std::size_t got = reader->Read(raw.data(), raw.size(), 1000);
          if (got == 0) break;
          fed += got;
          decoded.clear();
          const auto state = parser.Feed(std::string_view(raw.data(), got), &decoded);
          body += decoded.size();
          Check(body <= fed);
          if (state == CHttpResponseParser::State::kError || state == CHttpResponseParser::State::kDone) break;
          if (body > announced) break;  // the download refuses more than it was told
        }
        Check(fed + taken <= sent);
      } else {
        const std::uint64_t length = info.length;
        while (body < length && reader->GetCount() > 0) {
          const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(raw.size(), length - body));
          const std::size_t got = reader->Read(raw.data(), std::min<std::size_t>(wanted, reader->GetCount()), 0);
          Check(got > 0 && got <= wanted);
          body += got;
        }
        Check(body + taken <= sent);
      }
    }
  }
  SockClose(SockReader::Free(std::move(reader)));
  return 0;
}
