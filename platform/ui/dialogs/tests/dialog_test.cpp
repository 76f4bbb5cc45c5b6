// Dialogs: modal runs ended by buttons, the close box and the window
// system, WM_DESTROY on every way out, radio groups and their commands.

#include "platform/ui/dialogs/dialog.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"
#include "testing/ui/real_mouse.h"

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

// A modal dialog that hides itself (stepping aside for a progress window)
// runs on until it ends: shown again, then ended by its own code later.
TEST(Dialog, AHiddenModalDialogRunsOnUntilItEnds) {
  TestDialog dialog;
  std::vector<std::string> steps;
  QObject context;
  dialog.onInit = [&](TestDialog& d) {
    QTimer::singleShot(0, &context, [&] {
      d.ShowWindow(SW_HIDE);
      steps.push_back("hidden");
      QTimer::singleShot(10, &context, [&] {
        steps.push_back(d.GetSafeHwnd() ? "still there" : "gone");
        d.ShowWindow(SW_SHOW);
        QTimer::singleShot(0, &context, [&] {
          d.ShowWindow(SW_HIDE);
          QTimer::singleShot(10, &context, [&] {
            steps.push_back("ended");
            d.EndDialog(5);
          });
        });
      });
    });
  };
  EXPECT_EQ(dialog.DoModal(), 5);
  EXPECT_EQ(steps, (std::vector<std::string>{"hidden", "still there", "ended"}));
  EXPECT_EQ(dialog.destroyed, 1);
}

// A modal dialog shown while a window holds the mouse takes a click on
// its button (a real click through the window system, at the button's
// centre): its showing ends the hold.
TEST(Dialog, AModalDialogShownWhileAWindowHoldsTheMouseTakesTheClick) {
  CWindow holder;
  ASSERT_TRUE(holder.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}));
  holder.SetCapture();
  ASSERT_EQ(GetCapture(), &holder);
  TestDialog dialog;
  bool closedByClick = false;
  ModalDriver<QDialog> driver([&](QDialog& widget) {
    ClickWidgetCentre(*dialog.ok.GetWidget());
    closedByClick = !widget.isVisible();
    if (!closedByClick) widget.reject();
  });
  EXPECT_EQ(dialog.DoModal(&holder), IDOK);
  EXPECT_TRUE(driver.Acted());
  EXPECT_TRUE(closedByClick);
  EXPECT_EQ(GetCapture(), nullptr);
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

// The rows of `image` between columns x0 and x1 that hold ink (dark
// pixels): first and last, or -1 when none.
std::pair<int, int> InkRows(const QImage& image, int x0, int x1, int y0, int y1) {
  int first = -1;
  int last = -1;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (image.pixelColor(x, y).lightness() >= 128) continue;
      if (first < 0) first = y;
      last = y;
      break;
    }
  }
  return {first, last};
}

class TextDialog : public CDialogBase {
 public:
  TextDialog() : CDialogBase(101, "Texts", SIZE{200, 120}) {}
  BOOL OnInitDialog() override {
    group.Create(this, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, RECT{10, 10, 110, 60}, 0, "\xC3\x96");
    check.Create(this, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{10, 70, 110, 86}, 20, "\xC3\x96");
    return TRUE;
  }
  CButton group, check;
};

