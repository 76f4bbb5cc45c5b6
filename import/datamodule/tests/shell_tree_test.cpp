// The shell namespace tree on a private fixture (C: the root file system,
// D: a removable drive on a folder of the fixture): the Desktop's children
// without the Internet item, My Computer's drives, item states and buttons,
// buttons after empty loads on removable and fixed drives, the Hidden
// setting at the next expansion, menu 255 on a drive and on a folder,
// E-Mail and Add To Project against recorders, the clipboard copy and the
// drag.

#include "import/datamodule/shell_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "import/datamodule/data_module_host.h"
#include "import/datamodule/data_module_menu.h"
#include "import/datamodule/shell_icons.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_namespace.h"
#include "platform/shell/view/shell_view_objects.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/message_box.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/menu_driver.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::CScopedEnv;

// The clipboard is read inside the call, so a recorded path is what CF_HDROP held at the moment of
// the paste. Each call adds to views, but paths grows only when the list yields a name, so the two
// vectors can differ in length. Only entry 0 of the list is kept.
class RecordingPaste : public IDiscProjectPaste {
 public:
  void PasteFromClipboard(int view) override {
    views.push_back(view);
    COleDataObject clipboard;
    clipboard.AttachClipboard();
    const std::vector<BYTE> block = clipboard.GetGlobalData(CF_HDROP);
    std::string path;
    if (DragQueryFile(block, 0, &path) > 0) paths.push_back(path);
  }
  std::vector<int> views;
  std::vector<std::string> paths;
};

// Stands in for the program behind the tree. projectType is public, so a test can change the
// project between two commands without installing another host. The paste object is handed out by
// address and belongs to this host, which must therefore stay alive while it is installed.
class RecordingHost : public IDataModuleHost {
 public:
  int GetCurrentProjectType() const override { return projectType; }
  HWND GetMainFrameWindow() const override { return nullptr; }
  IDiscProjectPaste* GetDiscProjectPaste() override { return &paste; }
  int projectType = kNoProject;
  RecordingPaste paste;
};

