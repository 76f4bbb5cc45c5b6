// The main menu of the frame, offscreen on the default skin with fake
// panes: the enabled, grayed and checked items of every popup by module,
// pages, scan and the media pane's selection; the Help menu rebuilt with
// exactly two items; every command reaching what it drives (Delete in the
// Data module through the file list's own key handling); the help page
// opened beside the program under a wait cursor.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/frame_hook_fakes.h"
#include "browser/dialogs/task_dialogs.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/tests/detect_test_support.h"
#include "platform/shell/shell_launcher.h"
#include "testing/ui/modal_driver.h"
#include "platform/ui/window/window_qt.h"
#include "skin/controls/graph_menu_bar.h"
#include "imaging/model/image_buffer.h"
#include "skin/controls/menu_xp.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using frame_test::HookFactory;
using frame_test::MediaPaneState;

// The popups' submenus by name in the expectations.
constexpr UINT kLayoutMenu = 1;
// An entry that opens a submenu has no command id of its own, so these two values stand for such
// entries in the disabled sets. The command ids listed in the expectations start at 32771, so 1
// and 2 cannot clash with them.
constexpr UINT kSortMenu = 2;

// Records the opened paths and whether a wait cursor showed meanwhile.
class RecordingLauncher : public IShellLauncher {
 public:
  // Nothing is started: the call is recorded as "path in folder" and reported as a success. The
  // cursor has to be read here, inside the call, because the frame takes it away again before the
  // command returns.
  int Open(const std::string& path, const std::string& folder) override {
    opened.push_back(path + " in " + folder);
    // Qt returns null when no override cursor is set, so the pointer is tested before its shape.
    // The flag is overwritten on each call and therefore tells about the latest opening only.
    waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    return kShellOpenOk;
  }
  bool ShowInFolder(const std::string&) override { return false; }
  std::vector<std::string> opened;
  bool waitCursor = false;
};

// Owns a frame together with the host state and the fake factory it works on. Tests change the
// host and the factory, send messages to the frame and read back the menu or the recorded calls.
class MainFrameMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_test::UseDefaultSkin();
    fs::create_directories(root / "data");
    // Only stored here; the manager is made when the host calls it. A test that wants no manager
    // must clear it before creating its frame. The lambda uses the fixture's members, so it must
    // not outlive the fixture.
    host.detectFactory = [this] {
      return std::make_unique<CMediaDetectManager>(detectHost, fakeLibrary, detect_test::MakeEnvironment(root));
    };
  }
  void TearDown() override {
    // The frame goes while the host and the factory it refers to still exist. Pumping afterwards
    // empties the queue, so that nothing posted during one test is delivered in the next.
    frame.reset();
    PumpPending();
  }
  void MakeShown() {
    frame = std::make_unique<CMainFrame>("main_tervel", host, factory);
    ASSERT_TRUE(frame->CreateFrame(RECT{40, 40, 840, 640}, WS_POPUP | WS_CLIPCHILDREN));
    frame->ShowWindow(SW_SHOW);
    // The frame becomes ready through its message loop some time after it is shown, so the test
    // has to pump rather than check once.
    ASSERT_TRUE(PumpUntil([&] { return frame->IsReady() != FALSE; }));
    CMediaDetectManager* detection = host.GetMediaDetectManager();
    ASSERT_NE(detection, nullptr);
    // The deferred start began the detection's start-up sync on a thread of
    // its own; while it runs the host reports a scan, which greys the scan
    // rules' items. The cases set the scan state themselves, so they start
    // once that sync has ended (on a loaded machine it can outlast the
    // first cases).
    ASSERT_TRUE(PumpUntil([&] { return !detection->IsScanRunning() && !detection->HasWorkers(); }));
    PumpPending();
  }
  // SendMessage returns after the handler has run, so a caller can check the effect on the next
  // line. The high word 0 marks the command as coming from a menu.
  void Command(UINT id) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }
  CMenuXP* Popup(int position) { return frame->GetMenuBar()->GetMenu()->GetSubMenuXP(position); }
  // Every popup of the bar opens once, as the menu bar announces them.
  void OpenEveryPopup() {
    // The frame brings the items up to date in answer to this message, without a menu really
    // opening. The parameters are the popup and its position in the bar.
    for (int i = 0; i < 5; ++i) frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(Popup(i)), i);
  }
  // The disabled (and grayed) items of every popup and the checked ones;
  // the View menu's submenus as kLayoutMenu and kSortMenu.
  void Collect(std::set<UINT>* disabled, std::set<UINT>* checked) {
    // Reads the states left by the last OpenEveryPopup, so that has to run first. Ids are added to
    // the sets without clearing them, hence the fresh sets in each case.
    for (int menu = 0; menu < 5; ++menu) {
      CMenu* popup = Popup(menu);
      std::vector<CMenu*> menus{popup};
      if (menu == 2) {
        // Positions 2 and 3 of the View menu are submenus. Whether they are disabled is a state of
        // their entry in the parent, so it is read here by position; their own items are then
        // scanned with the rest.
        for (int position : {2, 3}) {
          const UINT state = popup->GetMenuState(static_cast<UINT>(position), MF_BYPOSITION);
          if (state & MF_DISABLED) {
            EXPECT_TRUE(state & MF_GRAYED);
            disabled->insert(position == 2 ? kLayoutMenu : kSortMenu);
          }
          menus.push_back(popup->GetSubMenu(position));
        }
      }
      for (CMenu* m : menus) {
        for (int i = 0; i < m->GetMenuItemCount(); ++i) {
          const UINT id = m->GetMenuItemID(i);
          // A separator has the id 0 and an entry that opens a submenu has 0xFFFFFFFF; neither is
          // a command.
          if (id == 0 || id == 0xFFFFFFFF) continue;
          const UINT state = m->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
          if (state & MF_DISABLED) {
            EXPECT_TRUE(state & MF_GRAYED) << id;
            disabled->insert(id);
          }
          if (state & MF_CHECKED) checked->insert(id);
        }
      }
    }
  }

  fs::path root = corvala::testing::MakeTempDir("frame_menu");
  detect_test::FakeLibrary fakeLibrary;
  // Initialised from root, which must therefore stay declared above it.
  detect_test::TestHost detectHost{root / "data"};
  CFrameHostState host;
  HookFactory factory;
  std::unique_ptr<CMainFrame> frame;
};

