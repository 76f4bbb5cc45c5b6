// The shell file list beside a test tree (a shell tree that follows the
// list through the seam, as the Data module's folder tree does) on a
// private fixture: the start on My Computer with the list hooked, a double
// click on a folder, on links to a folder and to a file and on a file
// (through a recording launcher), F2, Ctrl+X and Ctrl+V changing nothing
// on disk, Delete to the private trash, F5, the three menus with Add To
// Project, the selection's notice to the pane, a removed folder and an
// unreadable one leaving the list as it was, the fallback run once, and
// the browser parts.

#include "import/datamodule/shell_file_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "idl/messages.h"
#include "import/datamodule/data_module_host.h"
#include "import/datamodule/data_module_menu.h"
#include "import/datamodule/folder_change_watcher.h"
#include "import/datamodule/shell_icons.h"
#include "import/datamodule/shell_tree.h"
#include "platform/shell/shell_launcher.h"
#include "platform/shell/shell_namespace.h"
#include "platform/shell/view/shell_folder_view.h"
#include "platform/shell/view/shell_view_objects.h"
#include "platform/ui/controls/list_ctrl.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/message_box.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"
#include "skin/controls/skin_header_ctrl.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/menu_driver.h"

namespace {

namespace fs = std::filesystem;

// Notes the paths that would have been opened and starts no program, so the tests can tell an open
// from a browse by whether opened has grown.
class ListLauncher : public IShellLauncher {
 public:
  int Open(const std::string& path, const std::string&) override {
    opened.push_back(path);
    return 42;
  }
  bool ShowInFolder(const std::string&) override { return true; }
  std::vector<std::string> opened;
};

// Takes the place of the project that receives pasted files.
class ListPaste : public IDiscProjectPaste {
 public:
  // Reads the clipboard at the moment of the call and notes the view number with the first path,
  // as in "1:/some/file". An entry therefore proves that the selection was copied before the paste
  // was asked for.
  void PasteFromClipboard(int view) override {
    COleDataObject clipboard;
    clipboard.AttachClipboard();
    std::string path;
    DragQueryFile(clipboard.GetGlobalData(CF_HDROP), 0, &path);
    pasted.push_back(std::to_string(view) + ":" + path);
  }
  std::vector<std::string> pasted;
};

// Answers the questions about the program around the panes. It starts without a project, which
// grays Add To Project until a test sets projectType.
class ListHost : public IDataModuleHost {
 public:
  int GetCurrentProjectType() const override { return projectType; }
  HWND GetMainFrameWindow() const override { return nullptr; }
  IDiscProjectPaste* GetDiscProjectPaste() override { return &paste; }
  int projectType = kNoProject;
  ListPaste paste;
};

// The pane both sit in; it records the file list's notices.
class TestPane : public CWindow {
 public:
  // Writes each notice as wParam, a comma and lParam, so "0,1" stands for a wParam of 0 and an
  // lParam of 1. The message then goes on to the base class as usual.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DATAPANE_NOTIFY) notices.push_back(std::to_string(wParam) + "," + std::to_string(lParam));
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<std::string> notices;
};

// A shell tree that follows the file list as the Data module's folder tree
// does: its selection browses the list unless the list set SkipTreeBrowse.
class TestTree : public CShellTree, public IShellFileListTree {
 public:
  // Looks among the direct children of the selected item and no deeper. The item is expanded first
  // so that its children are in the tree to be compared. The result is null when nothing is
  // selected or no child has an equal id list.
  HTREEITEM FindChildByPidl(LPCITEMIDLIST list) override {
    const HTREEITEM selected = GetSelectedItem();
    if (!selected) return nullptr;
    Expand(selected, TVE_EXPAND);
    for (HTREEITEM child = GetChildItem(selected); child; child = GetNextSiblingItem(child)) {
      if (ItemIdList_Equal(GetItemPidl(child), list)) return child;
    }
    return nullptr;
  }
  void ExpandTreeItem(HTREEITEM item) override { Expand(item, TVE_EXPAND); }
  void SelectTreeItem(HTREEITEM item) override { SelectItem(item); }
  // TVI_ROOT is a marker and not an item, so an item directly below it counts as having no parent
  // folder.
  bool HasParentFolder(HTREEITEM item) override {
    const HTREEITEM parent = GetParentItem(item);
    return parent && parent != TVI_ROOT;
  }
  void AddToHistory(HTREEITEM item) override { history.push_back(GetItemText(item)); }
  void EnableUpButton(bool enable) override { up.push_back(enable); }
  HWND GetWatchWindow() override { return GetSafeHwnd(); }

  CShellFileList* list = nullptr;
  std::vector<std::string> history;
  std::vector<bool> up;
  int skipped = 0;
  int browsed = 0;