// Creates the key or opens the existing one, so it works on the first call and on later ones. With
// 1 the tree lists dot folders, with 2 it leaves them out.
void SetHidden(DWORD value) {
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_CURRENT_USER, kExplorerAdvancedKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueEx(key, "Hidden", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

class ShellTreeTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, and the variable stays set for the rest of the
  // process. The Properties test depends on it to get a message box it can record.
  static void SetUpTestSuite() {
    // No desktop services of the machine: the file manager is not asked.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvala-bus", 1);
  }

  // Folders, drives, settings and handlers are in place before the window is created, so that no
  // item is loaded from the real machine's desktop or drives. If an ASSERT fails here, the test
  // body is skipped but TearDown still runs.
  void SetUp() override {
    InstallShellViewObjects();
    InstallShellIcons();
    m_root = corvala::testing::MakeTempDir("shelltree");
    fs::create_directories(m_root / "stick");
    fs::create_directories(m_root / "tree/withSub/sub");
    fs::create_directories(m_root / "tree/plain");
    fs::create_directories(m_root / "tree/.secret");
    // The inner folder gives this one a button when its parent loads; a test later deletes it to
    // make the expansion come up empty.
    fs::create_directories(m_root / "tree/emptied/gone");
    std::ofstream(m_root / "tree/file.txt") << "x";
    // A link to a folder is listed as a folder and should carry the link overlay.
    fs::create_directory_symlink(m_root / "tree/withSub", m_root / "tree/linked");
    fs::create_directories(m_root / "desk/onDesk");
    m_desktopEnv = std::make_unique<CScopedEnv>("XDG_DESKTOP_DIR", (m_root / "desk").string());
    // Copied into a string that the lambda captures by value, because the drive source is called
    // long after SetUp has returned.
    const std::string stick = (m_root / "stick").string();
    // C: maps to "/", so an absolute fixture path can be walked from that drive. The empty label
    // shows as "Local Disk (C:)", the label STICK as "STICK (D:)".
    SetShellDriveSource([stick] {
      return std::vector<ShellDrive>{ShellDrive{'C', "/", "", kShellDriveFixed},
                                     ShellDrive{'D', stick, "STICK", kShellDriveRemovable}};
    });
    SetHidden(2);
    m_previousHost = SetDataModuleHost(&m_host);
    // Answers IDOK at once, so a box never blocks the test, and stores it as "caption: text", for
    // instance "Properties: Name: plain...".
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
      m_boxes.push_back(caption + ": " + text);
      return IDOK;
    });
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 600}));
    ASSERT_TRUE(m_tree.Create(&m_parent, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                              RECT{0, 0, 380, 580}));
    m_tree.SetSystemImageList(RGB(255, 255, 255));
  }
  // The windows go first, while the host, drives and folders they work with still exist. The
  // registry key is deleted so that a Hidden value does not reach the next test, and the folder is
  // removed last, after the variable that points into it has been released.
  void TearDown() override {
    m_parent.DestroyWindow();
    SetDataModuleHost(m_previousHost);
    SetMessageBoxHandler(m_previousBox);
    SetShellDriveSource(nullptr);
    RegDeleteTree(HKEY_CURRENT_USER, kExplorerAdvancedKey);
    m_desktopEnv.reset();
    fs::remove_all(m_root);
  }

  // Lists only direct children that are already in the tree. It expands nothing, so an item that
  // has not been loaded gives an empty vector.
  std::vector<std::string> ChildTexts(HTREEITEM item) {
    std::vector<std::string> texts;
    for (HTREEITEM c = m_tree.GetChildItem(item); c; c = m_tree.GetNextSiblingItem(c)) texts.push_back(m_tree.GetItemText(c));
    return texts;
  }
  // Compares the exact text and returns the first match, or null when the parent has not been
  // loaded or has no such child.
  HTREEITEM Child(HTREEITEM item, const std::string& text) {
    for (HTREEITEM c = m_tree.GetChildItem(item); c; c = m_tree.GetNextSiblingItem(c)) {
      if (m_tree.GetItemText(c) == text) return c;
    }
    return nullptr;
  }
  // Expands the path's folders from the C: drive down; the last item.
  HTREEITEM ExpandTo(const fs::path& folder) {
    // Each call starts again from the root, even on a filled tree, so callers go on with the
    // handle returned here.
    HTREEITEM item = m_tree.InsertRoot();
    m_tree.Expand(item, TVE_EXPAND);
    // This item becomes known only through the Desktop's expansion just above.
    item = m_tree.GetMyComputerItem();
    if (!item) return nullptr;
    m_tree.Expand(item, TVE_EXPAND);
    item = Child(item, "Local Disk (C:)");
    // relative_path drops the leading "/": /tmp/x/tree gives tmp, x, tree. Each parent is expanded
    // before its child is looked up, since children load on expansion. The last item is returned
    // unexpanded, so a test can still change the folder or the settings before opening it. A part
    // that is not listed, such as a dot folder while Hidden is 2, ends in null.
    for (const auto& part : folder.relative_path()) {
      if (!item) return nullptr;
      m_tree.Expand(item, TVE_EXPAND);
      item = Child(item, part.string());
    }
    return item;
  }
  // Opens the context menu on an item and hands the tracked menu's texts
  // (and their gray state) to `inspect`, then cancels it or picks `choose`.
  void ContextMenuOn(HTREEITEM item, const std::function<void(CMenu&)>& inspect, int choose = -1) {
    // The row has to be scrolled into view first, or the point taken from its rectangle could lie
    // outside the window.
    m_tree.EnsureVisible(item);
    RECT row{};
    ASSERT_TRUE(m_tree.GetItemRect(item, &row, TRUE));
    // Two pixels into the label and halfway down the row: a row from 40 to 56 gives y = 48.
    POINT point{row.left + 2, (row.top + row.bottom) / 2};
    m_tree.ClientToScreen(&point);
    // Must exist before the message is sent, because its steps run while the menu is open: the
    // first inspects the menu, the second closes it.
    MenuDriver driver({[&] {
                         CMenu* menu = GetTrackedMenu(0);
                         ASSERT_NE(menu, nullptr);
                         inspect(*menu);
                       },
                       [&] {
                         QWidget* target = GetMenuWindow(0) ? GetMenuWindow(0)->GetWidget() : nullptr;
                         if (!target) return;
                         if (choose < 0) {
                           QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                           QCoreApplication::sendEvent(target, &escape);
                           return;
                         }
                         // Nothing is highlighted at first, so reaching entry n takes n + 1
                         // presses. The count skips separators: with Add To Project, E-Mail..., a
                         // separator and Properties, choose = 2 sends three presses and lands on
                         // Properties.
                         for (int i = 0; i <= choose; ++i) {
                           QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                           QCoreApplication::sendEvent(target, &down);
                         }
                         QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                         QCoreApplication::sendEvent(target, &enter);
                       }});
    // The message carries screen coordinates, hence the conversion above. Events still queued
    // after the menu closes are pumped before the driver is asked for its result.
    m_tree.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_tree.GetSafeHwnd()), MAKELPARAM(point.x, point.y));
    PumpPending();
    EXPECT_FALSE(driver.Cancelled());
  }

  fs::path m_root;
  std::unique_ptr<CScopedEnv> m_desktopEnv;
  RecordingHost m_host;
  IDataModuleHost* m_previousHost = nullptr;
  MessageBoxHandler m_previousBox;
  // Recorded boxes in the order shown, each as "caption: text".
  std::vector<std::string> m_boxes;
  CWindow m_parent;
  CShellTree m_tree;
};