// Two valid items that can be previewed and moved. Sort index 1 is expected to check item 32838
// and layout 4 item 32834.
MediaPaneState FullSelection() {
  MediaPaneState s;
  s.selection = s.validSelection = s.canPreview = s.canMove = s.firstItem = true;
  s.selectionCount = 2;
  s.sortIndex = 1;
  s.layout = 4;
  return s;
}

TEST_F(MainFrameMenuTest, ItemStatesFollowModulePagesScanAndSelection) {
  // What covers the module during a case: nothing, a single page or one task page.
  enum Pages { kNone, kSingle, kTask };
  struct Case {
    const char* name;
    int module;
    Pages pages;
    bool scanning;
    MediaPaneState pane;
    bool capturing;
    std::set<UINT> disabled;
    std::set<UINT> checked;
  };
  MediaPaneState empty;
  // Sort index 5 and layout 100 are expected to check no sort or layout item, which leaves 32835
  // as the only checked one.
  empty.sortIndex = 5;
  empty.layout = 100;
  MediaPaneState byName = FullSelection();
  byName.sortIndex = 0;
  byName.layout = 0;
  MediaPaneState scenes = FullSelection();
  // Something is selected but it is not valid. In the Photo module this alone disables 32832 and
  // nothing else.
  scenes.validSelection = false;
  scenes.sortIndex = 6;
  scenes.layout = 1;
  // Disabled and checked are independent: with the preview page 32835 is in both sets, and a
  // disabled sort or layout menu still keeps its checked item.
  const Case cases[] = {
      {"photo with a selection", kModulePhoto, kNone, false, FullSelection(), false, {}, {32835, 32838, 32834}},
      {"music", kModuleMusic, kNone, false, FullSelection(), false, {32832, kLayoutMenu}, {32835, 32838, 32834}},
      {"scan", kModulePhoto, kNone, true, FullSelection(), false,
       {32771, 32775, 32830, 32829, 32832, kSortMenu, 32847}, {32835, 32838, 32834}},
      {"preview page", kModulePhoto, kSingle, false, FullSelection(), false,
       {32835, 32830, 32829, 32832, 32844, kLayoutMenu, kSortMenu, 32847}, {32835, 32838, 32834}},
      {"task page", kModuleVideo, kTask, false, FullSelection(), false,
       {32833, 32835, 32830, 32829, 32832, 32844, kLayoutMenu, kSortMenu, 32847}, {32835, 32838, 32834}},
      {"data", kModuleData, kNone, false, FullSelection(), false,
       {32833, 32830, 32829, 32832, 32844, kLayoutMenu, kSortMenu}, {32835, 32838, 32834}},
      {"empty pane", kModuleDocument, kNone, false, empty, false,
       {32833, 32830, 32829, 32832, 32844, kLayoutMenu, kSortMenu}, {32835}},
      {"by name in thumbnails", kModuleVideo, kNone, false, byName, false, {}, {32835, 32840, 32836}},
      {"scenes by resolution", kModulePhoto, kNone, false, scenes, false, {32832}, {32835, 32843, 32837}},
      {"capture while recording", kModuleCapture, kNone, false, FullSelection(), true,
       {32833, 32830, 32829, 32832, 32844, kLayoutMenu, kSortMenu, 32926, 32927}, {32835, 32838, 32834}},
  };
  MakeShown();
  // One frame serves all cases, so each opening must also enable and uncheck what the case before
  // left. After "data", for example, "empty pane" must lose the checks on 32838 and 32834.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.currentModule = c.module;
    host.scanning = c.scanning;
    // Replaced after the panes were built: the fakes answer from the factory's state, so the next
    // popup opening sees the new values.
    factory.media = c.pane;
    factory.devices.recording = factory.devices.snapshot = c.capturing;
    if (c.module == kModuleCapture) frame->GetModuleContainer()->ShowDeviceLayout();
    if (c.pages == kSingle) {
      ASSERT_NE(frame->ShowSinglePage(std::make_unique<CWindow>()), nullptr);
    }
    if (c.pages == kTask) {
      ASSERT_NE(frame->PushTaskPage(std::make_unique<CWindow>(), false), nullptr);
    }
    OpenEveryPopup();
    std::set<UINT> disabled;
    std::set<UINT> checked;
    Collect(&disabled, &checked);
    EXPECT_EQ(disabled, c.disabled);
    EXPECT_EQ(checked, c.checked);
    // Pages and the device layout are undone here, as the next case expects to start without them.
    if (c.pages == kSingle) frame->CloseSinglePage();
    if (c.pages == kTask) frame->CloseTaskPages(false);
    if (c.module == kModuleCapture) frame->GetModuleContainer()->ShowLibraryLayout();
  }
  // The checked commands are the frame's.
  EXPECT_EQ(frame->GetCheckedSort(), 32838);
  // The last case had sort index 1 and layout 4, which give these two commands.
  EXPECT_EQ(frame->GetCheckedLayout(), 32834);
}

