// The Data module's panes inside the main frame's module container, as the
// application makes them, offscreen on the packed skin over a fixture (the
// test binary's private HOME, a mount table and a block device folder of
// the test's own): Add File of a data disc task taking the tree's or the
// list's selection into the table project, Left Tree View and the panes'
// own buttons hiding and showing the left pane with the tree's selection
// and history kept, Edit > Delete moving the list's file to the trash after
// the confirmation, a device change sent by the session's device source
// re-reading the drives, and a skin section without "TreeRect" reported
// while the program goes on with an empty module.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/data_module_panes.h"
#include "app/frame/data_module_wiring.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/frame_hook_fakes.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/tests/collection_test_host.h"
#include "burning/table_burn_services.h"
#include "import/datamodule/folder_change_watcher.h"
#include "import/datamodule/shell_file_list.h"
#include "import/datamodule/shell_file_list_tree.h"
#include "platform/session/device_change_source.h"
#include "platform/ui/controls/list_ctrl.h"
#include "platform/session/system_events.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using frame_test::HookFactory;
using frame_test::ScriptedMessageBoxes;

// The frame's host whose system events hold the session's device source
// over the test's mount table and block device folder.
class DataFrameHost : public CFrameHostState {
 public:
  std::unique_ptr<CSystemEvents> CreateSystemEvents() override {
    auto events = std::make_unique<CSystemEvents>();
    DeviceChangeSourceOptions options;
    options.mountsFile = mountsFile;
    options.sysBlockFolder = blockFolder;
    options.useUdev = false;
    events->AddSource(std::make_unique<CDeviceChangeSource>(options));
    return events;
  }
  std::string mountsFile;
  std::string blockFolder;
};

// The application's Data panes; the other panes record.
class DataPaneFactory : public HookFactory {
 public:
  std::unique_ptr<CModulePane> CreatePane(ModulePaneId id, CWuiPackage* package) override {
    if (id == ModulePaneId::kDataLeft) return std::make_unique<CDataModuleLeftPane>(panes, leftSection);
    if (id == ModulePaneId::kDataRight) return std::make_unique<CDataModuleRightPane>(panes, rightSection);
    return HookFactory::CreatePane(id, package);
  }
  CAppDataPaneHost panes;
  const char* leftSection = "DataLeft";
  const char* rightSection = "DataRight";
};

// The collection's pages of a disc task as the application has them: the
// Data module's selection copied for Add File, and the burn manager's page
// pasting it into the table project.
class DiscTaskPages : public ICollectionPages {
 public:
  DiscTaskPages(CAppDataPaneHost& panes, IDiscProjectPaste& paste) : m_panes(panes), m_paste(paste) {}
  std::unique_ptr<CCollectionContentPage> CreatePage(CollectionPageKind kind) override {
    if (kind == CollectionPageKind::kBurnManager) return std::make_unique<BurnPage>(*this);
    return ICollectionPages::CreatePage(kind);
  }
  void CopySelectionForDisc(int module) override {
    m_copied = module == kModuleData && m_panes.CopySelectionForDisc();
  }

 private:
  class BurnPage : public CCollectionContentPage {
   public:
    explicit BurnPage(DiscTaskPages& pages) : CCollectionContentPage("BurnManagerWnd"), m_pages(pages) {}
    void OnPasteItems(const std::vector<std::int32_t>&) override {
      if (!m_pages.m_copied) return;
      m_pages.m_copied = false;
      m_pages.m_paste.PasteFromClipboard(kDiscPasteDataView);
    }

   private:
    DiscTaskPages& m_pages;
  };

  CAppDataPaneHost& m_panes;
  IDiscProjectPaste& m_paste;
  bool m_copied = false;
};

class DataModuleFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvala-bus", 1); }

  void SetUp() override {
    frame_test::UseDefaultSkin();
    m_root = corvala::testing::MakeTempDir("dataframe");
    fs::create_directories(m_root / "A/inner");
    fs::create_directories(m_root / "B");
    fs::create_directories(m_root / "media/disc");
    fs::create_directories(m_root / "block");
    std::ofstream(m_root / "A/a.bin") << std::string(5000, 'a');   // 3 sectors
    std::ofstream(m_root / "A/inner/c.bin") << "c";                 // 1
    std::ofstream(m_root / "B/b.bin") << std::string(2048, 'b');   // 1
    WriteMounts(false);
    host.mountsFile = (m_root / "mounts").string();
    host.blockFolder = (m_root / "block").string();
    host.collectionHost = &collection;
    host.collectionPages = &pages;
    m_dataHost = std::make_unique<CAppDataModuleHost>([this] { return host.projectType; },
                                                      [this] { return frame ? frame->GetSafeHwnd() : nullptr; }, burn);
    StartDataModule(m_dataHost.get());
    SetShellDriveSource(MakeDriveModelSource(host.mountsFile, host.blockFolder));
    SkipTreeBrowse = false;
    DataTreeActive = true;
  }
  void TearDown() override {
    frame.reset();
    PumpPending();
    StopDataModule(m_dataHost.get());
    SetShellDriveSource(nullptr);
    fs::remove_all(m_root);
  }

  // The main window with the Data module shown, the panes' actions wired
  // as the application wires them.
  void MakeFrame() {
    factory.panes.SetActions(
        [this](int showLeft) { frame->ShowLeftPane(showLeft != 0 ? TRUE : FALSE); },
        [this](bool enable) {
          CCollectionCommonWnd* container = frame->GetCollectionContainer();
          if (!container || !container->GetTitleBar()) return false;
          container->GetTitleBar()->EnableAddFile(enable);
          return true;
        });
    frame = std::make_unique<CMainFrame>("main_tervel", host, factory);
    ASSERT_TRUE(frame->CreateFrame(RECT{40, 40, 840, 640}, WS_POPUP | WS_CLIPCHILDREN));
    frame->ShowWindow(SW_SHOW);
    // The deferred start (which shows the Capture module) runs first.
    ASSERT_TRUE(PumpUntil([&] { return frame->IsReady() != FALSE; }));
    Command(ID_MODULE_DATA);
    PumpPending();
    ASSERT_EQ(host.currentModule, kModuleData);
  }
  // The disc in the optical drive is a mount of an optical file system.
  void WriteMounts(bool disc) {
    std::ofstream mounts(m_root / "mounts");
    mounts << "/dev/sda1 / ext4 rw 0 0\n";
    if (disc) mounts << "/dev/sr0 " << (m_root / "media/disc").string() << " iso9660 ro 0 0\n";
  }
  void Command(UINT id) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }

  CModulePane* Pane(ModulePaneId id) { return frame->GetModuleContainer()->GetPane(id); }
  CDataLeftWnd* Left() { return factory.panes.GetDataLeftPane(); }
  CDataRightWnd* Right() { return factory.panes.GetDataRightPane(); }
  CFolderTree* Tree() { return Left() ? Left()->GetTree() : nullptr; }
  CShellFileList* List() { return Right() ? Right()->GetFileList() : nullptr; }
  bool Visible(CWindow* window) { return window && window->GetSafeHwnd() && window->IsWindowVisible(); }

  HTREEITEM Child(HTREEITEM item, const std::string& text) {
    Tree()->Expand(item, TVE_EXPAND);
    for (HTREEITEM c = Tree()->GetChildItem(item); c; c = Tree()->GetNextSiblingItem(c)) {
      if (Tree()->GetItemText(c) == text) return c;
    }
    return nullptr;
  }
  std::vector<std::string> ChildNames(HTREEITEM item) {
    std::vector<std::string> names;
    for (HTREEITEM c = Tree()->GetChildItem(item); c; c = Tree()->GetNextSiblingItem(c)) {
      names.push_back(Tree()->GetItemText(c));
    }
    return names;
  }
  // Selects the folder in the tree (which shows it in the list).
  HTREEITEM ShowFromTree(const fs::path& folder) {
    HTREEITEM item = Child(Tree()->GetMyComputerItem(), "File System (C:)");
    for (const auto& part : folder.relative_path()) {
      if (!item) return nullptr;
      item = Child(item, part.string());
    }
    if (item) Tree()->SelectItem(item);
    PumpPending();
    return item;
  }
  int FindInList(const std::string& name) {
    CListCtrl* list = List()->GetListCtrl();
    for (int i = 0; i < list->GetItemCount(); ++i) {
      if (list->GetItemText(i, 0) == name) return i;
    }
    return -1;
  }
  void SelectInList(const std::string& name) {
    CListCtrl* list = List()->GetListCtrl();
    list->SetItemState(-1, 0, LVIS_SELECTED);
    const int item = FindInList(name);
    ASSERT_GE(item, 0) << name;
    list->SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    PumpPending();
  }
  void StartDiscTask() {
    host.projectType = kProjectDataDisc;
    collection.context.type = kProjectDataDisc;
    collection.module = kModuleData;
    frame->BeginTaskMode();
    CCollectionCommonWnd* container = frame->GetCollectionContainer();
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->GetTitleBar(), nullptr);
    ASSERT_NE(container->GetBody(), nullptr);
    // The body shows the task's burn manager page.
    container->GetBody()->SwitchToProjectType();
    ASSERT_NE(container->GetBody()->GetBurnManager(), nullptr);
  }
  void AddFile() {
    frame->GetCollectionContainer()->GetTitleBar()->SendMessage(
        WM_COMMAND, MAKEWPARAM(ID_COLLECTION_ADD_FILE, BN_CLICKED), 0);
  }
  CDeviceChangeSource* DeviceSource() {
    CSystemEvents* events = frame->GetSystemEvents();
    if (!events || events->GetSources().empty()) return nullptr;
    return dynamic_cast<CDeviceChangeSource*>(events->GetSources().front());
  }

  fs::path m_root;
  DataFrameHost host;
  collection_test::FakeHost collection;
  CTableBurnServices burn;
  CTableProjectPaste paste{burn, nullptr};
  DataPaneFactory factory;
  DiscTaskPages pages{factory.panes, paste};
  std::unique_ptr<CAppDataModuleHost> m_dataHost;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(DataModuleFrameTest, AddFileInADataDiscTaskTakesTheTreesSelectionThenTheLists) {
  ASSERT_NO_FATAL_FAILURE(MakeFrame());
  ASSERT_NE(Tree(), nullptr);
  ASSERT_NE(List(), nullptr);
  ASSERT_NE(ShowFromTree(m_root / "A"), nullptr);
  ASSERT_EQ(List()->GetCurrentList().GetPath(), (m_root / "A").string());
  ASSERT_NO_FATAL_FAILURE(StartDiscTask());
  // The tree holds the selection: folder A with everything below it.
  DataTreeActive = true;
  AddFile();
  EXPECT_EQ(burn.GetTableProject().sectors, 4);
  EXPECT_EQ(burn.GetTableProject().content, 0);

  // A file chosen in the list: the list holds the selection now.
  ASSERT_NO_FATAL_FAILURE(SelectInList("a.bin"));
  EXPECT_FALSE(DataTreeActive);
  AddFile();
  EXPECT_EQ(burn.GetTableProject().sectors, 4 + 3);

  // Outside the Data module nothing of it is taken.
  collection.module = kModulePhoto;
  AddFile();
  EXPECT_EQ(burn.GetTableProject().sectors, 4 + 3);
}

