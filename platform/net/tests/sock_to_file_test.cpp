#include "platform/net/sock_to_file.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// A loopback TCP connection: `receiver` is ours (non-blocking, as every
// socket of SockCreate), `sender` a plain blocking socket the test writes.
struct Connection {
  Connection() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    receiver = SockCreate();
    EXPECT_EQ(SockConnectHost(receiver, "127.0.0.1", ntohs(address.sin_port), 2000, false), 0);
    sender = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    // A receiver that stopped early cannot hold the sending thread for ever.
    const timeval limit{5, 0};
    ::setsockopt(sender, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  }
  ~Connection() {
    SockClose(receiver);
    CloseSender();
  }
  void CloseSender() {
    if (sender >= 0) ::close(sender);
    sender = -1;
  }
  SOCKET receiver = kNoSocket;
  int sender = -1;
};

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TempPath(const char* name) {
  return ::testing::TempDir() + "sock_to_file_" + std::to_string(::getpid()) + "_" + name;
}

// The bytes a peer sends in uneven pieces and then closes on arrive in the
// file whole and in order, each move at most the block; the spliced path
// and the copying fallback (a file opened to append cannot be spliced
// into) give the same file.
TEST(SockToFile, MovesEverySentByteIntoTheFileInOrder) {
  struct Case {
    const char* name;
    int extraFlags;
    bool splicingAfter;
  };
  for (const Case& c : {Case{"plain", 0, true}, Case{"append", O_APPEND, false}}) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath(c.name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | c.extraFlags, 0644);
    ASSERT_GE(fd, 0);
    const std::string bytes = Pattern(3 * 1024 * 1024 + 777);
    Connection connection;
    std::thread sender([&] {
      std::size_t done = 0;
      for (std::size_t piece = 1; done < bytes.size(); piece = piece * 3 + 1) {
        const std::size_t n = std::min(piece % 300000 + 1, bytes.size() - done);
        const ssize_t sent = ::send(connection.sender, bytes.data() + done, n, MSG_NOSIGNAL);
        if (sent <= 0) break;
        done += static_cast<std::size_t>(sent);
      }
      connection.CloseSender();
    });
    constexpr std::size_t kBlock = 64 * 1024;
    SockToFile mover(kBlock);
    std::uint64_t total = 0;
    std::int64_t n = 0;
    for (int i = 0; i < 1000000; ++i) {
      n = mover.Move(connection.receiver, fd, 1 << 20, 5000);
      if (n <= 0) break;
      EXPECT_LE(n, static_cast<std::int64_t>(kBlock));
      total += static_cast<std::uint64_t>(n);
    }
    sender.join();
    EXPECT_EQ(n, SockToFile::kClosed);
    EXPECT_EQ(total, bytes.size());
    EXPECT_EQ(mover.Splicing(), c.splicingAfter);
    ::close(fd);
    EXPECT_TRUE(ReadFile(path) == bytes);
    ::unlink(path.c_str());
  }
}

// A move never takes more than it is asked for: the rest stays in the
// socket for the next.
TEST(SockToFile, TakesNoMoreThanAsked) {
  const std::string path = TempPath("asked");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  Connection connection;
  ASSERT_EQ(::send(connection.sender, "0123456789", 10, 0), 10);
  SockToFile mover(4096);
  EXPECT_EQ(mover.Move(connection.receiver, fd, 4, 2000), 4);
  char rest[16] = {};
  EXPECT_EQ(SockRecv(connection.receiver, rest, sizeof(rest), 2000), 6);
  EXPECT_EQ(std::string(rest), "456789");
  ::close(fd);
  EXPECT_EQ(ReadFile(path), "0123");
  ::unlink(path.c_str());
}

// A file that takes no bytes is a write failure, not a receive failure
// (the caller deletes the part instead of trying the connection again).
TEST(SockToFile, AFileThatTakesNothingIsAWriteFailure) {
  const std::string path = TempPath("readonly");
  { std::ofstream(path) << ""; }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  Connection connection;
  ASSERT_EQ(::send(connection.sender, "abc", 3, 0), 3);
  SockToFile mover(4096);
  EXPECT_EQ(mover.Move(connection.receiver, fd, 4096, 2000), SockToFile::kWriteFailed);
  ::close(fd);
  ::unlink(path.c_str());
}

// With nothing sent the wait ends at the time-out, or at once when the
// thread's cancel descriptor fires, each with its error.
TEST(SockToFile, AWaitEndsAtTheTimeOutOrTheCancel) {
  const std::string path = TempPath("wait");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  Connection connection;
  SockToFile mover(4096);
  EXPECT_EQ(mover.Move(connection.receiver, fd, 4096, 50), SockToFile::kReceiveFailed);
  EXPECT_EQ(SockLastError(), kSockTimedOut);

  const int cancel = ::eventfd(0, EFD_CLOEXEC);
  SockSetThreadCancel(cancel);
  const std::uint64_t one = 1;
  ASSERT_EQ(::write(cancel, &one, sizeof(one)), ssize_t(sizeof(one)));
  EXPECT_EQ(mover.Move(connection.receiver, fd, 4096, 60000), SockToFile::kReceiveFailed);
  EXPECT_EQ(SockLastError(), kSockCancelled);
  SockSetThreadCancel(-1);
  ::close(cancel);
  ::close(fd);
  ::unlink(path.c_str());
}

}  // namespace
