// Dialogs: modal runs ended by buttons, the close box and the window
// system, WM_DESTROY on every way out, radio groups and their commands.

#include "platform/ui/dialogs/dialog.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <vector>

#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace {

class TestDialog : public CDialogBase {
 public:
  TestDialog() : CDialogBase(100, "Test", SIZE{200, 120}) {}
  BOOL OnInitDialog() override {
    ok.Create(this, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{10, 90, 60, 110}, IDOK, "OK");
    cancel.Create(this, WS_CHILD | WS_VISIBLE, RECT{70, 90, 120, 110}, IDCANCEL, "Cancel");
    first.Create(this, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, RECT{10, 10, 100, 25}, 11, "One");
    second.Create(this, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, RECT{10, 30, 100, 45}, 12, "Two");
    third.Create(this, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, RECT{10, 50, 100, 65}, 13, "Three");
    CheckRadioButton(11, 13, 11);
    if (onInit) onInit(*this);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back(LOWORD(wParam));
    return CDialogBase::OnCommand(wParam, lParam);
  }
  void OnDestroy() override {
    ++destroyed;
    CDialogBase::OnDestroy();
  }
  std::function<void(TestDialog&)> onInit;
  CButton ok, cancel, first, second, third;
  std::vector<UINT> commands;
  int destroyed = 0;
};

TEST(Dialog, ModalRunEndsByButtonCloseBoxOrRejectAndIsDestroyedEachTime) {
  TestDialog dialog;
  {
    ModalDriver<QDialog> driver([&](QDialog&) { dialog.ok.Click(); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_EQ(dialog.destroyed, 1);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      QCloseEvent close;
      QCoreApplication::sendEvent(&widget, &close);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  }
  EXPECT_EQ(dialog.destroyed, 2);
  {
    ModalDriver<QDialog> driver([&](QDialog& widget) { widget.reject(); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  }
  EXPECT_EQ(dialog.destroyed, 3);
  // Ended while it initialises: it never shows.
  dialog.onInit = [](TestDialog& d) { d.EndDialog(7); };
  EXPECT_EQ(dialog.DoModal(), 7);
  EXPECT_EQ(dialog.destroyed, 4);
}

TEST(Dialog, RadioButtonsOfAGroupExcludeEachOtherAndReportClicks) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(dialog.GetCheckedRadioButton(11, 13), 11u);
  dialog.third.Click();
  EXPECT_EQ(dialog.GetCheckedRadioButton(11, 13), 13u);
  EXPECT_FALSE(dialog.first.GetCheck());
  EXPECT_EQ(dialog.commands, std::vector<UINT>{13});
  dialog.second.EnableWindow(FALSE);
  dialog.second.Click();
  EXPECT_EQ(dialog.GetCheckedRadioButton(11, 13), 13u);
  RECT rect{};
  ASSERT_TRUE(dialog.GetDlgItemRect(12, &rect));
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 30);
  EXPECT_GT(dialog.GetBaseUnitX(), 2);
  dialog.cancel.Click();
  EXPECT_EQ(dialog.GetResult(), IDCANCEL);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dialog.destroyed, 1);
}

TEST(Dialog, StandsCentredOverItsOwnerInsideTheScreenUnlessItPlacedItself) {
  CWindow owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{100, 150, 700, 550}));
  const auto placeOf = [](CWindow& window) {
    RECT rect{};
    window.GetWindowRect(&rect);
    return rect;
  };
  {
    TestDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless(&owner));
    EXPECT_EQ(placeOf(dialog), (RECT{300, 290, 500, 410}));
  }
  {
    // Run modally: in its place when it shows.
    TestDialog dialog;
    RECT shown{};
    ModalDriver<QDialog> driver([&](QDialog&) {
      shown = placeOf(dialog);
      dialog.ok.Click();
    });
    EXPECT_EQ(dialog.DoModal(&owner), IDOK);
    EXPECT_EQ(shown, (RECT{300, 290, 500, 410}));
  }
  {
    // An owner at the screen's bottom-right corner: the dialog stays on
    // the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    owner.MoveWindow(area.right() - 99, area.bottom() - 49, 100, 50, FALSE);
    TestDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless(&owner));
    const RECT rect = placeOf(dialog);
    EXPECT_EQ(rect.right, area.right() + 1);
    EXPECT_EQ(rect.bottom, area.bottom() + 1);
  }
  {
    // A dialog that placed itself while it started keeps its place.
    TestDialog dialog;
    dialog.onInit = [](TestDialog& d) { d.MoveWindow(20, 30, 200, 120, FALSE); };
    ASSERT_TRUE(dialog.CreateModeless(&owner));
    EXPECT_EQ(placeOf(dialog), (RECT{20, 30, 220, 150}));
  }
}

}  // namespace
