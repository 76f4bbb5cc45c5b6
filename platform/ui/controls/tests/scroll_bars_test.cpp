// The window scroll bars: range, page and position kept in bounds, shown
// only while there is something to scroll, and the user's steps arriving as
// WM_VSCROLL with the handler's position kept.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <vector>

#include "platform/ui/controls/scroll_bars.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"

namespace {

// Steps ten pixels a line, as a view would.
class ScrollingWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_VSCROLL) {
      codes.push_back(LOWORD(wParam));
      SCROLLINFO info;
      info.fMask = SIF_ALL;
      bars->GetScrollInfo(kScrollBarVert, &info);
      int position = info.nPos;
      if (LOWORD(wParam) == kScrollLineDown) position += 10;
      if (LOWORD(wParam) == kScrollThumbTrack) position = info.nTrackPos;
      SCROLLINFO set;
      set.fMask = SIF_POS;
      set.nPos = position;
      bars->SetScrollInfo(kScrollBarVert, set, TRUE);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  CWindowScrollBars* bars = nullptr;
  std::vector<int> codes;
};

TEST(WindowScrollBars, KeepsThePositionInRangeAndDeliversSteps) {
  ScrollingWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 100}));
  CWindowScrollBars bars(window);
  window.bars = &bars;
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMax = 499;
  info.nPage = 100;
  info.nPos = 450;
  EXPECT_EQ(bars.SetScrollInfo(kScrollBarVert, info, TRUE), 400);  // max - page + 1
  EXPECT_TRUE(bars.IsShown(kScrollBarVert));
  EXPECT_FALSE(bars.IsShown(kScrollBarHorz));
  SCROLLINFO read;
  read.fMask = SIF_ALL;
  ASSERT_TRUE(bars.GetScrollInfo(kScrollBarVert, &read));
  EXPECT_EQ(read.nMin, 0);
  EXPECT_EQ(read.nMax, 499);
  EXPECT_EQ(read.nPage, 100u);
  EXPECT_EQ(read.nPos, 400);

  info.nPos = 0;
  bars.SetScrollInfo(kScrollBarVert, info, TRUE);
  auto* bar = window.GetWidget()->findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(window.codes, (std::vector<int>{kScrollLineDown, kScrollEndScroll}));
  EXPECT_EQ(bar->value(), 10);  // the handler's step, not the slider's own
  read.fMask = SIF_POS;
  bars.GetScrollInfo(kScrollBarVert, &read);
  EXPECT_EQ(read.nPos, 10);

  // Content that fits: no bar.
  info.nMax = 50;
  bars.SetScrollInfo(kScrollBarVert, info, TRUE);
  EXPECT_FALSE(bars.IsShown(kScrollBarVert));
  read.fMask = SIF_POS;
  bars.GetScrollInfo(kScrollBarVert, &read);
  EXPECT_EQ(read.nPos, 0);
}

}  // namespace
