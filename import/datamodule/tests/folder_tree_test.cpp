// The Data module's folder tree beside a file list, on a private fixture:
// the history (a table of sequences, the same folder twice, Up, a shown
// folder deleted while Backward points at it), the refresh of the shown
// folder (a sub-folder made outside appears sorted, a deleted one leaves
// with its history entries, My Computer is left to the drives), the drives
// re-created at their place after a device change with their history, and
// the keys that do nothing in the tree.

#include "import/datamodule/folder_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "idl/messages.h"
#include "import/datamodule/folder_change_watcher.h"
#include "import/datamodule/shell_file_list.h"
#include "import/datamodule/shell_icons.h"
#include "platform/shell/shell_namespace.h"
#include "platform/shell/view/shell_view_objects.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"

namespace {

namespace fs = std::filesystem;

// The right pane: its file list, its buttons' states and the notices it got.
class FolderTreeTestPane : public CWindow, public IFolderTreePane {
 public:
  CShellFileList* GetFileList() override { return list; }
  void EnablePaneButton(UINT command, bool enable) override { buttons[command] = enable; }
  HWND GetPaneWindow() override { return GetSafeHwnd(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DATAPANE_NOTIFY) notices.push_back(static_cast<int>(lParam));
    if (message == WM_FOCUS_RING) ++rings;
    return CWindow::WindowProc(message, wParam, lParam);
  }

  CShellFileList* list = nullptr;
  std::map<UINT, bool> buttons;
  std::vector<int> notices;
  int rings = 0;
};

class FolderTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvala-bus", 1); }

  void SetUp() override {
    InstallShellViewObjects();
    InstallShellIcons();
    m_root = corvala::testing::MakeTempDir("foldertree");
    for (const char* folder : {"A", "B", "C", "A/inner"}) fs::create_directories(m_root / folder);
    fs::create_directories(m_root / "media/disc");
    fs::create_directories(m_root / "media/data");
    m_drives = {ShellDrive{'C', "/", "", kShellDriveFixed}};
    SetShellDriveSource([this] { return m_drives; });
    SkipTreeBrowse = false;
    DataTreeActive = false;
    ASSERT_TRUE(m_pane.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 900, 500}));
    m_tree = std::make_unique<CFolderTree>(RGB(0xFF, 0xFF, 0xFF));
    ASSERT_TRUE(m_tree->Create(&m_pane, RECT{0, 0, 250, 500}));
    m_tree->SetRightPane(&m_pane);
    m_tree->InitImages();
    // As the panes make them: the tree with the Desktop open and selected,
    // then the list, which shows My Computer and moves the tree there.
    const HTREEITEM desktop = m_tree->InsertRoot();
    m_tree->Expand(desktop, TVE_EXPAND);
    m_tree->SelectItem(desktop);
    m_list = std::make_unique<CShellFileList>();
    ASSERT_TRUE(m_list->Create(&m_pane, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RECT{250, 0, 900, 500}, 0));
    m_list->SetFolderTree(m_tree.get());
    m_pane.list = m_list.get();
    const CShellPidl computer(CSIDL_DRIVES, nullptr);
    ASSERT_TRUE(m_list->BrowseTo(computer, FALSE));
    PumpPending();
  }
  void TearDown() override {
    StopFolderWatch();
    m_pane.list = nullptr;
    m_tree->SetRightPane(nullptr);
    m_list.reset();
    m_tree.reset();
    m_pane.DestroyWindow();
    PumpPending();
    SetShellDriveSource(nullptr);
    fs::remove_all(m_root);
  }

  HTREEITEM Child(HTREEITEM item, const std::string& text) {
    m_tree->Expand(item, TVE_EXPAND);
    for (HTREEITEM c = m_tree->GetChildItem(item); c; c = m_tree->GetNextSiblingItem(c)) {
      if (m_tree->GetItemText(c) == text) return c;
    }
    return nullptr;
  }
  // The item of a fixture folder ("" the root), from C: down.
  HTREEITEM Item(const std::string& relative) {
    HTREEITEM item = Child(m_tree->GetMyComputerItem(), "Local Disk (C:)");
    fs::path folder = m_root;
    if (!relative.empty()) folder /= relative;
    for (const auto& part : folder.relative_path()) {
      if (!item) return nullptr;
      item = Child(item, part.string());
    }
    return item;
  }
  void Show(const std::string& relative) {
    const HTREEITEM item = Item(relative);
    ASSERT_NE(item, nullptr) << relative;
    m_tree->SelectItem(item);
    PumpPending();
  }
  std::string Shown() { return m_list->GetCurrentList().GetPath(); }
  std::string Path(const std::string& relative) { return (m_root / relative).string(); }
  std::vector<std::string> ChildNames(HTREEITEM item) {
    std::vector<std::string> names;
    for (HTREEITEM c = m_tree->GetChildItem(item); c; c = m_tree->GetNextSiblingItem(c)) {
      names.push_back(m_tree->GetItemText(c));
    }
    return names;
  }
  // The history as paths ("" for items without one).
  std::vector<std::string> History() {
    std::vector<std::string> paths;
    for (HTREEITEM item : m_tree->GetHistory()) paths.push_back(m_tree->GetItemPidl(item).GetPath());
    return paths;
  }
  void ExpectHistoryInStep() {
    const int size = static_cast<int>(m_tree->GetHistory().size());
    const int position = m_tree->GetHistoryPosition();
    EXPECT_GE(position, size > 0 ? 0 : -1);
    EXPECT_LT(position, size);
    EXPECT_EQ(m_pane.buttons[ID_DATA_BACKWARD], position > 0);
    EXPECT_EQ(m_pane.buttons[ID_DATA_FORWARD], position + 1 < size);
  }

  fs::path m_root;
  std::vector<ShellDrive> m_drives;
  FolderTreeTestPane m_pane;
  std::unique_ptr<CFolderTree> m_tree;
  std::unique_ptr<CShellFileList> m_list;
};

