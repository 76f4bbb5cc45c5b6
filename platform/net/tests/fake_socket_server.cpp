/*
 * Accepts loopback connections on a worker thread and runs the test's handler on each, so a test
 * can script the peer byte by byte. Run waits on the listener and the wake pipe, counts the
 * connection, calls the handler and closes the socket afterwards. The static helpers are meant for
 * use inside handlers; the two reading ones share a deadline scheme through WaitReadable. Handlers
 * run off the test's thread, so whatever they share with it needs its own synchronisation.
 */
#include "platform/net/tests/fake_socket_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

// The budget of a whole ReadExact or ReadUntil call, not of one wait.
constexpr int kWaitMs = 5000;

// The time left is worked out anew for each wait, so a peer sending slowly cannot extend the
// total. The check for zero or less matters because poll takes a negative time-out as endless.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(left.count())) > 0;
}

}  // namespace

CFakeSocketServer::CFakeSocketServer(Handler handler) : m_handler(std::move(handler)) {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_listen, 16) != 0) {
    throw std::runtime_error("bind");
  }
  socklen_t length = sizeof(address);
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  if (::pipe2(m_wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Last, since Run needs the listener and the pipe ready.
  m_thread = std::thread([this] { Run(); });
}

CFakeSocketServer::~CFakeSocketServer() {
  // Flag first, then the byte that wakes the poll. The join still waits for a running handler to
  // return, so handlers must come to an end.
  m_stop = true;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
  if (m_thread.joinable()) m_thread.join();
  ::close(m_listen);
  ::close(m_wake[0]);
  ::close(m_wake[1]);
}

void CFakeSocketServer::Run() {
  while (!m_stop) {
    pollfd entries[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(entries, 2, 1000) <= 0 || m_stop) continue;
    if ((entries[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before the handler runs, so the count includes the connection being served.
    ++m_connections;
    // The handler must not close `fd`: it is closed right after, and the number might by then
    // belong to another descriptor.
    m_handler(fd);
    ::close(fd);
  }
}

std::string CFakeSocketServer::ReadExact(int fd, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  std::string bytes;
  while (bytes.size() < count && WaitReadable(fd, deadline)) {
    char buffer[4096];
    // Never asks for more than is missing, so bytes beyond `count` stay in the socket for the next
    // read.
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof(buffer), count - bytes.size()), 0);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::string CFakeSocketServer::ReadUntil(int fd, const std::string& terminator) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  std::string bytes;
  while (bytes.find(terminator) == std::string::npos && WaitReadable(fd, deadline)) {
    char c;
    // One byte per call, so nothing after the terminator is taken from the socket.
    if (::recv(fd, &c, 1, 0) != 1) break;
    bytes.push_back(c);
  }
  return bytes;
}

void CFakeSocketServer::SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A peer that has gone gives an error instead of SIGPIPE; the loop then stops without telling
    // the handler.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}
