/*
 * Reads whole raw VBI frames on a background thread and hands them out through a short queue.
 * Start checks the device's format, builds a new shared block and launches the thread; the thread
 * fills the block's queue, and TakeSample empties it from the front. Stop raises the flag, wakes
 * the thread through the eventfd and then joins or detaches it. Since each run has its own block,
 * flags and wake-ups of an earlier run cannot disturb a later one.
 */
#include "components/capture/v4l2_vbi_reader.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "components/capture/v4l2_ioctl.h"
#include "libs/teletext/core/vbi_synch.h"

namespace {

constexpr int kWaitMs = 200;
constexpr auto kJoinBound = std::chrono::seconds(2);
constexpr std::size_t kQueuedFrames = 8;
// 1048576 bytes; a frame of exactly this size is still accepted.
constexpr std::size_t kLargestFrame = 1u << 20;

class CV4l2VbiNode final : public IV4l2VbiDevice {
 public:
  explicit CV4l2VbiNode(int fd) : m_fd(fd) {}
  ~CV4l2VbiNode() override { ::close(m_fd); }
  CV4l2VbiNode(const CV4l2VbiNode&) = delete;
  CV4l2VbiNode& operator=(const CV4l2VbiNode&) = delete;
  int Ioctl(unsigned long request, void* argument) override { return V4l2Ioctl(m_fd, request, argument); }
  // A signal during the poll counts as a timeout, so the caller simply checks its stop flag and
  // waits again. Device errors are tested before readable data, so data reported along with an
  // error is not read.
  int Wait(int wakeFd, int timeoutMs) override {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs);
    if (n < 0) return errno == EINTR ? 0 : -1;
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      // poll succeeded and so left no error in errno; it is set here to keep the promise that -1
      // comes with a reason.
      errno = ENODEV;
      return -1;
    }
    return (fds[0].revents & POLLIN) != 0 ? 1 : 0;
  }
  long Read(void* buffer, std::size_t size) override { return static_cast<long>(::read(m_fd, buffer, size)); }

 private:
  int m_fd;
};

}  // namespace

// Held by both the reader and its thread, so the eventfd closes only when neither can use it any
// more. `mutex` guards `frames` and `done`; `frameBytes` is fixed before the thread starts.
struct CV4l2VbiReader::SShared {
  ~SShared() {
    if (wakeFd >= 0) ::close(wakeFd);
  }
  std::shared_ptr<IV4l2VbiDevice> device;
  int wakeFd = -1;
  std::size_t frameBytes = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> reading{false};
  std::mutex mutex;
  std::deque<std::vector<BYTE>> frames;
  // The thread's end, for the bounded join.
  std::condition_variable ended;
  // True while no thread has been started; Start clears it before launching one.
  bool done = true;
  std::thread thread;
};

namespace {

void ReadFrames(const std::shared_ptr<CV4l2VbiReader::SShared>& shared) {
  std::vector<BYTE> frame(shared->frameBytes);
  while (!shared->stop.load()) {
    // The wake-up is never drained from the eventfd, so it stays readable and a Stop that comes
    // just before this wait is not missed.
    const int ready = shared->device->Wait(shared->wakeFd, kWaitMs);
    if (ready < 0) break;
    if (ready == 0) continue;
    const long got = shared->device->Read(frame.data(), frame.size());
    if (got < 0) {
      // Nothing to read after all, or a signal: neither is a device failure, so the loop waits
      // again.
      if (errno == EAGAIN || errno == EINTR) continue;
      break;
    }
    if (got == 0) break;
    // A frame arrives whole; a shorter read is not a frame of the format.
    if (static_cast<std::size_t>(got) != frame.size()) continue;
    std::lock_guard<std::mutex> guard(shared->mutex);
    // When the consumer falls behind, the oldest frame makes room: the ninth waiting frame pushes
    // out the first.
    if (shared->frames.size() == kQueuedFrames) shared->frames.pop_front();
    shared->frames.push_back(frame);
  }
  shared->reading = false;
  // `done` is set under the mutex so that Stop cannot miss the notice between testing the flag and
  // going to sleep.
  std::lock_guard<std::mutex> guard(shared->mutex);
  shared->done = true;
  shared->ended.notify_all();
}

}  // namespace

