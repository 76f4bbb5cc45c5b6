// Notices: the percent arithmetic, and codes posted by a copy thread
// through the program's exported poster arriving at a window in order.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "idl/messages.h"
#include "libs/copyengine/control/copy_notifier.h"
#include "libs/copyengine/control/copy_thread.h"
#include "platform/ui/window/window.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

TEST(CopyPercent, DoneTimesHundredOverTotal) {
  struct Case {
    std::uint64_t done, total;
    std::uint32_t expected;
  };
  const Case cases[] = {{0, 10, 0}, {1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {5, 0, 0},
                        // 64-bit products: no wrap past 2^32 bytes.
                        {3ull << 32, 4ull << 32, 75}};
  for (const Case& c : cases) EXPECT_EQ(CopyPercent(c.done, c.total), c.expected) << c.done << "/" << c.total;
}

TEST(CopyPercent, DvdSectorsOverHundredthOfTotal) {
  struct Case {
    std::uint32_t done, total, expected;
  };
  const Case cases[] = {
      {50, 100, 50},        // below 101: divided by 1, the raw count
      {7, 20, 7},           {100, 101, 100},  // 101 / 100 = 1
      {1000, 2000, 50},     {1999, 2000, 99}, {2000, 2000, 100},
      {1000, 1050, 100},    // integer hundredth (10) makes the pass reach 100 early
  };
  for (const Case& c : cases) EXPECT_EQ(DvdSectorPercent(c.done, c.total), c.expected) << c.done << "/" << c.total;
}

class CNoticeWindow : public CWindow {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> notices;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COPY_NOTIFY) {
      notices.emplace_back(wParam, lParam);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

TEST(CopyNotifier, ThreadCodesArriveInPostingOrderThroughTheHostPoster) {
  CNoticeWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  const HWND hwnd = window.GetSafeHwnd();
  // The codes of a CD read then a disc write, every code a thread posts.
  std::vector<std::pair<WPARAM, LPARAM>> expected{{COPY_NOTIFY_CD_READ_STARTED, 0}};
  for (std::uint32_t block = 1; block <= 40; ++block) {
    expected.emplace_back(COPY_NOTIFY_CD_READ_PROGRESS, CopyPercent(block, 40));
  }
  expected.insert(expected.end(), {{COPY_NOTIFY_CD_READ_DONE, 0}, {COPY_NOTIFY_WRITE_STARTED, 0},
                                   {COPY_NOTIFY_WRITE_PROGRESS, 100}, {COPY_NOTIFY_WRITE_DONE, 0},
                                   {COPY_NOTIFY_SUCCEEDED, 0}});
  CCopyThread thread;
  ASSERT_TRUE(thread.Start([&](const std::atomic<bool>&) {
    CCopyNotifier notifier;  // the default poster: the program's export
    for (const auto& [code, value] : expected) {
      notifier.Post(hwnd, static_cast<CopyNotifyCode>(code), static_cast<std::uint32_t>(value));
    }
    notifier.Post(nullptr, COPY_NOTIFY_FAILED);  // no window: nothing posted
  }));
  ASSERT_TRUE(PumpUntil([&] { return window.notices.size() >= expected.size(); }));
  thread.StopAndJoin();
  PumpPending();
  EXPECT_EQ(window.notices, expected);
  window.DestroyWindow();
}

TEST(CopyNotifier, AGivenPosterTakesTheNotices) {
  std::vector<UINT> messages;
  CCopyNotifier notifier([&](HWND, UINT message, WPARAM wParam, LPARAM) {
    messages.push_back(message);
    messages.push_back(static_cast<UINT>(wParam));
    return TRUE;
  });
  notifier.Post(reinterpret_cast<HWND>(1), COPY_NOTIFY_INSERT_DISC);
  EXPECT_EQ(messages, (std::vector<UINT>{1151u, 6u}));
}

}  // namespace
