#include "internet/download/http_download_task.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "internet/download/body_pace.h"
#include "internet/download/download_names.h"
#include "platform/net/http_response_parser.h"
#include "platform/net/sock_to_file.h"

namespace {

// Body bytes are written and reported in blocks of up to 1 MiB: what the
// ring holds after the header comes first, then each receive goes from the
// socket into the part file. A block is whatever the socket holds when the
// segment gets to it, so a fast transfer posts fewer, larger notices and a
// slow one reports every piece as it comes.
constexpr std::size_t kBlock = 1024 * 1024;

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
  m_autoTarget = false;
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
  // A target the task names itself is claimed anew by each start.
  if (m_autoTarget) m_target.clear();
  // A folder that takes no file fails the task before anything is fetched.
  if (m_target.empty() && ::access(m_folder.empty() ? "." : m_folder.c_str(), W_OK | X_OK) != 0) {
    SetFailureFromErrno("the download folder cannot be written", errno);
    EndStart(kStateFailed, kNoticeFailed);
    return;
  }
  // A stop ends the probe's waits through the cancel descriptor.
  CHttpExchange probe(m_settings, target, {}, StopFlag());
  const int result = probe.SendRequest(true, 0, 0, false);
  if (result == kExchangeStopped || IsStopped()) {
    EndStart(kStateStopped, kNoticeStopped);
    return;
  }
  if (result != kExchangeAccepted) {
    SetFailureReason(probe.GetFailure());
    EndStart(kStateFailed, kNoticeFailed);
    return;
  }
  probe.CloseConnection();
  m_resolved = probe.GetTarget();
  m_referer = probe.GetReferer();
  m_fileName = UrlFileName(m_resolved.path);
  m_total = probe.GetReply().length;
  m_lastModified = probe.GetReply().time;
  if (m_total == 0) {
    EndStart(kStateFailed, kNoticeNoSize);
    return;
  }
  struct stat info{};
  const std::string plain = m_target.empty() ? m_folder + m_fileName : m_target;
  if (m_skipDuplicate == 0 && ::stat(plain.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) == m_total && std::llabs(info.st_mtime - m_lastModified) <= 2) {
    m_target = plain;
    m_partBase = m_target;
    Notify(kNoticeLength, static_cast<LPARAM>(m_total.load()));
    Notify(kNoticeFileName, reinterpret_cast<LPARAM>(m_fileName.c_str()));
    Stop();
    EndStart(kStateComplete, kNoticeComplete);
    return;
  }
  if (m_target.empty()) {
    // Another file of the name (an earlier download of another address, a
    // second task of the same name) keeps its bytes: this one takes
    // "name_1.ext" and so on. The file an earlier download of this address
    // left is fetched again.
    m_autoTarget = true;
    bool reused = false;
    m_target = ClaimDownloadTarget(m_folder, m_fileName, m_url, &reused);
    if (m_target.empty()) {
      SetFailureFromErrno("the download folder cannot be written", errno);
      EndStart(kStateFailed, kNoticeFailed);
      return;
    }
    if (!reused) m_claimedTarget = m_target;
    const std::size_t slash = m_target.rfind('/');
    m_fileName = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
  }
  m_partBase = m_target;
  SegmentJob job;
  job.path = m_resolved.path;
  job.host = m_resolved.host;
  job.port = m_resolved.port;
  if (!LaunchSegments(true, job)) {
    EndStart(kStateStopped, kNoticeStopped);
  }
}

