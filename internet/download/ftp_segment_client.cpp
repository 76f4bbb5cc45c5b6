/*
 * Gives one transfer its own control login and passive data connection. Login has to succeed
 * before OpenData, which prepares the socket that ReceiveInto then drains into the caller's file.
 */
#include "internet/download/ftp_segment_client.h"

#include <netinet/in.h>

int CFtpSegmentClient::Login(const std::string& host, std::uint16_t port, const std::string& user,
                             const std::string& password) {
  const int result = m_control.Login(host, port, user, password, m_timeoutMs, m_timeoutMs, false);
  // A missing socket is folded into the no-connection code; other login failures pass through
  // unchanged.
  if (result == kFtpNoSocket) return kFtpNoConnection;
  if (result != kFtpLoggedIn) return result;
  m_control.Command("type I", m_timeoutMs);
  return kFtpLoggedIn;
}

void CFtpSegmentClient::CloseData() {
  SockClose(m_data);
  m_data = kNoSocket;
}

int CFtpSegmentClient::OpenData(const std::string& path, std::uint64_t start) {
  m_start = start;
  if (m_control.Command("pasv", m_timeoutMs) != 227) return kFtpPassiveRefused;
  std::uint32_t announced = 0;
  std::uint16_t port = 0;
  if (!ParsePasvReply(m_control.GetLastReply(), &announced, &port)) return kFtpPassiveRefused;
  // The data connection goes to the server this client talks to, whatever
  // address the reply names, so a reply cannot send it elsewhere.
  const std::uint32_t peer = SockPeerAddress(m_control.GetSocket());
  if (peer == kNoAddress) return kFtpDataFailed;
  m_control.Command("type I", m_timeoutMs);
  // No other control command comes between this and "retr", because the offset applies to the
  // transfer command that follows it.
  m_control.Command("rest " + std::to_string(start), m_timeoutMs);
  CloseData();
  m_data = SockCreate();
  if (m_data == kNoSocket) return kFtpNoSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Used as it comes, while the parsed port still has to be put into network byte order.
  address.sin_addr.s_addr = peer;
  address.sin_port = htons(port);
  if (SockConnect(m_data, reinterpret_cast<const sockaddr*>(&address), sizeof(address), m_timeoutMs) != 0) {
    CloseData();
    return kFtpDataFailed;
  }
  // Sent once the data connection stands. 125 means the server uses the open connection, 150 that
  // it is about to start.
  const int code = m_control.Command("retr " + path, m_timeoutMs);
  if (code != 125 && code != 150) {
    CloseData();
    return kFtpDataFailed;
  }
  return 0;
}

std::int64_t CFtpSegmentClient::ReceiveInto(SockToFile& mover, int fd, std::size_t count, int timeoutMs) {
  if (m_data == kNoSocket) return SockToFile::kReceiveFailed;
  // Zero is passed on as it is; only a negative value selects the client's own time-out.
  return mover.Move(m_data, fd, count, timeoutMs < 0 ? m_timeoutMs : timeoutMs);
}
