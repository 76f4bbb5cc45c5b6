// The folder view on a private folder, hosted by a recording browser: its
// columns and order, IncludeObject, the browser asked with 0x407, selection
// changes and the default command (taken by the browser or run by the view:
// a folder through BrowseObject, a file with its program), Delete to the
// trash after the question with a failure that names the file, renaming in
// place, Ctrl+C, Ctrl+X and Ctrl+V through its accelerators, the item and
// background menus, an unreadable folder refused, and the shortcut object.

#include "platform/shell/view/shell_folder_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/shell/shell_launcher.h"
#include "platform/shell/shell_link.h"
#include "platform/shell/shell_namespace.h"
#include "platform/shell/shell_pidl.h"
#include "platform/shell/view/shell_view_objects.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_ctrl.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/menu_driver.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the program launcher, so the default command on a file leaves its path in `opened`
// and no program starts. SetUp installs it and TearDown puts the previous one back.
class ViewLauncher : public IShellLauncher {
 public:
  int Open(const std::string& path, const std::string&) override {
    opened.push_back(path);
    return 42;
  }
  bool ShowInFolder(const std::string&) override { return true; }
  std::vector<std::string> opened;
};

// A browser window that records what the view asks of it.
class TestBrowser : public CWindow, public IShellBrowser, public ICommDlgBrowser {
 public:
  // IUnknown (one count for both parts; the object is the test's)
  HRESULT QueryInterface(REFIID riid, void** out) override {
    // Both bases bring their own IUnknown, so each answer must be cast to the matching base.
    // IUnknown goes through IShellBrowser every time, since COM expects one identity pointer per
    // object. Clearing `commDlg` hides ICommDlgBrowser, as a plain browser would.
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IShellBrowser) {
      *out = static_cast<IShellBrowser*>(this);
    } else if (riid == IID_ICommDlgBrowser && commDlg) {
      *out = static_cast<ICommDlgBrowser*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  // IOleWindow
  HRESULT GetWindow(HWND* window) override {
    *window = GetSafeHwnd();
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IShellBrowser
  HRESULT InsertMenusSB(HMENU, void*) override { return E_NOTIMPL; }
  HRESULT SetMenuSB(HMENU, HANDLE, HWND) override { return E_NOTIMPL; }
  HRESULT RemoveMenusSB(HMENU) override { return E_NOTIMPL; }
  HRESULT SetStatusTextSB(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT EnableModelessSB(BOOL) override { return E_NOTIMPL; }
  HRESULT TranslateAcceleratorSB(MSG*, WORD) override { return E_NOTIMPL; }
  HRESULT BrowseObject(PCUITEMID_CHILD list, UINT) override {
    std::string path;
    ShellPathFromIDList(list, &path);
    browsed.push_back(path);
    return S_OK;
  }
  HRESULT GetViewStateStream(DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetControlWindow(UINT, HWND*) override { return E_NOTIMPL; }
  HRESULT SendControlMsg(UINT, UINT, WPARAM, LPARAM, LRESULT*) override { return E_NOTIMPL; }
  HRESULT QueryActiveShellView(IShellView**) override { return E_NOTIMPL; }
  HRESULT OnViewWindowActive(IShellView*) override { return E_NOTIMPL; }
  HRESULT SetToolbarItems(void*, UINT, UINT) override { return E_NOTIMPL; }
  // ICommDlgBrowser
  HRESULT OnDefaultCommand(IShellView*) override {
    ++defaultCommands;
    // S_OK tells the view that the command is dealt with. The failure code sends it on to open the
    // item itself.
    return takeDefault ? S_OK : E_NOTIMPL;
  }
  HRESULT OnStateChange(IShellView*, ULONG change) override {
    changes.push_back(change);
    return E_NOTIMPL;
  }
  // The item is a child list, so it is joined to `folder` before its path is compared by suffix.
  // Every string ends with the empty string, so without the `empty()` test an unset `excluded`
  // would hide each item.
  HRESULT IncludeObject(IShellView*, PCUITEMID_CHILD item) override {
    ++included;
    std::string path;
    CShellPidl absolute;
    absolute.Combine(folder, item);
    return absolute.GetPath().ends_with(excluded) && !excluded.empty() ? S_FALSE : S_OK;
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == CWM_GETISHELLBROWSER) {
      ++asked;
      // The static_cast must come first: it moves the pointer from the TestBrowser object to its
      // IShellBrowser part. Casting `this` straight to LRESULT would hand over a different
      // address.
      return reinterpret_cast<LRESULT>(static_cast<IShellBrowser*>(this));
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }

  ULONG refs = 0;
  bool commDlg = true;
  bool takeDefault = false;
  int asked = 0;
  int included = 0;
  int defaultCommands = 0;
  std::string excluded;
  CShellPidl folder;
  std::vector<ULONG> changes;
  std::vector<std::string> browsed;
};

// A window procedure is a plain function with no context of its own, so the accelerator test
// passes it the view and the list's former procedure through these two globals.
IShellView* g_acceleratorView = nullptr;
WNDPROC g_listProc = nullptr;
// The browser's part in key handling: the view's accelerators first.
LRESULT AcceleratorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The key goes on to the list's former procedure whatever the view answers, so the list sees the
  // keys that were accelerators too.
  if (message == WM_KEYDOWN && g_acceleratorView) {
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    g_acceleratorView->TranslateAccelerator(&msg);
  }
  return CallWindowProc(g_listProc, hwnd, message, wParam, lParam);
}

class FolderViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallShellViewObjects();
    m_dir = corvala::testing::MakeTempDir("folderview");
    // The names are picked to tell orders apart: by bytes "Sub" comes before "alpha" and "c10.jpg"
    // before "c9.jpg", while the view is expected to show both pairs the other way round.
    fs::create_directories(m_dir / "Sub");
    fs::create_directories(m_dir / "alpha");
    std::ofstream(m_dir / "b.txt") << std::string(1500, 'b');
    std::ofstream(m_dir / "c10.jpg") << "j";
    std::ofstream(m_dir / "c9.jpg") << "j";
    std::ofstream(m_dir / "skip.me") << "s";
    m_previousLauncher = SetShellLauncher(&m_launcher);
    // The handler captures the fixture, so TearDown has to remove it before the fixture goes. It
    // reads `m_answer` at the time of each question, which lets a test change the answer between
    // two keys.
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
      m_boxes.push_back(caption + ": " + text);
      return m_answer;
    });
    ASSERT_TRUE(m_browser.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 700, 500}));
    m_browser.folder = CShellPidl(m_dir.string(), nullptr);
  }
  void TearDown() override {
    // The view was given a pointer to `m_browser`, so it goes first, while the browser window
    // still exists. Pending events run before the launcher and the message box handler are
    // restored, so late work still meets the recording ones.
    if (m_view) {
      m_view->DestroyViewWindow();
      m_view->Release();
    }
    m_browser.DestroyWindow();
    PumpPending();
    SetShellLauncher(m_previousLauncher);
    SetMessageBoxHandler(m_previousBox);
    fs::remove_all(m_dir);
  }

  // Follows the path a real host takes: path to item list, list to folder, folder to view object,
  // view object to window. It overwrites `m_view` without releasing it, so a test that opens a
  // second folder must first destroy and release the first view.
  HRESULT Open(const fs::path& dir) {
    CShellPidl list(dir.string(), nullptr);
    CShellFolderPtr folder;
    if (!folder.FromPath(list)) return E_FAIL;
    void* out = nullptr;
    HRESULT hr = folder.Folder()->CreateViewObject(m_browser.GetSafeHwnd(), IID_IShellView, &out);
    if (hr != S_OK) return hr;
    // Stored before the window is created, so that TearDown releases the view even when
    // CreateViewWindow fails.
    m_view = static_cast<IShellView*>(out);
    FOLDERSETTINGS settings;
    settings.ViewMode = FVM_DETAILS;
    settings.fFlags = FWF_SNAPTOGRID;
    RECT rect{0, 0, 700, 500};
    HWND window = nullptr;
    hr = m_view->CreateViewWindow(nullptr, &settings, &m_browser, &rect, &window);
    if (hr == S_OK) {
      // The list is the child with control id 1 of the view's window. A child of another class
      // would leave `m_list` null.
      m_list = dynamic_cast<CListCtrl*>(CWindow::FromHandle(window)->GetDlgItem(1));
    }
    return hr;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < m_list->GetItemCount(); ++i) names.push_back(m_list->GetItemText(i, 0));
    return names;
  }
  // Gives the row whose first column equals the name, or -1 when there is none.
  int Find(const std::string& name) const {
    for (int i = 0; i < m_list->GetItemCount(); ++i) {
      if (m_list->GetItemText(i, 0) == name) return i;
    }
    return -1;
  }
  void Select(const std::string& name) {
    // Index -1 addresses every row, which clears the old selection first. The name must be in the
    // list: a -1 from Find in the next call would select every row.
    m_list->SetItemState(-1, 0, LVIS_SELECTED);
    m_list->SetItemState(Find(name), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  void CtrlKey(Qt::Key key) {
    // Sent as Qt key events, not as WM_KEYDOWN, so that the Ctrl state travels with the key.
    // sendEvent returns after delivery, so a test can check the effect at once.
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QCoreApplication::sendEvent(m_list->GetWidget(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
    QCoreApplication::sendEvent(m_list->GetWidget(), &release);
  }
  // The tracked menu's texts, then cancelled.
  std::vector<std::string> MenuAt(POINT client) {
    std::vector<std::string> texts;
    // The step is handed over before the right click, because a tracked menu holds the caller
    // until it closes. It reads the menu while that is open, then ends it so that the click can
    // return.
    MenuDriver driver({[&] {
      CMenu* menu = GetTrackedMenu(0);
      if (!menu) return;
      for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        std::string text = menu->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION);
        const UINT state = menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
        // Separators become "-" and disabled items get a suffix, so one comparison of strings
        // checks order, grouping and state together.
        if (state & MF_SEPARATOR) text = "-";
        if (state & MF_GRAYED) text += " (grayed)";
        texts.push_back(text);
      }
      EndMenu();
    }});
    m_list->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(client.x, client.y));
    m_list->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    PumpPending();
    return texts;
  }
  POINT RowPoint(const std::string& name) {
    RECT row{};
    m_list->GetItemRect(Find(name), &row);
    // The middle of the row, near its left edge: a row from 40 to 60 gives the point (20, 50).
    return POINT{20, (row.top + row.bottom) / 2};
  }

  fs::path m_dir;
  TestBrowser m_browser;
  IShellView* m_view = nullptr;
  // Found in the view's window by Open and never deleted here. It is of no use after
  // DestroyViewWindow until Open sets it again.
  CListCtrl* m_list = nullptr;
  ViewLauncher m_launcher;
  IShellLauncher* m_previousLauncher = nullptr;
  MessageBoxHandler m_previousBox;
  // One "caption: text" entry per message box, in the order shown. Tests use both the count and
  // the position.
  std::vector<std::string> m_boxes;
  int m_answer = IDYES;
};

