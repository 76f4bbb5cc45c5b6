#pragma once
// One FTP segment's own connections: a login on a control connection and
// a passive data connection positioned with "rest" and started with "retr".

#include <cstdint>
#include <string>

#include "internet/download/ftp_control.h"
#include "platform/net/sock_to_file.h"

inline constexpr int kFtpPassiveRefused = 228;
inline constexpr int kFtpDataFailed = 500;
inline constexpr int kFtpTimeoutMs = 120000;

class CFtpSegmentClient {
 public:
  explicit CFtpSegmentClient(int timeoutMs = kFtpTimeoutMs) : m_timeoutMs(timeoutMs) {}
  ~CFtpSegmentClient() { CloseData(); }
  CFtpSegmentClient(const CFtpSegmentClient&) = delete;
  CFtpSegmentClient& operator=(const CFtpSegmentClient&) = delete;

  // 0, 500 (no connection) or 231 (login refused); "type I" after 230.
  int Login(const std::string& host, std::uint16_t port, const std::string& user, const std::string& password);
  // "pasv" (227 required, else 228), "type I", "rest <start>", then the
  // data connection to the control connection's peer at the given port
  // (500 when it fails; -1 without a socket), then "retr <path>" (a reply
  // other than 125 or 150 is 500).
  int OpenData(const std::string& path, std::uint64_t start);
  // One receive of up to `count` bytes from the data connection, written
  // to `fd`: the bytes written, or SockToFile's kClosed, kReceiveFailed
  // (also without a data connection) or kWriteFailed. The wait is at most
  // `timeoutMs` (the client's time-out when negative).
  std::int64_t ReceiveInto(SockToFile& mover, int fd, std::size_t count, int timeoutMs = -1);
  const std::string& GetLastReply() const { return m_control.GetLastReply(); }

 private:
  void CloseData();

  CFtpControl m_control;
  SOCKET m_data = kNoSocket;
  std::uint64_t m_start = 0;
  int m_timeoutMs;
};
