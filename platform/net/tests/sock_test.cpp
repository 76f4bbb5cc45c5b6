/*
 * Tests the socket functions over loopback TCP, with an accept queue filled on purpose to make
 * connects stall and replaceable resolvers to make lookups fail or hang. The resolver is shared by
 * the tests, so those that replace it put it back on leaving. The cancel descriptor belongs to a
 * thread and must be set on the thread that waits.
 */
#include "platform/net/sock.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A listening loopback socket; `backlog` 0 and no accept make connects
// beyond the first stall (the kernel drops their SYNs).
struct Listener {
  explicit Listener(int backlog = 16) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port lets the kernel pick a free one, which getsockname reads back below, so
    // tests never compete for a fixed number.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd, backlog), 0);
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd); }
  int fd;
  std::uint16_t port;
};

// A port nothing listens on.
std::uint16_t ClosedPort() {
  // The port is copied out before the listener's destructor closes the socket, so a connect that
  // follows finds nobody listening.
  Listener listener;
  return listener.port;
}

// Connects one socket and hands back both ends.
std::pair<SOCKET, int> ConnectedPair() {
  // The kernel completes the connect from the listen queue, so connecting before accepting works
  // on one thread. The listener closes on return but the accepted connection lives on. The caller
  // closes both ends: the client with SockClose, the server with close.
  Listener listener;
  const SOCKET client = SockCreate();
  EXPECT_EQ(SockConnectHost(client, "127.0.0.1", listener.port, 2000, false), 0);
  const int server = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  return {client, server};
}

// Fills the accept queue of a listener that never accepts, so the next
// connect cannot complete. The sockets are kept in `stalled`.
void FillBacklog(const Listener& listener, std::vector<SOCKET>* stalled) {
  // Each connect that succeeds takes up room in the queue, and the first one to fail within its
  // 200 ms shows that the queue is full. The caller closes the sockets collected.
  for (int i = 0; i < 8; ++i) {
    const SOCKET s = SockCreate();
    if (SockConnectHost(s, "127.0.0.1", listener.port, 200, false) != 0) {
      SockClose(s);
      return;  // the queue is full: this one stalled already
    }
    stalled->push_back(s);
  }
}

// Registers an eventfd as the cancel descriptor of the thread that constructs it, and unregisters
// it before closing, so the thread never keeps a closed descriptor. An eventfd stays readable
// until it is read, so a signal sent before the wait begins still counts.
struct CancelFd {
  CancelFd() : fd(::eventfd(0, EFD_CLOEXEC)) { SockSetThreadCancel(fd); }
  ~CancelFd() {
    SockSetThreadCancel(-1);
    ::close(fd);
  }
  void Signal() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof(one));
  }
  int fd;
};

// Restores the default resolver on every way out of a test, so a lambda holding references to that
// test's locals is not left installed for the next.
struct ResolverReset {
  ~ResolverReset() { SockSetResolver(nullptr); }
};

TEST(Sock, StartupAndCreateGiveAReusableNonBlockingSocket) {
  EXPECT_EQ(SockStartup(), 0);
  const SOCKET s = SockCreate();
  ASSERT_NE(s, kNoSocket);
  int on = 0;
  socklen_t size = sizeof(on);
  ASSERT_EQ(::getsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, &size), 0);
  EXPECT_EQ(on, 1);
  SockClose(s);
}

TEST(Sock, ResolveHostAnswersDottedAddressesAsTheyAre) {
  ResolverReset reset;
  bool looked = false;
  SockSetResolver([&](const std::string&) {
    looked = true;
    return kNoAddress;
  });
  EXPECT_EQ(ResolveHost("10.1.2.3", true), htonl(0x0A010203));
  EXPECT_EQ(ResolveHost("255.255.255.255", false), kNoAddress);
  EXPECT_FALSE(looked);
  SockSetLastError(0);
  EXPECT_EQ(ResolveHost("no-such-host", true), kNoAddress);
  EXPECT_TRUE(looked);
}

TEST(Sock, ResolveHostKeepsTheResolverErrorOnTheCallersThread) {
  ResolverReset reset;
  SockSetResolver([](const std::string&) {
    // The error set inside the resolver must be what the caller reads afterwards, whichever thread
    // the resolver ran on.
    SockSetLastError(kSockUnknownHost);
    return kNoAddress;
  });
  SockSetLastError(0);
  EXPECT_EQ(ResolveHost("nowhere", true), kNoAddress);
  EXPECT_EQ(SockLastError(), kSockUnknownHost);
  SockSetResolver(nullptr);
  EXPECT_EQ(ResolveHost("localhost", true), htonl(INADDR_LOOPBACK));
}

TEST(Sock, ConnectToAClosedPortIsRefused) {
  const SOCKET s = SockCreate();
  EXPECT_EQ(SockConnectHost(s, "127.0.0.1", ClosedPort(), 2000, true), -1);
  EXPECT_EQ(SockLastError(), kSockRefused);
  SockClose(s);
}

TEST(Sock, ConnectToAFullBacklogTimesOut) {
  Listener listener(0);
  std::vector<SOCKET> stalled;
  FillBacklog(listener, &stalled);
  const SOCKET s = SockCreate();
  const auto begin = Clock::now();
  EXPECT_EQ(SockConnectHost(s, "127.0.0.1", listener.port, 150, false), -1);
  EXPECT_EQ(SockLastError(), kSockTimedOut);
  // 10 ms below the time-out of 150 ms leaves slack for coarse timers, while still proving that
  // the connect waited.
  EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(140));
  SockClose(s);
  for (SOCKET t : stalled) SockClose(t);
}