// Reads entries by position, so separators count too and appear as "-". The gray mark is added
// afterwards, which lets a test compare texts, order and state in a single vector.
std::vector<std::string> MenuTexts(CMenu& menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    std::string text = menu.GetMenuString(static_cast<UINT>(i), MF_BYPOSITION);
    if (menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) text = "-";
    if (menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) text += " (grayed)";
    texts.push_back(text);
  }
  return texts;
}

TEST_F(ShellTreeTest, DesktopAndMyComputerLoadInOrderWithoutTheInternetItem) {
  const HTREEITEM desktop = m_tree.InsertRoot();
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(m_tree.GetItemText(desktop), "Desktop");
  EXPECT_TRUE(m_tree.ItemHasChildren(desktop));
  ASSERT_TRUE(m_tree.Expand(desktop, TVE_EXPAND));
  // The fixed items come first, then the folder from the fixture's own desktop directory.
  EXPECT_EQ(ChildTexts(desktop), (std::vector<std::string>{"My Documents", "My Computer", "Home Folder", "onDesk"}));
  EXPECT_EQ(m_tree.GetLoadCount(), 1);  // reset (1, 1) after the load
  ASSERT_NE(m_tree.GetMyComputerItem(), nullptr);
  EXPECT_EQ(m_tree.GetItemText(m_tree.GetMyComputerItem()), "My Computer");
  EXPECT_TRUE(m_tree.IsLoaded());
  m_tree.Expand(m_tree.GetMyComputerItem(), TVE_EXPAND);
  EXPECT_EQ(ChildTexts(m_tree.GetMyComputerItem()), (std::vector<std::string>{"Local Disk (C:)", "STICK (D:)"}));
  // Every item's record holds its absolute list.
  const HTREEITEM drive = Child(m_tree.GetMyComputerItem(), "STICK (D:)");
  EXPECT_EQ(m_tree.GetItemPidl(drive).GetPath(), (m_root / "stick").string());
  EXPECT_TRUE(m_tree.GetItemPidl(TVI_ROOT).IsEmpty());
  // A top-level item stays open.
  EXPECT_FALSE(m_tree.Expand(desktop, TVE_COLLAPSE));
}

