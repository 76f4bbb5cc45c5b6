// The large-thumbnail loader against a fake renderer whose renders can be
// held at a gate: the bound of the request array, restarts, takes, the
// visible filter, the stop with and without a time-out, and a
// burst-and-pause run that must strand no request.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "browser/thumbs/thumbnail_loader.h"
#include "imaging/model/image_buffer.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"
#include "platform/win/sync.h"
#include "testing/lcg.h"

namespace {

// Renders pictures 3 pixels high whose width tells the media id apart (id
// + 1) and reads those it rendered before from its "cache" (2 pixels
// high); holds every render while the gate is closed.
class GatedRenderer : public IThumbnailRenderer {
 public:
  bool HasLargeThumbnail(std::int32_t id) override {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cached.count(id) != 0;
  }
  std::unique_ptr<CBaseImage> LoadLargeThumbnail(std::int32_t id) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_cached.count(id) == 0) return nullptr;
    m_read.push_back(id);
    return std::make_unique<CImageBuffer>(id + 1, 2, 24);
  }
  std::unique_ptr<CBaseImage> RenderLargeThumbnail(std::int32_t id, int bitsPerPixel) override {
    std::unique_lock<std::mutex> guard(m_lock);
    m_started.push_back(id);
    m_changed.notify_all();
    m_changed.wait(guard, [&] { return m_open; });
    m_rendered.push_back(id);
    m_cached.insert(id);
    return std::make_unique<CImageBuffer>(id + 1, 3, bitsPerPixel);
  }
  HWND GetNoticeWindow() override { return m_window; }

  void SetGate(bool open) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = open;
    m_changed.notify_all();
  }
  bool WaitStarted(std::size_t count) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(60), [&] { return m_started.size() >= count; });
  }
  std::vector<std::int32_t> Rendered() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rendered;
  }
  std::vector<std::int32_t> Read() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_read;
  }

  HWND m_window = nullptr;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = true;
  std::vector<std::int32_t> m_started;
  std::vector<std::int32_t> m_rendered;
  std::vector<std::int32_t> m_read;
  std::set<std::int32_t> m_cached;
};

// The main window's part: records the notices.
class NoticeWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kThumbnailReadyMessage) {
      notices.push_back(static_cast<std::int32_t>(wParam));
      ++counts[static_cast<std::int32_t>(wParam)];
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  int Count(std::int32_t id) const {
    auto found = counts.find(id);
    return found == counts.end() ? 0 : found->second;
  }
  std::vector<std::int32_t> notices;
  std::map<std::int32_t, int> counts;
};

class ThumbnailLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    m_renderer.m_window = m_window.GetSafeHwnd();
    SetThumbnailRenderer(&m_renderer);
  }
  void TearDown() override {
    m_renderer.SetGate(true);
    EXPECT_TRUE(StopThumbnailLoader());
    ASSERT_TRUE(PumpUntil([] { return CountThumbnailLoaderThreads() == 0; }));
    SetThumbnailRenderer(nullptr);
    WithdrawVisibleThumbnails(this);
  }
  bool WaitNotice(std::int32_t id) {
    return PumpUntil([&] { return m_window.Count(id) > 0; });
  }

  NoticeWindow m_window;
  GatedRenderer m_renderer;
};

TEST_F(ThumbnailLoaderTest, ThirtyRequestsWhileBusyLeaveTheNewestTwentyFive) {
  m_renderer.SetGate(false);
  RequestLargeThumbnail(100);
  ASSERT_TRUE(m_renderer.WaitStarted(1));
  for (int id = 1; id <= 30; ++id) RequestLargeThumbnail(id);
  // A request that already waits is not queued again.
  RequestLargeThumbnail(30);
  for (int id = 1; id <= 5; ++id) EXPECT_FALSE(IsLargeThumbnailQueued(id)) << id;
  for (int id = 6; id <= 30; ++id) EXPECT_TRUE(IsLargeThumbnailQueued(id)) << id;
  EXPECT_EQ(GetLargeThumbnailRoom(), 0);
  m_renderer.SetGate(true);
  ASSERT_TRUE(WaitNotice(30));
  std::vector<std::int32_t> expected{100};
  for (int id = 6; id <= 30; ++id) expected.push_back(id);
  EXPECT_EQ(m_renderer.Rendered(), expected);
  EXPECT_EQ(m_window.Count(30), 1);
  // Taking twice: the picture, then none.
  std::unique_ptr<CBaseImage> image = TakeLoadedThumbnail(6);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 7);
  EXPECT_EQ(TakeLoadedThumbnail(6), nullptr);
  EXPECT_EQ(TakeLoadedThumbnail(3), nullptr);
  // The pictures nobody took go with the stop (the sanitizer run checks).
}

