/*
 * Carries one HTTP request up to the end of its reply header, directly or through an HTTP or SOCKS
 * proxy. SendRequest makes a new connection for each pass, sends the request, reads the header and
 * lets the parser decide whether to finish or go round again. The parser is given the target and
 * referer to update, so a further pass can go to another address. After success the connection
 * stays open, and the caller reads the body through the reader, which may already hold its first
 * bytes.
 */
#include "internet/download/http_exchange.h"

#include <chrono>
#include <ctime>

#include "platform/net/base64.h"
#include "platform/net/socks.h"

CHttpExchange::CHttpExchange(const HttpSettings& settings, HttpTarget target, std::string referer,
                             const std::atomic<bool>& stopped)
    : m_settings(settings), m_target(std::move(target)), m_referer(std::move(referer)), m_stopped(stopped) {}

CHttpExchange::~CHttpExchange() { CloseConnection(); }

// Turns the last socket error into words, so it has to run before another socket call replaces
// that error. The stop flag comes first, since a cancelled wait also looks like a socket error.
// The HTTP segment may retry after kExchangeConnection but gives up on kExchangeRefused.
int CHttpExchange::Failure() {
  if (m_stopped) return kExchangeStopped;
  switch (SockLastError()) {
    case kSockTimedOut: m_failure = "the server did not answer in time"; break;
    case kSockRefused: m_failure = "the server refused the connection"; break;
    case kSockUnknownHost:
    case kSockNoAddress: m_failure = "the server's name is unknown"; break;
    case kSockReset:
    case kSockAborted:
    case kSockShutDown: m_failure = "the server broke the connection off"; break;
    case kSockNetUnreachable:
    case kSockHostUnreachable: m_failure = "the server cannot be reached"; break;
    default: m_failure = "the connection to the server failed"; break;
  }
  return kExchangeConnection;
}

void CHttpExchange::CloseConnection() {
  // The reader works on this socket, so it goes before the socket is closed.
  m_reader.reset();
  SockClose(m_socket);
  m_socket = kNoSocket;
}

bool CHttpExchange::OpenConnection() {
  // Starting afresh keeps bytes of an earlier pass's reply out of the new ring.
  CloseConnection();
  m_socket = SockCreate();
  if (m_socket == kNoSocket) return false;
  m_reader = SockReader::Create(m_socket, kHttpReaderCapacity);
  if (!m_reader) {
    SockClose(m_socket);
    m_socket = kNoSocket;
    return false;
  }
  return true;
}