TEST(Sock, ReceiveWithNothingSentTimesOutAndSendsArriveWhole) {
  auto [client, server] = ConnectedPair();
  char buffer[16];
  EXPECT_EQ(SockRecv(client, buffer, sizeof(buffer), 100), -1);
  EXPECT_EQ(SockLastError(), kSockTimedOut);
  const std::string text = "hello";
  EXPECT_EQ(SockSendAll(server, text.data(), text.size(), 1000), text.size());
  // A receive returns what has arrived, here 5 bytes for a buffer of 16, without waiting to fill
  // it.
  EXPECT_EQ(SockRecv(client, buffer, sizeof(buffer), 1000), 5);
  EXPECT_EQ(std::string(buffer, 5), text);
  ::close(server);
  EXPECT_EQ(SockRecv(client, buffer, sizeof(buffer), 1000), 0);  // the peer closed
  SockClose(client);
}

TEST(Sock, SendToAClosedPeerFailsWithoutASignal) {
  auto [client, server] = ConnectedPair();
  ::close(server);
  // A SIGPIPE raised by the send would end the whole test process, so reaching the check below is
  // part of the test.
  std::vector<char> data(1 << 20, 'x');
  // The first sends may still be taken; the reset ends them.
  EXPECT_LT(SockSendAll(client, data.data(), data.size(), 2000), data.size());
  SockClose(client);
}

// A cancel ends each kind of wait at once, with kSockCancelled.
TEST(Sock, ACancelEndsEveryWait) {
  ResolverReset reset;
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  // Blocks for up to 10 seconds, beyond the 5 allowed for each case, so a lookup that sat out its
  // resolver would fail the test.
  SockSetResolver([&](const std::string&) {
    std::unique_lock<std::mutex> lock(mutex);
    released.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    return kNoAddress;
  });

  struct Case {
    const char* name;
    std::function<int()> wait;
  };
  Listener full(0);
  std::vector<SOCKET> stalled;
  FillBacklog(full, &stalled);
  auto [client, server] = ConnectedPair();
  // 64 MiB is far more than the usual socket buffers hold, and the server end never reads, so the
  // send has to wait.
  std::vector<char> big(64 << 20, 'x');
  const Case cases[] = {
      {"connect", [&] {
         // The socket is closed before the error is read, so the error of the cancelled connect
         // has to survive SockClose.
         const SOCKET s = SockCreate();
         const int r = SockConnectHost(s, "127.0.0.1", full.port, 30000, false);
         SockClose(s);
         return r;
       }},
      {"receive", [&] {
         char c;
         return SockRecv(client, &c, 1, 30000);
       }},
      {"send", [&] { return SockSendAll(client, big.data(), big.size(), 30000) == big.size() ? 0 : -1; }},
      {"lookup", [&] { return ResolveHost("slow.example", true, 30000) == kNoAddress ? -1 : 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto begin = Clock::now();
    // Each case runs on a thread of its own, because the cancel descriptor is set per thread. Its
    // 30 second time-out against the 5 second limit tells a cancel from a time-out.
    auto result = std::async(std::launch::async, [&] {
      CancelFd cancel;
      std::promise<void> ready;
      std::thread signal([&] {
        ready.get_future().wait();
        std::this_thread::yield();
        cancel.Signal();
      });
      ready.set_value();
      const int r = c.wait();
      // Read on the waiting thread straight after the wait, before another call there can replace
      // it.
      const std::uint32_t error = SockLastError();
      // The helper uses `cancel` and `ready` by reference, so it must finish before they go out of
      // scope.
      signal.join();
      return std::make_pair(r, error);
    });
    const auto [r, error] = result.get();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(error, kSockCancelled);
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Lets a resolver call still blocked from the lookup case return instead of sitting out its 10
    // seconds.
    release = true;
  }
  released.notify_all();
  SockClose(client);
  ::close(server);
  for (SOCKET t : stalled) SockClose(t);
}

TEST(Sock, ALookupIsBoundedByTheConnectTimeOut) {
  ResolverReset reset;
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  // The lookup can outlast the connect that gave up on it, so the lambda holds its own copy of the
  // shared future rather than a reference to a local.
  SockSetResolver([opened](const std::string&) {
    opened.wait_for(std::chrono::seconds(10));
    return htonl(INADDR_LOOPBACK);
  });
  const SOCKET s = SockCreate();
  const auto begin = Clock::now();
  // The 150 ms cover the lookup as well as the connect: the resolver is still blocked when the
  // call must return.
  EXPECT_EQ(SockConnectHost(s, "slow.example", 80, 150, true), -1);
  EXPECT_EQ(SockLastError(), kSockTimedOut);
  EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
  gate->set_value();
  SockClose(s);
}

TEST(Sock, PeerAddressIsTheConnectedAddress) {
  auto [client, server] = ConnectedPair();
  EXPECT_EQ(SockPeerAddress(client), htonl(INADDR_LOOPBACK));
  SockClose(client);
  ::close(server);
}

}  // namespace
