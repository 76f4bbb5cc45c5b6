/*
 * Plays scripted replies to HTTP clients on a loopback port, one connection at a time on a worker
 * thread. Run waits on the listener and the wake pipe and passes each accepted socket to Serve,
 * which reads the request, records it and takes the front reply of the queue. The queue and the
 * records are shared with the test's thread under m_mutex. A test should queue its replies before
 * its client connects, since an empty queue yields the 404.
 */
#include "platform/net/tests/fake_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <stdexcept>

CFakeHttpServer::CFakeHttpServer() {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below, so servers
  // running side by side do not collide.
  address.sin_port = 0;
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_listen, 16) != 0) {
    throw std::runtime_error("bind");
  }
  socklen_t length = sizeof(address);
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  if (::pipe2(m_wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Started last, because Run uses the listener and the pipe at once.
  m_thread = std::thread([this] { Run(); });
}

CFakeHttpServer::~CFakeHttpServer() {
  // The flag is set before the byte is written, so a worker woken by the pipe already sees it. The
  // byte is not read back, so later polls return at once too.
  m_stop = true;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
  if (m_thread.joinable()) m_thread.join();
  // Only after the join, because the worker appends to m_held without a lock.
  for (int fd : m_held) ::close(fd);
  ::close(m_listen);
  ::close(m_wake[0]);
  ::close(m_wake[1]);
}

std::string CFakeHttpServer::GetBaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void CFakeHttpServer::AddReply(Reply reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replies.push_back(std::move(reply));
}

std::string CFakeHttpServer::OkResponse(const std::string& body, const std::string& contentType) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

void CFakeHttpServer::AddOk(const std::string& body, const std::string& contentType) {
  AddReply({Reply::Kind::kSend, OkResponse(body, contentType)});
}

std::vector<std::string> CFakeHttpServer::GetRequestLines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> lines;
  // With no line end in the request, find gives npos and substr returns the whole text.
  for (const std::string& request : m_requests) lines.push_back(request.substr(0, request.find("\r\n")));
  return lines;
}

std::vector<std::string> CFakeHttpServer::GetRequests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

void CFakeHttpServer::Run() {
  while (!m_stop) {
    pollfd entries[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    const int ready = ::poll(entries, 2, 1000);
    // A time-out, a failed poll or a stop all go back to the loop condition.
    if (ready <= 0 || m_stop) continue;
    if ((entries[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Serve(fd);
  }
}

void CFakeHttpServer::Serve(int fd) {
  // Read the request up to its blank line (bounded waits).
  std::string request;
  // Only the header part is awaited, so a request body may be recorded partly or not at all.
  while (request.find("\r\n\r\n") == std::string::npos && !m_stop) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // The 2000 ms apply to each wait, not to the whole request; a request cut short is still
    // recorded and answered.
    if (::poll(entries, 2, 2000) <= 0 || (entries[1].revents & POLLIN) != 0) break;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  Reply reply{Reply::Kind::kSend, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the reply is sent, so a client that has its answer finds its request in
    // GetRequests.
    m_requests.push_back(request);
    if (!m_replies.empty()) {
      reply = std::move(m_replies.front());
      m_replies.pop_front();
    }
  }
  if (reply.kind != Reply::Kind::kNoAnswer) {
    std::size_t sent = 0;
    while (sent < reply.bytes.size()) {
      // MSG_NOSIGNAL turns a vanished client into an error return; SIGPIPE would end the test
      // process.
      const ssize_t n = ::send(fd, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }
  // Closing marks the end of a body without a length. The other kinds keep the socket open, so the
  // client has to end the wait by its own time-out.
  if (reply.kind == Reply::Kind::kSend) {
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  } else {
    m_held.push_back(fd);  // closed when the server ends
  }
}