bool CHttpDownloadTask::Retry(unsigned* retries, CDownloadThreadQueue& pump, const std::string& reason) {
  if (IsStopped()) {
    pump.Post(kNoticeStopped);
    return false;
  }
  switch (m_retryMode) {
    case kRetryLimited:
      if (*retries > m_retryLimit) {
        SetFailureReason(reason);
        pump.Post(kNoticeFailed);
        return false;
      }
      ++*retries;
      break;
    case kRetryUnlimited: break;
    default:
      SetFailureReason(reason);
      pump.Post(kNoticeFailed);
      return false;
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
    if (fd < 0 || ::close(fd) != 0) {
      SetFailureFromErrno("the part file cannot be written", errno);
      return pump.Post(kNoticeFailed);
    }
    return OnSegmentDone(pump);
  }
  const auto fail = [&](const std::string& reason) {
    SetFailureReason(reason);
    pump.Post(kNoticeFailed);
  };
  unsigned retries = m_retryCount;
  for (;;) {
    const int result = exchange.SendRequest(false, job.start, job.start + job.length - 1, ranged);
    if (IsStopped()) {
      pump.Post(kNoticeStopped);
      return;
    }
    if (result == kExchangeRefused) return fail(exchange.GetFailure());
    std::string reason = exchange.GetFailure();
    if (result == kExchangeAccepted) {
      const HttpReplyInfo& reply = exchange.GetReply();
      // Several segments need exactly their range; a server that ignores
      // the Range line would fill each part with the whole file.
      if (ranged && reply.status != 206) return fail("the server does not send parts of the file");
      // The body is the size the probe planned for, or nothing is written.
      if (!reply.chunked && reply.length != job.length) {
        return fail("the server announced " + std::to_string(job.length) + " bytes but sends " +
                    std::to_string(reply.length));
      }
      const int fd = OpenPartFile(job.partFile);
      if (fd < 0) {
        SetFailureFromErrno("the part file cannot be written", errno);
        pump.Post(kNoticeFailed);
        return;
      }
      std::uint64_t written = 0;
      const BodyEnd end = ReceiveBody(exchange, job, fd, &written, &reason);
      if (end == BodyEnd::kEnded) {
        ::close(fd);
        return;
      }
      if (end == BodyEnd::kWhole) {
        const bool closed = ::close(fd) == 0;
        exchange.CloseConnection();
        if (!closed) {
          SetFailureFromErrno("the file cannot be written", errno);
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
    if (!Retry(&retries, pump, reason)) return;
  }
}

CHttpDownloadTask::BodyEnd CHttpDownloadTask::ReceiveBody(CHttpExchange& exchange, const SegmentJob& job, int fd,
                                                          std::uint64_t* written, std::string* reason) {
  CDownloadThreadQueue& pump = *job.pump;
  SockReader& reader = *exchange.GetReader();
  CBodyPace pace(m_receiveTimeoutMs, job.length);
  const std::string slow =
      "the server sent too little within " + std::to_string((m_receiveTimeoutMs + 999) / 1000) + " s";
  const auto failed = [&](const std::string& why) {
    SetFailureReason(why);
    pump.Post(kNoticeFailed);
    return BodyEnd::kEnded;
  };
  const auto writeFailed = [&](int error) {
    SetFailureFromErrno("the file cannot be written", error);
    ::unlink(job.partFile.c_str());
    pump.Post(kNoticeFailed);
    return BodyEnd::kEnded;
  };
  const auto broken = [&] {
    *reason = pace.Expired() ? slow : "the server broke the file off";
    return BodyEnd::kBroken;
  };
  if (exchange.GetReply().chunked) {
    // The chunks decoded as they come; what the header read took in with
    // it comes first from the ring.
    CHttpResponseParser parser;
    parser.Feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", nullptr);
    std::vector<char> raw(kHttpReaderCapacity);
    std::string decoded;
    for (;;) {
      if (IsStopped()) return BodyEnd::kBroken;
      const std::size_t n = reader.Read(raw.data(), raw.size(), pace.WaitMs());
      if (n == 0) return broken();
      decoded.clear();
      if (parser.Feed(std::string_view(raw.data(), n), &decoded) == CHttpResponseParser::State::kError) {
        return failed("the server's chunked body cannot be read");
      }
      if (*written + decoded.size() > job.length) {
        return failed("the server sends more than the " + std::to_string(job.length) + " bytes it announced");
      }
      if (!decoded.empty()) {
        if (!WriteAll(fd, decoded.data(), decoded.size())) return writeFailed(errno);
        *written += decoded.size();
        pump.Post(kNoticeProgress, static_cast<std::int64_t>(decoded.size()));
      }
      if (parser.GetState() == CHttpResponseParser::State::kDone) {
        if (*written == job.length) return BodyEnd::kWhole;
        return failed("received " + std::to_string(*written) + " of " + std::to_string(job.length) + " bytes");
      }
      if (!pace.Took(n)) return broken();
    }
  }
  // The body goes from the socket to the part file by SockToFile; only
  // what the ring took in with the header passes through `block`.
  SockToFile mover(kBlock);
  std::vector<char> block;
  while (*written < job.length) {
    if (IsStopped()) return BodyEnd::kBroken;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, job.length - *written));
    std::int64_t n = 0;
    if (reader.GetCount() > 0) {
      if (block.empty()) block.resize(kBlock);
      // What came with the header is in the ring; it goes out first.
      const std::size_t taken = reader.Read(block.data(), std::min<std::size_t>(wanted, reader.GetCount()), 0);
      n = WriteAll(fd, block.data(), taken) ? static_cast<std::int64_t>(taken) : SockToFile::kWriteFailed;
    } else {
      n = mover.Move(reader.GetSocket(), fd, wanted, pace.WaitMs());
    }
    if (n == SockToFile::kWriteFailed) return writeFailed(errno);
    if (n <= 0) return broken();  // the connection broke, the pace failed or the stop cancelled the wait
    *written += static_cast<std::uint64_t>(n);
    pump.Post(kNoticeProgress, n);
    if (*written < job.length && !pace.Took(static_cast<std::uint64_t>(n))) return broken();
  }
  return BodyEnd::kWhole;
}

void CHttpDownloadTask::AfterJoin(const std::string& target) {
  SetDownloadOrigin(target, m_url);
  const timespec times[2] = {{static_cast<time_t>(m_lastModified), 0}, {static_cast<time_t>(m_lastModified), 0}};
  ::utimensat(AT_FDCWD, target.c_str(), times, 0);
}
