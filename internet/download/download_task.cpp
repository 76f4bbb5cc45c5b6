/*
 * Runs one download from start to final notice, with the protocol's part left to RunStart and
 * RunSegment. Start launches the start thread; LaunchSegments then splits the length among segment
 * threads and starts a pump, which turns their queued messages into state changes and window
 * notices. The last segment to finish joins the parts and posts the outcome to the pump, which
 * stops the task, cleans up and notifies. Stop may come from another thread at any moment:
 * m_threadsMutex keeps the stop flag, the cancel descriptor and the segment table in step.
 */
#include "internet/download/download_task.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/net/sock.h"

namespace {

// Shares the queue with the notice codes and kThreadRewind, so it must differ from all of them.
constexpr int kQuitPump = -1;
constexpr std::size_t kJoinBuffer = 1 << 20;

// Appends the whole file at `path` to `out`.
bool AppendFile(int out, const std::string& path, char* buffer) {
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, kJoinBuffer);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    // A write may take fewer bytes than asked, so the rest is offered again until the block is
    // out.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  return ok;
}

}  // namespace

CDownloadTask::CDownloadTask() : m_cancelFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_poster(&GetWindowPoster()) {}

// The descriptor is closed only after Shutdown has joined the threads that wait on it.
CDownloadTask::~CDownloadTask() {
  Shutdown();
  if (m_cancelFd >= 0) ::close(m_cancelFd);
}

void CDownloadTask::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    // A derived destructor has usually been here first; the base destructor's call then ends at
    // once.
    if (m_shutDown) return;
    m_shutDown = true;
  }
  Stop();
  JoinStartAndPump();
}

void CDownloadTask::JoinStartAndPump() {
  if (m_startThread.joinable()) m_startThread.join();
  // A pump still waiting (its segments ended without a final message it
  // could take, or a stop came first) is told to end.
  std::shared_ptr<CDownloadThreadQueue> queue;
  {
    // The queue is copied under the lock, but the join below runs without it: the pump itself
    // calls Stop, which takes this mutex, and would never end.
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    queue = m_pumpQueue;
  }
  if (m_pumpThread.joinable()) {
    if (queue && m_stop) queue->Post(kQuitPump);
    m_pumpThread.join();
  }
}

int CDownloadTask::Start() {
  int state = m_state.load();
  do {
    // Of several callers only one wins the exchange. A failed exchange reloads `state`, so the
    // test is made again on the fresh value.
    if (state != kStateNew && state != kStateStopped && state != kStateFailed) return 0;
  } while (!m_state.compare_exchange_weak(state, kStateStarted));
  // Must come before m_stop is cleared, since that flag decides whether a waiting pump is told to
  // quit, and before m_startThread is assigned, since assigning to a joinable std::thread
  // terminates the program. It also waits for a pump that has published its final state but is
  // still cleaning up.
  JoinStartAndPump();
  {
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    m_stop = false;
    std::uint64_t value = 0;
    // Resets the event counter, or the new start's first wait would end at once. The descriptor is
    // non-blocking, so the read returns even when nothing was signalled.
    [[maybe_unused]] const ssize_t drained = ::read(m_cancelFd, &value, sizeof(value));
    m_busy = true;
  }
  {
    std::lock_guard<std::mutex> lock(m_reasonMutex);
    m_reason.clear();
  }
  m_startThread = std::thread([this] {
    SockSetThreadCancel(m_cancelFd);
    RunStart();
  });
  return 0;
}

// Sets the flag and signals the descriptor under one lock, then joins the segments outside it, so
// a second caller is not held up. A segment thread must not make the first call, because it would
// join itself.
int CDownloadTask::Stop() {
  m_busy = false;
  std::vector<std::thread> segments;
  {
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    if (m_stop) return 1;
    m_stop = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_cancelFd, &one, sizeof(one));
    segments.swap(m_segments);
  }
  for (std::thread& segment : segments) {
    if (segment.joinable()) segment.join();
  }
  return 1;
}

bool CDownloadTask::WaitUnlessStopped(int ms) const {
  pollfd entry{m_cancelFd, POLLIN, 0};
  // The event is only polled, not read, so one signal from Stop wakes every waiter and lasts until
  // the next Start drains it.
  return ::poll(&entry, 1, ms) == 0 && !m_stop;
}