TEST_F(DataModuleFrameTest, LeftTreeViewAndThePanesButtonsKeepTheTreesSelectionAndHistory) {
  ASSERT_NO_FATAL_FAILURE(MakeFrame());
  ASSERT_NE(ShowFromTree(m_root / "A"), nullptr);
  ASSERT_NE(ShowFromTree(m_root / "B"), nullptr);
  Right()->SendMessage(WM_COMMAND, ID_DATA_BACKWARD, 0);
  PumpPending();
  const HTREEITEM selected = Tree()->GetSelectedItem();
  const std::vector<HTREEITEM> history = Tree()->GetHistory();
  const int position = Tree()->GetHistoryPosition();
  ASSERT_GE(history.size(), 3u);
  ASSERT_EQ(position, static_cast<int>(history.size()) - 2);

  CModulePane* left = Pane(ModulePaneId::kDataLeft);
  CModulePane* right = Pane(ModulePaneId::kDataRight);
  RECT container{};
  frame->GetModuleContainer()->GetClientRect(&container);
  auto expectKept = [&] {
    EXPECT_EQ(Tree()->GetSelectedItem(), selected);
    EXPECT_EQ(Tree()->GetHistory(), history);
    EXPECT_EQ(Tree()->GetHistoryPosition(), position);
    EXPECT_EQ(List()->GetCurrentList().GetPath(), (m_root / "A").string());
  };
  // The menu's Left Tree View, then the panes' own buttons.
  const struct {
    const char* what;
    std::function<void()> hide;
    std::function<void()> show;
  } ways[] = {
      {"menu", [&] { Command(ID_VIEW_LEFT_TREE); }, [&] { Command(ID_VIEW_LEFT_TREE); }},
      {"buttons", [&] { Left()->SendMessage(WM_COMMAND, ID_DATA_HIDE_LEFT, 0); },
       [&] { Right()->SendMessage(WM_COMMAND, ID_DATA_SHOW_LEFT, 0); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    way.hide();
    PumpPending();
    EXPECT_FALSE(Visible(left));
    EXPECT_FALSE(frame->GetModuleContainer()->IsLeftPaneShown());
    EXPECT_EQ(ChildRectInParent(right).left, 0);
    EXPECT_EQ(ChildRectInParent(right).right, container.right);
    ASSERT_NE(Right()->GetShowLeftButton(), nullptr);
    EXPECT_TRUE(Right()->GetShowLeftButton()->IsWindowVisible());
    expectKept();
    way.show();
    PumpPending();
    EXPECT_TRUE(Visible(left));
    EXPECT_TRUE(frame->GetModuleContainer()->IsLeftPaneShown());
    EXPECT_GE(ChildRectInParent(right).left, ChildRectInParent(left).right);
    EXPECT_FALSE(Right()->GetShowLeftButton()->IsWindowVisible());
    expectKept();
  }
  // Forward still goes where it went.
  Right()->SendMessage(WM_COMMAND, ID_DATA_FORWARD, 0);
  PumpPending();
  EXPECT_EQ(List()->GetCurrentList().GetPath(), (m_root / "B").string());
}

TEST_F(DataModuleFrameTest, EditDeleteMovesTheListsFileToTheTrashAfterTheConfirmation) {
  if (!corvala::testing::HaveTool("gio")) GTEST_SKIP() << "gio is not installed";
  ASSERT_NO_FATAL_FAILURE(MakeFrame());
  ASSERT_NE(ShowFromTree(m_root / "B"), nullptr);
  ASSERT_NO_FATAL_FAILURE(SelectInList("b.bin"));
  ScriptedMessageBoxes boxes;
  // Refused first: the file stays.
  boxes.answers = {IDNO};
  Command(ID_EDIT_DELETE);
  PumpPending();
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(fs::exists(m_root / "B/b.bin"));
  boxes.answers = {IDYES};
  Command(ID_EDIT_DELETE);
  PumpPending();
  EXPECT_EQ(boxes.shown.size(), 2u);
  EXPECT_FALSE(fs::exists(m_root / "B/b.bin"));
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
  EXPECT_TRUE(fs::exists(trash / "files" / "b.bin"));
  EXPECT_TRUE(fs::exists(trash / "info" / "b.bin.trashinfo"));
  EXPECT_EQ(FindInList("b.bin"), -1);
  fs::remove_all(trash);
}

TEST_F(DataModuleFrameTest, ADeviceChangeFromTheSessionReReadsTheDrives) {
  ASSERT_NO_FATAL_FAILURE(MakeFrame());
  CDeviceChangeSource* source = DeviceSource();
  ASSERT_NE(source, nullptr);
  const HTREEITEM computer = Tree()->GetMyComputerItem();
  ASSERT_NE(computer, nullptr);
  ASSERT_EQ(ChildNames(computer).size(), 1u);
  const HTREEITEM fixed = Tree()->GetChildItem(computer);

  // A disc put in: the frame re-reads the drives after its pause.
  WriteMounts(true);
  source->Rescan();
  ASSERT_TRUE(PumpUntil([&] { return ChildNames(computer).size() == 2u; }));
  const std::vector<std::string> names = ChildNames(computer);
  EXPECT_EQ(Tree()->GetChildItem(computer), fixed);
  const HTREEITEM disc = Tree()->GetNextSiblingItem(fixed);
  ASSERT_NE(disc, nullptr);

  // The disc shown, then My Computer; another disc in a second drive makes
  // the first drive anew at its place, its history entry following it.
  Tree()->SelectItem(disc);
  PumpPending();
  EXPECT_EQ(List()->GetCurrentList().GetPath(), (m_root / "media/disc").string());
  Tree()->SelectItem(computer);
  PumpPending();
  std::ofstream(m_root / "mounts", std::ios::app) << "/dev/sr1 " << (m_root / "B").string() << " udf ro 0 0\n";
  source->Rescan();
  ASSERT_TRUE(PumpUntil([&] { return ChildNames(computer).size() == 3u; }));
  const HTREEITEM newDisc = Child(computer, names[1]);
  ASSERT_NE(newDisc, nullptr);
  EXPECT_NE(newDisc, disc);
  EXPECT_EQ(Tree()->GetNextSiblingItem(fixed), newDisc);
  const std::vector<HTREEITEM> history = Tree()->GetHistory();
  EXPECT_NE(std::find(history.begin(), history.end(), newDisc), history.end());
  EXPECT_EQ(std::find(history.begin(), history.end(), disc), history.end());

  // Both discs taken out: the drives leave the tree and the history; Back
  // stays inside the history.
  WriteMounts(false);
  source->Rescan();
  ASSERT_TRUE(PumpUntil([&] { return ChildNames(computer).size() == 1u; }));
  const std::vector<HTREEITEM> after = Tree()->GetHistory();
  EXPECT_EQ(std::find(after.begin(), after.end(), newDisc), after.end());
  EXPECT_GE(Tree()->GetHistoryPosition(), 0);
  EXPECT_LT(Tree()->GetHistoryPosition(), static_cast<int>(after.size()));
  Right()->SendMessage(WM_COMMAND, ID_DATA_BACKWARD, 0);
  PumpPending();
  EXPECT_NE(Tree()->GetSelectedItem(), nullptr);
}

TEST_F(DataModuleFrameTest, ASectionWithoutTreeRectIsReportedAndTheModuleStaysEmpty) {
  // Another module's sections: the same page sizes, no "TreeRect".
  const struct {
    const char* left;
    const char* right;
  } cases[] = {{"InternetLeft", "DataRight"}, {"DataLeft", "InternetRight"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " " + c.right);
    factory.leftSection = c.left;
    factory.rightSection = c.right;
    ScriptedMessageBoxes boxes;
    ASSERT_NO_FATAL_FAILURE(MakeFrame());
    EXPECT_EQ(host.currentModule, kModuleData);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"UI Component error"});
    EXPECT_EQ(Pane(ModulePaneId::kDataRight), nullptr);
    for (int index = 0; index < 8; ++index) {
      EXPECT_FALSE(Visible(Pane(static_cast<ModulePaneId>(index)))) << index;
    }
    EXPECT_EQ(factory.panes.GetDataRightPane(), nullptr);
    // The program goes on: the Photo module shows its panes.
    Command(ID_MODULE_PHOTO);
    PumpPending();
    EXPECT_EQ(host.currentModule, kModulePhoto);
    EXPECT_TRUE(Visible(Pane(ModulePaneId::kLibraryLeft)));
    EXPECT_TRUE(Visible(Pane(ModulePaneId::kLibraryRight)));
    frame.reset();
    PumpPending();
  }
}