// Leaves the socket ready for the HTTP request, with any SOCKS handshake finished. It needs the
// socket and reader that OpenConnection made.
int CHttpExchange::Connect() {
  const HttpSettings& s = m_settings;
  const int timeout = s.connectTimeoutMs;
  switch (s.proxyType) {
    case kProxyNone:
      return SockConnectHost(m_socket, m_target.host, m_target.port, timeout, true) == 0 ? kExchangeAccepted
                                                                                         : Failure();
    case kProxyHttp:
      // No handshake is needed: the proxy learns the target from the full URL in the request line.
      return SockConnectHost(m_socket, s.proxyHost, s.proxyPort, timeout, true) == 0 ? kExchangeAccepted : Failure();
    case kProxySocks4:
    case kProxySocks4a: {
      const std::uint32_t address = ResolveHost(m_target.host, true, timeout);
      // SOCKS4 can carry only an IPv4 address, so a failed lookup ends it before the proxy is
      // contacted. SOCKS4a can hand over the name instead.
      if (address == kNoAddress && s.proxyType == kProxySocks4) return Failure();
      if (SockConnectHost(m_socket, s.proxyHost, s.proxyPort, timeout, true) != 0) return Failure();
      // A resolved address uses the plain SOCKS4 request even when the proxy type is SOCKS4a; the
      // reply must then be read as the same kind.
      const bool plain = address != kNoAddress;
      const int sent = plain ? Socks4Request(m_socket, address, m_target.port, s.proxyUser, s.sendTimeoutMs)
                             : Socks4aRequest(m_socket, m_target.host, m_target.port, s.proxyUser, s.sendTimeoutMs);
      if (sent != 0) return Failure();
      const SocksReplyKind kind = plain ? SocksReplyKind::kSocks4 : SocksReplyKind::kSocks4a;
      SocksReply reply;
      // Read through the ring and not straight from the socket, so bytes that arrive behind the
      // reply are kept for the next read.
      if (SocksReadReply(*m_reader, &reply, kind, s.receiveTimeoutMs) != 0 || !SocksReplyOk(reply, kind)) {
        return Failure();
      }
      return kExchangeAccepted;
    }
    case kProxySocks5: {
      // The steps alternate strictly: greeting, an optional login, then the connect request, with
      // each reply read and checked before the next message goes out.
      if (SockConnectHost(m_socket, s.proxyHost, s.proxyPort, timeout, true) != 0) return Failure();
      if (Socks5Greeting(m_socket, s.proxyAuthorisation, s.sendTimeoutMs) != 0) return Failure();
      SocksReply reply;
      if (SocksReadReply(*m_reader, &reply, SocksReplyKind::kSocks5Greeting, s.receiveTimeoutMs) != 0 ||
          !SocksReplyOk(reply, SocksReplyKind::kSocks5Greeting)) {
        return Failure();
      }
      if (reply.code == kSocks5UserPassMethod && s.proxyAuthorisation) {
        if (Socks5UserPass(m_socket, s.proxyUser, s.proxyPassword, s.sendTimeoutMs) != 0) {
          // A message-size error would come back with the same name and password, so it is refused
          // instead of being offered for a retry.
          return SockLastError() == kSockMessageSize ? kExchangeRefused : Failure();
        }
        if (SocksReadReply(*m_reader, &reply, SocksReplyKind::kSocks5UserPass, s.receiveTimeoutMs) != 0 ||
            !SocksReplyOk(reply, SocksReplyKind::kSocks5UserPass)) {
          return Failure();
        }
      } else if (reply.code != kSocks5NoAuth) {
        return kExchangeRefused;  // a method this client did not offer or cannot speak
      }
      // The lookup's result is not checked here, because the host name goes into the call beside
      // the address.
      const std::uint32_t address = ResolveHost(m_target.host, true, timeout);
      if (Socks5Request(m_socket, address, m_target.host, m_target.port, s.sendTimeoutMs) != 0) {
        return SockLastError() == kSockMessageSize ? kExchangeRefused : Failure();
      }
      if (SocksReadReply(*m_reader, &reply, SocksReplyKind::kSocks5Connect, s.receiveTimeoutMs) != 0 ||
          !SocksReplyOk(reply, SocksReplyKind::kSocks5Connect)) {
        return Failure();
      }
      return kExchangeAccepted;
    }
    default:
      return kExchangeRefused;
  }
}

std::string CHttpExchange::BuildRequest(bool head, std::uint64_t first, std::uint64_t last, bool ranged) const {
  const HttpSettings& s = m_settings;
  std::string request = head ? "HEAD " : "GET ";
  // An HTTP proxy needs the absolute URL to know where to forward; a server reached directly or
  // through SOCKS gets only the path.
  request += s.proxyType == kProxyHttp ? m_target.url : m_target.path;
  request += " HTTP/1.1\r\n";
  if (s.proxyType == kProxyHttp && s.proxyAuthorisation) {
    request += "Proxy-Authorization: Basic " + Base64Encode(s.proxyUser + ":" + s.proxyPassword) + "\r\n";
  }
  if (s.authorisation) request += "Authorization: Basic " + Base64Encode(s.user + ":" + s.password) + "\r\n";
  request += "Host: " + m_target.host + "\r\n";
  request += "Accept: */*\r\n";
  request += "Pragma: no-cache\r\n";
  request += "Cache-Control: no-cache\r\n";
  request += "User-Agent: " + s.userAgent + "\r\n";
  if (!m_referer.empty()) request += "Referer: " + m_referer + "\r\n";
  // Both ends are inclusive: a segment starting at 1000 with 500 bytes asks for "bytes=1000-1499".
  // Without ranged, first and last go unused.
  if (!head && ranged) request += "Range: bytes=" + std::to_string(first) + "-" + std::to_string(last) + "\r\n";
  // Fits SendRequest, which opens a new connection for each request and never reuses one.
  request += "Connection: close\r\n\r\n";
  return request;
}

