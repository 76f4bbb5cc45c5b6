// The scan progress panel in the library's left tree pane, with the main
// frame over the real library and the real media detection: the frame's
// scan messages and the library's reports (from another thread) reach the
// panel at the bottom of the tree pane, which goes at the scan's end, also
// while another module is shown; the panel's Stop button stops the
// manager's scan, and the scan's end may come while Stop still runs;
// reports racing the panel's end from a worker thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "app/frame/library_left_pane.h"
#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/scan_show_window.h"
#include "app/frame/tests/frame_test_support.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/tests/quiet_browser_host.h"
#include "idl/messages.h"
#include "browser/tree/left_tree_pane.h"
#include "browser/tree/media_tree_view.h"
#include "import/detect/detect_library.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/tests/detect_test_support.h"
#include "import/files/file_importer.h"
#include "import/files/scan_progress_panel.h"
#include "import/files/scan_show_wnd.h"
#include "library/tests/add_test_support.h"

namespace {

namespace fs = std::filesystem;

// The browser's host over the library; its Stop stops the frame's manager,
// as the application's does, and is counted.
class StoppingBrowserHost : public CQuietBrowserHost {
 public:
  void StopScan() override {
    ++stops;
    if (onStop) onStop();
    if (frameHost != nullptr) {
      if (CMediaDetectManager* manager = frameHost->GetMediaDetectManager()) manager->StopScan();
    }
  }

  CFrameHostState* frameHost = nullptr;
  int stops = 0;
  std::function<void()> onStop;
};

// The library's left pane is the tree pane with the scan panels; the other
// panes record.
class LibraryPaneFactory : public IModulePaneFactory {
 public:
  std::unique_ptr<CModulePane> CreatePane(ModulePaneId id, CWuiPackage* package) override {
    if (id == ModulePaneId::kLibraryLeft && package) {
      return std::make_unique<CLibraryLeftPane>(package, browserHost, &scanWindows);
    }
    return others.CreatePane(id, package);
  }
  StoppingBrowserHost browserHost;
  CScanShowWindowFactory scanWindows;
  frame_test::RecordingFactory others;
};

RECT RectIn(CWindow* window) {
  RECT rect{};
  GetChildRectInParent(window, &rect);
  return rect;
}

class LibraryScanPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_test::UseDefaultSkin();
    library = folder.Make();
    ASSERT_TRUE(library);
    fs::create_directories(root / "data");
    access = std::make_unique<CMediaLibraryAccess>(*library);
    host.library = library.get();
    host.excluded = &detectHost.excluded;
    host.detectFactory = [this] {
      return std::make_unique<CMediaDetectManager>(detectHost, *access, detect_test::MakeEnvironment(root));
    };
    panes.browserHost.library = library.get();
    panes.browserHost.frameHost = &host;
    frame = std::make_unique<CMainFrame>("main_tervel", host, panes);
    ASSERT_TRUE(frame->CreateFrame(RECT{0, 0, 800, 600}, WS_POPUP | WS_CLIPCHILDREN));
    detectHost.hwnd = frame->GetSafeHwnd();
    library->SetMediaAddedCallback([this](int index, int count, int reserved, CBaseImage* thumbnail,
                                          const std::string& path, int faces) {
      if (onAdd) onAdd();
      frame->ReportScan(index, count, reserved, thumbnail, path, faces);
    });
    left = dynamic_cast<CLibraryLeftPane*>(frame->GetModuleContainer()->GetPane(ModulePaneId::kLibraryLeft));
    ASSERT_NE(left, nullptr);
    tree = left->GetTreePane();
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override {
    frame.reset();
    library->SetMediaAddedCallback({});
    PumpPending();
  }
  void Show() {
    frame->ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsReady() != FALSE; }));
  }
  void ShowModule(UINT command) {
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED), 0);
    PumpPending();
  }

  fs::path root = corvala::testing::MakeTempDir("library_scan_panel");
  corvala::testing::CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library;
  std::unique_ptr<CMediaLibraryAccess> access;
  detect_test::TestHost detectHost{root / "data"};
  CFrameHostState host;
  LibraryPaneFactory panes;
  std::unique_ptr<CMainFrame> frame;
  frame_test::ScriptedMessageBoxes boxes;
  std::function<void()> onAdd;
  CLibraryLeftPane* left = nullptr;
  CLeftTreePane* tree = nullptr;
};