TEST_F(ThumbnailLoaderTest, ARequestAfterTheThreadEndedStartsANewOneAndNothingIsRenderedTwice) {
  EXPECT_EQ(TakeLoadedThumbnail(1), nullptr);  // no queues yet
  RequestLargeThumbnail(1);
  ASSERT_TRUE(WaitNotice(1));
  ASSERT_TRUE(PumpUntil([] { return !IsThumbnailLoaderRunning(); }));
  RequestLargeThumbnail(2);
  ASSERT_TRUE(WaitNotice(2));
  std::unique_ptr<CBaseImage> rendered = TakeLoadedThumbnail(1);
  ASSERT_NE(rendered, nullptr);
  EXPECT_EQ(rendered->GetHeight(), 3);
  EXPECT_TRUE(m_renderer.Read().empty());
  // Already in the cache: read from it on the loader's thread, without a
  // second render, and handed over like a rendered one.
  RequestLargeThumbnail(1);
  ASSERT_TRUE(PumpUntil([&] { return m_window.Count(1) == 2; }));
  EXPECT_EQ(m_renderer.Rendered(), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(m_renderer.Read(), (std::vector<std::int32_t>{1}));
  std::unique_ptr<CBaseImage> read = TakeLoadedThumbnail(1);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetWidth(), 2);
  EXPECT_EQ(read->GetHeight(), 2);
  EXPECT_EQ(TakeLoadedThumbnail(1), nullptr);
}

TEST_F(ThumbnailLoaderTest, AnIdBeingServedOrAnnouncedAndNotTakenIsNotQueuedAgain) {
  m_renderer.SetGate(false);
  RequestLargeThumbnail(7);
  ASSERT_TRUE(m_renderer.WaitStarted(1));
  // Being rendered: it counts as asked for, and asking again adds nothing.
  EXPECT_TRUE(IsLargeThumbnailQueued(7));
  RequestLargeThumbnail(7);
  EXPECT_EQ(GetLargeThumbnailRoom(), kThumbnailRequestCapacity);
  m_renderer.SetGate(true);
  ASSERT_TRUE(WaitNotice(7));
  ASSERT_TRUE(PumpUntil([] { return !IsThumbnailLoaderRunning(); }));
  // Announced, its picture not taken yet: still asked for.
  EXPECT_TRUE(IsLargeThumbnailQueued(7));
  RequestLargeThumbnail(7);
  EXPECT_FALSE(IsThumbnailLoaderRunning());
  ASSERT_NE(TakeLoadedThumbnail(7), nullptr);
  EXPECT_FALSE(IsLargeThumbnailQueued(7));
  // A failed render's announcement counts until it is taken too; a view
  // that withdraws its ids forgets what it never took.
  RequestLargeThumbnail(8);
  ASSERT_TRUE(WaitNotice(8));
  EXPECT_TRUE(IsLargeThumbnailQueued(8));
  PublishVisibleThumbnails(this, {8});
  WithdrawVisibleThumbnails(this);
  EXPECT_FALSE(IsLargeThumbnailQueued(8));
  EXPECT_EQ(m_renderer.Rendered(), (std::vector<std::int32_t>{7, 8}));
  EXPECT_EQ(m_window.Count(7), 1);
}

// Another process of the user (a second instance, a helper) holding locks
// of the names the loader's queues carry delays none of this one's requests
// or pictures: the queues are this process's memory.
TEST_F(ThumbnailLoaderTest, LocksOfTheSameNamesHeldElsewhereDelayNothing) {
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
  bool release = false;
  std::thread holder([&] {
    auto scroll = CNamedMutex::Create("ScrollThread", false);
    auto array = CNamedMutex::Create("ArrayThread", false);
    const bool got = scroll && array && scroll->Wait(INFINITE) == WAIT_OBJECT_0 &&
                     array->Wait(INFINITE) == WAIT_OBJECT_0;
    std::unique_lock<std::mutex> guard(lock);
    held = got;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
    if (got) {
      array->Release();
      scroll->Release();
    }
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return held || release; });
  }
  // Served and announced while the holder still holds its locks.
  for (std::int32_t id : {41, 42, 43}) RequestLargeThumbnail(id);
  const bool noticed = WaitNotice(41) && WaitNotice(42) && WaitNotice(43);
  std::vector<int> widths;
  for (std::int32_t id : {41, 42, 43}) {
    std::unique_ptr<CBaseImage> image = TakeLoadedThumbnail(id);
    widths.push_back(image ? image->GetWidth() : 0);
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
    changed.notify_all();
  }
  holder.join();
  ASSERT_TRUE(held);
  EXPECT_TRUE(noticed);
  EXPECT_EQ(widths, (std::vector<int>{42, 43, 44}));
}

