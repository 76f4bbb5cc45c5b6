// The message filter: posted messages pass the filters, newest first,
// before their window; a taken message (and its payload) is the filter's.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/ui/window/message_filter.h"
#include "platform/ui/window/window.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

constexpr UINT kFilterTestMessage = WM_USER + 410;

class FilterTestWindow : public CWindow {
 public:
  std::vector<WPARAM> seen;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kFilterTestMessage) seen.push_back(wParam);
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

TEST(MessageFilterTest, FiltersSeePostedMessagesFirstAndMayTakeThem) {
  FilterTestWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  const HWND hwnd = window.GetSafeHwnd();
  std::vector<int> order;
  const int older = InstallMessageFilter([&](const MSG& message) {
    if (message.message != kFilterTestMessage) return false;
    order.push_back(1);
    return message.wParam == 2;
  });
  const int newer = InstallMessageFilter([&](const MSG& message) {
    if (message.message != kFilterTestMessage) return false;
    EXPECT_EQ(message.hwnd, hwnd);
    EXPECT_EQ(message.lParam, 77);
    order.push_back(2);
    return message.wParam == 3;
  });
  for (WPARAM value : {1, 2, 3}) ASSERT_TRUE(PostMessage(hwnd, kFilterTestMessage, value, 77));
  ASSERT_TRUE(PumpUntil([&] { return order.size() == 5; }));
  PumpPending();
  // 1 passes both and reaches the window; 2 is taken by the older, 3 by the newer.
  EXPECT_EQ(order, (std::vector<int>{2, 1, 2, 1, 2}));
  EXPECT_EQ(window.seen, (std::vector<WPARAM>{1}));

  // Sent messages go straight to the window.
  window.SendMessage(kFilterTestMessage, 3, 77);
  EXPECT_EQ(window.seen, (std::vector<WPARAM>{1, 3}));

  RemoveMessageFilter(newer);
  RemoveMessageFilter(older);
  RemoveMessageFilter(older);  // unknown by now: nothing
  ASSERT_TRUE(PostMessage(hwnd, kFilterTestMessage, 2, 77));
  ASSERT_TRUE(PumpUntil([&] { return window.seen.size() == 3; }));
  EXPECT_EQ(order.size(), 5u);
}

TEST(MessageFilterTest, ATakenPayloadIsTheFiltersAndAFilterMayRemoveItself) {
  static std::atomic<int> freed{0};
  struct FilterBlock {
    ~FilterBlock() { ++freed; }
  };
  constexpr UINT kBlockMessage = WM_USER + 411;
  RegisterMessagePayload(kBlockMessage, &DeletePayload<FilterBlock>);
  freed = 0;
  FilterTestWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  std::unique_ptr<FilterBlock> taken;
  int id = 0;
  id = InstallMessageFilter([&](const MSG& message) {
    if (message.message != kBlockMessage) return false;
    taken.reset(reinterpret_cast<FilterBlock*>(message.lParam));
    RemoveMessageFilter(id);
    return true;
  });
  ASSERT_TRUE(window.PostMessage(kBlockMessage, 0, reinterpret_cast<LPARAM>(new FilterBlock)));
  ASSERT_TRUE(PumpUntil([&] { return taken != nullptr; }));
  EXPECT_EQ(freed, 0);  // the layer did not free what the filter took
  taken.reset();
  EXPECT_EQ(freed, 1);
  RegisterMessagePayload(kBlockMessage, nullptr);
}

}  // namespace
