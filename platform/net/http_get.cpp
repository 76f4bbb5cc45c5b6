/*
 * Performs one GET on a non-blocking socket. Open parses the address, connects, sends the request
 * and calls Receive until the parser has the headers; Read then hands out decoded bytes from
 * pending and calls Receive whenever that runs dry. The socket, parser and pending bytes live in
 * State, which becomes m_state only once the request is sent, so a null m_state means there is no
 * exchange to read from. A single deadline, fixed when Open starts, limits every poll of both
 * calls.
 */
#include "platform/net/http_get.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>

#include "platform/net/http_response_parser.h"
#include "platform/net/sock.h"

namespace {

// Bytes from 0x80 up and empty text pass. Host and target are copied into the request as they are,
// where a blank or line break would change its structure.
bool IsRequestSafe(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  return true;
}

// Waits until the descriptor is ready for `events`; false on time-out or
// error. EINTR restarts the wait.
using Clock = std::chrono::steady_clock;

// The wait of one poll: the time-out, cut to what is left before the
// exchange's deadline (0 when it has passed).
int WaitMs(int timeoutMs, Clock::time_point deadline) {
  // Rounds up, so a remainder of 0.4 ms still waits 1 ms instead of counting as expired. With a
  // time-out of 5000 and 1200.4 ms left, the wait is 1201.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(timeoutMs, left));
}

// Waits for the socket; the calling thread's cancel descriptor (platform
// sockets' SockSetThreadCancel) ends the wait too.
bool WaitFor(int fd, short events, int timeoutMs, Clock::time_point deadline) {
  pollfd entries[2] = {{fd, events, 0}, {SockGetThreadCancel(), POLLIN, 0}};
  // Without a cancel descriptor only the socket is polled.
  const nfds_t count = entries[1].fd >= 0 ? 2 : 1;
  for (;;) {
    // Computed anew on each pass, so repeated signals cannot stretch the wait past the deadline.
    const int wait = WaitMs(timeoutMs, deadline);
    if (wait <= 0) return false;
    const int result = ::poll(entries, count, wait);
    // A signalled cancel wins even if the socket is ready too. Errors and hang-ups on the socket
    // count as ready, and the caller's next socket call reports them.
    if (result > 0) return count < 2 || entries[1].revents == 0;
    if (result == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool ParseHttpUrl(std::string_view url, HttpUrl* out) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size() || !HttpEqualsNoCase(url.substr(0, kScheme.size()), kScheme)) return false;
  url.remove_prefix(kScheme.size());
  const std::size_t slash = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, slash);
  std::string_view target = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  // The fragment is for the client alone and is not sent.
  if (const std::size_t hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
  if (authority.find('@') != std::string_view::npos) return false;
  HttpUrl result;
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty() || !IsRequestSafe(host)) return false;
  // "host:" without digits is refused. A bracketed address has colons of its own, so "[::1]" also
  // enters this branch and keeps port 80.
  if (!port.empty() || authority.find(':') != std::string_view::npos) {
    if (port.empty() && authority.front() != '[') return false;
    if (!port.empty()) {
      // Five digits reach at most 99999, so the sum cannot overflow before the range check.
      if (port.size() > 5) return false;
      unsigned value = 0;
      for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
      }
      if (value == 0 || value > 65535) return false;
      result.port = static_cast<std::uint16_t>(value);
    }
  }
  if (!IsRequestSafe(target)) return false;
  result.host = std::string(host);
  // A target has to start with a slash: "?q=1" becomes "/?q=1".
  result.target = target.empty() ? std::string("/") : (target.front() == '?' ? "/" + std::string(target) : std::string(target));
  *out = std::move(result);
  return true;
}

struct CHttpGet::State {
  int fd = -1;
  int readTimeoutMs = 5000;
  Clock::time_point deadline;  // of the whole exchange
  CHttpResponseParser parser;
  std::string pending;  // decoded body bytes not yet handed out
  // Set once recv reports the end or an error; a further Receive then fails instead of reading
  // again.
  bool closed = false;

  // Owns the socket, so dropping a State on any path closes it.
  ~State() {
    if (fd >= 0) ::close(fd);
  }
};

// Defined here because unique_ptr needs the complete State to destroy it.
CHttpGet::CHttpGet() = default;
CHttpGet::~CHttpGet() = default;

void CHttpGet::Close() { m_state.reset(); }

int CHttpGet::GetStatus() const { return m_state ? m_state->parser.GetStatus() : 0; }

std::string CHttpGet::GetLocation() const { return m_state ? m_state->parser.GetLocation() : std::string(); }

bool CHttpGet::AtEnd() const {
  // The parser may be done while decoded bytes still wait in pending, so both are checked.
  return m_state && m_state->pending.empty() && m_state->parser.GetState() == CHttpResponseParser::State::kDone;
}

const char* CHttpGet::ErrorText(Error error) {
  switch (error) {
    case Error::kNone: return "no error";
    case Error::kSocket: return "no socket";
    case Error::kUrl: return "not an http address";
    case Error::kResolve: return "unknown host";
    case Error::kConnect: return "connection failed";
    case Error::kSend: return "request not sent";
    case Error::kTimeout: return "no answer in time";
    case Error::kProtocol: return "malformed response";
    case Error::kClosed: return "connection closed early";
  }
  return "unknown";
}