int CHttpExchange::ReadHeader(std::string* header) {
  // Byte by byte from the ring, each wait cut to what is left of the
  // header's one time-out.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_settings.receiveTimeoutMs);
  std::string line;
  for (;;) {
    // Rounded up so that a remainder of 0.4 ms still waits 1 ms; rounding down would make it 0 and
    // end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      SockSetLastError(kSockTimedOut);
      return Failure();
    }
    const int byte = m_reader->GetByte(static_cast<int>(left));
    // A value above 255 cannot be a byte and means that none was delivered.
    if (byte > 255) {
      if (m_stopped) return kExchangeStopped;
      // Sets the error explicitly once the deadline has passed, so Failure reports a late answer.
      if (Clock::now() >= deadline) SockSetLastError(kSockTimedOut);
      return Failure();
    }
    if (byte != '\n') {
      line.push_back(static_cast<char>(byte));
      // Counts the unfinished line too, so a line that never ends also meets the limit.
      if (header->size() + line.size() > kMaxHttpHeader) return Refused("the server's reply header is too long");
      continue;
    }
    // Lines ending in a bare newline are accepted as well; the stored header has "\r\n" after each
    // line either way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The blank line ends the header and is not stored. Reading stops right behind it, which
    // leaves the body's first bytes in the ring.
    if (line.empty()) return kExchangeAccepted;
    header->append(line);
    header->append("\r\n");
    line.clear();
  }
}

int CHttpExchange::SendRequest(bool head, std::uint64_t first, std::uint64_t last, bool ranged) {
  m_failure.clear();
  for (int pass = 0; pass < kMaxHttpPasses; ++pass) {
    // Cleared for each pass, so the status checks below cannot see an earlier reply.
    m_reply = HttpReplyInfo{};
    if (!OpenConnection()) return Refused("no connection can be made");
    if (m_stopped) return kExchangeStopped;
    const int connected = Connect();
    if (connected != kExchangeAccepted) return connected;
    if (m_stopped) return kExchangeStopped;
    const std::string request = BuildRequest(head, first, last, ranged);
    if (SockSendAll(m_socket, request.data(), request.size(), m_settings.sendTimeoutMs) < request.size()) {
      // A send that timed out may have gone out in part, so the whole request is repeated on a new
      // connection, at the cost of one pass.
      if (SockLastError() == kSockTimedOut) continue;
      return Failure();
    }
    if (m_stopped) return kExchangeStopped;
    std::string header;
    const int read = ReadHeader(&header);
    if (read != kExchangeAccepted) return read;
    const int parsed = ParseReplyHeader(header, &m_target, &m_referer, &m_reply, std::time(nullptr));
    if (parsed == kReplyAccepted) return kExchangeAccepted;
    // Returned as a connection failure, not a refusal, so a segment may try again later.
    if (parsed == kReplyServerError) {
      m_failure = "the server answered " + std::to_string(m_reply.status);
      return kExchangeConnection;
    }
    // The status picks the words: 404 gives "the server answered 404", while a refused 200 is put
    // down to a missing size. A result other than the three tested here starts the next pass with
    // the target as the parser left it.
    if (parsed == kReplyRefused) {
      if (m_reply.status >= 300) return Refused("the server answered " + std::to_string(m_reply.status));
      if (m_reply.status >= 200) return Refused("the server gave no size for the file");
      return Refused("the server's reply cannot be read");
    }
  }
  // Endless redirects or sends that keep timing out.
  return Refused("the server sent the request round too many times");
}
