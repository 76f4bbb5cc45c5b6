/*
 * Fetches one file over FTP in two stages. RunStart uses the control connection to learn the size
 * and whether offsets are accepted, settles the target's name and hands a job to LaunchSegments;
 * RunSegment then logs in by itself and copies its byte range into its part file. Progress and
 * each segment's outcome travel through the job's pump, and a stop is noticed by polling IsStopped
 * between blocking steps. SetUrl has to come before the start, since it sets the path and target
 * that both stages build on.
 */
#include "internet/download/ftp_download_task.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "internet/download/body_pace.h"
#include "internet/download/download_names.h"
#include "internet/download/ftp_segment_client.h"

namespace {

// The most one receive of the data connection writes and reports (what
// the socket holds, up to this).
constexpr std::size_t kFtpBlock = 1024 * 1024;

// The caller owns the descriptor; closing it also gives up the lock.
int OpenFtpPartFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  // Emptied only once the lock is held: O_TRUNC in the open would wipe a part that another writer
  // is still filling.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

CFtpDownloadTask::CFtpDownloadTask(const std::string& host, const std::string& user, const std::string& password,
                                   std::uint16_t port)
    : m_user(user.empty() ? "anonymous" : user), m_password(password) {
  m_host = host;
  m_port = port;
}

// Called here because virtual calls no longer reach this class's overrides once its destructor has
// finished.
CFtpDownloadTask::~CFtpDownloadTask() { Shutdown(); }

std::string CFtpDownloadTask::Origin() const {
  return "ftp://" + m_host + ":" + std::to_string(m_port) + (m_url.rfind('/', 0) == 0 ? "" : "/") + m_url;
}

// Stores the same string that RunStart passes to ClaimDownloadTarget, so the two can be matched in
// a later download.
void CFtpDownloadTask::AfterJoin(const std::string& target) { SetDownloadOrigin(target, Origin()); }

int CFtpDownloadTask::SetUrl(const std::string& url, const std::string& target, int) {
  m_url = url;
  if (m_url.empty()) return kNoticeFailed;
  m_target = target;
  m_autoTarget = m_target.empty();
  if (m_autoTarget) {
    // "pub/a.zip" gives "a.zip". The folder is prefixed as it stands, so it must bring its own
    // trailing slash. The name is provisional until RunStart claims one.
    const std::size_t slash = url.rfind('/');
    m_fileName = SafeDownloadName(slash == std::string::npos ? url : url.substr(slash + 1));
    m_target = m_folder + m_fileName;
  }
  m_partBase = m_target;
  return 0;
}

void CFtpDownloadTask::RunStart() {
  m_control.Close();
  Notify(kNoticeConnecting);
  const int login =
      m_control.Login(m_host, m_port, m_user, m_password, m_connectTimeoutMs, m_ftpTimeoutMs, true);
  // Checked before the login result, so a login cut short by a stop is reported as stopped and not
  // as a failure.
  if (IsStopped()) return EndStart(kStateStopped, kNoticeStopped);
  if (login == kFtpNoSocket) {
    SetFailureReason("no connection can be made");
    return EndStart(kStateFailed, kNoticeFailed);
  }
  if (login != kFtpLoggedIn) return EndStart(kStateFailed, kNoticeRefused);
  // 350 means the server accepted the offset. With any other reply only one segment is used, as
  // several would each need to start at their own offset. The 100 is just a trial value; no
  // transfer follows on this connection.
  if (m_control.Command("rest 100", m_ftpTimeoutMs) != 350) SetSegmentCount(1);
  // Set before "size", because a server may count a file differently, or refuse to, in text mode.
  m_control.Command("type I", m_ftpTimeoutMs);
  const int sizeCode = m_control.Command("size " + m_url, m_ftpTimeoutMs);
  if (IsStopped()) return EndStart(kStateStopped, kNoticeStopped);
  std::uint64_t size = 0;
  if (sizeCode != 213 || !ParseSizeReply(m_control.GetLastReply(), &size)) {
    return EndStart(kStateFailed, kNoticeNoSize);
  }
  m_total = size;
  if (m_autoTarget && m_claimedTarget.empty()) {
    // The server's folder (below the download folder) is made first.
    std::error_code made;  // a folder that cannot be made fails the claim below, in words
    std::filesystem::create_directories(m_folder, made);
    // Another file of the name keeps its bytes: this one takes the next
    // free name (a stopped start keeps its claim and its parts).
    bool reused = false;
    const std::string claimed = ClaimDownloadTarget(m_folder, m_fileName, Origin(), &reused);
    if (claimed.empty()) {
      SetFailureFromErrno("the download folder cannot be written", errno);
      return EndStart(kStateFailed, kNoticeFailed);
    }
    m_target = m_partBase = claimed;
    // A reused file is not recorded as claimed here.
    if (!reused) m_claimedTarget = claimed;
  }
  // Holds only what all segments share; RunSegment also reads a start, length, part file and pump,
  // which are not set here.
  SegmentJob job;
  job.path = m_url;
  job.host = m_host;
  job.port = m_port;
  job.user = m_user;
  job.password = m_password;
  if (!LaunchSegments(false, job)) EndStart(kStateStopped, kNoticeStopped);
}

// Each way out either posts kNoticeStopped or kNoticeFailed, or ends in OnSegmentDone.
void CFtpDownloadTask::RunSegment(SegmentJob job) {
  CDownloadThreadQueue& pump = *job.pump;
  CFtpSegmentClient client(m_ftpTimeoutMs);
  const int login = client.Login(job.host, job.port, job.user, job.password);
  if (IsStopped()) return pump.Post(kNoticeStopped);
  if (login != kFtpLoggedIn) {
    SetFailureReason("the server refused the transfer's login");
    return pump.Post(kNoticeFailed);
  }
  // Opened before the data connection, so a local file error shows up before the server is asked
  // to send.
  const int fd = OpenFtpPartFile(job.partFile);
  if (fd < 0) {
    SetFailureFromErrno("the part file cannot be written", errno);
    return pump.Post(kNoticeFailed);
  }
  if (client.OpenData(job.path, job.start) != 0) {
    ::close(fd);
    ::unlink(job.partFile.c_str());
    if (!IsStopped()) SetFailureReason("the server does not send the file");
    return pump.Post(IsStopped() ? kNoticeStopped : kNoticeFailed);
  }
  SockToFile mover(kFtpBlock);
  std::uint64_t remaining = job.length;
  // The data must keep moving: a server that sends a byte now and then
  // cannot hold the segment past its time-out.
  CBodyPace pace(m_ftpTimeoutMs, job.length);
  bool slow = false;
  while (remaining > 0) {
    if (IsStopped()) break;
    // "rest" sets only where the data begins, so this cap is what ends the segment at its range. A
    // length of 2,500,000 with full receives asks for 1,048,576 twice, then 402,848.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kFtpBlock, remaining));
    const std::int64_t n = client.ReceiveInto(mover, fd, wanted, pace.WaitMs());
    if (n == SockToFile::kWriteFailed) {
      SetFailureFromErrno("the file cannot be written", errno);
      ::close(fd);
      return pump.Post(kNoticeFailed);
    }
    if (n <= 0) {  // failed, closed early, too slow or cancelled
      slow = pace.Expired();
      break;
    }
    remaining -= static_cast<std::uint64_t>(n);
    pump.Post(kNoticeProgress, n);
    // The last block skips the pace check, so a segment that has all its bytes cannot fail for
    // being slow.
    if (remaining > 0 && !pace.Took(static_cast<std::uint64_t>(n))) {
      slow = true;
      break;
    }
  }
  // A stopped or failed segment keeps its part file on disk.
  if (::close(fd) != 0 && remaining == 0) return pump.Post(kNoticeFailed);
  if (remaining > 0) {
    if (!IsStopped()) {
      // Rounded up to whole seconds: 1,500 ms reads as 2 s.
      SetFailureReason(slow ? "the server sent too little within " + std::to_string((m_ftpTimeoutMs + 999) / 1000) + " s"
                            : "the server broke the file off");
    }
    return pump.Post(IsStopped() ? kNoticeStopped : kNoticeFailed);
  }
  OnSegmentDone(pump);
}