bool CHttpGet::Open(std::string_view url, const std::vector<std::string>& headers, const Options& options) {
  Close();
  m_error = Error::kNone;
  // Taken before the name lookup, so time spent there counts against the total.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, options.totalTimeoutMs));
  HttpUrl parsed;
  if (!ParseHttpUrl(url, &parsed)) {
    m_error = Error::kUrl;
    return false;
  }
  for (const std::string& line : headers) {
    // A line break inside a header would start another line of the request; such input is reported
    // as kUrl.
    if (line.find_first_of("\r\n") != std::string::npos) {
      m_error = Error::kUrl;
      return false;
    }
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(parsed.port);
  if (::getaddrinfo(parsed.host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    m_error = Error::kResolve;
    return false;
  }
  auto state = std::make_unique<State>();
  state->readTimeoutMs = options.readTimeoutMs;
  state->deadline = deadline;
  m_error = Error::kConnect;
  // Tries the addresses in order until one connects. Each has its own connect time-out, but all
  // share the deadline, and m_error keeps the last failure.
  for (addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
    if (fd < 0) {
      m_error = Error::kSocket;
      continue;
    }
    int result = ::connect(fd, address->ai_addr, address->ai_addrlen);
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded. If the
    // wait fails, the next branch marks this address as failed.
    if (result != 0 && errno == EINPROGRESS && WaitFor(fd, POLLOUT, options.connectTimeoutMs, deadline)) {
      int soError = 0;
      socklen_t length = sizeof(soError);
      result = (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) == 0 && soError == 0) ? 0 : -1;
    } else if (result != 0) {
      result = -1;
    }
    if (result == 0) {
      state->fd = fd;
      m_error = Error::kNone;
      break;
    }
    ::close(fd);
    m_error = Error::kConnect;
  }
  ::freeaddrinfo(found);
  if (state->fd < 0) return false;

  // Only an IPv6 literal has a colon in its host, and the Host header needs its brackets back.
  const bool ipv6 = parsed.host.find(':') != std::string::npos;
  std::string request = "GET " + parsed.target + " HTTP/1.1\r\nHost: ";
  request += ipv6 ? "[" + parsed.host + "]" : parsed.host;
  if (parsed.port != 80) request += ":" + port;
  request += "\r\n";
  for (const std::string& line : headers) request += line + "\r\n";
  request += "Connection: close\r\n\r\n";
  std::size_t sent = 0;
  while (sent < request.size()) {
    if (!WaitFor(state->fd, POLLOUT, options.readTimeoutMs, deadline)) {
      // WaitFor does not tell why it gave up, so before the deadline any failed wait here is
      // reported as kSend.
      m_error = Clock::now() >= deadline ? Error::kTimeout : Error::kSend;
      return false;
    }
    // MSG_NOSIGNAL makes a closed connection return an error instead of raising SIGPIPE. The call
    // may take only part of the request, hence the loop.
    const ssize_t n = ::send(state->fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      m_error = Error::kSend;
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  m_state = std::move(state);
  // Body bytes that arrive together with the headers are kept in pending for Read.
  while (!m_state->parser.HeadersDone()) {
    if (!Receive()) {
      m_state.reset();
      return false;
    }
  }
  return true;
}

// True means the caller may go on, not that bytes arrived; callers loop and check the parser
// again.
bool CHttpGet::Receive() {
  State& state = *m_state;
  if (state.parser.GetState() == CHttpResponseParser::State::kError) {
    m_error = Error::kProtocol;
    return false;
  }
  if (state.closed) {
    m_error = Error::kClosed;
    return false;
  }
  if (!WaitFor(state.fd, POLLIN, state.readTimeoutMs, state.deadline)) {
    m_error = Error::kTimeout;
    return false;
  }
  char chunk[16384];
  ssize_t n = 0;
  do {
    n = ::recv(state.fd, chunk, sizeof(chunk), 0);
  } while (n < 0 && errno == EINTR);
  // The socket was reported ready but had nothing to read, so the caller simply waits again.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (n <= 0) {
    state.closed = true;
    // A close is a valid end for a body framed by the connection; the parser decides whether the
    // response was complete.
    if (state.parser.FinishAtClose() == CHttpResponseParser::State::kError) {
      m_error = Error::kClosed;
      return false;
    }
    return true;
  }
  if (state.parser.Feed(std::string_view(chunk, static_cast<std::size_t>(n)), &state.pending) ==
      CHttpResponseParser::State::kError) {
    m_error = Error::kProtocol;
    return false;
  }
  return true;
}

// Pending bytes are used up before the parser's state is looked at, so a finished response is
// still handed out in full. A failure returns -1 even if part of the buffer was already filled. A
// size of 0 also returns 0, so AtEnd is the clear test for the end.
long long CHttpGet::Read(char* buffer, std::size_t size) {
  if (!m_state) {
    if (m_error == Error::kNone) m_error = Error::kClosed;
    return -1;
  }
  std::size_t done = 0;
  while (done < size) {
    if (!m_state->pending.empty()) {
      const std::size_t take = std::min(size - done, m_state->pending.size());
      std::memcpy(buffer + done, m_state->pending.data(), take);
      m_state->pending.erase(0, take);
      done += take;
      continue;
    }
    if (m_state->parser.GetState() == CHttpResponseParser::State::kDone) break;
    if (!Receive()) return -1;
  }
  return static_cast<long long>(done);
}
