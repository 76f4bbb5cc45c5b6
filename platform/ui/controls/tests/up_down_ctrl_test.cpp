// The up-down control: range, base and position; steps by press, held
// press and keys, each asked of the parent first.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/up_down_ctrl.h"
#include "platform/ui/window/window.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// The parent: records the steps it is asked for, refuses them on demand and
// may change their size.
class StepParent : public CWindow {
 public:
  struct Asked {
    UINT code;
    int position, delta;
  };
  std::vector<Asked> asked;
  bool refuse = false;
  int changeDelta = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* notice = reinterpret_cast<NMUPDOWN*>(lParam);
      asked.push_back({notice->hdr.code, notice->iPos, notice->iDelta});
      if (changeDelta != 0) notice->iDelta = changeDelta;
      return refuse ? 1 : 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

class UpDownCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 100}, 0));
    ASSERT_TRUE(m_control.Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{10, 10, 26, 40}, 1114));
    m_control.SetRange(1, 9);
    m_control.SetPos(6);
    m_parent.ShowWindow(SW_SHOW);
  }
  void Press(int y) {
    m_control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(8, y));
  }
  void Release(int y) { m_control.SendMessage(WM_LBUTTONUP, 0, MakePointLParam(8, y)); }

  StepParent m_parent;
  CUpDownCtrl m_control;
};

TEST_F(UpDownCtrlTest, RangeBaseAndPosition) {
  int lower = 0, upper = 0;
  m_control.GetRange(&lower, &upper);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 9);
  EXPECT_EQ(m_control.SetBase(16), 10);
  EXPECT_EQ(m_control.SetBase(7), 0);
  EXPECT_EQ(m_control.GetBase(), 16);
  struct Case {
    int set, kept;
  };
  const Case cases[] = {{4, 4}, {0, 1}, {12, 9}, {-3, 1}};
  for (const Case& c : cases) {
    m_control.SetPos(c.set);
    EXPECT_EQ(m_control.GetPos(), c.kept) << c.set;
  }
}

TEST_F(UpDownCtrlTest, PressesStepUpAndDownAndStopAtTheLimits) {
  struct Step {
    int y;  // 5: the up arrow; 25: the down arrow
    int position;
  };
  const Step steps[] = {{5, 7}, {5, 8}, {5, 9}, {5, 9}, {25, 8}};
  for (const Step& s : steps) {
    Press(s.y);
    Release(s.y);
    EXPECT_EQ(m_control.GetPos(), s.position) << s.y;
  }
  ASSERT_EQ(m_parent.asked.size(), 5u);
  EXPECT_EQ(m_parent.asked[0].code, UDN_DELTAPOS);
  EXPECT_EQ(m_parent.asked[0].position, 6);
  EXPECT_EQ(m_parent.asked[0].delta, 1);
  EXPECT_EQ(m_parent.asked[4].position, 9);
  EXPECT_EQ(m_parent.asked[4].delta, -1);
}

TEST_F(UpDownCtrlTest, AHeldArrowRepeatsUntilReleased) {
  Press(25);
  EXPECT_EQ(m_control.GetPressed(), -1);
  EXPECT_EQ(GetCapture(), &m_control);
  // The repeat timer's ticks, delivered as the timer would.
  m_control.SendMessage(WM_TIMER, kUpDownRepeatTimer, 0);
  m_control.SendMessage(WM_TIMER, kUpDownRepeatTimer, 0);
  EXPECT_EQ(m_control.GetPos(), 3);
  Release(25);
  EXPECT_EQ(m_control.GetPressed(), 0);
  EXPECT_EQ(GetCapture(), nullptr);
  m_control.SendMessage(WM_TIMER, kUpDownRepeatTimer, 0);
  EXPECT_EQ(m_control.GetPos(), 3);
}

TEST_F(UpDownCtrlTest, TheParentMayRefuseOrResizeAStep) {
  m_parent.refuse = true;
  EXPECT_FALSE(m_control.Step(1));
  EXPECT_EQ(m_control.GetPos(), 6);
  m_parent.refuse = false;
  m_parent.changeDelta = 2;
  m_control.SendMessage(WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(m_control.GetPos(), 8);
  m_parent.changeDelta = 0;
  m_control.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(m_control.GetPos(), 7);
  // A range given upside down: up still moves toward its first value.
  m_control.SetRange(9, 1);
  EXPECT_TRUE(m_control.Step(1));
  EXPECT_EQ(m_control.GetPos(), 6);
}

// A buddy edit before the control: the position as signed text, steps from
// the number typed into it, accelerations.
TEST(UpDownBuddyTest, TheAutoBuddyShowsAndFeedsThePosition) {
  StepParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 100}, 0));
  CEdit edit;
  ASSERT_TRUE(edit.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 30}, 15505));
  CUpDownCtrl spin;
  ASSERT_TRUE(spin.Create(&parent, WS_CHILD | WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT, RECT{60, 10, 76, 30}, 15206));
  ASSERT_EQ(spin.GetBuddy(), &edit);
  spin.SetRange(-1000, 1000);
  spin.SetPos(-5);
  EXPECT_EQ(edit.GetWindowText(), "-5");
  ASSERT_TRUE(spin.Step(1));
  EXPECT_EQ(edit.GetWindowText(), "-4");
  ASSERT_EQ(parent.asked.size(), 1u);
  EXPECT_EQ(parent.asked[0].position, -5);

  // A typed number is where the next step starts (the notice's position).
  edit.SetWindowText("250");
  ASSERT_TRUE(spin.Step(-1));
  EXPECT_EQ(parent.asked.back().position, 250);
  EXPECT_EQ(spin.GetPos(), 249);
  EXPECT_EQ(edit.GetWindowText(), "249");
  // Text that is no number leaves the position as it was.
  edit.SetWindowText("abc");
  ASSERT_TRUE(spin.Step(1));
  EXPECT_EQ(parent.asked.back().position, 249);

  const UDACCEL accel[] = {{0, 5}};
  EXPECT_EQ(spin.SendMessage(UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(accel)), TRUE);
  spin.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(8, 2));
  spin.SendMessage(WM_LBUTTONUP, 0, MakePointLParam(8, 2));
  EXPECT_EQ(spin.GetPos(), 255);
  spin.SetBase(16);
  spin.SetPos(255);
  EXPECT_EQ(edit.GetWindowText(), "0xFF");
}

}  // namespace