TEST_F(ThumbnailLoaderTest, IdsOutsideThePublishedViewAreSkipped) {
  m_renderer.SetGate(false);
  RequestLargeThumbnail(50);
  ASSERT_TRUE(m_renderer.WaitStarted(1));
  for (int id : {1, 2, 3, 4}) RequestLargeThumbnail(id);
  // The view scrolled: 1 and 3 left it.
  PublishVisibleThumbnails(this, {50, 2, 4});
  m_renderer.SetGate(true);
  ASSERT_TRUE(WaitNotice(4));
  EXPECT_EQ(m_renderer.Rendered(), (std::vector<std::int32_t>{50, 2, 4}));
  WithdrawVisibleThumbnails(this);
  RequestLargeThumbnail(3);
  ASSERT_TRUE(WaitNotice(3));
}

TEST_F(ThumbnailLoaderTest, AStopThatTimesOutLeavesTheQueuesToTheThread) {
  RequestLargeThumbnail(1);
  ASSERT_TRUE(WaitNotice(1));
  m_renderer.SetGate(false);
  RequestLargeThumbnail(2);
  ASSERT_TRUE(m_renderer.WaitStarted(2));
  RequestLargeThumbnail(3);
  EXPECT_FALSE(StopThumbnailLoader(20));
  // The thread is not killed: it still runs and owns the queues, with the
  // untaken picture of 1 and the waiting request 3.
  EXPECT_EQ(CountThumbnailLoaderThreads(), 1);
  EXPECT_FALSE(IsThumbnailLoaderRunning());  // the process has let it go
  EXPECT_EQ(TakeLoadedThumbnail(1), nullptr);
  m_renderer.SetGate(true);
  ASSERT_TRUE(PumpUntil([] { return CountThumbnailLoaderThreads() == 0; }));
  // Stopping, it neither renders the rest nor keeps its last picture.
  EXPECT_EQ(m_renderer.Rendered(), (std::vector<std::int32_t>{1, 2}));
  // A later request starts afresh.
  RequestLargeThumbnail(4);
  ASSERT_TRUE(WaitNotice(4));
}

TEST_F(ThumbnailLoaderTest, ARequestMadeWhileTheThreadDecidesToEndIsServed) {
  // The thread found the array empty and waits at the hook; a request comes
  // in exactly then, sees a running thread and starts none.
  std::mutex lock;
  std::condition_variable changed;
  bool reached = false;
  bool go = false;
  std::function<void()> hook = [&] {
    std::unique_lock<std::mutex> guard(lock);
    if (reached) return;  // only the first time
    reached = true;
    changed.notify_all();
    changed.wait(guard, [&] { return go; });
  };
  SetThumbnailLoaderEndHookForTesting(&hook);
  RequestLargeThumbnail(1);
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return reached; }));
  }
  RequestLargeThumbnail(2);
  EXPECT_TRUE(IsThumbnailLoaderRunning());
  {
    std::lock_guard<std::mutex> guard(lock);
    go = true;
    changed.notify_all();
  }
  // Served by the thread that was about to end, without a further request.
  EXPECT_TRUE(WaitNotice(2));
  ASSERT_TRUE(PumpUntil([] { return !IsThumbnailLoaderRunning(); }));
  SetThumbnailLoaderEndHookForTesting(nullptr);
  EXPECT_EQ(m_renderer.Rendered(), (std::vector<std::int32_t>{1, 2}));
}

// Handles events without sleeping, so that the next burst follows the last
// notice while the thread is on its way out.
bool SpinUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

TEST_F(ThumbnailLoaderTest, BurstsAndPausesStrandNoRequest) {
  corvala::testing::Lcg random(28);
  std::int32_t next = 0;
  for (int round = 0; round < 2000; ++round) {
    // A burst that fits the array, so no request may fall out: each one must
    // be served without a further request.
    const int burst = 1 + static_cast<int>(random.Next() % 3);
    const std::int32_t first = next;
    for (int i = 0; i < burst; ++i) RequestLargeThumbnail(next++);
    ASSERT_TRUE(SpinUntil([&] {
      for (std::int32_t id = first; id < next; ++id) {
        if (m_window.Count(id) == 0) return false;
      }
      return true;
    })) << "round " << round;
    // Short pauses of different lengths meet the thread while it ends.
    const unsigned pause = random.Next() % 8;
    if (pause > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause * 10));
  }
  EXPECT_EQ(static_cast<std::int32_t>(m_renderer.Rendered().size()), next);
  for (std::int32_t id = 0; id < next; ++id) EXPECT_NE(TakeLoadedThumbnail(id), nullptr);
}

}  // namespace