TEST_F(ShellTreeTest, ItemsCarryTheirStatesAndButtons) {
  // Has to precede the expansion of the tree folder, since the setting is applied when children
  // load.
  SetHidden(1);
  const HTREEITEM tree = ExpandTo(m_root / "tree");
  ASSERT_NE(tree, nullptr);
  m_tree.Expand(tree, TVE_EXPAND);
  // Folders only, sorted, the hidden one while Hidden says so.
  EXPECT_EQ(ChildTexts(tree), (std::vector<std::string>{".secret", "emptied", "linked", "plain", "withSub"}));
  // The cut state marks the hidden folder, so it is told apart from ordinary ones even when shown.
  EXPECT_EQ(m_tree.GetItemState(Child(tree, ".secret"), TVIS_CUT), TVIS_CUT);
  // INDEXTOOVERLAYMASK moves the index into bits 8 to 11, so overlay 2 is compared as 0x200.
  EXPECT_EQ(m_tree.GetItemState(Child(tree, "linked"), TVIS_OVERLAYMASK), INDEXTOOVERLAYMASK(2));
  EXPECT_EQ(m_tree.GetItemState(Child(tree, "plain"), TVIS_CUT | TVIS_OVERLAYMASK), 0u);
  EXPECT_TRUE(m_tree.ItemHasChildren(Child(tree, "withSub")));
  EXPECT_FALSE(m_tree.ItemHasChildren(Child(tree, "plain")));
  int image = -1;
  int selected = -1;
  ASSERT_TRUE(m_tree.GetItemImage(Child(tree, "plain"), image, selected));
  EXPECT_GE(image, 0);
  EXPECT_GE(selected, 0);
  EXPECT_NE(image, selected);  // a folder's selected image is the open one
}

TEST_F(ShellTreeTest, EmptyLoadsKeepTheButtonOnARemovableDriveAndLoseItOnC) {
  const HTREEITEM desktop = m_tree.InsertRoot();
  m_tree.Expand(desktop, TVE_EXPAND);
  m_tree.Expand(m_tree.GetMyComputerItem(), TVE_EXPAND);
  const HTREEITEM stick = Child(m_tree.GetMyComputerItem(), "STICK (D:)");
  ASSERT_NE(stick, nullptr);
  EXPECT_TRUE(m_tree.ItemHasChildren(stick));  // removable: not read
  m_tree.Expand(stick, TVE_EXPAND);
  // An empty load leaves the item collapsed with its button in place, which is what allows the
  // second expansion below to read the drive again.
  EXPECT_EQ(m_tree.GetChildItem(stick), nullptr);
  EXPECT_FALSE(m_tree.GetItemState(stick, TVIS_EXPANDED));
  EXPECT_TRUE(m_tree.ItemHasChildren(stick));
  // A disc comes in: the next expansion shows it.
  fs::create_directory(m_root / "stick/photos");
  m_tree.Expand(stick, TVE_EXPAND);
  EXPECT_EQ(ChildTexts(stick), (std::vector<std::string>{"photos"}));

  // On C: a folder whose sub-folder went before it was opened loses its
  // button.
  const HTREEITEM emptied = ExpandTo(m_root / "tree/emptied");
  ASSERT_NE(emptied, nullptr);
  EXPECT_TRUE(m_tree.ItemHasChildren(emptied));
  // The button was decided when the parent loaded, while this folder still existed. Removing it
  // now makes the next expansion find nothing.
  fs::remove(m_root / "tree/emptied/gone");
  m_tree.Expand(emptied, TVE_EXPAND);
  EXPECT_FALSE(m_tree.ItemHasChildren(emptied));
}