void CDownloadTask::SetNotifyTarget(HWND window, UINT message, BOOL enable) {
  if (enable && window && m_poster->IsWindow(window)) {
    // The message is stored before the window, and Notify loads the window first, so a first
    // target is not seen without its message.
    m_message = message;
    m_window = window;
  } else {
    m_window = nullptr;
    m_message = 0;
  }
}

void CDownloadTask::Notify(int code, LPARAM lParam) {
  const HWND window = m_window.load();
  if (window) m_poster->Post(window, m_message.load(), MakeDownloadNotifyWParam(m_id.load(), code), lParam);
}

// The notice goes last: whoever receives it finds the final state set and the leftovers removed.
void CDownloadTask::EndStart(int state, int code) {
  m_state = state;
  m_busy = false;
  CleanUpAfter(state);
  Notify(code);
}

std::string CDownloadTask::GetFailureReason() const {
  std::lock_guard<std::mutex> lock(m_reasonMutex);
  return m_reason;
}

void CDownloadTask::SetFailureReason(const std::string& reason) {
  std::lock_guard<std::mutex> lock(m_reasonMutex);
  if (m_reason.empty()) m_reason = reason;
}

void CDownloadTask::SetFailureFromErrno(const std::string& what, int error) {
  SetFailureReason(what + ": " + std::strerror(error));
}

