// The reading side of the V4L2 capture source (the libavformat input
// source) over inputs the test controls, read with the "rawvideo" input:
// a file read with "follow" stands for a camera that has sent its frames
// and then sends none (libavformat waits inside the read), and a FIFO whose
// writer stays silent for a read that does not come back at all.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/capture/capture_frame_source.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;

constexpr int kFrameWidth = 64;
constexpr int kFrameHeight = 48;
constexpr auto kGenerous = std::chrono::seconds(20);

// A YUYV picture whose bytes differ from frame to frame.
std::vector<std::uint8_t> TestFrame(int seed) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kFrameWidth) * 2 * kFrameHeight);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed * 31);
  return bytes;
}

class RecordingSink : public ICaptureFrameSink {
 public:
  void OnVideoFrame(std::shared_ptr<const CaptureVideoFrame> frame) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed) ++m_late;
    m_frames.push_back(frame->yuyv);
    m_changed.notify_all();
  }
  void OnAudio(const std::int16_t*, std::size_t) override {}
  void OnSourceEnded(int) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed) ++m_late;
    ++m_ends;
  }
  bool WaitForFrames(std::size_t count) {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, kGenerous, [&] { return m_frames.size() >= count; });
  }
  // From here on any call is one too many.
  void Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_closed = true;
  }
  std::vector<std::vector<std::uint8_t>> Frames() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_frames;
  }
  int Ends() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ends;
  }
  int Late() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_late;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::vector<std::uint8_t>> m_frames;
  int m_ends = 0;
  int m_late = 0;
  bool m_closed = false;
};

AvCaptureInput RawInput(const fs::path& path, int stopLimitMs, bool follow) {
  AvCaptureInput input;
  input.url = path.string();
  input.format = "rawvideo";
  input.options = {{"pixel_format", "yuyv422"}};
  if (follow) input.options.emplace_back("follow", "1");
  input.sizes = {{kFrameWidth, kFrameHeight}};
  input.stopLimitMs = stopLimitMs;
  return input;
}

CaptureFormat TestFormat() { return CaptureFormat{kFrameWidth, kFrameHeight, 25, 1}; }

// The process's descriptors open on `path`.
std::vector<int> DescriptorsOn(const fs::path& path) {
  std::vector<int> found;
  std::error_code error;
  const fs::path target = fs::canonical(path, error);
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code linkError;
    if (fs::read_symlink(entry.path(), linkError) == target) found.push_back(std::atoi(entry.path().filename().c_str()));
  }
  return found;
}

bool PollUntil(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + kGenerous;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether a thread of the process sits in read() on `fd` (the kernel's
// view of each thread's system call).
bool SomeThreadReads(int fd) {
  std::error_code error;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", error)) {
    std::ifstream in(task.path() / "syscall");
    std::string number;
    std::string first;
    if (!(in >> number >> first)) continue;
    if (number == std::to_string(SYS_read) && std::strtoull(first.c_str(), nullptr, 16) == static_cast<unsigned>(fd)) {
      return true;
    }
  }
  return false;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

TEST(AvInputCaptureSource, ACameraThatSendsNoMoreFramesStopsAtOnceWithItsInputClosed) {
  const fs::path file = MakeTempDir("capture-input") / "frames.yuv";
  {
    std::ofstream out(file, std::ios::binary);
    for (int seed : {1, 2}) {
      const std::vector<std::uint8_t> frame = TestFrame(seed);
      out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
  }
  RecordingSink sink;
  // A stop limit beyond any wait of the test: the stop must end the read,
  // not give up on it.
  std::unique_ptr<ICaptureFrameSource> source = MakeAvInputCaptureSource(RawInput(file, 60000, true));
  ASSERT_EQ(source->Start(TestFormat(), &sink), S_OK);
  ASSERT_TRUE(sink.WaitForFrames(2));
  EXPECT_EQ(sink.Frames(), (std::vector<std::vector<std::uint8_t>>{TestFrame(1), TestFrame(2)}));
  // The reader now waits inside libavformat for bytes that never come.
  ASSERT_FALSE(DescriptorsOn(file).empty());
  source->Stop();
  sink.Close();
  // Joined, not left behind: the thread closed its input before Stop came back.
  EXPECT_TRUE(DescriptorsOn(file).empty());
  EXPECT_EQ(sink.Ends(), 0);
  source.reset();
  EXPECT_EQ(sink.Late(), 0);
}

TEST(AvInputCaptureSource, AReadThatDoesNotComeBackIsLeftBehindAndNeverReachesTheSink) {
  const fs::path fifo = MakeTempDir("capture-fifo") / "camera";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The test's end stays open both ways, so the reader's open does not wait
  // and its reads block rather than end.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(WriteAll(writer, TestFrame(1)));
  RecordingSink sink;
  std::unique_ptr<ICaptureFrameSource> source = MakeAvInputCaptureSource(RawInput(fifo, 200, false));
  ASSERT_EQ(source->Start(TestFormat(), &sink), S_OK);
  ASSERT_TRUE(sink.WaitForFrames(1));
  EXPECT_EQ(sink.Frames()[0], TestFrame(1));
  std::vector<int> readers = DescriptorsOn(fifo);
  readers.erase(std::remove(readers.begin(), readers.end(), writer), readers.end());
  ASSERT_EQ(readers.size(), 1u);
  const int reader = readers[0];
  if (!std::ifstream("/proc/self/task/" + std::to_string(::gettid()) + "/syscall")) {
    ::close(writer);
    GTEST_SKIP() << "the kernel does not show the threads' system calls";
  }
  ASSERT_TRUE(PollUntil([&] { return SomeThreadReads(reader); })) << "the reader never blocked in read()";

  // Stop runs aside so that a stop waiting for the read fails the test
  // instead of hanging it.
  std::future<void> stopped = std::async(std::launch::async, [&] { source->Stop(); });
  const bool returned = stopped.wait_for(kGenerous) == std::future_status::ready;
  if (!returned) {
    WriteAll(writer, TestFrame(9));
    stopped.wait();
  }
  ASSERT_TRUE(returned) << "Stop waited for the read";
  sink.Close();
  // Stop came back while the read still hangs: the input is still open.
  EXPECT_EQ(DescriptorsOn(fifo).size(), 2u);
  source.reset();
  // Released: the read returns a whole frame, which must go nowhere; the
  // thread then ends on its own state and closes its input.
  ASSERT_TRUE(WriteAll(writer, TestFrame(2)));
  EXPECT_TRUE(PollUntil([&] { return DescriptorsOn(fifo).size() == 1u; })) << "the left thread never ended";
  EXPECT_EQ(sink.Late(), 0);
  EXPECT_EQ(sink.Frames().size(), 1u);
  ::close(writer);
}

}  // namespace