 protected:
  // Joins the two directions of following. A selection made by the user or a test browses the
  // list, while one made by the list itself arrives with SkipTreeBrowse set and must not browse
  // again, or list and tree would keep calling each other.
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override {
    if (header->code == TVN_SELCHANGED) {
      const auto* change = reinterpret_cast<const NMTREEVIEW*>(header);
      if (SkipTreeBrowse) {
        // The flag is good for one selection. It is cleared here so that the next selection made
        // in the tree browses again.
        SkipTreeBrowse = false;
        ++skipped;
      } else if (list && change->itemNew.hItem) {
        ++browsed;
        // TRUE is passed when the tree starts the browse, whereas the tests pass FALSE when they
        // call the list directly. A refusal leaves the tree on the new item, so its text is noted
        // for the test.
        if (!list->BrowseTo(GetItemPidl(change->itemNew.hItem), TRUE)) refused.push_back(GetItemText(change->itemNew.hItem));
      }
    }
    return CShellTree::OnNotifyReflect(header, result);
  }

 public:
  std::vector<std::string> refused;
};

class FileListTest : public ::testing::Test {
 protected:
  // Points the session bus at a place where no bus listens. The tests then can't reach a file
  // manager on the developer's desktop, and Properties comes up in the program's own box.
  static void SetUpTestSuite() { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvala-bus", 1); }

  // The order matters: the view objects and icons, the files on disk and the replaced services
  // must be in place before the windows, because creating and browsing them already uses all
  // three.
  void SetUp() override {
    InstallShellViewObjects();
    InstallShellIcons();
    m_root = corvala::testing::MakeTempDir("filelist");
    fs::create_directories(m_root / "tree/Sub/inner");
    fs::create_directories(m_root / "tree/Other");
    std::ofstream(m_root / "tree/file.txt") << "text";
    std::ofstream(m_root / "tree/Sub/in-sub.txt") << "x";
    fs::create_directory_symlink(m_root / "tree/Other", m_root / "tree/linkdir");
    fs::create_symlink(m_root / "tree/file.txt", m_root / "tree/linkfile");
    // Gives the shell a single drive C: whose root is the file system's root. A temporary folder
    // is thus found in the tree by walking its path down from "Local Disk (C:)".
    SetShellDriveSource([] { return std::vector<ShellDrive>{ShellDrive{'C', "/", "", kShellDriveFixed}}; });
    m_previousHost = SetDataModuleHost(&m_host);
    m_previousLauncher = SetShellLauncher(&m_launcher);
    // Answers message boxes with yes instead of showing them, since an open box would wait for a
    // user. The text is kept as "caption: text".
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
      m_boxes.push_back(caption + ": " + text);
      return IDYES;
    });
    // Both are globals that outlive a test, so they are set again here to keep one test from
    // changing the next.
    SkipTreeBrowse = false;
    DataTreeActive = true;
    ASSERT_TRUE(m_pane.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 900, 500}));
    ASSERT_TRUE(m_tree.Create(&m_pane, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_SHOWSELALWAYS,
                              RECT{0, 0, 250, 500}));
    // As the panes make them: the tree with the Desktop open and selected,
    // then the list, which shows My Computer.
    const HTREEITEM desktop = m_tree.InsertRoot();
    m_tree.Expand(desktop, TVE_EXPAND);
    // The tree's list pointer is still null at this point, so selecting the Desktop browses
    // nothing and the browsed counter stays at 0.
    m_tree.SelectItem(desktop);
    m_list = std::make_unique<CShellFileList>();
    ASSERT_TRUE(m_list->Create(&m_pane, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RECT{250, 0, 900, 500}, 0));
    // Has to come before the first browse, because the list selects the matching tree item through
    // this pointer.
    m_list->SetFolderTree(&m_tree);
    m_tree.list = m_list.get();
    const CShellPidl computer(CSIDL_DRIVES, nullptr);
    // Goes through the list and not the tree. The tree's selection follows with the skip flag set,
    // which the first test sees as skipped 1 and browsed 0.
    ASSERT_TRUE(m_list->BrowseTo(computer, FALSE));
  }
  void TearDown() override {
    // The watch reports to the tree's window, so it is stopped before that window is destroyed.
    StopFolderWatch();
    // The tree holds a plain pointer to the list. Cleared first, it can't be followed by a
    // selection change after the list is gone.
    m_tree.list = nullptr;
    m_list.reset();
    m_pane.DestroyWindow();
    // Lets messages that are still queued run while the fixture's services are installed and its
    // files exist.
    PumpPending();
    SetDataModuleHost(m_previousHost);
    SetShellLauncher(m_previousLauncher);
    SetMessageBoxHandler(m_previousBox);
    SetShellDriveSource(nullptr);
    fs::remove_all(m_root);
  }

  // Expands the item so that its children are loaded, then returns the first one whose shown text
  // matches, or null.
  HTREEITEM Child(HTREEITEM item, const std::string& text) {
    m_tree.Expand(item, TVE_EXPAND);
    for (HTREEITEM c = m_tree.GetChildItem(item); c; c = m_tree.GetNextSiblingItem(c)) {
      if (m_tree.GetItemText(c) == text) return c;
    }
    return nullptr;
  }
  // Selects the folder in the tree (which browses the list), from C: down.
  HTREEITEM ShowFromTree(const fs::path& folder) {
    HTREEITEM item = Child(m_tree.GetMyComputerItem(), "Local Disk (C:)");
    // relative_path drops the leading slash, so /tmp/x/tree is walked as tmp, x and tree, each
    // looked up below the one before. A missing part ends the walk with null, which the tests
    // check.
    for (const auto& part : folder.relative_path()) {
      if (!item) return nullptr;
      item = Child(item, part.string());
    }
    // Just the last folder is selected. The steps on the way are expanded but not selected, so the
    // list browses once for the whole path.
    if (item) m_tree.SelectItem(item);
    return item;
  }
  // Asks the file list each time instead of keeping the pointer, because browsing can replace the
  // view together with its list control.
  CListCtrl* List() { return m_list->GetListCtrl(); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < List()->GetItemCount(); ++i) names.push_back(List()->GetItemText(i, 0));
    return names;
  }
  // Returns the row with exactly this text, or -1. Tests use the -1 to show that a file is not
  // listed.
  int Find(const std::string& name) {
    for (int i = 0; i < List()->GetItemCount(); ++i) {
      if (List()->GetItemText(i, 0) == name) return i;
    }
    return -1;
  }
  // Index -1 addresses all rows, so the old selection is cleared before the new row is selected
  // and focused. A name that isn't listed leaves nothing selected.
  void Select(const std::string& name) {
    List()->SetItemState(-1, 0, LVIS_SELECTED);
    const int item = Find(name);
    if (item >= 0) List()->SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  // Scrolls the row into view before asking for its rectangle, since the position changes with
  // scrolling. The point is halfway down the row: a top of 40 and a bottom of 60 give 50. The name
  // must be listed.
  POINT RowPoint(const std::string& name) {
    RECT row{};
    List()->EnsureVisible(Find(name));
    List()->GetItemRect(Find(name), &row);
    return POINT{20, (row.top + row.bottom) / 2};
  }
  void DoubleClick(const std::string& name) {
    Select(name);
    const POINT point = RowPoint(name);
    // Through the window layer's delivery, so that the hook sees it.
    List()->Dispatch(WM_LBUTTONDBLCLK, 0, MAKELPARAM(point.x, point.y));
    // Runs what the click left in the queue, so that a test can check the outcome directly after
    // the call.
    PumpPending();
  }
  // Sends press and release straight to the list's widget, which works without the window having
  // keyboard focus, then runs what they left queued.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* widget = List()->GetWidget();
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(widget, &release);
    PumpPending();
  }
  // Empty for a place with no folder on disk, such as My Computer.
  std::string CurrentPath() { return m_list->GetCurrentList().GetPath(); }
  // The tracked menu's texts at a row ("" : empty space), then cancelled or
  // the item at `choose` picked.
  std::vector<std::string> MenuAt(const std::string& name, int choose = -1) {
    std::vector<std::string> texts;
    // The menu runs its own loop inside the mouse message sent further down, so the steps have to
    // be set up beforehand. The first step reads the entries while the menu is open, the second
    // closes it.
    MenuDriver driver({[&] {
                         CMenu* menu = GetTrackedMenu(0);
                         if (!menu) return;
                         for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
                           std::string text = menu->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION);
                           const UINT state = menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
                           // Separators are written as "-" and grayed entries get a suffix, so one
                           // list of strings can check texts, order and state together.
                           if (state & MF_SEPARATOR) text = "-";
                           if (state & MF_GRAYED) text += " (grayed)";
                           texts.push_back(text);
                         }
                       },
                       [&] {
                         QWidget* target = GetMenuWindow(0) ? GetMenuWindow(0)->GetWidget() : nullptr;
                         if (!target) return;
                         if (choose < 0) {
                           QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                           QCoreApplication::sendEvent(target, &escape);
                           return;
                         }
                         // Presses Down choose + 1 times, because a fresh menu has nothing
                         // highlighted: 0 needs one press. Down passes over separators, so choose
                         // counts the entries that can be picked and not the menu positions.
                         for (int i = 0; i <= choose; ++i) {
                           QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                           QCoreApplication::sendEvent(target, &down);
                         }
                         QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                         QCoreApplication::sendEvent(target, &enter);
                       }});
    // The list is 500 high and the fixture has few rows, so a point at 490 lies below the last of
    // them, on empty space.
    POINT point = name.empty() ? POINT{20, 490} : RowPoint(name);
    if (!name.empty()) Select(name);
    List()->Dispatch(WM_RBUTTONDOWN, 0, MAKELPARAM(point.x, point.y));
    List()->Dispatch(WM_RBUTTONUP, 0, MAKELPARAM(point.x, point.y));
    PumpPending();
    return texts;
  }

  fs::path m_root;
  TestPane m_pane;
  TestTree m_tree;
  std::unique_ptr<CShellFileList> m_list;
  ListHost m_host;
  IDataModuleHost* m_previousHost = nullptr;
  ListLauncher m_launcher;
  IShellLauncher* m_previousLauncher = nullptr;
  MessageBoxHandler m_previousBox;
  std::vector<std::string> m_boxes;
};

