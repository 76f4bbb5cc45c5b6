/*
 * Checks the SOCKS 4, 4a and 5 messages byte for byte. Requests go to a recording proxy double,
 * and the test compares what arrived with a literal; replies are mostly fed through a socket pair
 * into a SockReader. Reading a reply and judging it are separate steps: SocksReadReply fails only
 * when the bytes cannot be read, and SocksReplyOk then tells whether the proxy agreed.
 */
#include "platform/net/socks.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "platform/net/tests/fake_socket_server.h"

namespace {

using S = CFakeSocketServer;

// A proxy double that records the request bytes (`expect` of them) and
// answers `reply`.
struct Recorder {
  explicit Recorder(std::size_t expect, std::string reply)
      : server([this, expect, reply](int fd) {
          // The request is read before the reply goes out, and `handled` is set under the mutex
          // together with the bytes, so Received never sees half a result. When the client closes
          // without sending, ReadExact gives an empty string, which the refusal test relies on.
          const std::string got = S::ReadExact(fd, expect);
          S::SendAll(fd, reply);
          std::lock_guard<std::mutex> lock(mutex);
          received = got;
          handled = true;
          changed.notify_all();
        }) {}
  // What the first connection sent, once its handler is done (bounded).
  std::string Received() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(5), [this] { return handled; });
    return received;
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool handled = false;
  std::string received;
  // Declared last so that the mutex, condition and strings its handler uses are constructed before
  // a connection can reach it.
  CFakeSocketServer server;
};

SOCKET Connect(std::uint16_t port) {
  const SOCKET s = SockCreate();
  EXPECT_EQ(SockConnectHost(s, "127.0.0.1", port, 2000, false), 0);
  return s;
}

// Takes ints so that values such as 0x90 or 0xFF need no cast in the list, and keeps zero bytes,
// which a C string would end at.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(Socks, Socks4RequestIsNinePlusUserBytesAndGrantedAt90) {
  // Nine bytes surround the user name: version, command, two of port, four of address and the
  // closing zero. "user" adds 4, so the double waits for 13.
  Recorder proxy(9 + 4, Bytes({0, 90, 0, 0, 0, 0, 0, 0}));
  const SOCKET s = Connect(proxy.server.GetPort());
  ASSERT_EQ(Socks4Request(s, htonl(0x0A000102), 8080, "user", 1000), 0);
  auto reader = SockReader::Create(s, 64);
  SocksReply reply;
  ASSERT_EQ(SocksReadReply(*reader, &reply, SocksReplyKind::kSocks4, 1000), 0);
  EXPECT_TRUE(SocksReplyOk(reply, SocksReplyKind::kSocks4));
  // Port 8080 is 0x1F90, sent high byte first, and 0x0A000102 is 10.0.1.2.
  EXPECT_EQ(proxy.Received(), Bytes({4, 1, 0x1F, 0x90, 10, 0, 1, 2}) + "user" + std::string(1, '\0'));
  SockClose(s);
}

TEST(Socks, Socks4aCarriesTheHostAfterTheMarkerAddress) {
  // Eight fixed bytes and two closing zeros make 10; "u" adds 1 and "example.org" 11, so 22 in
  // all.
  Recorder proxy(10 + 1 + 11, Bytes({0, 91, 0, 0, 0, 0, 0, 0}));
  const SOCKET s = Connect(proxy.server.GetPort());
  ASSERT_EQ(Socks4aRequest(s, "example.org", 80, "u", 1000), 0);
  auto reader = SockReader::Create(s, 64);
  SocksReply reply;
  // A rejection is still a complete reply, so the read gives 0 and only SocksReplyOk says no.
  ASSERT_EQ(SocksReadReply(*reader, &reply, SocksReplyKind::kSocks4a, 1000), 0);
  EXPECT_FALSE(SocksReplyOk(reply, SocksReplyKind::kSocks4a));  // 91: rejected
  EXPECT_EQ(proxy.Received(), Bytes({4, 1, 0, 80, 0, 0, 0, 1}) + "u" + std::string(1, '\0') + "example.org" +
                                  std::string(1, '\0'));
  SockClose(s);
}

