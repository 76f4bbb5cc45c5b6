#pragma once
// The FTP download task: the start thread logs in on a control connection,
// asks whether the server can resume ("rest 100") and for the file's size,
// then each segment logs in on its own, opens a passive data connection at
// its offset and writes exactly its length into its part file.

#include <cstdint>
#include <string>

#include "internet/download/download_task.h"
#include "internet/download/ftp_control.h"

class CFtpDownloadTask : public CDownloadTask {
 public:
  // An empty user logs in as "anonymous".
  CFtpDownloadTask(const std::string& host, const std::string& user, const std::string& password,
                   std::uint16_t port = 21);
  ~CFtpDownloadTask() override;

  // url: the remote path (not trimmed); 26 when empty. An empty target
  // becomes the download folder + the path's last component, or the next
  // free "name_1.ext" when another file has that name (claimed at the start).
  int SetUrl(const std::string& url, const std::string& target, int flags) override;
  // The time-out of every FTP command and data receive (120,000 ms).
  void SetFtpTimeout(int ms) { m_ftpTimeoutMs = ms; }
  const std::string& GetUser() const { return m_user; }

 protected:
  void RunStart() override;
  void RunSegment(SegmentJob job) override;
  // A stopped transfer keeps its parts for the next start.
  bool KeepsPartsWhenStopped() const override { return true; }
  // The finished file remembers where it came from.
  void AfterJoin(const std::string& target) override;

 private:
  // "ftp://host:port/path" of the file.
  std::string Origin() const;

  CFtpControl m_control;
  std::string m_user;
  std::string m_password;
  int m_ftpTimeoutMs = 120000;
};
