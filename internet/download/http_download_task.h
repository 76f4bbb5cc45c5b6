#pragma once
// The HTTP/1.1 download task: the start thread probes the file with HEAD
// (following redirects, reading Content-Length and Last-Modified), skips a
// target that is already complete, then each segment fetches its bytes
// with GET (several segments each ask for their own "Range") into its part
// file; the joined target takes the server's modification time.

#include <cstdint>
#include <string>

#include "internet/download/download_task.h"
#include "internet/download/http_exchange.h"

enum HttpRetryMode : int { kRetryNone = 0, kRetryLimited = 1, kRetryUnlimited = 2 };

class CHttpDownloadTask : public CDownloadTask {
 public:
  CHttpDownloadTask();
  ~CHttpDownloadTask() override;

  // flags: the skip-duplicate flag (0 checks whether the target is complete).
  int SetUrl(const std::string& url, const std::string& target, int flags) override;

  HttpSettings& Settings() { return m_settings; }
  void SetRetry(int mode, unsigned limit, int delayMs);
  const std::string& GetFileName() const { return m_fileName; }
  std::int64_t GetLastModified() const { return m_lastModified; }

 protected:
  void RunStart() override;
  void RunSegment(SegmentJob job) override;
  void AfterJoin(const std::string& target) override;

 private:
  // A connection-level failure: false when the segment must end (the
  // final message is posted).
  bool Retry(unsigned* retries, CDownloadThreadQueue& pump, const std::string& reason);
  // The body of an accepted reply into the open part file, counted in
  // `written`: whole; broken off (worth a retry, `reason` tells why); or
  // ended with the segment's final message posted (a write failure, a body
  // that does not match the plan).
  enum class BodyEnd { kWhole, kBroken, kEnded };
  BodyEnd ReceiveBody(CHttpExchange& exchange, const SegmentJob& job, int fd, std::uint64_t* written,
                      std::string* reason);

  HttpSettings m_settings;
  int m_skipDuplicate = 0;
  std::int64_t m_lastModified = 0;
  int m_retryMode = kRetryLimited;
  unsigned m_retryCount = 2;
  int m_retryDelayMs = 100;
  unsigned m_retryLimit = 10;
  HttpTarget m_resolved;  // where the probe ended after its redirects
  std::string m_referer;
};
