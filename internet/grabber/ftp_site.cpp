/*
 * Drives one FTP control connection for logging in, moving between directories and listing them.
 * List asks ReadListing for the raw text over a passive data connection and gives it to the
 * matching parser. A negative reply code marks the connection broken, and IsOpen then stays false
 * until Connect is called again.
 */
#include "internet/grabber/ftp_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>

#include "platform/net/sock.h"

bool CFtpSite::Connect(const std::string& host, const std::string& user, const std::string& password) {
  std::string name = host;
  std::uint16_t port = 21;
  const std::size_t colon = host.rfind(':');
  // Only a single colon separates a port: "host:2121" gives "host" and 2121, while "::1" stays
  // whole with port 21.
  if (colon != std::string::npos && host.find(':') == colon) {
    const std::string digits = host.substr(colon + 1);
    unsigned long value = 0;
    // Five digits at most keep std::stoul within range; the check after it rejects 0 and values
    // such as 70000.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    value = std::stoul(digits);
    if (value == 0 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    name = host.substr(0, colon);
  }
  if (name.empty()) return false;
  m_broken = false;
  m_noMlsd = false;
  return m_control.Login(name, port, user, password, m_timeoutMs, m_timeoutMs, true) == kFtpLoggedIn;
}

bool CFtpSite::GetCurrentDirectory(std::string* path) {
  const int code = m_control.Command("pwd", m_timeoutMs);
  if (code < 0) {
    m_broken = true;
    return false;
  }
  return ParsePwdReply(m_control.GetLastReply(), path);
}

bool CFtpSite::SetCurrentDirectory(const std::string& path) {
  const int code = m_control.Command("cwd " + path, m_timeoutMs);
  if (code < 0) m_broken = true;
  return code == 250;
}

bool CFtpSite::List(std::vector<FtpListEntry>* entries) {
  entries->clear();
  std::string text;
  if (!m_noMlsd) {
    const int result = ReadListing("mlsd", &text);
    if (result < 0) return false;
    if (result > 0) {
      *entries = ParseMlsdListing(text);
      return true;
    }
    // Any 0 from ReadListing leads here, a refused "pasv" included; later calls go straight to
    // "list" until Connect resets the flag.
    m_noMlsd = true;  // asked once a connection
  }
  const int result = ReadListing("list", &text);
  if (result < 0) return false;
  if (result > 0) *entries = ParseListListing(text);
  return true;
}

int CFtpSite::ReadListing(const std::string& command, std::string* text) {
  text->clear();
  if (!IsOpen()) return -1;
  const int pasv = m_control.Command("pasv", m_timeoutMs);
  if (pasv < 0) {
    m_broken = true;
    return -1;
  }
  std::uint32_t announced = 0;
  std::uint16_t port = 0;
  if (pasv != 227 || !ParsePasvReply(m_control.GetLastReply(), &announced, &port)) return 0;
  // The data connection goes to the server of the control connection,
  // whatever address the reply names.
  const std::uint32_t peer = SockPeerAddress(m_control.GetSocket());
  if (peer == kNoAddress) return -1;
  SOCKET data = SockCreate();
  if (data == kNoSocket) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = peer;
  address.sin_port = htons(port);
  if (SockConnect(data, reinterpret_cast<const sockaddr*>(&address), sizeof(address), m_timeoutMs) != 0) {
    SockClose(data);
    return 0;
  }
  const int code = m_control.Command(command, m_timeoutMs);
  if (code < 0) {
    SockClose(data);
    m_broken = true;
    return -1;
  }
  if (code != 125 && code != 150) {
    SockClose(data);
    return 0;
  }
  // Read to the end of the data connection, within the time-out for every
  // wait and four times it for the whole listing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * m_timeoutMs);
  char buffer[16384];
  bool complete = false;
  while (std::chrono::steady_clock::now() < deadline) {
    const int n = SockRecv(data, buffer, sizeof(buffer), m_timeoutMs);
    if (n == 0) {
      complete = true;
      break;
    }
    if (n < 0) break;
    // A listing over the limit stops unfinished and is dropped below, not handed out cut short.
    if (text->size() + static_cast<std::size_t>(n) > kFtpMaxListing) break;
    text->append(buffer, static_cast<std::size_t>(n));
  }
  SockClose(data);
  // The server sends a second reply when the transfer ends. It must be read even after a failed
  // transfer, or the next command would take it for its own answer.
  const int end = m_control.ReadReply(m_timeoutMs);
  if (end < 0) {
    m_broken = true;
    return -1;
  }
  // A partial listing still returns 1, but with empty text, so List reports no entries and does
  // not fall back to "list".
  if (!complete || end / 100 != 2) text->clear();
  return 1;
}