TEST_F(FolderViewTest, ListsTheFolderInItsOrderWithTheBrowsersSay) {
  // The slash makes the suffix match a whole file name, so a file called "noskip.me" would stay in
  // the list.
  m_browser.excluded = "/skip.me";
  ASSERT_EQ(Open(m_dir), S_OK);
  ASSERT_NE(m_list, nullptr);
  EXPECT_EQ(m_list->GetDlgCtrlID(), 1u);
  EXPECT_TRUE(m_list->GetStyle() & LVS_EDITLABELS);
  EXPECT_GE(m_browser.asked, 1);
  // Two folders and four files: the browser is asked about the excluded item too, though only five
  // rows follow.
  EXPECT_EQ(m_browser.included, 6);
  // Folders first, names without case, digit runs by value; the excluded
  // item is not shown.
  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "Sub", "b.txt", "c9.jpg", "c10.jpg"}));
  std::vector<std::string> columns;
  for (int c = 0; c < m_list->GetColumnCount(); ++c) columns.push_back(m_list->GetColumnText(c));
  EXPECT_EQ(columns, (std::vector<std::string>{"Name", "Size", "Type", "Date Modified"}));
  // The file has 1500 bytes. With 1024 bytes to the KB that is about 1.46, so the expected text
  // means rounding up, not to the nearest.
  EXPECT_EQ(m_list->GetItemText(Find("b.txt"), 1), "2 KB");
  EXPECT_EQ(m_list->GetItemText(Find("alpha"), 1), "");
  EXPECT_EQ(m_list->GetItemText(Find("alpha"), 2), "Folder");
  EXPECT_FALSE(m_list->GetItemText(Find("c9.jpg"), 2).empty());
  // The time depends on the run, so only the length is compared: 16 characters, as in the sample.
  EXPECT_EQ(m_list->GetItemText(Find("c9.jpg"), 3).size(), std::string("2026-01-01 00:00").size());
  FOLDERSETTINGS settings;
  ASSERT_EQ(m_view->GetCurrentInfo(&settings), S_OK);
  EXPECT_EQ(settings.ViewMode, FVM_DETAILS);
  EXPECT_EQ(settings.fFlags, FWF_SNAPTOGRID);

  // SelectItem finds an item by its relative list.
  CShellPidl item((m_dir / "c10.jpg").string(), nullptr);
  // GetLastItem gives the part relative to the folder, which is what SelectItem looks for; the
  // full list starts further up.
  EXPECT_EQ(m_view->SelectItem(item.GetLastItem(), SVSI_FOCUSED), S_OK);
  EXPECT_EQ(m_list->GetNextItem(-1, LVNI_FOCUSED), Find("c10.jpg"));
}

