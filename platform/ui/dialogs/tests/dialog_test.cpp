// Dialogs: modal runs ended by buttons, the close box and the window
// system, WM_DESTROY on every way out, radio groups and their commands.

#include "platform/ui/dialogs/dialog.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <memory>
#include <vector>

#include "platform/ui/dialogs/standard_dialogs.h"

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

TEST(Dialog, TheWindowThatHadTheKeysGetsThemBackWhenADialogOrMessageBoxEnds) {
  CWindow top;
  ASSERT_TRUE(top.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}));
  CWindow view;
  ASSERT_TRUE(view.Create(&top, WS_CHILD | WS_VISIBLE, RECT{10, 10, 200, 150}));
  view.SetFocus();
  const auto viewHasTheKeys = [&] { return GetFocus() == &view && top.GetWidget()->isActiveWindow(); };
  ASSERT_TRUE(PumpUntil(viewHasTheKeys));
  TestDialog dialog;
  // Owned by the window, and by no window (as the property sheet is run).
  for (CWindow* parent : {&top, static_cast<CWindow*>(nullptr)}) {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      EXPECT_TRUE(PumpUntil([&] { return widget.isActiveWindow(); }));
      widget.reject();
    });
    EXPECT_EQ(dialog.DoModal(parent), IDCANCEL);
    ASSERT_TRUE(driver.Acted());
    EXPECT_TRUE(PumpUntil(viewHasTheKeys)) << (parent != nullptr);
  }
  {
    ModalDriver<QMessageBox> driver([](QMessageBox& box) {
      EXPECT_TRUE(PumpUntil([&] { return box.isActiveWindow(); }));
      box.reject();
    });
    ShowStandardMessageBox(nullptr, "text", "caption", MB_OK);
    ASSERT_TRUE(driver.Acted());
    EXPECT_TRUE(PumpUntil(viewHasTheKeys));
  }
  // A window that has gone meanwhile: its top-level window is active again.
  auto gone = std::make_unique<CWindow>();
  ASSERT_TRUE(gone->Create(&top, WS_CHILD | WS_VISIBLE, RECT{10, 160, 100, 190}));
  gone->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == gone.get(); }));
  {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      EXPECT_TRUE(PumpUntil([&] { return widget.isActiveWindow(); }));
      gone.reset();
      widget.reject();
    });
    dialog.DoModal(nullptr);
    ASSERT_TRUE(driver.Acted());
  }
  EXPECT_TRUE(PumpUntil([&] { return top.GetWidget()->isActiveWindow(); }));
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

}  // namespace
