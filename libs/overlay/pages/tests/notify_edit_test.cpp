// The number field's notices to its page and the undo and redo commands
// its Ctrl+Z and Ctrl+Y send.
#include <gtest/gtest.h>

#include <vector>

#include "libs/overlay/pages/notify_edit.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/ui/gui_test_environment.h"

namespace overlay {
namespace {

class PageWindow : public CWindow {
 public:
  std::vector<DWORD> keys;      // NM_RETURN notices' keys
  std::vector<WPARAM> commands;  // WM_COMMAND ids

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      const auto* notice = reinterpret_cast<const NMNOTIFYEDIT*>(lParam);
      if (notice->hdr.code == NM_RETURN && wParam == 15505) keys.push_back(notice->key);
      return 0;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == 0) {  // menu commands, not control notices
      commands.push_back(wParam);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

TEST(NotifyEditTest, NoticesOnKeyUpAndFocusLossAndUndoRedoCommands) {
  PageWindow page;
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 80}, 0));
  CNotifyEdit edit;
  ASSERT_TRUE(edit.Create(&page, WS_CHILD | WS_VISIBLE, RECT{10, 10, 90, 30}, 15505));
  page.ShowWindow(SW_SHOW);

  edit.SendMessage(WM_KEYUP, 'A', 0);
  edit.SendMessage(WM_KEYUP, 13, 0);
  edit.SendMessage(WM_KEYUP, 25, 0);  // swallowed
  edit.SendMessage(WM_KEYUP, 26, 0);
  edit.SendMessage(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(page.keys, (std::vector<DWORD>{'A', 13, 0}));

  edit.SetWindowText("42");
  edit.SendMessage(WM_CHAR, 25, 0);
  edit.SendMessage(WM_CHAR, 26, 0);
  edit.SendMessage(WM_KEYDOWN, 26, 0);
  PumpMessages();
  EXPECT_EQ(page.commands, (std::vector<WPARAM>{ID_EDIT_REDO, ID_EDIT_UNDO}));
  EXPECT_EQ(edit.GetWindowText(), "42");  // the control characters typed nothing
}

}  // namespace
}  // namespace overlay