TEST_F(FolderTreeTest, StartsOnMyComputerWithUpOnly) {
  EXPECT_EQ(m_tree->GetSelectedItem(), m_tree->GetMyComputerItem());
  EXPECT_EQ(m_tree->GetParentItem(m_tree->GetMyComputerItem()), m_tree->GetRootItem());
  EXPECT_TRUE(m_pane.buttons[ID_DATA_UP]);
  EXPECT_FALSE(m_pane.buttons[ID_DATA_FORWARD]);
  EXPECT_EQ(m_tree->GetHistory().size(), 1u);
  ExpectHistoryInStep();
  // WM_ERASEBKGND leaves the background to the control.
  EXPECT_EQ(m_tree->SendMessage(WM_ERASEBKGND, 0, 0), 0);
}

TEST_F(FolderTreeTest, HistorySequences) {
  // Steps: a folder to show, or "<" Back, ">" Forward, "^" Up.
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::string shown;                 // relative to the fixture root
    std::vector<std::string> history;  // after My Computer's entry
    int position;
  };
  const std::vector<Case> cases = {
      {"two folders", {"A", "B"}, "B", {"A", "B"}, 2},
      {"back", {"A", "B", "<"}, "A", {"A", "B"}, 1},
      {"back then another folder drops forward", {"A", "B", "<", "C"}, "C", {"A", "C"}, 2},
      {"back and forward", {"A", "B", "<", ">"}, "B", {"A", "B"}, 2},
      {"the same folder twice is recorded once", {"A", "A"}, "A", {"A"}, 1},
      {"up to the parent", {"A/inner", "^"}, "A", {"A/inner", "A"}, 2},
      {"back past the start stays", {"A", "<", "<", "<"}, "", {"A"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case from My Computer with a fresh history.
    m_tree->SelectItem(m_tree->GetMyComputerItem());
    m_tree->GetHistory().clear();
    m_tree->AddToHistory(m_tree->GetMyComputerItem());
    m_tree->UpdateHistoryButtons();
    for (const std::string& step : c.steps) {
      if (step == "<") {
        m_tree->GoBack();
      } else if (step == ">") {
        m_tree->GoForward();
      } else if (step == "^") {
        EXPECT_TRUE(m_tree->GoUp());
      } else {
        Show(step);
      }
      PumpPending();
    }
    if (c.shown.empty() && c.position == 0) {
      EXPECT_EQ(m_tree->GetSelectedItem(), m_tree->GetMyComputerItem());
    } else {
      EXPECT_EQ(Shown(), c.shown.empty() ? m_root.string() : Path(c.shown));
    }
    std::vector<std::string> expected = {""};
    for (const std::string& entry : c.history) expected.push_back(entry.empty() ? m_root.string() : Path(entry));
    EXPECT_EQ(History(), expected);
    EXPECT_EQ(m_tree->GetHistoryPosition(), c.position);
    ExpectHistoryInStep();
  }
}

TEST_F(FolderTreeTest, UpAtADriveRootGoesToMyComputer) {
  const HTREEITEM drive = Child(m_tree->GetMyComputerItem(), "Local Disk (C:)");
  ASSERT_NE(drive, nullptr);
  m_tree->SelectItem(drive);
  PumpPending();
  EXPECT_TRUE(m_pane.buttons[ID_DATA_UP]);
  EXPECT_TRUE(m_tree->GoUp());
  PumpPending();
  EXPECT_EQ(m_tree->GetSelectedItem(), m_tree->GetMyComputerItem());
}

TEST_F(FolderTreeTest, RefreshAddsNewFoldersSortedAndDropsGoneOnes) {
  Show("");
  const HTREEITEM shown = m_tree->GetSelectedItem();
  EXPECT_EQ(ChildNames(shown), (std::vector<std::string>{"A", "B", "C", "media"}));
  fs::create_directory(m_root / "Ab");
  fs::remove_all(m_root / "C");
  EXPECT_EQ(m_tree->SendMessage(WM_FOLDERTREE_REFRESH, 0, 0), 1);
  EXPECT_EQ(ChildNames(shown), (std::vector<std::string>{"A", "Ab", "B", "media"}));
  // Files never become items; an unchanged folder gives the same items.
  std::ofstream(m_root / "file.txt") << "x";
  EXPECT_EQ(m_tree->SendMessage(WM_FOLDERTREE_REFRESH, 0, 0), 1);
  EXPECT_EQ(ChildNames(shown), (std::vector<std::string>{"A", "Ab", "B", "media"}));
}

TEST_F(FolderTreeTest, NewFoldersGoInAtTheirPlaceFewOrMany) {
  Show("");
  const HTREEITEM shown = m_tree->GetSelectedItem();
  std::vector<std::string> expected = ChildNames(shown);
  // A few new folders go in one by one at their place (first, between,
  // last); many at once are sorted with the others.
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("M" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  const std::vector<std::vector<std::string>> rounds = {{"0first"}, {"Aa", "Bz", "zz"}, many, {"N"}};
  for (const auto& names : rounds) {
    SCOPED_TRACE(names.front());
    const HTREEITEM first = m_tree->GetChildItem(shown);
    for (const std::string& name : names) fs::create_directory(m_root / name);
    EXPECT_EQ(m_tree->SendMessage(WM_FOLDERTREE_REFRESH, 0, 0), 1);
    expected.insert(expected.end(), names.begin(), names.end());
    // The folder's order ignores case.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(ChildNames(shown), expected);
    // The items that were there stay the same items.
    const HTREEITEM kept = names.front() == "0first" ? m_tree->GetNextSiblingItem(m_tree->GetChildItem(shown))
                                                    : m_tree->GetChildItem(shown);
    EXPECT_EQ(kept, first);
  }
}

TEST_F(FolderTreeTest, TheWatchKeepsTheShownFolderFresh) {
  Show("");
  const HTREEITEM shown = m_tree->GetSelectedItem();
  Show("B");
  Show("");
  // The watch of the shown folder is in place (its thread sets it up).
  ASSERT_TRUE(PumpUntil([] { return IsFolderWatchRunning() && FolderWatchFolderCount() > 0; }));
  // A sub-folder made outside appears; a deleted one leaves and Back skips it.
  fs::create_directory(m_root / "Made");
  EXPECT_TRUE(PumpUntil([&] { return Child(shown, "Made") != nullptr; }));
  fs::remove_all(m_root / "B");
  EXPECT_TRUE(PumpUntil([&] { return Child(shown, "B") == nullptr; }));
  EXPECT_EQ(ChildNames(shown), (std::vector<std::string>{"A", "C", "Made", "media"}));
  ExpectHistoryInStep();
  m_tree->GoBack();
  PumpPending();
  EXPECT_EQ(m_tree->GetSelectedItem(), m_tree->GetMyComputerItem());
}

TEST_F(FolderTreeTest, AFolderThatRefusesReadingStays) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  Show("");
  fs::permissions(m_root / "B", fs::perms::none);
  EXPECT_EQ(m_tree->SendMessage(WM_FOLDERTREE_REFRESH, 0, 0), 1);
  fs::permissions(m_root / "B", fs::perms::owner_all);
  EXPECT_EQ(ChildNames(m_tree->GetSelectedItem()), (std::vector<std::string>{"A", "B", "C", "media"}));
}

TEST_F(FolderTreeTest, AShownFolderDeletedWhileBackPointsAtItLeavesTheHistory) {
  Show("A");
  Show("B");
  Show("");
  Show("C");
  m_tree->GoBack();  // the root, with B behind it and C ahead
  PumpPending();
  ASSERT_EQ(Shown(), m_root.string());
  fs::remove_all(m_root / "B");
  fs::remove_all(m_root / "C");
  EXPECT_EQ(m_tree->SendMessage(WM_FOLDERTREE_REFRESH, 0, 0), 1);
  EXPECT_EQ(History(), (std::vector<std::string>{"", Path("A"), m_root.string()}));
  EXPECT_EQ(m_tree->GetHistoryPosition(), 2);
  ExpectHistoryInStep();
  // Back skips the deleted folder.
  m_tree->GoBack();
  PumpPending();
  EXPECT_EQ(Shown(), Path("A"));
  ExpectHistoryInStep();
}

TEST_F(FolderTreeTest, RefreshAnswers) {
  // My Computer is left to the drives.
  EXPECT_EQ(m_tree->GetSelectedItem(), m_tree->GetMyComputerItem());
  const std::vector<std::string> drives = ChildNames(m_tree->GetMyComputerItem());
  EXPECT_EQ(m_tree->SendMessage(WM_FOLDERTREE_REFRESH, 0, 0), 0);
  EXPECT_EQ(ChildNames(m_tree->GetMyComputerItem()), drives);
  // No selection.
  CFolderTree empty(RGB(0, 0, 0));
  ASSERT_TRUE(empty.Create(&m_pane, RECT{0, 0, 10, 10}));
  EXPECT_EQ(empty.SendMessage(WM_FOLDERTREE_REFRESH, 0, 0), 0);
  // Without My Computer's item the drives are not touched.
  const HTREEITEM lone = empty.InsertItem("lone");
  empty.InsertDrives();
  EXPECT_EQ(empty.GetRootItem(), lone);
  EXPECT_EQ(empty.GetChildItem(lone), nullptr);
  empty.DestroyWindow();
}

TEST_F(FolderTreeTest, DrivesComeBackAtTheirPlaceWithTheirHistory) {
  const HTREEITEM computer = m_tree->GetMyComputerItem();
  const HTREEITEM fixedC = m_tree->GetChildItem(computer);
  ASSERT_NE(fixedC, nullptr);
  // A disc and a stick put in: both appear after the fixed drive.
  m_drives = {ShellDrive{'C', "/", "", kShellDriveFixed},
              ShellDrive{'D', (m_root / "media/disc").string(), "DISC", kShellDriveCdrom},
              ShellDrive{'F', (m_root / "media/data").string(), "STICK", kShellDriveRemovable}};
  m_tree->InsertDrives();
  const std::vector<std::string> names = ChildNames(computer);
  ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
  EXPECT_EQ(m_tree->GetChildItem(computer), fixedC);
  const std::string discName = names[1];
  const std::string stickName = names[2];

  // The disc shown, then a device change: the drive items are made anew at
  // the same place, the fixed drive stays, and the history follows.
  m_tree->SelectItem(Child(computer, discName));
  PumpPending();
  m_tree->SelectItem(computer);
  PumpPending();
  const HTREEITEM oldDisc = Child(computer, discName);
  m_tree->InsertDrives();
  EXPECT_EQ(ChildNames(computer), names);
  EXPECT_EQ(m_tree->GetChildItem(computer), fixedC);
  const HTREEITEM newDisc = Child(computer, discName);
  EXPECT_NE(newDisc, oldDisc);
  EXPECT_EQ(m_tree->GetNextSiblingItem(fixedC), newDisc);
  const auto& history = m_tree->GetHistory();
  EXPECT_NE(std::find(history.begin(), history.end(), newDisc), history.end());
  ExpectHistoryInStep();

  // The disc taken out: the drive leaves the tree and its history entries.
  m_drives.erase(m_drives.begin() + 1);
  m_tree->InsertDrives();
  EXPECT_EQ(ChildNames(computer), (std::vector<std::string>{names[0], stickName}));
  EXPECT_EQ(std::find(history.begin(), history.end(), newDisc), history.end());
  ExpectHistoryInStep();
  // Back skips the gone disc.
  m_tree->GoBack();
  PumpPending();
  EXPECT_NE(m_tree->GetSelectedItem(), nullptr);
  ExpectHistoryInStep();
}

TEST_F(FolderTreeTest, KeysAndFocus) {
  Show("");
  const HTREEITEM shown = m_tree->GetSelectedItem();
  const std::vector<std::string> before = ChildNames(shown);
  m_tree->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  m_tree->SendMessage(WM_KEYDOWN, VK_F5, 0);
  PumpPending();
  EXPECT_EQ(m_tree->GetSelectedItem(), shown);
  EXPECT_EQ(ChildNames(shown), before);
  EXPECT_TRUE(fs::exists(m_root / "A"));

  GetGraphFocusManager().SetOwnerWindow(m_pane.GetSafeHwnd());
  m_tree->SendMessage(WM_KEYDOWN, VK_TAB, 0);
  GetGraphFocusManager().SetOwnerWindow(nullptr);
  EXPECT_EQ(m_pane.rings, 1);

  DataTreeActive = false;
  m_pane.notices.clear();
  m_tree->SendMessage(WM_SETFOCUS, 0, 0);
  EXPECT_TRUE(DataTreeActive);
  EXPECT_EQ(m_pane.notices, (std::vector<int>{1}));  // a folder on disk gives files
}

}  // namespace
