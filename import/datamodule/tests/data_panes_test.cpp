// The Data module's panes on the packed skin, side by side as the module
// container makes them (left first) over a private fixture: the start-up
// state, the bar's commands reaching the tree, hiding and showing the left
// pane keeping the tree's selection and history, a table of sizes keeping
// the list flush with the pane's left and bottom edges below the bar, the
// files notice reaching Add File, the focus order, and a section without
// "TreeRect" failing the pane cleanly.

#include "import/datamodule/data_panes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "idl/messages.h"
#include "imaging/core/my_error.h"
#include "import/datamodule/folder_change_watcher.h"
#include "import/datamodule/shell_file_list.h"
#include "import/datamodule/shell_icons.h"
#include "platform/shell/shell_namespace.h"
#include "platform/shell/view/shell_view_objects.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"

namespace {

namespace fs = std::filesystem;

// The module container and the frame as the panes see them.
class DataPanesTestHost : public IDataPaneHost {
 public:
  CDataLeftWnd* GetDataLeftPane() override { return left; }
  CDataRightWnd* GetDataRightPane() override { return right; }
  // Only records the request, so a test has to hide or show the pane itself, as the container
  // would.
  void RefreshModuleView(int showLeft) override { views.push_back(showLeft); }
  bool EnableAddFile(bool enable) override {
    // Recorded before the answer is given, so a call shows up in the list even when the host
    // reports no title bar.
    addFile.push_back(enable);
    return withTitleBar;
  }

  CDataLeftWnd* left = nullptr;
  CDataRightWnd* right = nullptr;
  std::vector<int> views;
  std::vector<bool> addFile;
  bool withTitleBar = true;
};

// Builds both panes over a temporary folder for each test, with the host's pointers set as soon as
// each pane object exists and before its window is created.
class DataPanesTest : public ::testing::Test {
 protected:
  // Points the session bus at a socket that does not exist, so the tests do not depend on a
  // desktop session. It is set once, before the first pane is made.
  static void SetUpTestSuite() { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvala-bus", 1); }

  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    InstallShellViewObjects();
    InstallShellIcons();
    m_root = corvala::testing::MakeTempDir("datapanes");
    fs::create_directories(m_root / "A");
    // One fixed drive C: stands for the whole file system, so the temporary folder is reachable
    // through the tree whatever drives the machine has.
    SetShellDriveSource([] { return std::vector<ShellDrive>{ShellDrive{'C', "/", "", kShellDriveFixed}}; });
    // The flag is process-wide: left set by an earlier test, it would make the tree ignore its
    // first selection change.
    SkipTreeBrowse = false;
    ASSERT_TRUE(m_container.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 400}));
    // The left pane comes first because it holds the tree, which the right pane's list and buttons
    // work with.
    m_left = std::make_unique<CDataLeftWnd>(&m_host);
    m_host.left = m_left.get();
    ASSERT_TRUE(m_left->Create(&m_container, WS_CHILD | WS_VISIBLE, nullptr));
    m_right = std::make_unique<CDataRightWnd>(&m_host);
    m_host.right = m_right.get();
    ASSERT_TRUE(m_right->CreateAt(&m_container, WS_CHILD | WS_VISIBLE, 220, 0, 800, 400));
    // Handles what the panes posted during creation, so that tests begin from a settled state.
    PumpPending();
  }
  void TearDown() override {
    // The watch stops before the windows it can post to are destroyed.
    StopFolderWatch();
    // Cleared before the reset, so that a pane asked for during destruction is reported as absent,
    // not handed out half destroyed. The left pane below follows the same order.
    m_host.right = nullptr;
    m_right.reset();
    m_host.left = nullptr;
    m_left.reset();
    m_container.DestroyWindow();
    PumpPending();
    SetShellDriveSource(nullptr);
    fs::remove_all(m_root);
  }

  CFolderTree* Tree() { return m_left->GetTree(); }
  bool ButtonEnabled(const char* name) {
    // A missing button counts as disabled, so an EXPECT_FALSE on the result does not prove that
    // the button exists.
    CGraphElement* button = m_right->GetLayout().FindButtonElement(name);
    return button != nullptr && button->IsEnabled();
  }
  void Command(CWindow& pane, UINT id) { pane.SendMessage(WM_COMMAND, id, 0); }
  HTREEITEM Child(HTREEITEM item, const std::string& text) {
    // Children are loaded on first expansion, so without this the search below would find none.
    Tree()->Expand(item, TVE_EXPAND);
    for (HTREEITEM c = Tree()->GetChildItem(item); c; c = Tree()->GetNextSiblingItem(c)) {
      if (Tree()->GetItemText(c) == text) return c;
    }
    return nullptr;
  }
  // Walks down from the drive one path part at a time: a folder /tmp/x/A is found as "tmp", then
  // "x", then "A" below the C: item. Null as soon as one part is missing.
  HTREEITEM Item(const fs::path& folder) {
    HTREEITEM item = Child(Tree()->GetMyComputerItem(), "Local Disk (C:)");
    for (const auto& part : folder.relative_path()) {
      if (!item) return nullptr;
      item = Child(item, part.string());
    }
    return item;
  }

  fs::path m_root;
  // Declared ahead of the panes, which keep a pointer to it, so it is destroyed after them.
  DataPanesTestHost m_host;
  CWindow m_container;
  std::unique_ptr<CDataLeftWnd> m_left;
  std::unique_ptr<CDataRightWnd> m_right;
};

