// The add-progress dialog: its caption, texts and place over the main
// window, the path cut to 60 bytes, Cancel's answer, one dialog at a time
// with the "OK for all" flags cleared on each opening, and the message
// handling while files are added: the dialog's own clicks and every
// repaint pass, clicks and posted messages for other windows are dropped.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include "burning/manager/dialogs/file_info_dlg.h"
#include "platform/ui/window/window.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// A window that counts clicks, posted messages and paints.
class CountingWindow : public CWindow {
 public:
  int clicks = 0;
  int posted = 0;
  int paints = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_LBUTTONDOWN) ++clicks;
    if (message == WM_APP + 5) ++posted;
    return CWindow::WindowProc(message, wParam, lParam);
  }
  void OnPaint(CDC&) override { ++paints; }
};

void PostClick(QWidget* widget, QPoint at) {
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, widget->mapToGlobal(at),
                                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at),
                                                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

class FileInfoDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(main.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{100, 80, 900, 680}));
  }
  void TearDown() override { CloseAddProgress(); }

  CountingWindow main;
};

TEST_F(FileInfoDlgTest, OpensOverTheMainWindowWithItsTexts) {
  ASSERT_EQ(OpenAddProgress(&main), 1);
  CFileInfoDlg* dialog = GetAddProgress();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->IsWindowVisible());
  EXPECT_EQ(dialog->GetWindowText(), "Add files to project");
  EXPECT_EQ(dialog->GetDlgItemText(IDC_FILE_INFO_NAME), "N/A");
  EXPECT_EQ(dialog->GetAnswer(), -1);
  RECT rect{};
  dialog->GetWindowRect(&rect);
  RECT client{};
  dialog->GetClientRect(&client);
  const int height = rect.bottom - rect.top;
  const int width = rect.right - rect.left;
  EXPECT_EQ(width, dialog->GetDialogSize().cx);
  EXPECT_EQ(height, dialog->GetDialogSize().cy + CFileInfoDlg::kExtraHeight);
  // Centred across the main window, 15 pixels above its middle.
  EXPECT_EQ(rect.left + width / 2, 500);
  EXPECT_EQ(rect.top + height / 2, 380 - CFileInfoDlg::kAboveCentre);

  const std::string longPath = "/home/user/Music/" + std::string(30, 'a') + "/" + std::string(30, 'b') + "/song.mp3";
  dialog->SetFileName(longPath);
  const std::string shown = dialog->GetDlgItemText(IDC_FILE_INFO_NAME);
  EXPECT_LE(shown.size(), kFileInfoPathBytes);
  EXPECT_EQ(shown, "/.../" + std::string(30, 'b') + "/song.mp3");
}

TEST_F(FileInfoDlgTest, OneDialogAtATimeAndEachOpeningClearsTheFlags) {
  ASSERT_EQ(OpenAddProgress(&main), 1);
  CFileInfoDlg* first = GetAddProgress();
  const HWND firstHwnd = first->GetSafeHwnd();
  AddFlowOkForAllExisting() = true;
  AddFlowOkForAllRefused() = true;
  ASSERT_EQ(OpenAddProgress(&main), 1);
  EXPECT_FALSE(IsWindow(firstHwnd));
  EXPECT_FALSE(AddFlowOkForAllExisting());
  EXPECT_FALSE(AddFlowOkForAllRefused());
  CloseAddProgress();
  EXPECT_EQ(GetAddProgress(), nullptr);
  EXPECT_EQ(ShowAddProgressFile("/music/a.mp3"), -1);
}

TEST_F(FileInfoDlgTest, WhileAddingOnlyTheDialogsInputAndRepaintsPass) {
  ASSERT_EQ(OpenAddProgress(&main), 1);
  CFileInfoDlg* dialog = GetAddProgress();
  PumpMessages();
  const int paints = main.paints;
  // A click and a posted message for the main window, a repaint of it,
  // and a click on Cancel.
  PostClick(main.GetWidget(), QPoint(20, 20));
  main.PostMessage(WM_APP + 5);
  main.Invalidate();
  CWindow* cancel = dialog->GetDlgItem(IDCANCEL);
  ASSERT_TRUE(cancel);
  PostClick(cancel->GetWidget(), QPoint(5, 5));
  EXPECT_EQ(ShowAddProgressFile("/music/b.wav"), 3);
  EXPECT_EQ(dialog->GetDlgItemText(IDC_FILE_INFO_NAME), "/music/b.wav");
  EXPECT_EQ(main.clicks, 0);
  EXPECT_EQ(main.posted, 0);
  EXPECT_GT(main.paints, paints);
  // After the add, the main window hears clicks again.
  PostClick(main.GetWidget(), QPoint(20, 20));
  PumpMessages();
  EXPECT_EQ(main.clicks, 1);
}

}  // namespace