TEST(Dialog, ControlTextsShowTheFontsFullHeight) {
  // In the dialog font and in a larger one (a desktop's message font).
  LOGFONT large = DefaultDialogFont();
  large.lfHeight = -14;
  for (const LOGFONT& logFont : {DefaultDialogFont(), large}) {
    // "Ö" drawn freely: the rows its dots and letter take.
    std::vector<BYTE> pixels(60 * 60 * 4, 0xFF);
    std::unique_ptr<CDC> free = CDC::CreateOnBits(pixels.data(), 60, 60, 60 * 4, 32);
    std::unique_ptr<CFont> font = CFont::CreateFontIndirect(logFont);
    ASSERT_TRUE(free && font);
    free->SelectObject(font.get());
    free->SetTextColor(RGB(0, 0, 0));
    free->SetBkMode(TRANSPARENT);
    RECT all{0, 0, 60, 60};
    free->DrawText("\xC3\x96", &all, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    const QImage reference(pixels.data(), 60, 60, 60 * 4, QImage::Format_RGB32);
    const auto [refTop, refBottom] = InkRows(reference, 0, 20, 0, 60);
    ASSERT_GE(refTop, 0);
    const int height = refBottom - refTop + 1;
    // The same text as a group box's caption and a check box's text shows
    // every one of those rows: no dot is cut at the top.
    TextDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    dialog.SetDialogFont(logFont);
    const QImage image = dialog.GetWidget()->grab().toImage();
    const auto [groupTop, groupBottom] = InkRows(image, 18, 32, 0, 40);
    EXPECT_EQ(groupBottom - groupTop + 1, height) << logFont.lfHeight;
    const auto [checkTop, checkBottom] = InkRows(image, 28, 42, 60, 100);
    EXPECT_EQ(checkBottom - checkTop + 1, height) << logFont.lfHeight;
    dialog.EndDialog(IDCANCEL);
  }
}

class ChoiceDialog : public CDialogBase {
 public:
  ChoiceDialog() : CDialogBase(102, "Choices", SIZE{200, 120}) {}
  BOOL OnInitDialog() override {
    group.Create(this, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, RECT{4, 4, 196, 116}, 0, "");
    radio.Create(this, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, RECT{10, 20, 150, 40}, 30, "Radio");
    check.Create(this, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{10, 50, 150, 70}, 31, "Check");
    radio.SetCheck(TRUE);
    check.SetCheck(TRUE);
    return TRUE;
  }
  CButton group, radio, check;
};

TEST(Dialog, RadioButtonsAreRoundCheckBoxesSquareAndACaptionlessGroupKeepsItsTopLine) {
  ChoiceDialog dialog;
  ASSERT_TRUE(dialog.CreateModeless());
  const QImage image = dialog.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QColor face = image.pixelColor(100, 100);
  const auto box = [&](const CButton& button, int x, int y) {
    RECT rect{};
    dialog.GetDlgItemRect(static_cast<UINT>(button.GetDlgCtrlID()), &rect);
    const int cy = (rect.top + rect.bottom) / 2;
    return image.pixelColor(rect.left + 1 + x, cy - 6 + y);
  };
  // The box's corner: the frame of the square, the face beside the circle.
  EXPECT_NE(box(dialog.check, 0, 0), face);
  EXPECT_EQ(box(dialog.radio, 0, 0), face);
  EXPECT_EQ(box(dialog.radio, 11, 11), face);
  // The middle of the round box's edges is its outline, not the face.
  EXPECT_NE(box(dialog.radio, 6, 0), face);
  EXPECT_NE(box(dialog.radio, 0, 6), face);
  // Both marks are dark in their middle.
  EXPECT_LT(box(dialog.radio, 6, 6).lightness(), 100);
  EXPECT_LT(box(dialog.check, 6, 6).lightness(), 100);
  // The group's top line runs whole from its left to its right edge.
  int lineRow = -1;
  for (int y = 4; y < 20 && lineRow < 0; ++y) {
    if (image.pixelColor(100, y) != face) lineRow = y;
  }
  ASSERT_GE(lineRow, 0);
  for (int x = 5; x < 195; ++x) EXPECT_NE(image.pixelColor(x, lineRow), face) << x;
  dialog.EndDialog(IDCANCEL);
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

// A dialog's frame is fixed: shown, its size is its least and its most, so
// the window manager offers no handle to stretch it past its controls; a
// size its code gives it later becomes its one size, and a window it sizes
// before it shows keeps that size.
TEST(Dialog, KeepsTheSizeItsCodeGivesItAndNoOther) {
  const auto sizeOf = [](CWindow& window) { return window.GetWidget()->size(); };
  {
    TestDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    QWidget* widget = dialog.GetWidget();
    EXPECT_EQ(widget->minimumSize(), QSize(200, 120));
    EXPECT_EQ(widget->maximumSize(), QSize(200, 120));
    // The window system's own resize is refused.
    widget->resize(400, 300);
    EXPECT_EQ(sizeOf(dialog), QSize(200, 120));
    // The dialog's code may size it: both ways.
    dialog.MoveWindow(10, 10, 260, 150, FALSE);
    EXPECT_EQ(sizeOf(dialog), QSize(260, 150));
    EXPECT_EQ(widget->maximumSize(), QSize(260, 150));
    ASSERT_TRUE(dialog.SetWindowPos(nullptr, 0, 0, 180, 100, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(sizeOf(dialog), QSize(180, 100));
    EXPECT_EQ(widget->minimumSize(), QSize(180, 100));
  }
  {
    // Sized while it starts: shown at that size.
    TestDialog dialog;
    dialog.onInit = [](TestDialog& d) { d.MoveWindow(0, 0, 300, 160, FALSE); };
    QSize shown, most;
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      shown = widget.size();
      most = widget.maximumSize();
      dialog.ok.Click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, QSize(300, 160));
    EXPECT_EQ(most, QSize(300, 160));
  }
  {
    // A dialog made as a child is sized by its parent.
    CWindow parent;
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}));
    TestDialog page;
    ASSERT_TRUE(page.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 120}, 100, ""));
    page.GetWidget()->resize(300, 200);
    EXPECT_EQ(sizeOf(page), QSize(300, 200));
  }
  {
    // A plain top-level window stays free to size.
    CWindow window;
    ASSERT_TRUE(window.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}));
    window.GetWidget()->resize(300, 200);
    EXPECT_EQ(sizeOf(window), QSize(300, 200));
  }
}

}  // namespace
