#include "internet/download/http_download_task.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "internet/download/download_names.h"
#include "platform/net/sock_to_file.h"

namespace {

// Body bytes are written and reported in blocks of up to 1 MiB: what the
// ring holds after the header comes first, then each receive goes from the
// socket into the part file. A block is whatever the socket holds when the
// segment gets to it, so a fast transfer posts fewer, larger notices and a
// slow one reports every piece as it comes.
constexpr std::size_t kBlock = 1024 * 1024;

std::string NameOfPath(const std::string& path) {
  if (path.size() <= 1) return path;
  std::size_t at = path.rfind('/');
  if (at == std::string::npos) at = path.rfind('\\');
  return at == std::string::npos ? path : path.substr(at + 1);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The part file, emptied, with an exclusive lock so no other writer joins
// in; -1 when it cannot be had.
int OpenPartFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

CHttpDownloadTask::CHttpDownloadTask() { m_port = 80; }

CHttpDownloadTask::~CHttpDownloadTask() { Shutdown(); }

int CHttpDownloadTask::SetUrl(const std::string& url, const std::string& target, int flags) {
  m_skipDuplicate = flags;
  m_retryCount = 0;
  m_url = TrimSpace(url);
  if (m_url.empty()) return kNoticeFailed;
  m_target = TrimSpace(target);
  return 0;
}

void CHttpDownloadTask::SetRetry(int mode, unsigned limit, int delayMs) {
  m_retryMode = mode;
  m_retryLimit = limit;
  m_retryDelayMs = delayMs;
}

void CHttpDownloadTask::RunStart() {
  m_settings.connectTimeoutMs = m_connectTimeoutMs;
  m_settings.receiveTimeoutMs = m_receiveTimeoutMs;
  m_settings.sendTimeoutMs = m_sendTimeoutMs;
  HttpTarget target;
  if (!ParseUrl(m_url, &target)) {
    m_url = "http://" + m_url;
    if (!ParseUrl(m_url, &target)) {
      EndStart(kStateFailed, kNoticeBadUrl);
      return;
    }
  }
  target.url = m_url;
  m_host = target.host;
  m_port = target.port;
  m_total = 0;
  // A stop ends the probe's waits through the cancel descriptor.
  CHttpExchange probe(m_settings, target, {}, StopFlag());
  const int result = probe.SendRequest(true, 0, 0, false);
  if (result == kExchangeStopped || IsStopped()) {
    EndStart(kStateStopped, kNoticeStopped);
    return;
  }
  if (result != kExchangeAccepted) {
    EndStart(kStateFailed, kNoticeFailed);
    return;
  }
  probe.CloseConnection();
  m_resolved = probe.GetTarget();
  m_referer = probe.GetReferer();
  m_fileName = SafeDownloadName(NameOfPath(m_resolved.path));
  if (m_target.empty()) m_target = m_folder + m_fileName;
  m_partBase = m_target;
  m_total = probe.GetReply().length;
  m_lastModified = probe.GetReply().time;
  if (m_total == 0) {
    EndStart(kStateFailed, kNoticeNoSize);
    return;
  }
  struct stat info{};
  if (m_skipDuplicate == 0 && ::stat(m_target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) == m_total && std::llabs(info.st_mtime - m_lastModified) <= 2) {
    Notify(kNoticeLength, static_cast<LPARAM>(m_total.load()));
    Notify(kNoticeFileName, reinterpret_cast<LPARAM>(m_fileName.c_str()));
    Stop();
    EndStart(kStateComplete, kNoticeComplete);
    return;
  }
  SegmentJob job;
  job.path = m_resolved.path;
  job.host = m_resolved.host;
  job.port = m_resolved.port;
  if (!LaunchSegments(true, job)) {
    EndStart(kStateStopped, kNoticeStopped);
  }
}

bool CHttpDownloadTask::Retry(unsigned* retries, CDownloadThreadQueue& pump) {
  if (IsStopped()) {
    pump.Post(kNoticeStopped);
    return false;
  }
  switch (m_retryMode) {
    case kRetryLimited:
      if (*retries > m_retryLimit) {
        pump.Post(kNoticeFailed);
        return false;
      }
      ++*retries;
      break;
    case kRetryUnlimited: break;
    default: pump.Post(kNoticeFailed); return false;
  }
  if (m_retryDelayMs > 0 && !WaitUnlessStopped(m_retryDelayMs)) {
    pump.Post(kNoticeStopped);
    return false;
  }
  return true;
}

void CHttpDownloadTask::RunSegment(SegmentJob job) {
  CDownloadThreadQueue& pump = *job.pump;
  CHttpExchange exchange(m_settings, m_resolved, m_referer, StopFlag());
  const bool ranged = job.count > 1;
  if (ranged && job.length == 0) {
    // A file shorter than the segment count leaves some segments nothing.
    const int fd = OpenPartFile(job.partFile);
    if (fd < 0 || ::close(fd) != 0) return pump.Post(kNoticeFailed);
    return OnSegmentDone(pump);
  }
  unsigned retries = m_retryCount;
  // The body goes from the socket to the part file by SockToFile; only
  // what the ring took in with the header passes through `block`.
  SockToFile mover(kBlock);
  std::vector<char> block;
  for (;;) {
    const int result = exchange.SendRequest(false, job.start, job.start + job.length - 1, ranged);
    if (IsStopped()) {
      pump.Post(kNoticeStopped);
      return;
    }
    if (result == kExchangeRefused) {
      pump.Post(kNoticeFailed);
      return;
    }
    if (result == kExchangeAccepted) {
      const HttpReplyInfo& reply = exchange.GetReply();
      // Several segments need exactly their range; a server that ignores
      // the Range line would fill each part with the whole file.
      if (reply.length == 0 || (ranged && (reply.status != 206 || reply.length != job.length))) {
        pump.Post(kNoticeFailed);
        return;
      }
      const int fd = OpenPartFile(job.partFile);
      if (fd < 0) {
        pump.Post(kNoticeFailed);
        return;
      }
      std::uint64_t written = 0;
      while (written < reply.length) {
        if (IsStopped()) break;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, reply.length - written));
        SockReader& reader = *exchange.GetReader();
        std::int64_t n = 0;
        if (reader.GetCount() > 0) {
          if (block.empty()) block.resize(kBlock);
          // What came with the header is in the ring; it goes out first.
          const std::size_t taken = reader.Read(block.data(), std::min<std::size_t>(wanted, reader.GetCount()), 0);
          n = WriteAll(fd, block.data(), taken) ? static_cast<std::int64_t>(taken) : SockToFile::kWriteFailed;
        } else {
          n = mover.Move(reader.GetSocket(), fd, wanted, m_receiveTimeoutMs);
        }
        if (n == SockToFile::kWriteFailed) {
          ::close(fd);
          ::unlink(job.partFile.c_str());
          pump.Post(kNoticeFailed);
          return;
        }
        if (n <= 0) break;  // the connection broke or the stop cancelled the wait
        written += static_cast<std::uint64_t>(n);
        pump.Post(kNoticeProgress, n);
      }
      if (written == reply.length) {
        const bool closed = ::close(fd) == 0;
        exchange.CloseConnection();
        if (!closed) {
          pump.Post(kNoticeFailed);
          return;
        }
        OnSegmentDone(pump);
        return;
      }
      ::close(fd);
      if (IsStopped()) {
        ::unlink(job.partFile.c_str());
        pump.Post(kNoticeStopped);
        return;
      }
      // The body broke off: the segment starts over after the retry delay.
      pump.Post(kThreadRewind, static_cast<std::int64_t>(written));
    }
    if (!Retry(&retries, pump)) return;
  }
}

void CHttpDownloadTask::AfterJoin(const std::string& target) {
  const timespec times[2] = {{static_cast<time_t>(m_lastModified), 0}, {static_cast<time_t>(m_lastModified), 0}};
  ::utimensat(AT_FDCWD, target.c_str(), times, 0);
}