// MakeShown cannot be used, since it insists on a detection manager. The frame is created but not
// shown.
TEST_F(MainFrameMenuTest, WithoutADetectionManagerNothingChanges) {
  host.detectFactory = nullptr;
  frame = std::make_unique<CMainFrame>("main_tervel", host, factory);
  ASSERT_TRUE(frame->CreateFrame(RECT{40, 40, 840, 640}, WS_POPUP | WS_CLIPCHILDREN));
  host.currentModule = kModuleMusic;
  Popup(4)->AppendItem(0, std::make_unique<CMenuXPItem>(40000, "Extra"));
  OpenEveryPopup();
  EXPECT_EQ(Popup(1)->GetMenuState(ID_EDIT_UPDATE_THUMBNAILS, MF_BYCOMMAND) & MF_DISABLED, 0u);
  // Help starts with two items and "Extra" makes three. A rebuild would have brought it back to
  // two.
  EXPECT_EQ(Popup(4)->GetMenuItemCount(), 3);
}

TEST_F(MainFrameMenuTest, HelpHoldsExactlyHelpAndAboutWhateverItHeld) {
  MakeShown();
  CMenuXP* help = Popup(4);
  help->AppendItem(0, std::make_unique<CMenuXPItem>(40000, "Extra"));
  help->AppendItem(0, CMenuXPItem::Separator());
  // Only the bar's popups are prepared: another menu's opening changes
  // nothing.
  CMenuXP other;
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(&other), 0);
  EXPECT_EQ(help->GetMenuItemCount(), 4);
  // The second round opens a menu that is already rebuilt. The count must stay 2, which fails if
  // the items are appended without removing the old ones.
  for (int round = 0; round < 2; ++round) {
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(help), 4);
    ASSERT_EQ(help->GetMenuItemCount(), 2);
    const UINT ids[] = {ID_HELP_CONTENTS, ID_HELP_ABOUT};
    const char* texts[] = {"Tervel RodEdu Reriro Help    F1", "&About Tervel RodEdu Reriro..."};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(help->GetMenuItemID(i), ids[i]);
      EXPECT_TRUE(help->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_OWNERDRAW);
      CMenuXPItem* record = help->GetItemRecord(i);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->marker, 0x0505A0A0u);
      EXPECT_EQ(record->id, ids[i]);
      EXPECT_EQ(record->text, texts[i]);
      EXPECT_EQ(record->icon, nullptr);
      EXPECT_EQ(record->iconSize, 16);
    }
  }
  // The accelerators: F1 is Help, Alt+F4 Exit.
  EXPECT_EQ(TranslateFrameAccelerator(VK_F1, false), ID_HELP_CONTENTS);
  EXPECT_EQ(TranslateFrameAccelerator(VK_F4, true), ID_APP_EXIT);
  // The second argument tells whether Alt is down, and 0 means the key has no command.
  EXPECT_EQ(TranslateFrameAccelerator(VK_F4, false), 0u);
}

