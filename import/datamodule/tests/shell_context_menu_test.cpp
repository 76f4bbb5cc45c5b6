// The context menu host against a recording shell menu: the last shell item
// put into the program's menu with the command range, a refused query, the
// invoke record, the text limit, and the subclassing that routes owner-drawn
// items, menu characters and help texts while a menu is tracked.

#include "import/datamodule/shell_context_menu.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/controls/menu.h"
#include "platform/ui/controls/owner_draw.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/menu_driver.h"

namespace {

// One object answers for the whole family of menu interfaces and records what it is handed. It
// lives on the test's stack, so Release just counts down and does not delete. The count starts at
// 1 for the test itself, which lets a test compare refs before and after to see whether the host
// balanced its references.
class FakeShellMenu final : public IContextMenu3 {
 public:
  // A successful query adds a reference that the caller has to release. An unknown id sets the out
  // pointer to null before it fails, so no stale pointer is left behind.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IContextMenu || riid == IID_IContextMenu2 || riid == IID_IContextMenu3) {
      *object = static_cast<IContextMenu3*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }

  // Puts two items in at the given position, with ids first and first + 1. The positive return
  // value is the number of ids used, from which the host works out its range: with first at 10000
  // a result of 2 gives 10001 as the last id.
  HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT, UINT) override {
    if (refuse) return E_FAIL;
    menu->InsertMenu(index, MF_BYPOSITION | MF_STRING, first, "Open");
    menu->InsertMenu(index + 1, MF_BYPOSITION | MF_STRING, first + 1, lastText);
    return 2;
  }
  HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override {
    invoked.push_back(*info);
    return S_OK;
  }
  // The two commands have their help text in different forms: offset 1 has just the wide one,
  // offset 0 just the narrow one. The host has to cope with both.
  HRESULT GetCommandString(UINT_PTR command, UINT kind, UINT*, char* name, UINT size) override {
    if (command == 1 && kind == GCS_HELPTEXTW) {
      const std::u16string text = u"Shows the item's properties";
      auto* out = reinterpret_cast<WCHAR*>(name);
      // Size is used as a count of WCHARs, not bytes. The loop runs one step past the text so that
      // the terminating zero is written as well.
      for (UINT i = 0; i < size && i <= text.size(); ++i) out[i] = i < text.size() ? text[i] : 0;
      return S_OK;
    }
    if (command == 0 && kind == GCS_HELPTEXTA) {
      std::snprintf(name, size, "Opens the item");
      return S_OK;
    }
    // A wide request for offset 0 succeeds without writing to the buffer. A caller therefore can't
    // take S_OK as proof of a text and has to prepare the buffer beforehand.
    return kind == GCS_HELPTEXTW ? S_OK : E_FAIL;
  }
  HRESULT HandleMenuMsg(UINT message, WPARAM, LPARAM) override {
    menuMessages.push_back(message);
    return S_OK;
  }
  HRESULT HandleMenuMsg2(UINT message, WPARAM, LPARAM, LRESULT* result) override {
    menuMessages.push_back(message);
    // A recognisable value that the WM_MENUCHAR check expects back from SendMessage, which shows
    // that the shell's result travels through the host unchanged.
    if (result) *result = 0x00030001;
    return S_OK;
  }

  std::atomic<ULONG> refs{1};
  bool refuse = false;
  std::string lastText = "Properties";
  std::vector<CMINVOKECOMMANDINFO> invoked;
  std::vector<UINT> menuMessages;
};

// Stands in for the frame that shows help texts. The text is copied while the message is handled,
// so the sender's buffer may go away afterwards.
class StatusFrame : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SETMESSAGESTRING) {
      status.emplace_back(reinterpret_cast<const char*>(lParam));
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<std::string> status;
};

// Notes the menu messages that get as far as the window's own procedure. Whatever the host's
// subclassing keeps for itself is absent from seen, so the vector tells the two routes apart.
class OwnerWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_MENUSELECT || message == WM_MENUCHAR || message == WM_MEASUREITEM) seen.push_back(message);
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> seen;
};

// Fills positions 0 to 2, which is why the tests ask for the shell item at position 3. Both
// command ids lie outside the ranges the tests offer to the shell.
CMenu& ProgramMenu(CMenu& menu) {
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 32816, "Add To Project");
  menu.AppendMenu(MF_STRING, 32876, "E-Mail...");
  menu.AppendMenu(MF_SEPARATOR);
  return menu;
}