// The pseudo-recorders that the burning windows list are CD drives of My
// Computer here too: listed by letter after the mounted drives, and, with
// no disc to show (a recorder's blank file, the image recorder's folder),
// empty when shown or expanded, with nothing shown of the folders around.
TEST_F(DataModuleFrameTest, PseudoRecordersAreListedAsCdDrivesThatShowNothing) {
  const std::string recorders = "CD-R=" + (m_root / "recorder.img").string() + ";DVD+R=imagewriter:" +
                                (m_root / "out").string();
  const corvala::testing::CScopedEnv env("CORVALA_EXTRA_RECORDERS", recorders.c_str());
  ASSERT_NO_FATAL_FAILURE(MakeFrame());
  const HTREEITEM computer = Tree()->GetMyComputerItem();
  ASSERT_NE(computer, nullptr);
  Tree()->Expand(computer, TVE_EXPAND);
  EXPECT_EQ(ChildNames(computer), (std::vector<std::string>{"File System (C:)", "CD Drive (Y:)", "CD Drive (Z:)"}));
  for (const char* name : {"CD Drive (Z:)", "CD Drive (Y:)"}) {
    SCOPED_TRACE(name);
    const HTREEITEM drive = Child(computer, name);
    ASSERT_NE(drive, nullptr);
    Tree()->SelectItem(Child(computer, "File System (C:)"));
    PumpPending();
    ASSERT_GT(List()->GetListCtrl()->GetItemCount(), 0);
    Tree()->SelectItem(drive);
    PumpPending();
    EXPECT_EQ(Tree()->GetSelectedItem(), drive);
    // Shown: an empty list with no path, not the folder the program runs in.
    EXPECT_NE(List()->GetCurrentList().Get(), nullptr);
    EXPECT_EQ(List()->GetCurrentList().GetPath(), "");
    EXPECT_EQ(List()->GetListCtrl()->GetItemCount(), 0);
    // Expanded: no folders; a CD drive without a disc keeps its button.
    Tree()->Expand(drive, TVE_EXPAND);
    PumpPending();
    EXPECT_EQ(Tree()->GetChildItem(drive), nullptr);
    EXPECT_EQ(GetShellDriveType(std::string(1, name[10]) + ":\\"), kShellDriveCdrom);
  }
  // No path lies on them: the paths of the disk keep their drive.
  EXPECT_EQ(GetShellDriveType(m_root.string()), kShellDriveFixed);
}

}  // namespace