TEST_F(MainFrameMenuTest, CommandsReachTheMediaPaneAndTheDevices) {
  MakeShown();
  host.currentModule = kModulePhoto;
  struct Step {
    UINT command;
    // The one call expected at the media pane, or null when the command must not reach it.
    const char* call;
  };
  // Delete arrives as a key press: 46 is VK_DELETE. The modes are the layout values the pane
  // reports, so Detail gives 4, as in FullSelection.
  const Step steps[] = {
      {ID_EDIT_MOVE_TO_NEW_ALBUM, "move"}, {ID_EDIT_DELETE, "key 46"},       {ID_EDIT_UPDATE_THUMBNAILS, "update"},
      {ID_EDIT_PREVIEW, "open"},           {ID_VIEW_DETAIL, "mode 4"},        {ID_VIEW_THUMBNAIL_ONLY, "mode 0"},
      {ID_VIEW_THUMBNAIL_CAPTION, "mode 1"}, {ID_SORT_BY_TIME, "sort 3002"},  {ID_SORT_BY_GROUP, "sort 3000"},
      {ID_SORT_BY_NAME, "sort 3001"},      {ID_SORT_BY_SIZE, "sort 3003"},    {ID_SORT_BY_MODIFIED, "sort 3005"},
      {ID_SORT_BY_RESOLUTION, "sort 3007"}, {ID_VIEW_PROPERTIES, "properties"}, {32831, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    // Cleared for each step, so the comparison also fails if a command causes a second call.
    factory.media.calls.clear();
    Command(step.command);
    if (step.call) {
      EXPECT_EQ(factory.media.calls, std::vector<std::string>{step.call});
    } else {
      EXPECT_TRUE(factory.media.calls.empty());
    }
  }
  // The last layout and sort chosen are the checked ones.
  EXPECT_EQ(frame->GetCheckedLayout(), static_cast<std::int32_t>(ID_VIEW_THUMBNAIL_CAPTION));
  // This depends on the order of the table: the caption layout and the sort by resolution are the
  // last of their kind there.
  EXPECT_EQ(frame->GetCheckedSort(), static_cast<std::int32_t>(ID_SORT_BY_RESOLUTION));

  // Outside the library modules Delete and Properties leave the pane alone.
  factory.media.calls.clear();
  host.currentModule = kModuleInternet;
  Command(ID_EDIT_DELETE);
  Command(ID_VIEW_PROPERTIES);
  EXPECT_TRUE(factory.media.calls.empty());

  // Maintain Media Library only without a scan; Option; the capture
  // settings through the device windows once the Capture module exists.
  host.scanning = true;
  Command(ID_TOOL_MAINTAIN_LIBRARY);
  EXPECT_EQ(host.maintenanceRequests, 0);
  host.scanning = false;
  Command(ID_TOOL_MAINTAIN_LIBRARY);
  EXPECT_EQ(host.maintenanceRequests, 1);
  Command(ID_TOOL_OPTION);
  EXPECT_EQ(host.optionsSheets, 1);
  frame->GetModuleContainer()->ShowDeviceLayout();
  Command(ID_TOOL_VIDEO_CAPTURE_SETTINGS);
  Command(ID_TOOL_IMAGE_CAPTURE_SETTINGS);
  EXPECT_EQ(factory.devices.calls, (std::vector<std::string>{"video settings", "image settings"}));

  // About: dialog 100, modal over the frame.
  ModalDriver<QDialog> driver([](QDialog& dialog) {
    // This runs while the command below is still inside the dialog's modal loop, so the driver has
    // to exist before the command is sent. OK ends that loop and lets the command return.
    CWindow* about = WindowFromWidget(&dialog);
    ASSERT_NE(dynamic_cast<CCorvalaAboutDlg*>(about), nullptr);
    about->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Command(ID_HELP_ABOUT);
  // Without this the test would pass when no dialog appears, because the checks above would not
  // run.
  EXPECT_TRUE(driver.Acted());
}

TEST_F(MainFrameMenuTest, WithoutAMediaPaneCommandsDoNothing) {
  // Set before the frame is made, since the factory supplies the panes during its creation and
  // start.
  factory.withMediaPane = false;
  MakeShown();
  host.currentModule = kModulePhoto;
  Command(ID_VIEW_DETAIL);
  Command(ID_SORT_BY_NAME);
  // These are the values the frame starts with; neither command may change them when there is no
  // pane to carry it out.
  EXPECT_EQ(frame->GetCheckedLayout(), 32836);
  EXPECT_EQ(frame->GetCheckedSort(), 32839);
  OpenEveryPopup();
  std::set<UINT> disabled;
  std::set<UINT> checked;
  Collect(&disabled, &checked);
  // The same items as for an empty pane in the Document module, although this is Photo. The
  // frame's own layout 32836 is not shown as checked either.
  EXPECT_EQ(disabled, (std::set<UINT>{32833, 32830, 32829, 32832, 32844, kLayoutMenu, kSortMenu}));
  EXPECT_EQ(checked, (std::set<UINT>{32835}));
}

TEST_F(MainFrameMenuTest, DeleteInTheDataModuleGoesToTheFileListsOwnKeys) {
  MakeShown();
  // The module is switched by its command instead of through the host's field, because the test
  // needs the real Data panes in the container.
  Command(ID_MODULE_DATA);
  ASSERT_EQ(host.currentModule, kModuleData);
  auto* right = dynamic_cast<frame_test::FakeDataRightPane*>(
      frame->GetModuleContainer()->GetPane(ModulePaneId::kDataRight));
  ASSERT_NE(right, nullptr);
  ASSERT_NE(right->fileList, nullptr);
  Command(ID_EDIT_DELETE);
  EXPECT_EQ(right->fileList->count, 1);
  EXPECT_EQ(right->fileList->wParams, std::vector<WPARAM>{VK_DELETE});
  EXPECT_TRUE(factory.media.calls.empty());
}

TEST_F(MainFrameMenuTest, HelpOpensThePageBesideTheProgramUnderAWaitCursor) {
  host.helpFilePath = "/opt/corvala/Corvala.html";
  MakeShown();
  RecordingLauncher launcher;
  // The launcher is a local object, so the previous one is put back before the test ends;
  // otherwise the installed pointer would outlive it.
  IShellLauncher* previous = SetShellLauncher(&launcher);
  Command(ID_HELP_CONTENTS);
  // F1 reaches the same command.
  frame->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(TranslateFrameAccelerator(VK_F1, false)), 0), 0);
  PumpPending();
  SetShellLauncher(previous);
  // One entry from the sent command and one from the posted F1 command. The folder passed along is
  // the one that holds the page.
  EXPECT_EQ(launcher.opened, (std::vector<std::string>{"/opt/corvala/Corvala.html in /opt/corvala",
                                                       "/opt/corvala/Corvala.html in /opt/corvala"}));
  EXPECT_TRUE(launcher.waitCursor);
  // The wait cursor must be gone again after the opening.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(HelpPageTest, TheHelpPageLiesBesideTheProgram) {
  const fs::path page = fs::path(CORVALA_PROGRAM_FOLDER) / "Corvala.html";
  ASSERT_TRUE(fs::exists(page)) << page;
  std::ifstream in(page);
  std::stringstream text;
  text << in.rdbuf();
  // The title carries the same words as the first item of the Help menu, so a change of name has
  // to be made in both. A page that cannot be read gives empty text and fails here.
  EXPECT_NE(text.str().find("<title>Tervel RodEdu Reriro Help</title>"), std::string::npos);
}

}  // namespace