TEST(Socks, Socks5MessagesByteForByte) {
  struct Case {
    const char* name;
    std::function<int(SOCKET)> send;
    std::string expected;
  };
  const std::string longName(300, 'h');
  // For a connect, a real address gives type 1 and the host "x" is not sent, while kNoAddress
  // gives type 3, with the host behind its length byte: 12 for "host.example". Port 443 is 0x01BB,
  // hence 1 and 0xBB.
  const Case cases[] = {
      {"greeting", [](SOCKET s) { return Socks5Greeting(s, false, 1000); }, Bytes({5, 1, 0})},
      {"greeting with user", [](SOCKET s) { return Socks5Greeting(s, true, 1000); }, Bytes({5, 2, 0, 2})},
      {"user and password", [](SOCKET s) { return Socks5UserPass(s, "ab", "xyz", 1000); },
       Bytes({1, 2}) + "ab" + Bytes({3}) + "xyz"},
      {"connect type 1", [](SOCKET s) { return Socks5Request(s, htonl(0x7F000001), "x", 443, 1000); },
       Bytes({5, 1, 0, 1, 127, 0, 0, 1, 1, 0xBB})},
      {"connect type 3", [](SOCKET s) { return Socks5Request(s, kNoAddress, "host.example", 80, 1000); },
       Bytes({5, 1, 0, 3, 12}) + "host.example" + Bytes({0, 80})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The double answers nothing, so each send has to return without waiting for a reply.
    Recorder proxy(c.expected.size(), "");
    const SOCKET s = Connect(proxy.server.GetPort());
    EXPECT_EQ(c.send(s), 0);
    SockClose(s);
    EXPECT_EQ(proxy.Received(), c.expected);
  }
}

// Lengths that do not fit their byte are refused before anything is sent.
TEST(Socks, FieldsAbove255BytesAreRefused) {
  // Expecting one byte makes the double record even a single byte sent by mistake.
  Recorder proxy(1, "");
  const std::string big(300, 'h');
  const SOCKET s = Connect(proxy.server.GetPort());
  EXPECT_EQ(Socks5Request(s, kNoAddress, big, 80, 1000), -1);
  EXPECT_EQ(SockLastError(), kSockMessageSize);
  EXPECT_EQ(Socks5UserPass(s, big, "p", 1000), -1);
  EXPECT_EQ(Socks5UserPass(s, "u", big, 1000), -1);
  // Closing first ends the double's read of a byte that never comes; asking for the bytes before
  // that would only wait out the 5 seconds.
  SockClose(s);
  EXPECT_EQ(proxy.Received(), "");
}

TEST(Socks, RepliesOfEveryKind) {
  // `result` is what SocksReadReply returns and `ok` the verdict of SocksReplyOk. Verdict, address
  // and port are compared only when the read succeeded.
  struct Case {
    const char* name;
    SocksReplyKind kind;
    std::string bytes;
    int result;
    bool ok;
    std::string bound;
    std::uint16_t port;
  };
  // Greeting methods 0 to 3 count as agreed, whether or not they were offered, while 4 and 0xFF do
  // not. A refused connect stops after four bytes, with no address or port. Unknown address type 9
  // has no address, so its next two bytes are the port: 0, 7 gives 7. Type 4 takes 16 address
  // bytes, and port bytes 1, 0 give 256.
  const Case cases[] = {
      {"4 granted", SocksReplyKind::kSocks4, Bytes({0, 90, 0, 80, 1, 2, 3, 4}), 0, true, Bytes({1, 2, 3, 4}), 80},
      {"4 rejected", SocksReplyKind::kSocks4, Bytes({0, 91, 0, 0, 0, 0, 0, 0}), 0, false, Bytes({0, 0, 0, 0}), 0},
      {"4 cut short", SocksReplyKind::kSocks4, Bytes({0, 90, 0}), -1, false, "", 0},
      {"greeting no auth", SocksReplyKind::kSocks5Greeting, Bytes({5, 0}), 0, true, "", 0},
      {"greeting method 2 unasked", SocksReplyKind::kSocks5Greeting, Bytes({5, 2}), 0, true, "", 0},
      {"greeting method 3", SocksReplyKind::kSocks5Greeting, Bytes({5, 3}), 0, true, "", 0},
      {"greeting 4", SocksReplyKind::kSocks5Greeting, Bytes({5, 4}), 0, false, "", 0},
      {"greeting none acceptable", SocksReplyKind::kSocks5Greeting, Bytes({5, 0xFF}), 0, false, "", 0},
      {"greeting cut", SocksReplyKind::kSocks5Greeting, Bytes({5}), -1, false, "", 0},
      {"user pass ok", SocksReplyKind::kSocks5UserPass, Bytes({1, 0}), 0, true, "", 0},
      {"user pass refused", SocksReplyKind::kSocks5UserPass, Bytes({1, 1}), 0, false, "", 0},
      {"connect type 1", SocksReplyKind::kSocks5Connect, Bytes({5, 0, 0, 1, 9, 8, 7, 6, 0x12, 0x34}), 0, true,
       Bytes({9, 8, 7, 6}), 0x1234},
      {"connect type 3", SocksReplyKind::kSocks5Connect, Bytes({5, 0, 0, 3, 2}) + "ab" + Bytes({0, 21}), 0, true, "ab",
       21},
      {"connect type 4", SocksReplyKind::kSocks5Connect,
       Bytes({5, 0, 0, 4}) + std::string(16, '\x01') + Bytes({1, 0}), 0, true, std::string(16, '\x01'), 256},
      {"connect unknown type", SocksReplyKind::kSocks5Connect, Bytes({5, 0, 0, 9, 0, 7}), 0, true, "", 7},
      {"connect refused reads four", SocksReplyKind::kSocks5Connect, Bytes({5, 5, 0, 1}), 0, false, "", 0},
      {"connect cut in the address", SocksReplyKind::kSocks5Connect, Bytes({5, 0, 0, 1, 9, 8}), -1, false, "", 0},
      {"connect cut in the port", SocksReplyKind::kSocks5Connect, Bytes({5, 0, 0, 3, 1, 'a', 0}), -1, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // The bytes are queued and the writing side shut down before the read starts, so a reply cut
    // short ends at the close instead of after the 1000 ms time-out.
    ASSERT_EQ(::send(fds[1], c.bytes.data(), c.bytes.size(), 0), ssize_t(c.bytes.size()));
    ::shutdown(fds[1], SHUT_WR);
    // The ring of 64 holds more than the longest reply here, 22 bytes, so bytes the parser failed
    // to use would remain in it and show in GetCount.
    auto reader = SockReader::Create(fds[0], 64);
    SocksReply reply;
    EXPECT_EQ(SocksReadReply(*reader, &reply, c.kind, 1000), c.result);
    if (c.result == 0) {
      EXPECT_EQ(SocksReplyOk(reply, c.kind), c.ok);
      EXPECT_EQ(reply.boundAddress, c.bound);
      EXPECT_EQ(reply.port, c.port);
      EXPECT_EQ(reader->GetCount(), 0u);  // nothing left unread, nothing read ahead
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

}  // namespace