TEST_F(FolderViewTest, SelectionChangesAndTheDefaultCommand) {
  ASSERT_EQ(Open(m_dir), S_OK);
  Select("b.txt");
  EXPECT_FALSE(m_browser.changes.empty());
  EXPECT_EQ(m_browser.changes.back(), CDBOSC_SELCHANGE);
  void* data = nullptr;
  ASSERT_EQ(m_view->GetItemObject(SVGIO_SELECTION, IID_IDataObject, &data), S_OK);
  // GetItemObject hands out a reference that the caller must give back. Only success is of
  // interest here, so it is released at once.
  static_cast<IDataObject*>(data)->Release();

  // The browser takes the default command: the view does nothing more.
  m_browser.takeDefault = true;
  m_list->SendMessage(WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(m_browser.defaultCommands, 1);
  EXPECT_TRUE(m_launcher.opened.empty());
  // It does not: the view opens a file with its program, a folder through
  // the browser.
  m_browser.takeDefault = false;
  m_list->SendMessage(WM_KEYDOWN, VK_RETURN, 1);
  // Exactly one path shows that the second Enter opened the file and that the first, taken by the
  // browser, did not.
  EXPECT_EQ(m_launcher.opened, std::vector<std::string>{(m_dir / "b.txt").string()});
  Select("Sub");
  const POINT row = RowPoint("Sub");
  m_list->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(row.x, row.y));
  EXPECT_EQ(m_browser.browsed, std::vector<std::string>{(m_dir / "Sub").string()});
  // No selection: nothing to take.
  m_list->SetItemState(-1, 0, LVIS_SELECTED);
  // Reset first, so that the null check below proves the refused call left no pointer, not that
  // the old one was cleared.
  data = nullptr;
  EXPECT_NE(m_view->GetItemObject(SVGIO_SELECTION, IID_IDataObject, &data), S_OK);
  EXPECT_EQ(data, nullptr);
}