TEST_F(ShellTreeTest, TheHiddenSettingCountsFromTheNextExpansion) {
  SetHidden(2);
  HTREEITEM tree = ExpandTo(m_root / "tree");
  m_tree.Expand(tree, TVE_EXPAND);
  EXPECT_EQ(Child(tree, ".secret"), nullptr);
  SetHidden(1);
  EXPECT_EQ(Child(tree, ".secret"), nullptr);  // loaded already
  // Loaded children are kept, so the items must be dropped before the new setting can show.
  m_tree.DeleteAllItems();
  tree = ExpandTo(m_root / "tree");
  m_tree.Expand(tree, TVE_EXPAND);
  EXPECT_NE(Child(tree, ".secret"), nullptr);
}

TEST_F(ShellTreeTest, ADrivesMenuOffersThePropertiesCommandAlone) {
  const HTREEITEM desktop = m_tree.InsertRoot();
  m_tree.Expand(desktop, TVE_EXPAND);
  m_tree.Expand(m_tree.GetMyComputerItem(), TVE_EXPAND);
  const HTREEITEM drive = Child(m_tree.GetMyComputerItem(), "Local Disk (C:)");
  std::vector<std::string> texts;
  ContextMenuOn(drive, [&](CMenu& menu) { texts = MenuTexts(menu); });
  EXPECT_EQ(texts, (std::vector<std::string>{"Properties"}));
}

TEST_F(ShellTreeTest, AFoldersMenuGraysAddToProjectWithoutAProjectAndRunsProperties) {
  const HTREEITEM plain = ExpandTo(m_root / "tree/plain");
  ASSERT_NE(plain, nullptr);
  m_tree.SelectItem(plain);
  std::vector<std::string> texts;
  ContextMenuOn(plain, [&](CMenu& menu) { texts = MenuTexts(menu); });
  EXPECT_EQ(texts, (std::vector<std::string>{"Add To Project (grayed)", "E-Mail...", "-", "Properties"}));
  // With a project the item is enabled; picking Properties runs the shell's
  // command (the program's own box: no file manager on the bus).
  m_host.projectType = kProjectDataDisc;
  ContextMenuOn(plain, [&](CMenu& menu) { texts = MenuTexts(menu); }, 2);
  EXPECT_EQ(texts.front(), "Add To Project");
  PumpPending();
  // Exactly one box also shows that the first menu, which was cancelled, ran no command.
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_NE(m_boxes[0].find("Properties: Name: plain"), std::string::npos);
  EXPECT_EQ(m_tree.GetRightClickedItem(), nullptr);
}

TEST_F(ShellTreeTest, EmailSendsTheFolderPathAsTheOnlyEntry) {
  const fs::path bin = m_root / "bin";
  fs::create_directories(bin);
  const fs::path record = m_root / "mail.txt";
  {
    // The stream lives in its own block, so the script is written out and closed before anything
    // runs it. It writes each argument it receives on a line of its own.
    std::ofstream script(bin / "xdg-email");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string() << "'\n";
  }
  fs::permissions(bin / "xdg-email", fs::perms::owner_all);
  // The fixture's folder comes first in the search path, so its xdg-email is found before an
  // installed one.
  CScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
  const HTREEITEM plain = ExpandTo(m_root / "tree/plain");
  ASSERT_NE(plain, nullptr);
  m_tree.SelectItem(plain);
  m_tree.SendMessage(WM_COMMAND, ID_DATA_EMAIL, 0);
  // Read straight after the command, so the test relies on the script having finished by the time
  // SendMessage returns.
  std::ifstream in(record);
  std::string line1;
  std::string line2;
  std::getline(in, line1);
  std::getline(in, line2);
  EXPECT_EQ(line1, "--attach");
  EXPECT_EQ(line2, (m_root / "tree/plain").string());
}