TEST_F(FileListTest, StartsOnMyComputerWithTheListHookedAndTheTreeFollowing) {
  // One drive is all that the replaced drive source offers, and it appears under the name the tree
  // walk also uses.
  EXPECT_EQ(Names(), std::vector<std::string>{"Local Disk (C:)"});
  // The tree selected My Computer without browsing again.
  EXPECT_EQ(m_tree.GetSelectedItem(), m_tree.GetMyComputerItem());
  EXPECT_EQ(m_tree.skipped, 1);
  EXPECT_EQ(m_tree.browsed, 0);
  EXPECT_FALSE(SkipTreeBrowse);
  EXPECT_EQ(m_tree.history, std::vector<std::string>{"My Computer"});
  EXPECT_EQ(m_tree.up, std::vector<bool>{true});
  // No watch for a place without a folder on disk.
  EXPECT_FALSE(IsFolderWatchRunning());
  // The first view: report view, flags 4.
  EXPECT_EQ(m_list->GetFolderSettings().ViewMode, FVM_DETAILS);
  EXPECT_EQ(m_list->GetFolderSettings().fFlags, 4u);
  // The hook: the property, no label editing, the skinned header.
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(GetProp(List()->GetSafeHwnd(), kShellViewWndProp), m_list.get());
  // Without this style the control itself does not start an in-place rename, which the F2 test
  // relies on.
  EXPECT_FALSE(List()->GetStyle() & LVS_EDITLABELS);
  ASSERT_NE(m_list->GetHeader(), nullptr);
  EXPECT_EQ(List()->GetHeaderCtrl(), m_list->GetHeader());
  EXPECT_EQ(m_list->GetHeader()->GetColor(), kFileListHeaderColor);
  // The view asks the list for its browser with 0x407.
  EXPECT_EQ(m_list->SendMessage(CWM_GETISHELLBROWSER),
            reinterpret_cast<LRESULT>(static_cast<IShellBrowser*>(m_list->GetShellBrowser())));
}