void CDownloadTask::CleanUpAfter(int state) {
  // A task that resumes keeps its parts for the next start, which claims
  // the name again.
  const bool failed = state == kStateFailed || (state == kStateStopped && !KeepsPartsWhenStopped());
  if (failed && !m_partBase.empty()) {
    // Counts by m_activeSegments, as SetSegmentCount may have changed m_segmentCount since the
    // launch.
    for (int i = 1; i <= m_activeSegments; ++i) ::unlink(PartFileName(i).c_str());
    ::unlink((m_target + ".joining").c_str());
  }
  if (!m_claimedTarget.empty()) {
    struct stat info{};
    // Only an empty regular file is removed, so an earlier copy with content that was claimed
    // again survives a failed start.
    if (state != kStateDone && ::stat(m_claimedTarget.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size == 0) {
      ::unlink(m_claimedTarget.c_str());
    }
    m_claimedTarget.clear();
  }
}

void CDownloadTask::SetSegmentCount(int count) {
  m_segmentCount = count < 1 ? 1 : count > kMaxSegments ? kMaxSegments : count;
}

void CDownloadTask::SetTimeouts(int connectMs, int receiveMs, int sendMs) {
  m_connectTimeoutMs = connectMs;
  m_receiveTimeoutMs = receiveMs;
  m_sendTimeoutMs = sendMs;
}

std::string CDownloadTask::PartFileName(int index) const {
  return m_partBase + "_" + std::to_string(index) + ".dat";
}

bool CDownloadTask::LaunchSegments(bool withFileName, const SegmentJob& prototype) {
  // The lock is held until all segments are in the table. A Stop that came earlier is seen here
  // and nothing starts; a later one finds every thread to join.
  std::lock_guard<std::mutex> lock(m_threadsMutex);
  if (m_stop) return false;
  const std::uint64_t total = m_total;
  const int count = m_segmentCount;
  Notify(kNoticeLength, static_cast<LPARAM>(total));
  if (withFileName) Notify(kNoticeFileName, reinterpret_cast<LPARAM>(m_fileName.c_str()));
  // Each start gets a queue of its own, so late messages of an earlier one cannot reach the new
  // pump.
  auto queue = std::make_shared<CDownloadThreadQueue>();
  m_pumpQueue = queue;
  m_downloaded = 0;
  m_finished = 0;
  m_activeSegments = count;
  m_pumpThread = std::thread([this, queue, total] { PumpThread(queue, total); });
  const std::uint64_t share = total / static_cast<std::uint64_t>(count);
  std::uint64_t offset = 0;
  for (int i = 1; i <= count; ++i) {
    SegmentJob job = prototype;
    job.index = i;
    job.count = count;
    job.partFile = PartFileName(i);
    job.pump = queue;
    job.start = offset;
    // The last segment takes the remainder: 10 bytes in 3 segments give lengths 3, 3 and 4 at
    // offsets 0, 3 and 6.
    job.length = i < count ? share : total - share * static_cast<std::uint64_t>(count - 1);
    offset += job.length;
    m_segments.emplace_back([this, job = std::move(job)]() mutable {
      SockSetThreadCancel(m_cancelFd);
      RunSegment(std::move(job));
    });
  }
  return true;
}

void CDownloadTask::PumpThread(std::shared_ptr<CDownloadThreadQueue> queue, std::uint64_t total) {
  for (;;) {
    const DownloadThreadMessage message = queue->Take();
    int state = -1;
    switch (message.code) {
      case kQuitPump: return;
      case kNoticeProgress: {
        m_state = kStateReceiving;
        const std::uint64_t done = m_downloaded += static_cast<std::uint64_t>(message.value);
        if (total > 0) {
          Notify(kNoticeProgress, static_cast<LPARAM>(static_cast<double>(done) / static_cast<double>(total) * 100.0));
        }
        continue;
      }
      // Takes back bytes already counted, so a segment that begins again does not count them
      // twice.
      case kThreadRewind: m_downloaded -= static_cast<std::uint64_t>(message.value); continue;
      case kNoticeComplete: state = kStateComplete; break;
      case kNoticeStopped: state = kStateStopped; break;
      case kNoticeDone: state = kStateDone; break;
      case kNoticeFailed: state = kStateFailed; break;
      default: continue;
    }
    m_state = state;
    // Comes before the clean-up so that the segment threads are joined before their part files are
    // unlinked.
    Stop();
    CleanUpAfter(state);
    Notify(message.code);
    return;
  }
}

void CDownloadTask::OnSegmentDone(CDownloadThreadQueue& pump) {
  std::lock_guard<std::mutex> lock(m_lock);
  // With three segments the first two calls return here and the third joins the parts. A segment
  // that ends without calling this leaves the count short, so no join happens.
  if (++m_finished != m_activeSegments) return;
  const bool joined = JoinSegments();
  pump.Post(joined ? kNoticeDone : kNoticeFailed);
  m_busy = false;
}

bool CDownloadTask::JoinSegments() {
  const int count = m_activeSegments;
  std::uint64_t received = 0;
  for (int i = 1; i <= count; ++i) {
    struct stat info{};
    if (::stat(PartFileName(i).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      SetFailureReason("a part of the file is missing");
      return false;
    }
    received += static_cast<std::uint64_t>(info.st_size);
  }
  // The file is whole only at the size the start planned for.
  if (received != m_total) {
    SetFailureReason("received " + std::to_string(received) + " of " + std::to_string(m_total.load()) + " bytes");
    return false;
  }
  // One part becomes the target by a rename; several are written into a
  // side file that replaces the target only once it is whole. A failure
  // leaves the target and the parts as they were.
  if (count == 1) {
    if (::rename(PartFileName(1).c_str(), m_target.c_str()) != 0) {
      SetFailureFromErrno("the file cannot be saved", errno);
      return false;
    }
    AfterJoin(m_target);
    return true;
  }
  const std::string joining = m_target + ".joining";
  const int out = ::open(joining.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    SetFailureFromErrno("the file cannot be saved", errno);
    return false;
  }
  std::unique_ptr<char[]> buffer(new char[kJoinBuffer]);
  bool ok = true;
  for (int i = 1; i <= count && ok; ++i) ok = AppendFile(out, PartFileName(i), buffer.get());
  // Some file systems report a failed write only at close, so its result counts before the rename.
  if (::close(out) != 0) ok = false;
  if (!ok || ::rename(joining.c_str(), m_target.c_str()) != 0) {
    SetFailureFromErrno("the file cannot be saved", errno);
    ::unlink(joining.c_str());
    return false;
  }
  // The parts go only after the rename, when the target already holds their bytes.
  for (int i = 1; i <= count; ++i) ::unlink(PartFileName(i).c_str());
  AfterJoin(m_target);
  return true;
}