TEST_F(ShellTreeTest, AddToProjectPastesIntoTheViewOfTheProjectType) {
  const HTREEITEM plain = ExpandTo(m_root / "tree/plain");
  ASSERT_NE(plain, nullptr);
  m_tree.SelectItem(plain);
  // Type 3 stands for a project that takes no files: like kNoProject it must cause no paste. The
  // disc types go to view 0 and kProjectMpv to view 1.
  const struct {
    int type;
    std::vector<int> views;
  } cases[] = {{kNoProject, {}}, {3, {}}, {kProjectDataDisc, {0}}, {kProjectEnhancedCd, {0}}, {kProjectMixedModeCd, {0}},
               {kProjectBootableCd, {0}}, {kProjectMpv, {1}}};
  for (const auto& c : cases) {
    m_host.paste.views.clear();
    m_host.paste.paths.clear();
    m_host.projectType = c.type;
    // Sent directly rather than through the menu, so the command itself has to refuse the types
    // without a view; a grayed entry does not protect it here.
    m_tree.SendMessage(WM_COMMAND, ID_DATA_ADD_TO_PROJECT, 0);
    EXPECT_EQ(m_host.paste.views, c.views) << c.type;
    if (!c.views.empty()) {
      EXPECT_EQ(m_host.paste.paths, (std::vector<std::string>{(m_root / "tree/plain").string()}));
    }
  }
}

TEST_F(ShellTreeTest, CopyAndDragCarryTheFolderAsAFileList) {
  const HTREEITEM plain = ExpandTo(m_root / "tree/plain");
  ASSERT_NE(plain, nullptr);
  m_tree.SelectItem(plain);
  EXPECT_TRUE(m_tree.HasFileData());
  m_tree.CopyToClipboard(FALSE);
  COleDataObject clipboard;
  ASSERT_TRUE(clipboard.AttachClipboard());
  std::string path;
  ASSERT_GT(DragQueryFile(clipboard.GetGlobalData(CF_HDROP), 0, &path), 0u);
  EXPECT_EQ(path, (m_root / "tree/plain").string());

  // My Computer has no path: no file data, nothing copied.
  m_tree.SelectItem(m_tree.GetMyComputerItem());
  EXPECT_FALSE(m_tree.HasFileData());
  m_tree.CopyToClipboard(FALSE);
  // Attached again to look at the current contents. The folder's list from the first copy must be
  // gone too, not merely left unchanged.
  ASSERT_TRUE(clipboard.AttachClipboard());
  EXPECT_FALSE(clipboard.IsDataAvailable(CF_HDROP));

  // Dragging the folder.
  CDragDropDriver driver;
  m_tree.EnsureVisible(plain);
  RECT label{};
  ASSERT_TRUE(m_tree.GetItemRect(plain, &label, TRUE));
  const POINT start{label.left + 2, (label.top + label.bottom) / 2};
  m_tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
  // Ten pixels sideways with the button held is enough to turn the press into a drag. My Computer
  // was selected just before, so the expected path shows that the drag takes the pressed item.
  // Mouse messages use client coordinates, so nothing is converted.
  m_tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x + 10, start.y));
  EXPECT_EQ(driver.GetDragCount(), 1);
  EXPECT_EQ(driver.GetLastAllowed(), DROPEFFECT_COPY | DROPEFFECT_MOVE);
  const auto data = driver.GetLastData().find(CF_HDROP);
  ASSERT_NE(data, driver.GetLastData().end());
  DragQueryFile(data->second, 0, &path);
  EXPECT_EQ(path, (m_root / "tree/plain").string());
}

TEST_F(ShellTreeTest, NamesOfAnyBytesShow) {
  // An accented letter in UTF-8, a control character and 0xff, which is never valid in UTF-8. A
  // conversion that replaced bad bytes would change the name, and both the lookup by text and the
  // path comparison would fail.
  const std::string odd = "caf\xc3\xa9 \x01\xff";
  fs::create_directories(m_root / "tree" / odd);
  const HTREEITEM tree = ExpandTo(m_root / "tree");
  m_tree.Expand(tree, TVE_EXPAND);
  const HTREEITEM item = Child(tree, odd);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(m_tree.GetItemPidl(item).GetPath(), (m_root / "tree" / odd).string());
}

}  // namespace