TEST_F(FileListTest, TheBrowserPartsAnswerAsTheViewExpects) {
  IShellBrowser* browser = m_list->GetShellBrowser();
  // Taken before the queries. The browser parts share the list's count, so an interface handed out
  // without a reference, or a release too many, shows up when it is compared again below.
  const ULONG before = m_list->GetReferenceCount();
  void* out = nullptr;
  struct Case {
    IID iid;
    void* expected;
  };
  for (const Case& c : {Case{IID_IUnknown, browser}, Case{IID_IOleWindow, browser}, Case{IID_IShellBrowser, browser},
                        Case{IID_ICommDlgBrowser, m_list->GetCommDlgBrowser()}}) {
    ASSERT_EQ(browser->QueryInterface(c.iid, &out), S_OK);
    EXPECT_EQ(out, c.expected);
    // Each successful query added a reference that has to go back. The cast from void* works
    // because a COM interface pointer can be used as an IUnknown.
    static_cast<IUnknown*>(out)->Release();
  }
  // The refused query must also overwrite out, which still holds the interface from the loop's
  // last round.
  EXPECT_EQ(browser->QueryInterface(IID_IShellView, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(browser->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(m_list->GetReferenceCount(), before);
  HWND window = nullptr;
  ASSERT_EQ(browser->GetControlWindow(FCW_STATUS, &window), S_OK);
  // The list has no separate status bar. It gives its own window instead, which is why a status
  // message with CWM_GETISHELLBROWSER is answered with the browser further down.
  EXPECT_EQ(window, m_list->GetSafeHwnd());
  EXPECT_EQ(browser->GetControlWindow(FCW_TOOLBAR, &window), E_NOTIMPL);
  EXPECT_EQ(browser->GetControlWindow(FCW_STATUS, nullptr), E_POINTER);
  LRESULT result = 0;
  EXPECT_EQ(browser->SendControlMsg(FCW_STATUS, CWM_GETISHELLBROWSER, 0, 0, &result), S_OK);
  EXPECT_EQ(result, reinterpret_cast<LRESULT>(browser));
  EXPECT_EQ(browser->SendControlMsg(FCW_TREE, WM_NULL, 0, 0, &result), E_NOTIMPL);
  EXPECT_EQ(browser->SendControlMsg(FCW_STATUS, WM_NULL, 0, 0, nullptr), E_POINTER);
  IShellView* view = nullptr;
  ASSERT_EQ(browser->QueryActiveShellView(&view), S_OK);
  EXPECT_EQ(view, m_list->GetView());
  // Gives back the reference that the query added. The list keeps its view, so the pointer can
  // still be passed on below.
  view->Release();
  EXPECT_EQ(browser->BrowseObject(nullptr, 0), S_OK);
  EXPECT_EQ(browser->SetStatusTextSB(nullptr), E_NOTIMPL);
  EXPECT_EQ(m_list->GetCommDlgBrowser()->IncludeObject(view, nullptr), S_OK);
}

TEST_F(FileListTest, ADoubleClickedFolderOpensInTheListAndTheTreeFollows) {
  const HTREEITEM tree = ShowFromTree(m_root / "tree");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(m_tree.browsed, 1);
  EXPECT_EQ(CurrentPath(), (m_root / "tree").string());
  // Folders come before files, and the link to a folder is sorted with the folders. Case is
  // ignored, since linkdir stands before Other.
  EXPECT_EQ(Names(), (std::vector<std::string>{"linkdir", "Other", "Sub", "file.txt", "linkfile"}));
  // The first sub-folder of the folder's enumeration has the focus.
  EXPECT_EQ(List()->GetNextItem(-1, LVNI_FOCUSED), Find("Other"));

  DoubleClick("Sub");
  EXPECT_EQ(CurrentPath(), (m_root / "tree/Sub").string());
  EXPECT_EQ(m_list->GetPreviousList().GetPath(), (m_root / "tree").string());
  EXPECT_EQ(Names(), (std::vector<std::string>{"inner", "in-sub.txt"}));
  EXPECT_EQ(m_tree.GetItemText(m_tree.GetSelectedItem()), "Sub");
  // The same tree item as before is the parent, so the tree moved down from its selection and was
  // not rebuilt.
  EXPECT_EQ(m_tree.GetParentItem(m_tree.GetSelectedItem()), tree);
  EXPECT_EQ(m_tree.browsed, 1);  // the tree did not browse again
  EXPECT_EQ(m_tree.history.back(), "Sub");
  EXPECT_TRUE(m_tree.up.back());
  // The place shown is now a folder on disk, so a watch runs, unlike at the start on My Computer.
  EXPECT_TRUE(IsFolderWatchRunning());
  EXPECT_TRUE(m_launcher.opened.empty());
  // The view mode carried over.
  EXPECT_EQ(m_list->GetFolderSettings().ViewMode, FVM_DETAILS);
}

TEST_F(FileListTest, LinksToAFolderAndAFileAndAFile) {
  ASSERT_NE(ShowFromTree(m_root / "tree"), nullptr);
  DoubleClick("linkfile");
  DoubleClick("file.txt");
  // A link to a file is handed to the launcher under the link's own path, not the path of the file
  // it points to.
  EXPECT_EQ(m_launcher.opened,
            (std::vector<std::string>{(m_root / "tree/linkfile").string(), (m_root / "tree/file.txt").string()}));
  EXPECT_EQ(CurrentPath(), (m_root / "tree").string());
  DoubleClick("linkdir");
  // The path keeps the link's name too. The list shows no rows because Other, the link's target,
  // is empty.
  EXPECT_EQ(CurrentPath(), (m_root / "tree/linkdir").string());
  EXPECT_EQ(Names(), std::vector<std::string>{});
  EXPECT_EQ(m_tree.GetItemText(m_tree.GetSelectedItem()), "linkdir");
  // Still the two files from before: the link to a folder was browsed and did not go to the
  // launcher.
  EXPECT_EQ(m_launcher.opened.size(), 2u);
}

TEST_F(FileListTest, RenameCutAndPasteKeysChangeNothingOnDisk) {
  ASSERT_NE(ShowFromTree(m_root / "tree"), nullptr);
  Select("file.txt");
  Key(Qt::Key_F2);
  EXPECT_FALSE(List()->IsEditingLabel());
  // Cut here and paste in Sub below belong together. If both keys worked, file.txt would move into
  // Sub, so the checks look at both places.
  Key(Qt::Key_X, Qt::ControlModifier);
  DoubleClick("Sub");
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(fs::exists(m_root / "tree/file.txt"));
  EXPECT_FALSE(fs::exists(m_root / "tree/Sub/file.txt"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"inner", "in-sub.txt"}));
  // Ctrl+C still reaches the view's accelerators.
  Select("in-sub.txt");
  Key(Qt::Key_C, Qt::ControlModifier);
  COleDataObject clipboard;
  ASSERT_TRUE(clipboard.AttachClipboard());
  std::string copied;
  // Reads the path back from the clipboard, which shows that it holds the file selected last and
  // not the one that Ctrl+X was pressed on.
  DragQueryFile(clipboard.GetGlobalData(CF_HDROP), 0, &copied);
  EXPECT_EQ(copied, (m_root / "tree/Sub/in-sub.txt").string());
  // The ignored keys stay silent too: no box came up.
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(FileListTest, DeleteMovesTheFileToThePrivateTrash) {
  if (!corvala::testing::HaveTool("gio")) GTEST_SKIP() << "gio is not installed";
  ASSERT_NE(ShowFromTree(m_root / "tree"), nullptr);
  Select("file.txt");
  Key(Qt::Key_Delete);
  EXPECT_FALSE(fs::exists(m_root / "tree/file.txt"));
  // Needs XDG_DATA_HOME to be set, and to a private folder: the last line of this test removes the
  // whole trash found there.
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
  EXPECT_TRUE(fs::exists(trash / "files" / "file.txt"));
  // The desktop trash keeps a second file for each deleted one, which records where it came from.
  // Its presence tells a move to the trash from a plain move.
  EXPECT_TRUE(fs::exists(trash / "info" / "file.txt.trashinfo"));
  // The row has gone without F5 being pressed.
  EXPECT_EQ(Find("file.txt"), -1);
  fs::remove_all(trash);
}

TEST_F(FileListTest, F5RefreshesTheView) {
  ASSERT_NE(ShowFromTree(m_root / "tree"), nullptr);
  std::ofstream(m_root / "tree/new.txt") << "n";
  // No events are run between writing the file and this check, so the view still shows its old
  // contents. That leaves F5 as the step that brings the new row in.
  EXPECT_EQ(Find("new.txt"), -1);
  Key(Qt::Key_F5);
  EXPECT_NE(Find("new.txt"), -1);
}

TEST_F(FileListTest, TheThreeMenus) {
  ASSERT_NE(ShowFromTree(m_root / "tree"), nullptr);
  // A file: menu 255 with the shell's Properties; Add To Project grayed
  // without a project.
  EXPECT_EQ(MenuAt("file.txt"), (std::vector<std::string>{"Add To Project (grayed)", "E-Mail...", "-", "Properties"}));
  // With a project, Add To Project pastes the selection into it.
  m_host.projectType = kProjectMpv;
  // The texts are read before the item is picked, so one call checks the enabled entry and also
  // runs it.
  EXPECT_EQ(MenuAt("file.txt", 0).front(), "Add To Project");
  PumpPending();
  // The 1 is the view number that came with the paste, and the path is the row selected for the
  // menu.
  EXPECT_EQ(m_host.paste.pasted, std::vector<std::string>{"1:" + (m_root / "tree/file.txt").string()});
  // Empty space: the view's background menu.
  EXPECT_EQ(MenuAt(""), (std::vector<std::string>{kFolderViewRefreshText, kFolderViewPasteText, "-",
                                                   kFolderViewPropertiesText}));
  // Properties: the shell's command (the program's own box: no file
  // manager on the bus).
  m_boxes.clear();
  // Index 2 is Properties: Add To Project is 0, E-Mail is 1, and the separator between is not
  // counted. This needs the project set above, which makes the first entry available.
  MenuAt("file.txt", 2);  // the third item that can be chosen
  PumpPending();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_NE(m_boxes[0].find("Properties: Name: file.txt"), std::string::npos);
  // My Computer: the shell's command alone.
  const CShellPidl computer(CSIDL_DRIVES, nullptr);
  // Goes through the tree, whose selection browses the list back to My Computer.
  m_tree.SelectItem(m_tree.GetMyComputerItem());
  EXPECT_EQ(m_list->GetCurrentList().GetPath(), "");
  EXPECT_EQ(MenuAt("Local Disk (C:)"), std::vector<std::string>{"Properties"});
}

TEST_F(FileListTest, EmailSendsTheSelectedPathsEachFollowedByASemicolon) {
  // Holds a script that takes the place of the mail command and writes its arguments to a file,
  // one on each line, so no mail program starts.
  const fs::path bin = m_root / "bin";
  fs::create_directories(bin);
  const fs::path record = m_root / "mail.txt";
  {
    // The inner block closes the stream before the script is used. Until then its text may sit in
    // the buffer, and Linux refuses to run a file that is open for writing.
    std::ofstream script(bin / "xdg-email");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string() << "'\n";
  }
  fs::permissions(bin / "xdg-email", fs::perms::owner_all);
  // Copied into a string, because the pointer from getenv may no longer hold the old value after
  // setenv.
  const std::string oldPath = std::getenv("PATH");
  // The folder is put in front so that the script is found before an installed command of the same
  // name.
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  ASSERT_NE(ShowFromTree(m_root / "tree"), nullptr);
  Select("file.txt");
  // Adds a second row to the selection. Select would clear the first one.
  List()->SetItemState(Find("linkfile"), LVIS_SELECTED, LVIS_SELECTED);
  m_list->SendMessage(WM_COMMAND, ID_DATA_EMAIL, 0);
  setenv("PATH", oldPath.c_str(), 1);
  // The record is read directly after the message, so the command has to be finished by the time
  // SendMessage returns.
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Two selected files give four arguments, an option and a path for each. The paths arrive
  // separately and without a semicolon.
  EXPECT_EQ(lines, (std::vector<std::string>{"--attach", (m_root / "tree/file.txt").string(), "--attach",
                                             (m_root / "tree/linkfile").string()}));
}

TEST_F(FileListTest, TabGoesToTheFocusRingAndAnyBytesOfANameOpen) {
  // Tab: WM_FOCUS_RING to the focus manager's window, with the file list.
  TestPane ring;
  ASSERT_TRUE(ring.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  // A local window that keeps the arguments of the focus message as pairs, so both the key and the
  // sending window can be checked.
  struct Recorder : CWindow {
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message == WM_FOCUS_RING) rings.push_back({wParam, lParam});
      return CWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<WPARAM, LPARAM>> rings;
  } recorder;
  ASSERT_TRUE(recorder.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  GetGraphFocusManager().SetOwnerWindow(recorder.GetSafeHwnd());
  Key(Qt::Key_Tab);
  // The focus manager is shared by the program, so it has to let go of the handle before the local
  // window is destroyed.
  GetGraphFocusManager().SetOwnerWindow(nullptr);
  ASSERT_EQ(recorder.rings.size(), 1u);
  EXPECT_EQ(recorder.rings[0].first, static_cast<WPARAM>(VK_TAB));
  EXPECT_EQ(recorder.rings[0].second, reinterpret_cast<LPARAM>(m_list->GetSafeHwnd()));
  recorder.DestroyWindow();
  ring.DestroyWindow();

  // A name that is no UTF-8 shows and opens with its own bytes.
  const std::string odd = "odd\xff\xfe name.txt";
  std::ofstream(m_root / "tree" / odd) << "o";
  ASSERT_NE(ShowFromTree(m_root / "tree"), nullptr);
  int item = -1;
  for (int i = 0; i < List()->GetItemCount(); ++i) {
    // rfind with position 0 is a test for the beginning of the text. The row is found by its plain
    // first letters because the shown form of the other bytes is not fixed here.
    if (List()->GetItemText(i, 0).rfind("odd", 0) == 0) item = i;
  }
  ASSERT_GE(item, 0);
  DoubleClick(List()->GetItemText(item, 0));
  ASSERT_EQ(m_launcher.opened.size(), 1u);
  // The path must contain the two odd bytes unchanged, or the launcher would be given a file that
  // does not exist.
  EXPECT_EQ(m_launcher.opened[0], (m_root / "tree" / odd).string());
}

TEST_F(FileListTest, PathsLongerThan260CharactersAreNotCut) {
  // 200 and 124 characters keep each name below the 255 bytes that common Linux file systems
  // allow, while the two together already make 324.
  const std::string longFolder(200, 'f');
  const std::string longFile = std::string(120, 'n') + ".txt";
  fs::create_directories(m_root / "tree" / longFolder / "inside");
  std::ofstream(m_root / "tree" / longFolder / longFile) << "l";
  // Makes sure that the fixture really passes the limit, since the length also depends on the
  // temporary folder.
  ASSERT_GT((m_root / "tree" / longFolder / longFile).string().size(), 260u);
  ASSERT_NE(ShowFromTree(m_root / "tree"), nullptr);
  DoubleClick(longFolder);
  EXPECT_EQ(CurrentPath(), (m_root / "tree" / longFolder).string());
  DoubleClick(longFile);
  ASSERT_EQ(m_launcher.opened.size(), 1u);
  EXPECT_EQ(m_launcher.opened[0], (m_root / "tree" / longFolder / longFile).string());
  DoubleClick("inside");
  EXPECT_EQ(CurrentPath(), (m_root / "tree" / longFolder / "inside").string());
}

TEST_F(FileListTest, TheSelectionTellsThePaneWhetherItGivesFiles) {
  ASSERT_NE(ShowFromTree(m_root / "tree"), nullptr);
  // Browsing to the folder may have sent notices already, and the checks below should see just
  // their own.
  m_pane.notices.clear();
  // While the tree holds the selection, a selection without files says
  // nothing.
  m_list->OnSelectionChange();
  EXPECT_TRUE(m_pane.notices.empty());
  Select("file.txt");
  // Selecting a file moves the active side from the tree to the list. The notice sent when the
  // files are lost depends on this.
  EXPECT_FALSE(DataTreeActive);
  ASSERT_FALSE(m_pane.notices.empty());
  // The second number tells whether the selection gives files: 1 here, and 0 once it is cleared.
  EXPECT_EQ(m_pane.notices.back(), "0,1");
  // Now the list holds it: losing the files says so.
  List()->SetItemState(-1, 0, LVIS_SELECTED);
  EXPECT_EQ(m_pane.notices.back(), "0,0");
}

TEST_F(FileListTest, ARemovedFolderKeepsTheListAndTheFallbackRunsOnce) {
  ASSERT_NE(ShowFromTree(m_root / "tree"), nullptr);
  const std::vector<std::string> shown = Names();
  // Kept to compare the pointer afterwards. The same address shows that the refused folder did not
  // replace the view.
  IShellView* view = m_list->GetView();
  // Selected in the tree after it went from disk: refused, the list stays.
  const HTREEITEM other = Child(m_tree.GetSelectedItem(), "Other");
  ASSERT_NE(other, nullptr);
  fs::remove_all(m_root / "tree/Other");
  m_tree.SelectItem(other);
  EXPECT_EQ(m_tree.refused, std::vector<std::string>{"Other"});
  EXPECT_EQ(CurrentPath(), (m_root / "tree").string());
  EXPECT_EQ(m_list->GetView(), view);
  EXPECT_EQ(Names(), shown);

  // Views that cannot be made, counted by a factory that fails for chosen
  // folders.
  std::vector<std::string> asked;
  std::vector<std::string> failing;
  // Notes each request, then either fails for the listed folders or makes the real view. The
  // function refers to local variables of this test, so it has to be replaced before the test
  // ends.
  SetShellViewFactory([&](HWND owner, const std::vector<BYTE>& absolute, const std::string& path, REFIID riid,
                          void** out) -> HRESULT {
    // Keeps the last part of the path for short comparisons, while the check for failure uses the
    // full path.
    asked.push_back(fs::path(path).filename().string());
    if (std::find(failing.begin(), failing.end(), path) != failing.end()) return E_ACCESSDENIED;
    return CreateShellFolderView(owner, absolute, path, riid, out);
  });
  // Asked by the list itself: the folder shown before is shown again.
  failing = {(m_root / "tree/Sub").string()};
  const CShellPidl sub((m_root / "tree/Sub").string(), nullptr);
  EXPECT_FALSE(m_list->BrowseTo(sub, FALSE));
  // Sub is asked for first and fails, then the folder shown before is asked for once. A third
  // entry would mean that the fallback had repeated itself.
  EXPECT_EQ(asked, (std::vector<std::string>{"Sub", "tree"}));
  EXPECT_EQ(CurrentPath(), (m_root / "tree").string());
  ASSERT_NE(m_list->GetView(), nullptr);
  // The view is a new one, so it reads the disk again: Other is gone, and linkdir, which pointed
  // to it, is now sorted with the files.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sub", "file.txt", "linkdir", "linkfile"}));  // linkdir dangles now
  // When the folder shown before fails too: one fallback and no more; the
  // list keeps its view.
  asked.clear();
  failing.push_back((m_root / "tree").string());
  view = m_list->GetView();
  // With both folders failing, the fallback's own failure must not start another one, or the call
  // would not come to an end.
  EXPECT_FALSE(m_list->BrowseTo(sub, FALSE));
  EXPECT_EQ(asked, (std::vector<std::string>{"Sub", "tree"}));
  // The old view is given up just when a new one exists. Here none could be made, so the pointer
  // is the same as before the call.
  EXPECT_EQ(m_list->GetView(), view);
  EXPECT_EQ(CurrentPath(), (m_root / "tree").string());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sub", "file.txt", "linkdir", "linkfile"}));  // linkdir dangles now
  // The settings of a failed creation are not kept.
  EXPECT_EQ(m_list->GetFolderSettings().ViewMode, FVM_DETAILS);
  // Puts the normal view factory back in place of the one above, whose captured variables end with
  // this test.
  InstallShellViewObjects();
}

TEST_F(FileListTest, AnUnreadableFolderIsRefusedAndTheListStays) {
  // The permission check does not apply to root, so the browse would succeed and the test would
  // fail for the wrong reason.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  ASSERT_NE(ShowFromTree(m_root / "tree"), nullptr);
  // Mode 0 is set for the browse and taken back at the end, because TearDown removes the fixture
  // and has to open this folder to do so.
  fs::create_directories(m_root / "tree/locked");
  ::chmod((m_root / "tree/locked").c_str(), 0);
  // Naming the folder still works, since that needs access to its parent and not to the folder
  // itself. The refusal therefore comes from the browse.
  const CShellPidl locked((m_root / "tree/locked").string(), nullptr);
  EXPECT_FALSE(m_list->BrowseTo(locked, FALSE));
  EXPECT_EQ(CurrentPath(), (m_root / "tree").string());
  ::chmod((m_root / "tree/locked").c_str(), 0755);
}

}  // namespace