TEST_F(FolderViewTest, DeleteAsksThenTrashesAndNamesAFileThatFails) {
  if (!corvala::testing::HaveTool("gio")) GTEST_SKIP() << "gio is not installed";
  ASSERT_EQ(Open(m_dir), S_OK);
  Select("c9.jpg");
  // Declining still adds a message box entry. The question for the second Delete is therefore
  // entry 1, and the count is two after both.
  m_answer = IDNO;
  m_list->SendMessage(WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_TRUE(fs::exists(m_dir / "c9.jpg"));
  m_answer = IDYES;
  m_list->SendMessage(WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_FALSE(fs::exists(m_dir / "c9.jpg"));
  EXPECT_EQ(Find("c9.jpg"), -1);
  // Needs XDG_DATA_HOME set, as a path cannot be built from a null pointer. It must also be the
  // test's own directory, since the whole trash below it is removed at the end.
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
  EXPECT_TRUE(fs::exists(trash / "files" / "c9.jpg"));
  EXPECT_TRUE(fs::exists(trash / "info" / "c9.jpg.trashinfo"));
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_NE(m_boxes[1].find("c9.jpg"), std::string::npos);
  // A file gone from under the view: the failure names it.
  Select("c10.jpg");
  // Removed behind the view's back after the row was selected, so Delete still acts on it. The
  // question is entry 2 and the failure entry 3, which makes four in all.
  fs::remove(m_dir / "c10.jpg");
  m_list->SendMessage(WM_KEYDOWN, VK_DELETE, 1);
  ASSERT_EQ(m_boxes.size(), 4u);
  EXPECT_NE(m_boxes[3].find((m_dir / "c10.jpg").string()), std::string::npos);
  fs::remove_all(trash);
}

TEST_F(FolderViewTest, RenamesInPlace) {
  ASSERT_EQ(Open(m_dir), S_OK);
  Select("b.txt");
  m_list->SendMessage(WM_KEYDOWN, 0x71, 1);  // F2
  ASSERT_TRUE(m_list->IsEditingLabel());
  // Starting the edit moves the focus to the label's edit control, which is how the test gets hold
  // of it.
  auto* edit = dynamic_cast<CEdit*>(GetFocus());
  ASSERT_NE(edit, nullptr);
  edit->SetText("renamed.txt");
  edit->SendMessage(WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_TRUE(fs::exists(m_dir / "renamed.txt"));
  EXPECT_FALSE(fs::exists(m_dir / "b.txt"));
  EXPECT_NE(Find("renamed.txt"), -1);
  // A name with a slash is refused.
  Select("renamed.txt");
  m_list->SendMessage(WM_KEYDOWN, 0x71, 1);
  edit = dynamic_cast<CEdit*>(GetFocus());
  ASSERT_NE(edit, nullptr);
  // Taken as a path, this name would move the file to the parent folder, so the test checks there
  // as well as for the old name.
  edit->SetText("../out.txt");
  edit->SendMessage(WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_TRUE(fs::exists(m_dir / "renamed.txt"));
  EXPECT_FALSE(fs::exists(m_dir.parent_path() / "out.txt"));
  // The accepted rename shows no box, so the single entry belongs to the refused one.
  EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(FolderViewTest, AcceleratorsCopyCutAndPaste) {
  ASSERT_EQ(Open(m_dir), S_OK);
  g_acceleratorView = m_view;
  // SetWindowProc returns the procedure it replaces. AcceleratorProc passes every message on to
  // it, so it has to be kept.
  g_listProc = SetWindowProc(m_list->GetSafeHwnd(), &AcceleratorProc);
  // Ctrl+C puts the selection's file list on the clipboard.
  Select("b.txt");
  CtrlKey(Qt::Key_C);
  COleDataObject clipboard;
  ASSERT_TRUE(clipboard.AttachClipboard());
  std::string path;
  // DragQueryFile returns the length of the path without a terminator, hence the comparison with
  // the string's size.
  ASSERT_EQ(DragQueryFile(clipboard.GetGlobalData(CF_HDROP), 0, &path), (m_dir / "b.txt").string().size());
  EXPECT_EQ(path, (m_dir / "b.txt").string());
  // Ctrl+X, then Ctrl+V in another folder's view moves the file.
  CtrlKey(Qt::Key_X);
  // The list's own procedure goes back before the window is destroyed. This also keeps
  // AcceleratorProc from using `g_acceleratorView`, which names the old view until the next Open.
  SetWindowProc(m_list->GetSafeHwnd(), g_listProc);
  m_view->DestroyViewWindow();
  m_view->Release();
  // Cleared so that TearDown does not release the old view a second time if the next Open fails.
  m_view = nullptr;
  PumpPending();
  ASSERT_EQ(Open(m_dir / "alpha"), S_OK);
  g_acceleratorView = m_view;
  g_listProc = SetWindowProc(m_list->GetSafeHwnd(), &AcceleratorProc);
  CtrlKey(Qt::Key_V);
  // The file must appear in the new folder and vanish from the old one. A copy would pass the
  // first check alone.
  EXPECT_TRUE(fs::exists(m_dir / "alpha" / "b.txt"));
  EXPECT_FALSE(fs::exists(m_dir / "b.txt"));
  EXPECT_EQ(Names(), std::vector<std::string>{"b.txt"});
  // Without Ctrl the letters are no accelerators: no second paste.
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier);
  QCoreApplication::sendEvent(m_list->GetWidget(), &plain);
  EXPECT_TRUE(m_boxes.empty());
  SetWindowProc(m_list->GetSafeHwnd(), g_listProc);
  // The globals outlive the fixture, so the pointer is cleared before TearDown releases the view.
  g_acceleratorView = nullptr;
}

TEST_F(FolderViewTest, ItemAndBackgroundMenus) {
  ASSERT_EQ(Open(m_dir), S_OK);
  // An empty source replaces whatever the clipboard held, so Paste is grayed no matter which test
  // ran before.
  COleDataSource::SetClipboard(std::make_unique<COleDataSource>());
  EXPECT_EQ(MenuAt(RowPoint("c9.jpg")),
            (std::vector<std::string>{"Open", "Show in File Manager", "Copy", "Move to Trash", "Properties"}));
  // Empty space: the selection goes, the folder's menu shows.
  EXPECT_EQ(MenuAt(POINT{20, 480}),
            (std::vector<std::string>{kFolderViewRefreshText, std::string(kFolderViewPasteText) + " (grayed)", "-",
                                      kFolderViewPropertiesText}));
  EXPECT_EQ(m_list->GetSelectedCount(), 0u);
}

TEST_F(FolderViewTest, AnUnreadableFolderIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  // Mode 0 keeps an ordinary user from listing the folder. The mode is given back at the end so
  // that TearDown can remove it.
  fs::create_directories(m_dir / "locked");
  ::chmod((m_dir / "locked").c_str(), 0);
  EXPECT_NE(Open(m_dir / "locked"), S_OK);
  // A refused folder must leave no half-made view window in the browser.
  EXPECT_TRUE(m_browser.GetChildren().empty());
  ::chmod((m_dir / "locked").c_str(), 0755);
}

TEST(ShellLinkTest, ResolvesSymbolicLinksWithoutCuttingPaths) {
  const fs::path dir = corvala::testing::MakeTempDir("shelllink");
  fs::create_directories(dir / "target folder");
  std::ofstream(dir / "file.txt") << "x";
  fs::create_directory_symlink(dir / "target folder", dir / "to folder");
  // A relative target counts from the folder of the link, not from the current directory, so this
  // case fails if the two are mixed up.
  fs::create_symlink("file.txt", dir / "to file");  // relative
  // Two steps to the end: "chain" leads to "to file", which leads to "file.txt". Resolve must give
  // the last, not the one between.
  fs::create_symlink(dir / "to file", dir / "chain");
  fs::create_symlink(dir / "missing", dir / "dangling");

  // One link name with the expected results of Load and Resolve. `target` is compared only when
  // Resolve is to succeed.
  struct Case {
    std::string name;
    HRESULT load;
    HRESULT resolve;
    fs::path target;
  };
  const std::vector<Case> cases = {
      {"to folder", S_OK, S_OK, dir / "target folder"},
      {"to file", S_OK, S_OK, dir / "file.txt"},
      {"chain", S_OK, S_OK, dir / "file.txt"},
      {"dangling", S_OK, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), {}},
      {"file.txt", E_FAIL, E_FAIL, {}},
  };
  // Loading and resolving are told apart: "dangling" loads because the link itself exists and
  // fails only in Resolve, while "file.txt" is no link and fails in Load already.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* out = nullptr;
    ASSERT_EQ(CreateShellLink(IID_IShellLinkA, &out), S_OK);
    auto* link = static_cast<IShellLinkA*>(out);
    void* persist = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, &persist), S_OK);
    const std::u16string path16 = Utf8ToUtf16((dir / c.name).string());
    EXPECT_EQ(static_cast<IPersistFile*>(persist)->Load(path16.c_str(), STGM_READ), c.load);
    EXPECT_EQ(link->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH), c.resolve);
    char buffer[MAX_PATH];
    if (c.resolve == S_OK) {
      ASSERT_EQ(link->GetPath(buffer, MAX_PATH, nullptr, 0), S_OK);
      EXPECT_EQ(std::string(buffer), c.target.string());
      // A buffer too small gets nothing rather than a cut path.
      EXPECT_EQ(link->GetPath(buffer, 5, nullptr, 0), E_NOT_SUFFICIENT_BUFFER);
      EXPECT_EQ(buffer[0], '\0');
      PIDLIST_ABSOLUTE list = nullptr;
      // The caller owns the returned list and frees it below.
      ASSERT_EQ(link->GetIDList(&list), S_OK);
      std::string listPath;
      EXPECT_TRUE(ShellPathFromIDList(list, &listPath));
      EXPECT_EQ(listPath, c.target.string());
      ItemIdList_Free(list);
    } else {
      EXPECT_EQ(link->GetPath(buffer, MAX_PATH, nullptr, 0), S_FALSE);
    }
    // The object was reached through two interfaces, each with its own reference, so both are
    // released.
    static_cast<IPersistFile*>(persist)->Release();
    link->Release();
  }
  fs::remove_all(dir);
}

}  // namespace