TEST(ShellContextMenuTest, TheLastShellItemJoinsTheMenuWithItsRange) {
  FakeShellMenu shell;
  CMenu menu;
  ProgramMenu(menu);
  {
    CShellContextMenu host;
    EXPECT_FALSE(host.AddLastShellItem(&menu, 3, 10000, 11000));  // no menu yet
    ASSERT_TRUE(host.Attach(&shell, nullptr));
    // Attaching takes a reference of the host's own, so the count goes from 1 to 2.
    EXPECT_EQ(shell.refs, 2u);
    ASSERT_TRUE(host.AddLastShellItem(&menu, 3, 10000, 11000));
    EXPECT_EQ(host.GetFirstId(), 10000u);
    EXPECT_EQ(host.GetLastId(), 10001u);  // first + 2 - 1
    // The fake offers two items but the program's menu grows by one, from 3 to 4: the shell's
    // first item, Open, stays out.
    ASSERT_EQ(menu.GetMenuItemCount(), 4);
    EXPECT_EQ(menu.GetMenuString(3, MF_BYPOSITION), "Properties");
    // The item keeps the id the shell gave it. That matters for invoking, where the offset is
    // found again as 10001 - 10000 = 1.
    EXPECT_EQ(menu.GetMenuItemID(3), 10001u);
    EXPECT_TRUE(host.IsOwnCommand(10001));
    // The range ends at the last id the shell used, not at the 11000 that was offered.
    EXPECT_FALSE(host.IsOwnCommand(10002));
    EXPECT_FALSE(host.IsOwnCommand(32816));

    // The invoke record: the design's size, the offset as an integer verb.
    EXPECT_TRUE(host.InvokeCommand(10001));
    // A command outside the range is refused before it reaches the shell, so the record count
    // below stays at 1.
    EXPECT_FALSE(host.InvokeCommand(32816));
    ASSERT_EQ(shell.invoked.size(), 1u);
    // A literal and not sizeof, whose value changes with the pointer width.
    EXPECT_EQ(shell.invoked[0].cbSize, 36u);
    EXPECT_EQ(shell.invoked[0].fMask, 0u);
    // The verb field is a string pointer that may carry a small integer instead. It has to be told
    // apart first, since reading the integer 1 as a string address would crash.
    EXPECT_TRUE(IsIntResource(shell.invoked[0].lpVerb));
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(shell.invoked[0].lpVerb), 1u);
    EXPECT_EQ(shell.invoked[0].nShow, SW_SHOWNORMAL);

    std::string help;
    EXPECT_TRUE(host.GetHelpText(10001, &help));
    EXPECT_EQ(help, "Shows the item's properties");
    EXPECT_TRUE(host.GetHelpText(10000, &help));
    EXPECT_EQ(help, "Opens the item");
    host.Release();
    EXPECT_FALSE(host.IsOwnCommand(10001));
  }
  // Release and the host's destructor together give back exactly one reference. A second release
  // would leave 0 here.
  EXPECT_EQ(shell.refs, 1u);
}

// On failure the range must stay 0 to 0 and the menu must keep its three entries. Otherwise the
// first id offered, 57600, would count as the shell's although no item carries it.
TEST(ShellContextMenuTest, ARefusedQueryLeavesTheMenuAndNoRange) {
  FakeShellMenu shell;
  shell.refuse = true;
  CMenu menu;
  ProgramMenu(menu);
  CShellContextMenu host;
  host.Attach(&shell, nullptr);
  EXPECT_FALSE(host.AddLastShellItem(&menu, 3, 57600, 58600));
  EXPECT_EQ(menu.GetMenuItemCount(), 3);
  EXPECT_EQ(host.GetFirstId(), 0u);
  EXPECT_EQ(host.GetLastId(), 0u);
  EXPECT_FALSE(host.IsOwnCommand(57600));
  EXPECT_FALSE(host.InvokeCommand(57600));
}

TEST(ShellContextMenuTest, LongItemTextsAreKeptToTheLimitWithoutSplittingACharacter) {
  FakeShellMenu shell;
  // The accented letter takes two bytes, C3 and A9, after 1023 single-byte letters. A plain cut
  // after 1024 bytes would keep a lone C3, which is no valid UTF-8, so the expected text ends
  // before the whole letter.
  shell.lastText = std::string(1023, 'p') + "\xc3\xa9" + std::string(500, 'q');
  CMenu menu;
  ProgramMenu(menu);
  CShellContextMenu host;
  host.Attach(&shell, nullptr);
  ASSERT_TRUE(host.AddLastShellItem(&menu, 3, 10000, 11000));
  EXPECT_EQ(menu.GetMenuString(3, MF_BYPOSITION), std::string(1023, 'p'));
}