std::shared_ptr<IV4l2VbiDevice> OpenV4l2VbiDevice(const std::string& node) {
  const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_shared<CV4l2VbiNode>(fd);
}

// For "/dev/video0" this lists /sys/class/video4linux/video0/device/video4linux, and a sibling
// "vbi0" there gives "/dev/vbi0".
std::string V4l2VbiNodeOf(const std::string& videoNode) {
  const std::string name = std::filesystem::path(videoNode).filename().string();
  if (name.empty()) return {};
  std::error_code ec;
  const std::filesystem::path siblings = std::filesystem::path("/sys/class/video4linux") / name / "device/video4linux";
  // With the error code passed, a directory that cannot be opened yields an empty walk instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(siblings, ec)) {
    const std::string sibling = entry.path().filename().string();
    if (sibling.rfind("vbi", 0) == 0) return "/dev/" + sibling;
  }
  return {};
}

// The first block has no thread, so the other methods can use `m_shared` without a null check
// before any Start.
CV4l2VbiReader::CV4l2VbiReader(std::shared_ptr<IV4l2VbiDevice> device) : m_shared(std::make_shared<SShared>()) {
  m_shared->device = std::move(device);
}

CV4l2VbiReader::~CV4l2VbiReader() { Stop(); }

// Ends a former run first. On failure `format` is left unwritten and the former, stopped block
// stays in place with its device.
HRESULT CV4l2VbiReader::Start(tVbiFormat* format) {
  Stop();
  if (!m_shared->device || format == nullptr) return E_FAIL;
  v4l2_format v4l2{};
  v4l2.type = V4L2_BUF_TYPE_VBI_CAPTURE;
  if (m_shared->device->Ioctl(VIDIOC_G_FMT, &v4l2) != 0) return E_FAIL;
  const v4l2_vbi_format& vbi = v4l2.fmt.vbi;
  if (vbi.sample_format != V4L2_PIX_FMT_GREY) return E_FAIL;
  const tVbiFormat made = VbiFormatFromV4l2(vbi);
  if (made.bufferSize == 0 || made.bufferSize > kLargestFrame) return E_FAIL;
  // A fresh block per run: a thread left by an earlier Stop keeps its own.
  auto shared = std::make_shared<SShared>();
  shared->device = m_shared->device;
  shared->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (shared->wakeFd < 0) return E_OUTOFMEMORY;
  shared->frameBytes = made.bufferSize;
  // Both flags are set before the launch; set afterwards, they could overwrite those of a thread
  // that had already ended.
  shared->reading = true;
  shared->done = false;
  m_shared = shared;
  shared->thread = std::thread([shared] { ReadFrames(shared); });
  *format = made;
  return S_OK;
}

void CV4l2VbiReader::Stop() {
  const std::shared_ptr<SShared> shared = m_shared;
  // Covers a reader never started as well as a second Stop, since a joined or detached thread is
  // no longer joinable.
  if (!shared->thread.joinable()) return;
  // Set before the wake-up is written, so the woken thread finds the flag raised.
  shared->stop = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(shared->wakeFd, &one, sizeof one);
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(shared->mutex);
    ended = shared->ended.wait_for(lock, kJoinBound, [&] { return shared->done; });
  }
  if (ended) {
    shared->thread.join();
  } else {
    // A driver stuck in a call: the thread keeps its block and ends on
    // its own.
    shared->thread.detach();
  }
  // The lock is still needed here, because a detached thread may be using the queue.
  std::lock_guard<std::mutex> guard(shared->mutex);
  shared->frames.clear();
}

bool CV4l2VbiReader::TakeSample(std::vector<BYTE>* sample) {
  std::lock_guard<std::mutex> guard(m_shared->mutex);
  if (m_shared->frames.empty()) return false;
  *sample = std::move(m_shared->frames.front());
  m_shared->frames.pop_front();
  return true;
}

void CV4l2VbiReader::DropSamples() {
  std::lock_guard<std::mutex> guard(m_shared->mutex);
  m_shared->frames.clear();
}

// `stop` is tested too because `reading` stays true until the thread gets past its loop, which a
// stuck one may not do for a while.
bool CV4l2VbiReader::Reading() const { return m_shared->reading.load() && !m_shared->stop.load(); }

std::size_t CV4l2VbiReader::FrameBytes() const { return m_shared->frameBytes; }
