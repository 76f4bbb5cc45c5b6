// The trackbar: dragging the thumb, page steps on the channel, keys, and
// what the parent hears (WM_HSCROLL codes and NM_RELEASEDCAPTURE).
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/ui/controls/slider_ctrl.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Drives a slider with mouse, key and trackbar messages and checks its position, its tick marks
// and what its parent hears. The parent writes each scroll message and capture release down as a
// line of text in order of arrival, so one comparison covers codes, positions and sequence. A
// scroll line holds the low and the high word of wParam, and a release line the control's id. The
// tick tests also grab the painted widget and look for the marks in its bottom row.
class SliderParent : public CWindow {
 public:
  std::vector<std::string> heard;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_HSCROLL) {
      heard.push_back("scroll " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
      return 0;
    }
    // lParam points to an NMHDR just for WM_NOTIFY, so the message is tested before the pointer is
    // read.
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == NM_RELEASEDCAPTURE) {
      heard.push_back("released " + std::to_string(wParam));
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

class SliderCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 60}, 0));
    ASSERT_TRUE(m_slider.Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 214, 24}, 220));
    m_slider.SetRange(0, 100);
    m_parent.ShowWindow(SW_SHOW);
  }
  // SendMessage returns after the slider has handled the message, so position and parent can be
  // checked at once. The y of 12 is the middle of the 24 pixel high control.
  void Mouse(UINT message, int x) { m_slider.SendMessage(message, MK_LBUTTON, MakePointLParam(x, 12)); }

  // Declared before the slider, so the slider is destroyed first, while its parent object still
  // exists.
  SliderParent m_parent;
  CSliderCtrl m_slider;
};

TEST_F(SliderCtrlTest, ADragTracksThenReportsThePositionAndTheRelease) {
  // Position 0: the thumb at 4..14; the travel is 214 - 8 - 10 = 196 pixels.
  Mouse(WM_LBUTTONDOWN, 9);
  // 98 is half of the 196 pixels of travel, hence position 50 in a range of 0 to 100.
  Mouse(WM_MOUSEMOVE, 9 + 98);
  Mouse(WM_LBUTTONUP, 9 + 98);
  EXPECT_EQ(m_slider.GetPos(), 50);
  EXPECT_EQ(m_parent.heard,
            (std::vector<std::string>{"scroll 5 50", "scroll 4 50", "scroll 8 0", "released 220"}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(m_slider.SendMessage(TBM_GETPOS, 0, 0), 50);
}

TEST_F(SliderCtrlTest, ChannelPressesPageAndKeysStepWithinTheRange) {
  m_slider.SetPos(70);
  Mouse(WM_LBUTTONDOWN, 210);
  Mouse(WM_LBUTTONUP, 210);
  // With the thumb at 70, x 210 is on the channel to its right, so the press pages by 20 instead
  // of dragging.
  EXPECT_EQ(m_slider.GetPos(), 90);
  m_slider.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  m_slider.SendMessage(WM_KEYUP, VK_RIGHT, 0);
  m_slider.SendMessage(WM_KEYDOWN, VK_END, 0);
  m_slider.SendMessage(WM_KEYDOWN, VK_NEXT, 0);  // already at the end
  EXPECT_EQ(m_slider.GetPos(), 100);
  // SetPos is silent: the list starts with the press. The key release adds 8 but no capture
  // release, and the last key still reports 3 although the position stays at 100.
  EXPECT_EQ(m_parent.heard, (std::vector<std::string>{"scroll 3 0", "scroll 8 0", "released 220", "scroll 1 0",
                                                      "scroll 8 0", "scroll 7 0", "scroll 3 0"}));
  m_slider.SetPos(250);
  EXPECT_EQ(m_slider.GetPos(), 100);
}

}  // namespace

namespace {

TEST(SliderTicksTest, TicksStandAtTheirPositionsBelowTheChannel) {
  SliderParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 60}, 0));
  struct Case {
    DWORD style;
    int frequency;
    std::vector<int> set;
    std::vector<int> ticks;
  };
  const Case cases[] = {
      {TBS_AUTOTICKS, 5, {}, {60, 65, 70, 75, 80, 85, 90, 95}},
      {TBS_AUTOTICKS, 10, {}, {60, 70, 80, 90, 95}},
      {0, 5, {}, {60, 95}},                     // frequency without TBS_AUTOTICKS: the ends
      {0, 0, {72, 120, 61}, {60, 61, 72, 95}},  // one by one; 120 is outside
  };
  for (const Case& c : cases) {
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(&parent, WS_CHILD | WS_VISIBLE | c.style, RECT{0, 0, 214, 24}, 221));
    slider.SendMessage(TBM_SETRANGE, TRUE, MAKELONG(60, 95));
    slider.SendMessage(TBM_SETTICFREQ, c.frequency, 0);
    for (int at : c.set) EXPECT_EQ(slider.SendMessage(TBM_SETTIC, 0, at), at >= 60 && at <= 95 ? TRUE : FALSE);
    EXPECT_EQ(slider.TickPositions(), c.ticks);
    // The two ends count as ticks, also when none was set.
    EXPECT_EQ(slider.SendMessage(TBM_GETNUMTICS, 0, 0), static_cast<LRESULT>(c.ticks.size()));
    // The answer is the previous line size, 1 in a new slider.
    EXPECT_EQ(slider.SendMessage(TBM_SETLINESIZE, 0, 5), 1);
    EXPECT_EQ(slider.GetLineSize(), 5);

    // Painted: a dark mark in the bottom row at each tick, none between.
    slider.SetPos(95);  // the thumb out of the way of the low ticks
    parent.ShowWindow(SW_SHOW);
    const QImage shot = slider.GetWidget()->grab().toImage();
    for (int at : c.ticks) {
      // The thumb now stands at 95 and covers that mark.
      if (at == 95) continue;
      EXPECT_LT(qGray(shot.pixel(slider.TickX(at), 23)), 64) << at;
    }
    // One position is 196 / 35 = 5.6 pixels wide, so two pixels past the tick at 60 is still clear
    // of a tick at 61.
    EXPECT_GT(qGray(shot.pixel(slider.TickX(60) + 2, 23)), 128);
    slider.SendMessage(TBM_CLEARTICS, TRUE, 0);
    EXPECT_EQ(slider.GetNumTics(), 2);
  }
  // Ticks follow the travel: the ends sit under the thumb's centre at either end.
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 214, 24}, 222));
  slider.SetRange(0, 100);
  // The margin is 4 and half the thumb 5, so the ends are at 9 and 205, which are 196 apart.
  EXPECT_EQ(slider.TickX(0), kSliderMargin + kSliderThumbWidth / 2);
  EXPECT_EQ(slider.TickX(100), 214 - kSliderMargin - kSliderThumbWidth / 2);
}

}  // namespace
