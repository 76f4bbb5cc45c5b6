#pragma once
// CFtpSite: the grabber's FTP connection: login, "pwd", "cwd" and
// directory listings ("pasv" + "mlsd", else "list"), each listing read
// whole before it is handed out. Every wait is bounded by the time-out.

#include <cstdint>
#include <string>
#include <vector>

#include "internet/download/ftp_control.h"
#include "internet/grabber/ftp_listing.h"

inline constexpr std::size_t kFtpMaxListing = 16 * 1024 * 1024;

class CFtpSite {
 public:
  explicit CFtpSite(int timeoutMs = 10000) : m_timeoutMs(timeoutMs) {}

  // `host` may end in ":port" (else port 21). True when logged in.
  bool Connect(const std::string& host, const std::string& user, const std::string& password);
  // "pwd": false when the connection failed or the reply names no path.
  bool GetCurrentDirectory(std::string* path);
  // "cwd": true on 250.
  bool SetCurrentDirectory(const std::string& path);
  // Lists the current directory. False when the connection failed; a
  // listing the server refuses is empty.
  bool List(std::vector<FtpListEntry>* entries);
  // True while the control connection works.
  bool IsOpen() const { return m_control.IsOpen() && !m_broken; }

 private:
  // Opens a passive data connection, sends `command` and reads the whole
  // listing. 1 listed, 0 refused by the server, -1 connection failed.
  int ReadListing(const std::string& command, std::string* text);

  CFtpControl m_control;
  int m_timeoutMs;
  bool m_broken = false;
  bool m_noMlsd = false;
};