TEST_F(LibraryScanPanelTest, TheScanMessagesShowThePanelAtTheBottomOfTheLeftTreePane) {
  Show();
  ShowModule(ID_MODULE_PHOTO);
  ASSERT_TRUE(tree->IsWindowVisible());
  // The left tree pane hosts the panel; the stand-in shows none while the
  // user sees that pane.
  ASSERT_NE(frame->GetScanProgressPanel(), nullptr);
  CScanProgressPanel& standIn = *frame->GetScanProgressPanel();
  RECT client{};
  tree->GetClientRect(&client);
  const RECT fullTree = RectIn(tree->GetMediaTree());
  const int node = library->GetMediaTree()->GetCurrentNode();
  const int collection = library->GetMediaTree()->GetCurrentAlbum();

  frame->SendMessage(WM_SCAN_STARTED, 0, 0);
  CScanShowWnd* panel = panes.scanWindows.GetShownPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(tree->GetScanWindow(), nullptr);
  EXPECT_EQ(panel->GetParent(), tree);
  EXPECT_TRUE(panel->IsWindowVisible());
  EXPECT_EQ(standIn.GetPanel(), nullptr);
  const int height = panel->GetLayout().GetDesignHeight();
  const RECT rect = RectIn(panel);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.bottom, client.bottom);
  EXPECT_EQ(rect.top, client.bottom - height);
  EXPECT_EQ(rect.right, client.right);
  // The tree ends where the panel begins.
  EXPECT_EQ(RectIn(tree->GetMediaTree()).bottom, fullTree.bottom - height);

  auto block = std::make_unique<ScanFolderRecord>();
  block->path = "/pictures/2004";
  block->value = 10;
  ASSERT_TRUE(PostPayloadMessage(frame->GetSafeHwnd(), WM_SCAN_PROGRESS, 1, std::move(block)));
  PumpPending();
  EXPECT_EQ(panel->GetFileCountText(), "Scanning 10 files");
  EXPECT_EQ(panel->GetCurrentName(), "/pictures/2004");

  // The library's report comes from the thread that adds.
  std::thread worker([&] { EXPECT_TRUE(frame->ReportScan(3, 7, 0, nullptr, "/pictures/2004/a.jpg", 0)); });
  worker.join();
  PumpPending();
  EXPECT_EQ(panel->GetTotalText(), "Total Media : 7 files");

  // Another module shows: the panel waits in the hidden pane, and the
  // stand-in shows the scan over the module container, with the folder
  // line the scan reported; back in the library it goes again, and so on.
  ShowModule(ID_MODULE_DATA);
  EXPECT_FALSE(tree->IsWindowVisible());
  ASSERT_NE(standIn.GetPanel(), nullptr);
  EXPECT_TRUE(standIn.GetPanel()->IsWindowVisible());
  EXPECT_EQ(standIn.GetPanel()->GetParent(), frame->GetModuleContainer());
  EXPECT_EQ(standIn.GetPanel()->GetFileCountText(), "Scanning 10 files");
  ShowModule(ID_MODULE_PHOTO);
  EXPECT_EQ(standIn.GetPanel(), nullptr);
  EXPECT_TRUE(panel->IsWindowVisible());
  // The library's left pane hidden: the stand-in shows it.
  frame->ShowLeftPane(FALSE);
  ASSERT_NE(standIn.GetPanel(), nullptr);
  EXPECT_TRUE(standIn.GetPanel()->IsWindowVisible());
  frame->ShowLeftPane(TRUE);
  EXPECT_EQ(standIn.GetPanel(), nullptr);
  ShowModule(ID_MODULE_INTERNET);
  ASSERT_NE(standIn.GetPanel(), nullptr);
  // Over the panes that module made on its first showing.
  EXPECT_TRUE(standIn.GetPanel()->IsWindowVisible());
  frame->SendMessage(WM_SCAN_FINISHED, 0, 0);
  EXPECT_EQ(standIn.GetPanel(), nullptr);
  EXPECT_EQ(panes.scanWindows.GetShownPanel(), nullptr);
  EXPECT_EQ(tree->GetScanWindow(), nullptr);
  EXPECT_EQ(tree->GetScanHeight(), 0);
  EXPECT_EQ(RectIn(tree->GetMediaTree()).bottom, fullTree.bottom);
  // The collection is selected again and the tree keeps its node.
  EXPECT_EQ(library->GetMediaTree()->GetCurrentAlbum(), collection);
  EXPECT_EQ(library->GetMediaTree()->GetCurrentNode(), node);
  // Reports without a panel change nothing.
  EXPECT_TRUE(frame->ReportScan(4, 8, 0, nullptr, "", 0));
  ShowModule(ID_MODULE_PHOTO);
  EXPECT_TRUE(tree->IsWindowVisible());
  EXPECT_EQ(RectIn(tree->GetMediaTree()).bottom, fullTree.bottom);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LibraryScanPanelTest, StopStopsTheManagersScanAndItsEndMayComeWhileStopRuns) {
  const std::string a = folder.Jpeg("watched/a.jpg", {});
  folder.Jpeg("watched/b.jpg", {});
  folder.Jpeg("watched/c.jpg", {});
  {
    std::ofstream out(root / "data" / "MediaDetect.cfg");
    out << "[Main]\nTreeSelPath=\nTotal=1\n[Node0]\nPath=" << (folder.Folder() / "media" / "watched").string()
        << "\nStatus=2\n";
  }
  // The start-up sync pauses after its first picture, the panel showing.
  std::atomic<int> adds{0};
  onAdd = [&] {
    if (adds.fetch_add(1) == 0) host.GetMediaDetectManager()->PauseScan(true);
  };
  Show();
  CMediaDetectManager* manager = host.GetMediaDetectManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return adds.load() >= 1 && panes.scanWindows.GetShownPanel() != nullptr; }, 60000));
  CScanShowWnd* panel = panes.scanWindows.GetShownPanel();
  ASSERT_TRUE(manager->HasWorkers());
  ASSERT_NE(panel->GetStopButton(), nullptr);

  // As a click on the button does it.
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SCANSHOW_STOP, BN_CLICKED), 0);
  EXPECT_EQ(panes.browserHost.stops, 1);
  EXPECT_FALSE(manager->HasWorkers());
  ASSERT_TRUE(PumpUntil([&] { return !frame->GetFileImporter().IsScanActive(); }));
  PumpPending();
  EXPECT_EQ(panes.scanWindows.GetShownPanel(), nullptr);
  EXPECT_EQ(tree->GetScanWindow(), nullptr);

  // Stop handles messages while it waits: when the scan's end comes among
  // them, the panel's window goes at once and its object outlives the
  // command; the next scan's panel frees it.
  panes.browserHost.onStop = [&] { frame->SendMessage(WM_SCAN_FINISHED, 0, 0); };
  frame->SendMessage(WM_SCAN_STARTED, 0, 0);
  panel = panes.scanWindows.GetShownPanel();
  ASSERT_NE(panel, nullptr);
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SCANSHOW_STOP, BN_CLICKED), 0);
  EXPECT_EQ(panes.browserHost.stops, 2);
  EXPECT_EQ(panes.scanWindows.GetShownPanel(), nullptr);
  EXPECT_EQ(tree->GetScanWindow(), nullptr);
  EXPECT_EQ(panes.scanWindows.GetRetiredCount(), 1u);
  EXPECT_EQ(panel->GetSafeHwnd(), nullptr);
  PumpPending();
  panes.browserHost.onStop = nullptr;
  frame->SendMessage(WM_SCAN_STARTED, 0, 0);
  EXPECT_NE(panes.scanWindows.GetShownPanel(), nullptr);
  EXPECT_EQ(panes.scanWindows.GetRetiredCount(), 0u);
  frame->SendMessage(WM_SCAN_FINISHED, 0, 0);
  EXPECT_EQ(panes.scanWindows.GetShownPanel(), nullptr);
}

TEST_F(LibraryScanPanelTest, ReportsFromAWorkerRaceThePanelsEnd) {
  Show();
  ShowModule(ID_MODULE_PHOTO);
  tree->SetSleepForTesting([](int) {});
  std::atomic<bool> done{false};
  std::atomic<int> reports{0};
  std::thread worker([&] {
    while (!done.load()) {
      frame->ReportScan(0, reports.load(), 0, nullptr, "/pictures/a.jpg", 0);
      ++reports;
      // Paced, so the panel's repaints do not flood the queue.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int round = 0; round < 8; ++round) {
    frame->SendMessage(WM_SCAN_STARTED, 0, 0);
    ASSERT_NE(panes.scanWindows.GetShownPanel(), nullptr);
    const int before = reports.load();
    ASSERT_TRUE(PumpUntil([&] { return reports.load() > before + 2; }));
    PumpPending();
    frame->SendMessage(WM_SCAN_FINISHED, 0, 0);
    ASSERT_EQ(panes.scanWindows.GetShownPanel(), nullptr);
  }
  done = true;
  worker.join();
  EXPECT_EQ(tree->GetScanWindow(), nullptr);
}

}  // namespace