TEST_F(DataPanesTest, StartsWithTheDesktopOpenAndMyComputerShown) {
  ASSERT_NE(Tree(), nullptr);
  ASSERT_NE(m_right->GetFileList(), nullptr);
  EXPECT_EQ(Tree()->GetDlgCtrlID(), CFolderTree::kTreeId);
  const HTREEITEM desktop = Tree()->GetRootItem();
  // GetItemState returns state bits, so the expanded bit is masked out instead of comparing the
  // whole value.
  EXPECT_TRUE(Tree()->GetItemState(desktop, TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_EQ(Tree()->GetSelectedItem(), Tree()->GetMyComputerItem());
  const CShellPidl computer(CSIDL_DRIVES, nullptr);
  EXPECT_TRUE(ItemIdList_Equal(m_right->GetFileList()->GetCurrentList(), computer));
  // My Computer sits below the Desktop item, so it has a parent to go up to, while nothing has
  // been browsed yet for the other two buttons.
  EXPECT_TRUE(ButtonEnabled("Up"));
  EXPECT_FALSE(ButtonEnabled("Backward"));
  EXPECT_FALSE(ButtonEnabled("Forward"));
  // The button does not exist until ShowLeftButton is first called.
  EXPECT_EQ(m_right->GetShowLeftButton(), nullptr);
}

TEST_F(DataPanesTest, TheBarGoesToTheTreeAndHidingKeepsTheTree) {
  const HTREEITEM a = Item(m_root / "A");
  ASSERT_NE(a, nullptr);
  // Gives the history a second entry after My Computer: Backward then returns to My Computer,
  // Forward to A, and Up goes on to the folder that holds A.
  Tree()->SelectItem(a);
  PumpPending();
  EXPECT_TRUE(ButtonEnabled("Backward"));
  Command(*m_right, ID_DATA_BACKWARD);
  PumpPending();
  EXPECT_EQ(Tree()->GetSelectedItem(), Tree()->GetMyComputerItem());
  EXPECT_TRUE(ButtonEnabled("Forward"));
  Command(*m_right, ID_DATA_FORWARD);
  PumpPending();
  EXPECT_EQ(Tree()->GetSelectedItem(), a);
  EXPECT_EQ(m_right->GetFileList()->GetCurrentList().GetPath(), (m_root / "A").string());
  Command(*m_right, ID_DATA_UP);
  PumpPending();
  EXPECT_EQ(m_right->GetFileList()->GetCurrentList().GetPath(), m_root.string());
  Command(*m_right, ID_DATA_BACKWARD);
  PumpPending();
  // Taken after the browsing, so the comparison at the end covers a history with several entries
  // and not just the start-up state.
  const HTREEITEM selected = Tree()->GetSelectedItem();
  const std::vector<HTREEITEM> history = Tree()->GetHistory();
  const int position = Tree()->GetHistoryPosition();

  // Hide and show through the frame's module view; the container hides the
  // pane and asks for the ShowLeft button.
  Command(*m_left, ID_DATA_HIDE_LEFT);
  m_left->ShowWindow(SW_HIDE);
  m_right->ShowLeftButton();
  ASSERT_NE(m_right->GetShowLeftButton(), nullptr);
  EXPECT_TRUE(m_right->GetShowLeftButton()->IsWindowVisible());
  Command(*m_right, ID_DATA_SHOW_LEFT);
  m_left->ShowWindow(SW_SHOW);
  m_right->HideLeftButton();
  EXPECT_FALSE(m_right->GetShowLeftButton()->IsWindowVisible());
  // The two bar commands reach the host as 0 for hide and 1 for show, once each and in that order.
  EXPECT_EQ(m_host.views, (std::vector<int>{0, 1}));
  EXPECT_EQ(Tree()->GetSelectedItem(), selected);
  EXPECT_EQ(Tree()->GetHistory(), history);
  EXPECT_EQ(Tree()->GetHistoryPosition(), position);
}

TEST_F(DataPanesTest, SizesKeepTheListFlushBelowTheBar) {
  RECT treeRect{};
  // Read once before the loop, as the top edge of the list is expected to stay the same at every
  // size.
  ASSERT_TRUE(m_right->GetLayout().FindRect("TreeRect", &treeRect));
  const std::vector<SIZE> sizes = {{562, 344}, {800, 600}, {400, 200}, {1200, 900}};
  for (const SIZE& size : sizes) {
    SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
    // SWP_NOMOVE keeps each pane's position, so the two zeros are ignored and only the size
    // changes.
    m_right->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    m_left->SetWindowPos(nullptr, 0, 0, 220, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    PumpPending();
    const RECT list = ChildRectInParent(m_right->GetFileList());
    EXPECT_EQ(list.left, 0);
    EXPECT_EQ(list.top, treeRect.top);
    EXPECT_EQ(list.right, size.cx);
    // The list must fill all that lies below the bar: at 562x344 it ends at exactly x = 562 and y
    // = 344, with no margin.
    EXPECT_EQ(list.bottom, size.cy);
    RECT leftTree{};
    ASSERT_TRUE(m_left->GetLayout().FindRect("TreeRect", &leftTree));
    const RECT tree = ChildRectInParent(Tree());
    EXPECT_EQ(tree.top, leftTree.top);
    EXPECT_EQ(tree.bottom, size.cy);
  }
}

TEST_F(DataPanesTest, TheFilesNoticeReachesAddFile) {
  // Start-up may have reported to the host already; only the calls made below should count.
  m_host.addFile.clear();
  EXPECT_EQ(m_right->SendMessage(WM_DATAPANE_NOTIFY, 0, 1), 1);
  EXPECT_EQ(m_right->SendMessage(WM_DATAPANE_NOTIFY, 0, 0), 1);
  // The host's answer comes back as the message result, so without a title bar the same notice
  // gives 0.
  m_host.withTitleBar = false;
  EXPECT_EQ(m_right->SendMessage(WM_DATAPANE_NOTIFY, 0, 1), 0);
  EXPECT_EQ(m_host.addFile, (std::vector<bool>{true, false, true}));
}

TEST_F(DataPanesTest, FocusOrder) {
  CGraphFocusManager& focus = GetGraphFocusManager();
  m_right->ShowLeftButton();
  // Disabled buttons are passed over: all enabled for the order.
  m_right->EnableBackwardButton(true);
  // Up needs no such call, because it is enabled from the start with My Computer selected.
  m_right->EnableForwardButton(true);
  m_left->RegisterFocus();
  m_right->RegisterFocus();
  // From the left pane's button: the tree, the right pane's buttons in
  // order, the list, and round to the left pane's button.
  ASSERT_TRUE(focus.SetFocusControl(m_left.get(), m_left->GetLayout().FindButton("CloseLeftTree")));
  std::vector<CWindow*> order;
  // The ring holds seven controls, so the seventh step must arrive back at the button it started
  // from.
  for (int i = 0; i < 7; ++i) {
    focus.FocusNext(FALSE);
    order.push_back(focus.GetFocusControl());
  }
  const std::vector<CWindow*> expected = {Tree(),
                                          m_right->GetShowLeftButton(),
                                          m_right->GetLayout().FindButton("Backward"),
                                          m_right->GetLayout().FindButton("Forward"),
                                          m_right->GetLayout().FindButton("Up"),
                                          m_right->GetFileList(),
                                          m_left->GetLayout().FindButton("CloseLeftTree")};
  EXPECT_EQ(order, expected);
}

// Does not use the fixture, whose SetUp would build working panes first; the skin folder and
// button makers are therefore set here.
TEST(DataPanesSkin, ASectionWithoutTreeRectFailsThePane) {
  SetSkinFolder(CORVALA_UI_DIR);
  InstallGraphButtonMakers();
  CWindow container;
  ASSERT_TRUE(container.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 400}));
  DataPanesTestHost host;
  // Another module's section: the same page size, no "TreeRect".
  for (const char* section : {"InternetLeft", "InternetRight"}) {
    SCOPED_TRACE(section);
    // Fresh for each section, so a failure of the left pane cannot stand in for one of the right.
    bool failed = false;
    try {
      // Construction and creation both lie inside the try, and the pane is a local object, so the
      // exception destroys it on the way out while the container lives on.
      if (std::string(section) == "InternetLeft") {
        CDataLeftWnd left(&host, section);
        left.Create(&container, WS_CHILD | WS_VISIBLE, nullptr);
      } else {
        CDataRightWnd right(&host, section);
        right.Create(&container, WS_CHILD | WS_VISIBLE, nullptr);
      }
    } catch (const EMyUIError&) {
      failed = true;
    }
    EXPECT_TRUE(failed);
  }
  container.DestroyWindow();
}

}  // namespace
