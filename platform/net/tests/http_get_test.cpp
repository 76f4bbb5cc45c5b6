/*
 * Tests URL splitting and the CHttpGet client against real loopback sockets. Most cases queue raw
 * replies in a CFakeHttpServer, open a URL and read the body through ReadAll, then compare the
 * body or the error. Replies are handed out in connection order, so the order of the Open calls
 * must match the order of the script. The last case uses CFakeSocketServer instead, because it
 * needs control over the pace of each byte.
 */
#include "platform/net/http_get.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/tests/fake_http_server.h"
#include "platform/net/tests/fake_socket_server.h"

namespace {

// The 300 ms read time-out keeps the cases with a silent server short.
CHttpGet::Options ShortTimeouts() {
  CHttpGet::Options options;
  options.connectTimeoutMs = 2000;
  options.readTimeoutMs = 300;
  return options;
}

// Collects the body until Read answers 0 (the end) or a negative value (failure); what arrived
// before a failure is still returned.
std::string ReadAll(CHttpGet& get, std::size_t piece, bool* failed) {
  std::string body;
  std::string buffer(piece, '\0');
  *failed = false;
  for (;;) {
    const long long n = get.Read(buffer.data(), buffer.size());
    if (n < 0) {
      *failed = true;
      break;
    }
    if (n == 0) break;
    body.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return body;
}

TEST(HttpUrl, SplitsHostPortAndTarget) {
  HttpUrl url;
  ASSERT_TRUE(ParseHttpUrl("http://127.0.0.1:4664/search&s=abc?q=x+y", &url));
  EXPECT_EQ(url.host, "127.0.0.1");
  EXPECT_EQ(url.port, 4664);
  EXPECT_EQ(url.target, "/search&s=abc?q=x+y");
  // The scheme is matched without regard to case, and a missing port and path become 80 and "/".
  ASSERT_TRUE(ParseHttpUrl("HTTP://localhost", &url));
  EXPECT_EQ(url.port, 80);
  EXPECT_EQ(url.target, "/");
  // The brackets only fence off the colons of an IPv6 address, so they are not part of the host.
  ASSERT_TRUE(ParseHttpUrl("http://[::1]:8080/a", &url));
  EXPECT_EQ(url.host, "::1");
  EXPECT_EQ(url.port, 8080);
  // Covers other schemes, a missing host, ports outside 1 to 65535, user names, and spaces or line
  // breaks, which would break up the request line.
  for (const char* bad : {"https://host/", "ftp://host/", "host/path", "http://", "http://:80/", "http://host:0/",
                          "http://host:70000/", "http://host:x/", "http://host/a b", "http://host/a\r\nX: y",
                          "http://user@host/", "http://host:/"}) {
    EXPECT_FALSE(ParseHttpUrl(bad, &url)) << bad;
  }
}

TEST(HttpGet, ReadsBodiesOfEachFramingInSmallPieces) {
  CFakeHttpServer server;
  // Read in pieces of 1000 bytes, this body takes at least 70 calls, so the client must keep its
  // place between them.
  const std::string big(70000, 'x');
  server.AddOk(big);
  server.AddReply({CFakeHttpServer::Reply::Kind::kSend,
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"});
  server.AddReply({CFakeHttpServer::Reply::Kind::kSend, "HTTP/1.0 200 OK\r\n\r\nuntil close"});
  const std::string expected[] = {big, "abcde", "until close"};
  for (const std::string& body : expected) {
    CHttpGet get;
    ASSERT_TRUE(get.Open(server.GetBaseUrl() + "/x?y=1", {"User-Agent: test"}, ShortTimeouts()))
        << CHttpGet::ErrorText(get.GetError());
    EXPECT_EQ(get.GetStatus(), 200);
    // Starts as true, so the check below passes only if ReadAll really cleared it.
    bool failed = true;
    EXPECT_EQ(ReadAll(get, 1000, &failed), body);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(get.AtEnd());
  }
  const std::vector<std::string> requests = server.GetRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /x?y=1 HTTP/1.1");
  // The Host header has to carry the port, as it is not the default 80.
  EXPECT_NE(requests[0].find("\r\nHost: 127.0.0.1:" + std::to_string(server.GetPort()) + "\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("\r\nUser-Agent: test\r\n"), std::string::npos);
}

TEST(HttpGet, ReadStopsAtTheBufferSize) {
  CFakeHttpServer server;
  server.AddOk("0123456789");
  CHttpGet get;
  ASSERT_TRUE(get.Open(server.GetBaseUrl() + "/", {}, ShortTimeouts()));
  char buffer[4];
  EXPECT_EQ(get.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // Six of the ten bytes are still due, so the end must not be reported yet.
  EXPECT_FALSE(get.AtEnd());
}

TEST(HttpGet, FailuresAreReportedNotHidden) {
  CFakeHttpServer server;
  // The connection drops in the middle of the body.
  server.AddReply({CFakeHttpServer::Reply::Kind::kSend, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"});
  // Headers, then silence.
  server.AddReply({CFakeHttpServer::Reply::Kind::kSendAndHold, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab"});
  // No answer at all.
  server.AddReply({CFakeHttpServer::Reply::Kind::kNoAnswer, ""});
  // Not HTTP.
  server.AddReply({CFakeHttpServer::Reply::Kind::kSend, "garbage\r\n\r\n"});

  bool failed = false;
  CHttpGet dropped;
  // The header is complete, so Open succeeds; the loss shows only in Read, after 5 of the promised
  // 100 bytes.
  ASSERT_TRUE(dropped.Open(server.GetBaseUrl() + "/1", {}, ShortTimeouts()));
  ReadAll(dropped, 64, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(dropped.GetError(), CHttpGet::Error::kClosed);

  // The connection stays open after 2 of 100 bytes, so the read time-out has to end the wait,
  // giving kTimeout where the dropped connection gave kClosed.
  CHttpGet silent;
  ASSERT_TRUE(silent.Open(server.GetBaseUrl() + "/2", {}, ShortTimeouts()));
  ReadAll(silent, 64, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(silent.GetError(), CHttpGet::Error::kTimeout);

  // Without a header there is no status to report, so here Open itself must time out.
  CHttpGet slow;
  EXPECT_FALSE(slow.Open(server.GetBaseUrl() + "/3", {}, ShortTimeouts()));
  EXPECT_EQ(slow.GetError(), CHttpGet::Error::kTimeout);

  CHttpGet garbage;
  EXPECT_FALSE(garbage.Open(server.GetBaseUrl() + "/4", {}, ShortTimeouts()));
  EXPECT_EQ(garbage.GetError(), CHttpGet::Error::kProtocol);

  // The scheme is refused as a URL error, so this case needs no scripted reply. Read after a
  // failed Open must answer -1, not 0, which would look like an empty body.
  CHttpGet badScheme;
  EXPECT_FALSE(badScheme.Open("https://127.0.0.1/", {}, ShortTimeouts()));
  EXPECT_EQ(badScheme.GetError(), CHttpGet::Error::kUrl);
  char buffer[8];
  EXPECT_EQ(badScheme.Read(buffer, sizeof(buffer)), -1);
}

TEST(HttpGet, RefusedConnectionFails) {
  std::uint16_t port = 0;
  {
    // The inner scope destroys the server before the client starts, leaving a port that was valid
    // but has no listener.
    CFakeHttpServer server;
    port = server.GetPort();
  }
  CHttpGet get;
  EXPECT_FALSE(get.Open("http://127.0.0.1:" + std::to_string(port) + "/", {}, ShortTimeouts()));
  EXPECT_EQ(get.GetError(), CHttpGet::Error::kConnect);
}

}  // namespace

namespace {

// A server that sends its response a byte every 40 ms (in the header or
// in the body) keeps a reader no longer than the exchange's total time-out,
// though each byte comes well within the read time-out.
TEST(HttpGet, ATricklingServerCannotStretchTheTotalTimeOut) {
  for (const bool inBody : {false, true}) {
    SCOPED_TRACE(inBody);
    CFakeSocketServer server([&](int fd) {
      CFakeSocketServer::ReadUntil(fd, "\r\n\r\n");
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
      // With the header sent at full speed, the body trickles and Read has to time out. Otherwise
      // the 43 header bytes trickle: 42 waits of 40 ms make 1680 ms before the last one, past the
      // total of 1500 ms, so Open has to fail.
      if (inBody) {
        CFakeSocketServer::SendAll(fd, reply);
        reply = std::string(100000, 'a');
      }
      // The cap of 2000 bytes ends the handler after about 80 s even if the client stays.
      for (std::size_t i = 0; i < reply.size() && i < 2000; ++i) {
        if (::send(fd, &reply[i], 1, MSG_NOSIGNAL) != 1) return;
        pollfd entry{fd, POLLIN, 0};
        // The poll both sets the pace and notices the client's close, which makes the socket
        // readable.
        if (::poll(&entry, 1, 40) > 0) return;  // the client went
      }
    });
    CHttpGet get;
    CHttpGet::Options options;
    options.readTimeoutMs = 1000;
    options.totalTimeoutMs = 1500;
    const auto begin = std::chrono::steady_clock::now();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/page";
    bool failed = !get.Open(url, {}, options);
    if (!failed) {
      std::vector<char> buffer(65536);
      // At 40 ms a byte, fewer than 40 bytes arrive within the total, so the buffer cannot fill
      // first.
      failed = get.Read(buffer.data(), buffer.size()) < 0;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(get.GetError(), CHttpGet::Error::kTimeout);
    // Generous slack over 1500 ms for a slow machine, yet far below the 80 s of the full trickle.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    // Closing ends the handler's poll, so the server's destructor need not wait for the trickle to
    // finish.
    get.Close();
  }
}

}  // namespace
