// The focus manager: the ring across the controls of the registered pages,
// forwards and backwards with wrapping, skipping disabled and hidden
// controls and pages, and Tab / Shift+Tab reported as WM_FOCUS_RING.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>
#include <vector>

#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_element.h"

namespace {

RECT SizedRect(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// A focusable control: reports Tab to the manager's owner as a skinned
// control does.
class RingControl : public CWindow {
 public:
  CGraphElement element;
  CGraphFocusManager* manager = nullptr;

 protected:
  void OnKeyDown(UINT vk, UINT, UINT) override {
    if (vk == VK_TAB && manager && manager->GetOwnerWindow()) {
      ::SendMessage(manager->GetOwnerWindow(), WM_FOCUS_RING, vk, reinterpret_cast<LPARAM>(this));
    }
  }
};

// The owner: Shift+Tab goes backwards, Tab forwards; other keys are ignored.
class RingOwner : public CWindow {
 public:
  CGraphFocusManager* manager = nullptr;
  int reports = 0;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_FOCUS_RING) {
      ++reports;
      if (wParam == VK_TAB) {
        if (GetKeyState(VK_SHIFT) < 0) {
          manager->FocusPrevious(TRUE);
        } else {
          manager->FocusNext(TRUE);
        }
      }
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// Page A (controls a0, a1, a2), page B (no controls: takes the focus
// itself), page C (controls c0, c1), all children of one shown top window.
class FocusFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(top.Create(nullptr, WS_POPUP | WS_VISIBLE, SizedRect(10, 10, 400, 200)));
    top.GetWidget()->activateWindow();
    PumpUntil([&] { return QApplication::activeWindow() == top.GetWidget(); }, 3000);
    ASSERT_TRUE(pageA.Create(&top, WS_CHILD | WS_VISIBLE, SizedRect(0, 0, 100, 100)));
    ASSERT_TRUE(pageB.Create(&top, WS_CHILD | WS_VISIBLE, SizedRect(100, 0, 100, 100)));
    ASSERT_TRUE(pageC.Create(&top, WS_CHILD | WS_VISIBLE, SizedRect(200, 0, 100, 100)));
    for (int i = 0; i < 3; ++i) AddControl(pageA, a, i);
    for (int i = 0; i < 2; ++i) AddControl(pageC, c, i);
    EXPECT_EQ(manager.RegisterPage(&pageA, TRUE, -1), 0);
    EXPECT_EQ(manager.RegisterPage(&pageB, FALSE, -1), 1);
    EXPECT_EQ(manager.RegisterPage(&pageC, TRUE, -1), 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(manager.AddControl(&pageA, a[i].get(), &a[i]->element, -1), i);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(manager.AddControl(&pageC, c[i].get(), &c[i]->element, -1), i);
  }

  void AddControl(CWindow& page, std::unique_ptr<RingControl> (&list)[3], int i) {
    list[i] = std::make_unique<RingControl>();
    list[i]->manager = &manager;
    ASSERT_TRUE(list[i]->Create(&page, WS_CHILD | WS_VISIBLE, SizedRect(5, 5 + 20 * i, 30, 15), 100 + i));
  }
  void AddControl(CWindow& page, std::unique_ptr<RingControl> (&list)[2], int i) {
    list[i] = std::make_unique<RingControl>();
    list[i]->manager = &manager;
    ASSERT_TRUE(list[i]->Create(&page, WS_CHILD | WS_VISIBLE, SizedRect(5, 5 + 20 * i, 30, 15), 200 + i));
  }

  // The windows whose elements carry the mark (at most one).
  std::vector<CWindow*> Marked() {
    std::vector<CWindow*> out;
    for (auto& control : a) {
      if (control->element.IsFocused()) out.push_back(control.get());
    }
    for (auto& control : c) {
      if (control->element.IsFocused()) out.push_back(control.get());
    }
    return out;
  }

  CGraphFocusManager manager;
  CWindow top;
  CWindow pageA, pageB, pageC;
  std::unique_ptr<RingControl> a[3];
  std::unique_ptr<RingControl> c[2];
};

TEST_F(FocusFixture, TabWalksControlsAndPagesSkippingDisabledAndWraps) {
  a[2]->EnableWindow(FALSE);
  ASSERT_TRUE(manager.SetFocusControl(&pageA, a[0].get()));
  EXPECT_EQ(manager.GetFocusControl(), a[0].get());
  EXPECT_TRUE(a[0]->element.IsFocused());

  std::vector<CWindow*> expected = {a[1].get(), &pageB, c[0].get(), c[1].get(), a[0].get(), a[1].get()};
  for (CWindow* next : expected) {
    ASSERT_TRUE(manager.FocusNext(TRUE));
    EXPECT_EQ(manager.GetFocusControl(), next);
    EXPECT_EQ(GetFocus(), next);
    const auto marked = Marked();
    if (next == &pageB) {
      EXPECT_TRUE(marked.empty());
    } else {
      ASSERT_EQ(marked.size(), 1u);
      EXPECT_EQ(marked[0], next);
    }
  }
}

TEST_F(FocusFixture, ShiftTabWalksBackwardsAndWraps) {
  ASSERT_TRUE(manager.SetFocusControl(&pageA, a[1].get()));
  std::vector<CWindow*> expected = {a[0].get(), c[1].get(), c[0].get(), &pageB, a[2].get(), a[1].get()};
  for (CWindow* previous : expected) {
    ASSERT_TRUE(manager.FocusPrevious(FALSE));
    EXPECT_EQ(manager.GetFocusControl(), previous);
  }
  // Without setFocus the keyboard focus did not move.
  EXPECT_EQ(Marked(), (std::vector<CWindow*>{a[1].get()}));
}

TEST_F(FocusFixture, HiddenPagesAndDisabledTrailingControlsArePassedOver) {
  pageB.ShowWindow(SW_HIDE);
  c[1]->EnableWindow(FALSE);
  ASSERT_TRUE(manager.SetFocusControl(&pageA, a[2].get()));
  ASSERT_TRUE(manager.FocusNext(FALSE));
  EXPECT_EQ(manager.GetFocusControl(), c[0].get());  // page B is hidden
  // The last enabled control of the last page: on to the first page.
  ASSERT_TRUE(manager.FocusNext(FALSE));
  EXPECT_EQ(manager.GetFocusControl(), a[0].get());
  EXPECT_EQ(Marked(), (std::vector<CWindow*>{a[0].get()}));
}

TEST_F(FocusFixture, WithEveryPageDisabledTheSearchEndsWithNoMark) {
  ASSERT_TRUE(manager.SetFocusControl(&pageC, c[1].get()));
  pageA.EnableWindow(FALSE);
  pageB.EnableWindow(FALSE);
  pageC.EnableWindow(FALSE);
  ASSERT_TRUE(manager.FocusNext(TRUE));
  EXPECT_TRUE(Marked().empty());
  ASSERT_TRUE(manager.SetFocusControl(&pageA, a[0].get()));
  ASSERT_TRUE(manager.FocusPrevious(TRUE));
  EXPECT_TRUE(Marked().empty());
}

TEST_F(FocusFixture, PagesAndControlsThatAreGoneAreNeverTouched) {
  ASSERT_TRUE(manager.SetFocusControl(&pageA, a[1].get()));
  a[2].reset();  // the control object and its window go
  pageB.DestroyWindow();
  ASSERT_TRUE(manager.FocusNext(FALSE));
  // Page B is without window: that ends the search for this move.
  ASSERT_TRUE(manager.FocusNext(FALSE));
  EXPECT_EQ(manager.GetFocusControl(), c[0].get());
  EXPECT_TRUE(manager.FocusPrevious(FALSE));
  EXPECT_TRUE(manager.FocusPrevious(FALSE));
  EXPECT_TRUE(manager.FocusPrevious(FALSE));
}

TEST_F(FocusFixture, TableOperations) {
  CWindow stranger;
  ASSERT_TRUE(stranger.Create(&top, WS_CHILD | WS_VISIBLE, SizedRect(0, 150, 10, 10)));
  EXPECT_EQ(manager.AddControl(&stranger, a[0].get(), &a[0]->element, -1), -1);
  ASSERT_TRUE(manager.SetFocusControl(&pageC, c[0].get()));
  EXPECT_FALSE(manager.SetFocusControl(&stranger, nullptr));
  EXPECT_FALSE(manager.SetFocusControl(nullptr, nullptr));
  EXPECT_EQ(manager.GetCurrentPageIndex(), 2);  // kept
  // A control that is not in the page's list changes nothing more.
  ASSERT_TRUE(manager.SetFocusControl(&pageA, c[1].get()));
  EXPECT_EQ(manager.GetCurrentPageIndex(), 0);
  EXPECT_TRUE(Marked().empty());

  // Registering over a slot replaces its entry; controls go at their index.
  EXPECT_EQ(manager.RegisterPage(&stranger, TRUE, 1), 1);
  EXPECT_EQ(manager.AddControl(&stranger, a[0].get(), &a[0]->element, 3), 3);
  EXPECT_TRUE(manager.SetFocusControl(&stranger, a[0].get()));
  EXPECT_EQ(manager.GetCurrentControlIndex(1), 3);
  EXPECT_EQ(manager.GetFocusControl(), a[0].get());
  EXPECT_FALSE(manager.SetFocusControl(&pageB, nullptr));  // page B's entry was replaced

  CGraphFocusManager empty;
  EXPECT_FALSE(empty.FocusNext(TRUE));
  EXPECT_FALSE(empty.FocusPrevious(TRUE));
  EXPECT_EQ(empty.GetFocusControl(), nullptr);
}

TEST_F(FocusFixture, TabAndShiftTabReportedToTheOwnerMoveTheRing) {
  RingOwner owner;
  owner.manager = &manager;
  ASSERT_TRUE(owner.Create(&top, WS_CHILD, SizedRect(0, 0, 1, 1)));
  // Without an owner, Tab is not reported.
  ASSERT_TRUE(manager.SetFocusControl(&pageA, a[0].get()));
  a[0]->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == a[0].get(); }));
  auto press = [](CWindow* target, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, key == Qt::Key_Tab ? "\t" : "");
    QCoreApplication::sendEvent(target->GetWidget(), &event);
  };
  press(a[0].get(), Qt::Key_Tab, Qt::NoModifier);
  EXPECT_EQ(owner.reports, 0);
  EXPECT_EQ(manager.GetFocusControl(), a[0].get());

  manager.SetOwnerWindow(owner.GetSafeHwnd());
  press(a[0].get(), Qt::Key_Tab, Qt::NoModifier);
  EXPECT_EQ(owner.reports, 1);
  EXPECT_EQ(manager.GetFocusControl(), a[1].get());
  ASSERT_EQ(GetFocus(), a[1].get());
  press(a[1].get(), Qt::Key_Tab, Qt::NoModifier);
  EXPECT_EQ(manager.GetFocusControl(), a[2].get());
  // Shift+Tab (Qt's Backtab) goes back.
  press(a[2].get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(manager.GetFocusControl(), a[1].get());
  press(a[1].get(), Qt::Key_Backtab, Qt::ShiftModifier);
  press(a[0].get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(manager.GetFocusControl(), c[1].get());  // wrapped to the last control
  EXPECT_EQ(GetFocus(), c[1].get());

  // An owner that is gone switches the reports off.
  owner.DestroyWindow();
  EXPECT_EQ(manager.GetOwnerWindow(), nullptr);
}

}  // namespace