TEST(ShellContextMenuTest, SubclassingRoutesMenuMessagesAndHelpTextsToTheFrame) {
  FakeShellMenu shell;
  StatusFrame frame;
  ASSERT_TRUE(frame.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}));
  OwnerWindow owner;
  ASSERT_TRUE(owner.Create(&frame, WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100}));
  const HWND hwnd = owner.GetSafeHwnd();
  CMenu menu;
  ProgramMenu(menu);
  CShellContextMenu host;
  // The window given here receives the help texts. The window whose messages are intercepted is a
  // different one, named later through SetOwnerWindow.
  host.Attach(&shell, frame.GetSafeHwnd());
  ASSERT_TRUE(host.AddLastShellItem(&menu, 3, 10000, 11000));

  host.SetOwnerWindow(hwnd);
  // The property leads from the window handle back to the host, since a window procedure is given
  // no object of its own to work with.
  EXPECT_EQ(GetProp(hwnd, kShellContextMenuProp), &host);
  EXPECT_NE(GetWindowProc(hwnd), &OwnWindowProc);

  // The shell's item: its help text; a separator: the empty text; another
  // item and the menu's close: the window's own.
  ::SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(10001, 0), reinterpret_cast<LPARAM>(&menu));
  ::SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(2, MF_SEPARATOR), reinterpret_cast<LPARAM>(&menu));
  ::SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(32816, 0), reinterpret_cast<LPARAM>(&menu));
  ::SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(frame.status, (std::vector<std::string>{"Shows the item's properties", ""}));
  // Of the four messages, the ones for 32816 and for the menu's close got through. The shell item
  // and the separator were answered by the host and not passed on.
  EXPECT_EQ(owner.seen, (std::vector<UINT>{WM_MENUSELECT, WM_MENUSELECT}));

  // A pop-up item speaks for its sub-menu's first command.
  CMenu sub;
  // For a pop-up entry the low word of WM_MENUSELECT is a position, not a command id. The host has
  // to look up entry 0 of the outer menu and take the id 10000 from the sub-menu behind it.
  sub.CreatePopupMenu();
  sub.AppendMenu(MF_STRING, 10000, "Open");
  CMenu withPopup;
  withPopup.CreatePopupMenu();
  withPopup.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&sub), "More");
  ::SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), reinterpret_cast<LPARAM>(&withPopup));
  EXPECT_EQ(frame.status.back(), "Opens the item");

  // Owner-drawn menu items and menu characters go to the shell's menu.
  MEASUREITEMSTRUCT measure;
  // WM_MEASUREITEM also comes from owner-drawn controls, and this type marks the request as one
  // for a menu item.
  measure.CtlType = ODT_MENU;
  EXPECT_EQ(::SendMessage(hwnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)), TRUE);
  EXPECT_EQ(::SendMessage(hwnd, WM_MENUCHAR, 'x', reinterpret_cast<LPARAM>(&menu)), 0x00030001);
  EXPECT_EQ(shell.menuMessages, (std::vector<UINT>{WM_MEASUREITEM, WM_MENUCHAR}));

  // Ending the subclassing puts the window's own procedure back.
  host.SetOwnerWindow(nullptr);
  EXPECT_EQ(GetProp(hwnd, kShellContextMenuProp), nullptr);
  EXPECT_EQ(GetWindowProc(hwnd), &OwnWindowProc);
  ::SendMessage(hwnd, WM_MENUCHAR, 'x', 0);
  // The count is still 2, so the last WM_MENUCHAR no longer reached the shell's menu.
  EXPECT_EQ(shell.menuMessages.size(), 2u);

  // WM_DESTROY ends a subclassing still running.
  host.SetOwnerWindow(hwnd);
  // The window goes while the host still points at it. The host must drop the handle by itself, or
  // its later clean-up would touch a window that no longer exists.
  owner.DestroyWindow();
  EXPECT_EQ(host.GetSubclassedWindow(), nullptr);
  frame.DestroyWindow();
}

TEST(ShellContextMenuTest, ATrackedMenuShowsTheShellItemsHelpAndReturnsItsId) {
  FakeShellMenu shell;
  StatusFrame frame;
  ASSERT_TRUE(frame.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}));
  CMenu menu;
  ProgramMenu(menu);
  CShellContextMenu host;
  host.Attach(&shell, frame.GetSafeHwnd());
  ASSERT_TRUE(host.AddLastShellItem(&menu, 3, 10000, 11000));
  // Here the frame has both parts: it owns the tracked menu and it receives the help texts.
  host.SetOwnerWindow(frame.GetSafeHwnd());
  // Sends the key straight to the widget of the outermost open menu, so it does not depend on
  // keyboard focus. With no menu open it does nothing.
  auto key = [](int k) {
    QWidget* target = GetMenuWindow(0) ? GetMenuWindow(0)->GetWidget() : nullptr;
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
  };
  // Up from the top wraps to the last item, the shell's.
  MenuDriver driver({[&] { key(Qt::Key_Up); }, [&] { key(Qt::Key_Return); }});
  // The call blocks until the menu closes, so the driver with its key steps has to exist
  // beforehand. TPM_RETURNCMD makes the result the chosen id rather than a success flag.
  const BOOL chosen = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 10, 10, &frame);
  host.SetOwnerWindow(nullptr);
  EXPECT_FALSE(driver.Cancelled());
  EXPECT_EQ(static_cast<UINT>(chosen), 10001u);
  // Stops the test here if no text arrived, because front() on an empty vector is undefined.
  ASSERT_FALSE(frame.status.empty());
  EXPECT_EQ(frame.status.front(), "Shows the item's properties");
  EXPECT_TRUE(host.InvokeCommand(static_cast<UINT>(chosen)));
  frame.DestroyWindow();
}

}  // namespace
