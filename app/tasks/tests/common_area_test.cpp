// The common task panel on the packed default skin with the table burn
// services, offscreen: OK per project type, Cancel, the OK button's state,
// the current task page after a refused and a replaced push, and the disc
// target: the recorder and size lists, the disc read, the free space and
// the size shared with the write pages.

#include "app/tasks/common_area.h"

#include <gtest/gtest.h>

#include "burning/jobs/burn_manager.h"
#include "burning/pages/write_page_host.h"
#include "burning/pages/write_pages.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/collection/collection_messages.h"
#include "idl/messages.h"
#include "app/tasks/task_pages.h"
#include "app/tasks/task_panel_host.h"
#include "burning/disc_size_table.h"
#include "burning/space_bar.h"
#include "burning/table_burn_services.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/print/print_system.h"
#include "platform/win/message_box.h"
#include "print/window/print_window_host.h"
#include "print/window/print_wnd.h"
#include "testing/test_support.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/real_mouse.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"

namespace {

// A task page the test host shows instead of the pushed one: it counts the
// disc notices it gets.
class RecordingPage : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DISC_CHANGED) ++discChanges;
    if (message == WM_COLLECTION_SELCHANGE) ++selectionNotices;
    return CWindow::WindowProc(message, wParam, lParam);
  }
  int discChanges = 0;
  int selectionNotices = 0;
};

enum class PushAnswer { kTake, kRefuse };

class FakePanelHost : public ITaskPanelHost {
 public:
  int GetProjectType() const override { return type; }
  IBurnServices* GetBurnServices() override {
    if (!hasBurnManager) return nullptr;
    return services != nullptr ? services : &burn;
  }
  std::string GetUIFolder() const override { return CORVALA_UI_DIR; }
  bool HasMainFrame() const override { return hasFrame; }
  HWND GetShownTaskPage() const override {
    if (writeHost != nullptr && !kept.empty()) return kept.back()->GetSafeHwnd();
    return pages.empty() ? nullptr : pages.back()->GetSafeHwnd();
  }
  HWND PushTaskPage(std::unique_ptr<CWindow> page, bool replace) override {
    auto* placeholder = dynamic_cast<CTaskPlaceholderPage*>(page.get());
    pushed.push_back(placeholder ? placeholder->GetProjectType() : -1);
    replaces.push_back(replace);
    if (printHost != nullptr && placeholder == nullptr) {
      // The print window is made as the frame makes its pages.
      if (!page->Create(parent, WS_CHILD, RECT{0, 0, 800, 520})) return nullptr;
      kept.push_back(std::move(page));
      return kept.back()->GetSafeHwnd();
    }
    if (writeHost != nullptr && dynamic_cast<CWritePage*>(page.get()) != nullptr) {
      // A write page is made as the frame makes its pages; a refused one
      // leaves the page shown before.
      if (answer == PushAnswer::kRefuse) return nullptr;
      if (!static_cast<CGraphWnd*>(page.get())->Create(parent, WS_CHILD, nullptr)) return nullptr;
      kept.push_back(std::move(page));
      return kept.back()->GetSafeHwnd();
    }
    if (answer == PushAnswer::kRefuse) return nullptr;  // the page is deleted
    auto shown = std::make_unique<RecordingPage>();
    if (!shown->Create(parent, WS_CHILD, RECT{0, 0, 50, 50})) return nullptr;
    pages.push_back(std::move(shown));
    return pages.back()->GetSafeHwnd();
  }
  void CloseTaskPages(bool) override {
    ++pageCloses;
    pages.clear();
  }
  void EndTaskMode() override {
    ++taskEnds;
    type = -1;
  }
  void RefreshMediaView() override { ++mediaViewRefreshes; }
  bool TakeDeviceChangeFlag() override { return std::exchange(deviceChanged, false); }
  void ClearCollection() override { ++clears; }
  void CloseProjectViews() override { ++viewCloses; }
  bool RunExportTask(int) override {
    ++exportRuns;
    return exportDone;
  }
  void ShowProjectView(int mode) override { projectViews.push_back(mode); }
  void RestartLayoutTimer() override { ++layoutRestarts; }
  void EnableContainerBody(bool enable) override { bodyStates.push_back(enable); }
  int GetCollectionItemCount() const override { return collectionItems; }
  int GetExportItemCount() const override { return exportItems; }
  void ShowMessage(UINT id) override { messages.push_back(id); }
  std::vector<std::string> GetPrinters() const override { return printers; }
  IPrintWindowHost* GetPrintWindowHost() override { return printHost; }
  IWritePageHost* GetWritePageHost() override { return writeHost; }
  std::unique_ptr<CWindow> CreateStoryboardEditor() override { return makeEditor ? makeEditor() : nullptr; }

  int type = 37;
  int exportRuns = 0;
  bool exportDone = true;  // false: the backup failed or was cancelled
  std::function<std::unique_ptr<CWindow>()> makeEditor;
  CTableBurnServices burn;
  // Other services in place of the table's.
  IBurnServices* services = nullptr;
  bool hasBurnManager = true;
  bool hasFrame = true;
  CWindow* parent = nullptr;
  PushAnswer answer = PushAnswer::kTake;
  std::vector<int> pushed;
  std::vector<bool> replaces;
  std::vector<std::unique_ptr<RecordingPage>> pages;
  int pageCloses = 0;
  int taskEnds = 0;
  int mediaViewRefreshes = 0;
  bool deviceChanged = false;
  int clears = 0;
  int viewCloses = 0;
  std::vector<int> projectViews;
  int layoutRestarts = 0;
  std::vector<bool> bodyStates;
  int collectionItems = 0;
  int exportItems = 0;
  std::vector<UINT> messages;
  std::vector<std::string> printers = {"Office"};
  IPrintWindowHost* printHost = nullptr;
  IWritePageHost* writeHost = nullptr;
  std::vector<std::unique_ptr<CWindow>> kept;
};

// The write pages' host over a burn manager with the image recorder.
class FakeWritePageHost : public IWritePageHost {
 public:
  CBurnManager* GetBurnManager() override { return &manager; }
  bool HasMainFrame() const override { return true; }
  void PopTaskPage() override {}
  void CancelTask() override {}
  CBurnManager manager;
};

class FakePrintWindowHost : public IPrintWindowHost {
 public:
  bool HasMainFrame() const override { return true; }
  void PopTaskPage() override {}
  void CancelTask() override {}
  std::string GetUserDataFolder() const override { return folder; }
  std::string GetConfigFolder() const override { return folder; }
  std::string folder = corvala::testing::MakeTempDir("print_task").string();
};

TableRecorder DvdWriter(bool doubleLayer) {
  TableRecorder recorder =
      MakeTableRecorder('E', kMediaCdR | kMediaCdRw | kMediaDvdR | kMediaDvdPlusR, "Vendor", "Writer");
  recorder.doubleLayerWriter = doubleLayer;
  return recorder;
}

DiscInfo BlankDisc(std::uint32_t mediaType, int layers, std::uint32_t sectors) {
  DiscInfo disc;
  disc.mediaType = mediaType;
  disc.layerCount = layers;
  disc.capacitySectors = sectors;
  disc.state = kDiscBlank;
  return disc;
}

class CommonAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    SetGraphToolTipControl(nullptr, &LoadResStringInto);
    InstallGraphButtonMakers();
    DiscTypeChoice() = DiscTypeChoiceState{};
    parent = std::make_unique<CWindow>();
    ASSERT_TRUE(parent->Create(nullptr, WS_POPUP, RECT{0, 0, 400, 300}));
    host.parent = parent.get();
  }
  void TearDown() override {
    panel.reset();
    host.pages.clear();
    parent.reset();
    PumpPending();
  }

  // The panel of a task whose project is of the kind (0: none), with the
  // first fill done as its timer does it.
  void Make(int type, int kind = -1) {
    host.type = type;
    if (kind == -1) kind = BurnKindOfProjectType(type);
    if (kind != 0) host.burn.GetTableProject().kind = kind;
    panel = std::make_unique<CCommonArea>(host);
    ASSERT_TRUE(panel->Create(parent.get(), WS_CHILD | WS_VISIBLE, nullptr));
    if (IsDiscProjectType(type)) panel->SendMessage(WM_TIMER, kPanelFillTimer, 0);
  }
  std::vector<std::string> Texts(const CGraphCombo* combo) const {
    std::vector<std::string> texts;
    for (int i = 0; combo && i < combo->GetCount(); ++i) texts.push_back(combo->GetLBText(i));
    return texts;
  }
  std::string Selected(const CGraphCombo* combo) const {
    return combo && combo->GetCurSel() >= 0 ? combo->GetLBText(combo->GetCurSel()) : "";
  }
  CGraphButton* OkButton() const { return dynamic_cast<CGraphButton*>(panel->GetLayout().FindButton("BtnOK")); }
  void Choose(CGraphCombo* combo, int row) {
    for (int i = 0; i < combo->GetCount(); ++i) {
      if (combo->GetItemValue(i) == row) combo->SetCurSel(i);
    }
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(combo->GetDlgCtrlID()), CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
  }

  FakePanelHost host;
  std::unique_ptr<CWindow> parent;
  std::unique_ptr<CCommonArea> panel;
};

TEST_F(CommonAreaTest, WithoutAWriterOnlyTheImageRecorderAndTheCdSizes) {
  Make(37);
  EXPECT_EQ(Texts(panel->GetRecorderCombo()), std::vector<std::string>{"Image Recorder"});
  EXPECT_EQ(panel->GetRecorderCombo()->GetCurSel(), 0);
  const std::vector<std::string> sizes = {"21 Min (185 MB)", "24 Min (210 MB)", "74 Min (650 MB)", "80 Min (703 MB)"};
  EXPECT_EQ(Texts(panel->GetDiscTypeCombo()), sizes);
  EXPECT_EQ(Selected(panel->GetDiscTypeCombo()), "80 Min (703 MB)");
  EXPECT_EQ(DiscTypeChoice().count, 4);
  EXPECT_EQ(DiscTypeChoice().index, 3);
  EXPECT_EQ(panel->GetCapacity(), 703u);
  // The container showed its project view, its body disabled until the
  // lists were filled.
  EXPECT_EQ(host.projectViews, std::vector<int>{1});
  EXPECT_EQ(host.bodyStates, (std::vector<bool>{false, true}));
  EXPECT_EQ(host.layoutRestarts, 1);
  ASSERT_NE(panel->GetSizeBar(), nullptr);
  EXPECT_EQ(panel->GetSizeText(), "Free space : 703.0MB");
}

// The recorder and disc size lists open on a user's click (window-system
// input at the field) and a click on a row chooses it.
TEST_F(CommonAreaTest, TheRecorderAndSizeListsOpenOnAClick) {
  host.burn = CTableBurnServices({MakeImageRecorder(), DvdWriter(true)});
  parent->ShowWindow(SW_SHOW);
  parent->GetWidget()->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return parent->GetWidget()->isVisible(); }, 3000));
  Make(37);
  PumpPending();
  for (CGraphCombo* combo : {panel->GetRecorderCombo(), panel->GetDiscTypeCombo()}) {
    ASSERT_NE(combo, nullptr);
    SCOPED_TRACE(combo->GetDlgCtrlID());
    ASSERT_TRUE(combo->IsWindowVisible());
    ASSERT_TRUE(ClickWidgetCentre(*combo->GetWidget()));
    PumpPending();
    ASSERT_TRUE(combo->GetDroppedState());
    CWindow* list = combo->GetDroppedList();
    ASSERT_NE(list, nullptr);
    // The first row chosen.
    ASSERT_TRUE(ClickWidgetAt(*list->GetWidget(), QPoint(10, 5)));
    PumpPending();
    EXPECT_FALSE(combo->GetDroppedState());
    EXPECT_EQ(combo->GetCurSel(), 0);
  }
  EXPECT_EQ(host.burn.GetCurrentRecorder(), 0);
}

TEST_F(CommonAreaTest, ABlankDoubleLayerDiscPicksTheDvdSizeForDataAndTheCdSizeForAudio) {
  host.burn = CTableBurnServices({MakeImageRecorder(), DvdWriter(true)});
  host.burn.GetRecorders()[1].disc = BlankDisc(kMediaDvdPlusR, 2, 4173824);
  Make(37);
  EXPECT_EQ(Texts(panel->GetRecorderCombo()), (std::vector<std::string>{"Image Recorder", "E: Vendor Writer"}));
  EXPECT_EQ(panel->GetRecorderCombo()->GetCurSel(), 1);
  EXPECT_EQ(host.burn.GetCurrentRecorder(), 1);
  EXPECT_EQ(panel->GetDiscTypeCombo()->GetCount(), 6);
  EXPECT_EQ(Selected(panel->GetDiscTypeCombo()), "DVD 8.5GB");
  EXPECT_EQ(DiscTypeChoice().count, 6);
  EXPECT_EQ(panel->GetSizeBar()->GetUnitFlag(), 1);

  panel.reset();
  host.burn.SelectRecorder(0);
  Make(33);
  EXPECT_EQ(panel->GetDiscTypeCombo()->GetCount(), 4);
  EXPECT_EQ(Selected(panel->GetDiscTypeCombo()), "80 Min (703 MB)");
  EXPECT_EQ(panel->GetSizeBar()->GetUnitFlag(), 0);

  // A CD in a writer without double layer: the size from its capacity.
  panel.reset();
  host.burn = CTableBurnServices({MakeImageRecorder(), DvdWriter(false)});
  host.burn.GetRecorders()[1].disc = BlankDisc(kMediaCdR, 1, 332800);  // 650 MB
  Make(37);
  EXPECT_EQ(Selected(panel->GetDiscTypeCombo()), "74 Min (650 MB)");
  EXPECT_EQ(panel->GetDiscTypeCombo()->GetCount(), 5);
}

TEST_F(CommonAreaTest, AudioFreeTimeInMinutesAndSeconds) {
  Make(33);
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  const Case cases[] = {{79 * 60 + 30, "Free space : 0:30m:s"},
                        {81 * 60, "Free space : 0:00m:s"},
                        {80 * 60, "Free space : 0:00m:s"},
                        {0, "Free space : 80:00m:s"},
                        {10 * 60 + 1, "Free space : 69:59m:s"}};
  for (const Case& c : cases) {
    host.burn.GetTableProject().sectors = c.seconds * 75;
    panel->ShowSizeBar();
    EXPECT_EQ(panel->GetSizeText(), c.text) << c.seconds;
    EXPECT_EQ(panel->GetSizeBar()->GetText(), c.text);
  }
  EXPECT_EQ(panel->GetSizeBar()->GetCapacity(), 80);
  EXPECT_TRUE(panel->GetSizeBar()->GetOverburn());
}

TEST_F(CommonAreaTest, LargeProjectsOnDvdSizesCountInDecimalMegabytes) {
  host.burn = CTableBurnServices({MakeImageRecorder(), DvdWriter(false)});
  Make(34);  // MP3 disc: DVD sizes offered
  host.burn.GetTableProject().sectors = 378881;
  Choose(panel->GetDiscTypeCombo(), 4);
  EXPECT_EQ(panel->GetCapacity(), 4700u);
  EXPECT_EQ(panel->GetSizeBar()->GetUsedSize(), 757);  // 378881 x 2000 / 1,000,000
  EXPECT_EQ(panel->GetSizeText(), "Free space : 3943.0MB");
  Choose(panel->GetDiscTypeCombo(), 3);
  EXPECT_EQ(panel->GetSizeBar()->GetUsedSize(), 740);  // 378881 x 2048 / 1,048,576
  EXPECT_EQ(panel->GetSizeText(), "Free space :   0.0MB");
  host.burn.GetTableProject().sectors = 378880;
  Choose(panel->GetDiscTypeCombo(), 4);
  EXPECT_EQ(panel->GetSizeBar()->GetUsedSize(), 740);
  EXPECT_EQ(host.burn.GetTableProject().capacities, (std::vector<std::uint32_t>{4700, 703, 4700}));
}

TEST_F(CommonAreaTest, DataProjectsSpreadOverDiscs) {
  Make(37);
  // 1000 MB on 703 MB discs: two discs, the marker at one disc.
  host.burn.GetTableProject().sectors = 1000 * 512;
  panel->ShowSizeBar();
  EXPECT_EQ(panel->GetSizeBar()->GetDiscCount(), 2u);
  EXPECT_EQ(panel->GetSizeBar()->GetDiscCapacity(), 703);
  EXPECT_EQ(panel->GetSizeBar()->GetCapacity(), 1406);
  EXPECT_FALSE(panel->GetSizeBar()->GetOverburn());
  EXPECT_EQ(panel->GetSizeText(), "Free space : 406.0MB");
  ASSERT_FALSE(host.burn.GetTableProject().splits.empty());
  EXPECT_EQ(host.burn.GetTableProject().splits.back(), 703u);
  // Continuing an imported session: one disc, never split.
  const std::size_t splits = host.burn.GetTableProject().splits.size();
  host.burn.GetTableProject().importedSession = 1;
  host.burn.GetTableProject().sectors = 100 * 512;
  panel->ShowSizeBar();
  EXPECT_EQ(panel->GetSizeBar()->GetDiscCount(), 1u);
  EXPECT_EQ(panel->GetSizeText(), "Free space : 603.0MB");
  EXPECT_EQ(host.burn.GetTableProject().splits.size(), splits);
}

TEST_F(CommonAreaTest, ASizeChosenInThePanelSurvivesAWritePage) {
  host.burn = CTableBurnServices({MakeImageRecorder(), DvdWriter(true)});
  Make(37);
  Choose(panel->GetDiscTypeCombo(), 2);
  EXPECT_EQ(DiscTypeChoice().index, 2);
  panel->OnOK();
  ASSERT_EQ(host.pushed, std::vector<int>{37});
  // The write page's own list offers the same sizes; nothing changed there.
  panel->GetDiscTypeCombo()->ResetContent();
  panel->SelectCurrentRecorder();
  panel->RestoreDiscTypeChoice();
  EXPECT_EQ(Selected(panel->GetDiscTypeCombo()), "74 Min (650 MB)");
  EXPECT_EQ(panel->GetRecorderCombo()->GetCurSel(), 1);
  // A size chosen last on the write page is the one shown after it.
  DiscTypeChoice().index = 5;
  panel->RestoreDiscTypeChoice();
  EXPECT_EQ(Selected(panel->GetDiscTypeCombo()), "DVD 8.5GB");
  EXPECT_EQ(panel->GetDiscType(), 5);
  EXPECT_EQ(panel->GetCapacity(), 8500u);
}

TEST_F(CommonAreaTest, OkByProjectType) {
  struct Case {
    int type;
    bool pushes;
    bool closesViews;
  };
  const Case cases[] = {{33, true, false},  {36, true, false},  {37, true, false},  {64, true, false},
                        {193, true, false}, {196, true, false}, {198, true, false}, {199, false, true},
                        {224, false, true}, {160, false, true}, {128, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    host = FakePanelHost{};
    host.parent = parent.get();
    Make(c.type);
    host.burn.GetTableView().shownViews.clear();
    panel->OnOK();
    EXPECT_EQ(host.pushed, c.pushes ? std::vector<int>{c.type} : std::vector<int>{});
    EXPECT_EQ(host.taskEnds, c.pushes ? 0 : 1);
    EXPECT_EQ(host.clears, c.pushes ? 0 : 1);
    EXPECT_EQ(host.viewCloses, c.closesViews ? 1 : 0);
    EXPECT_EQ(panel->GetCurrentTaskPage() != nullptr, c.pushes);
    const bool disc = IsDiscProjectType(c.type);
    EXPECT_EQ(host.burn.GetTableView().shownViews, disc ? std::vector<int>{1} : std::vector<int>{});
    panel.reset();
  }
}

// A backup that failed or was cancelled keeps the task, its views and the
// user's gathered selection for another try.
TEST_F(CommonAreaTest, AFailedBackupKeepsTheExportTask) {
  host = FakePanelHost{};
  host.parent = parent.get();
  host.exportDone = false;
  Make(199);
  panel->OnOK();
  EXPECT_EQ(host.exportRuns, 1);
  EXPECT_EQ(host.viewCloses, 0);
  EXPECT_EQ(host.taskEnds, 0);
  EXPECT_EQ(host.clears, 0);
  panel.reset();
}

TEST_F(CommonAreaTest, TheDvdVideoTaskOpensItsEditorInReplaceMode) {
  host = FakePanelHost{};
  host.parent = parent.get();
  int made = 0;
  host.makeEditor = [&made] {
    ++made;
    return std::make_unique<CWindow>();
  };
  Make(36);
  panel->OnOK();
  EXPECT_EQ(made, 1);
  // The editor, not the placeholder, in replace mode.
  EXPECT_EQ(host.pushed, std::vector<int>{-1});
  EXPECT_EQ(host.replaces, std::vector<bool>{true});
  EXPECT_NE(panel->GetCurrentTaskPage(), nullptr);
  EXPECT_EQ(host.taskEnds, 0);
  // A refused editor (a hidden one shown again) keeps the page before.
  const HWND before = panel->GetCurrentTaskPage();
  host.answer = PushAnswer::kRefuse;
  panel->OnOK();
  EXPECT_EQ(made, 2);
  EXPECT_EQ(panel->GetCurrentTaskPage(), before);
  panel.reset();
}

TEST_F(CommonAreaTest, ADiscTaskOpensItsWritePageInReplaceModeAndForwardsDiscNotices) {
  FakeWritePageHost writeHost;
  writeHost.manager.CreateMembers();
  for (int type : {33, 34, 37}) {
    SCOPED_TRACE(type);
    host = FakePanelHost{};
    host.parent = parent.get();
    host.writeHost = &writeHost;
    writeHost.manager.NewTaskProject(BurnKindOfProjectType(type));
    writeHost.manager.GetDevices()->EnumRecorders(0);
    Make(type);
    panel->OnOK();
    EXPECT_EQ(host.replaces, std::vector<bool>{true});
    auto* page = dynamic_cast<CWritePage*>(CWindow::FromHandle(panel->GetCurrentTaskPage()));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetKind().projectType, type);
    // The panel's calls on it: the disc types listed.
    EXPECT_GT(page->GetCombo(3)->GetCount(), 0);
    // A hidden write page (Back) is shown again by OK and reads the
    // project again.
    const HWND before = panel->GetCurrentTaskPage();
    host.answer = PushAnswer::kRefuse;
    page->GetCombo(3)->ResetContent();
    panel->OnOK();
    EXPECT_EQ(panel->GetCurrentTaskPage(), before);
    EXPECT_GT(page->GetCombo(3)->GetCount(), 0);
    panel.reset();
    host.kept.clear();
  }
}

TEST_F(CommonAreaTest, PrintWithoutAPrinterLeavesTheTaskAlone) {
  host.printers.clear();
  Make(64);
  panel->OnOK();
  EXPECT_EQ(host.messages, std::vector<UINT>{IDS_NO_PRINTER});
  EXPECT_TRUE(host.pushed.empty());
  EXPECT_EQ(host.taskEnds, 0);
  EXPECT_EQ(host.clears, 0);
  EXPECT_EQ(host.type, 64);
  // Without a main frame OK does nothing at all.
  host.hasFrame = false;
  host.printers = {"Office"};
  panel->OnOK();
  EXPECT_TRUE(host.pushed.empty());
}

TEST_F(CommonAreaTest, PrintOpensThePrintWindowInSingleAndThePdfPrinterIsAlwaysListed) {
  FakePrintWindowHost printHost;
  host.printHost = &printHost;
  Make(64);
  panel->OnOK();
  ASSERT_EQ(host.kept.size(), 1u);
  auto* print = dynamic_cast<CPrintWnd*>(host.kept[0].get());
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(panel->GetCurrentTaskPage(), print->GetSafeHwnd());
  EXPECT_EQ(print->GetLayoutMode(), 2);
  EXPECT_TRUE(print->GetButton("Single")->GetCheck());
  EXPECT_TRUE(host.messages.empty());
  host.kept.clear();
  // The program's list: the print system's, the PDF printer last.
  const std::vector<std::string> printers = host.ITaskPanelHost::GetPrinters();
  ASSERT_FALSE(printers.empty());
  EXPECT_EQ(printers.back(), kPdfPrinterName);
}

TEST_F(CommonAreaTest, TheCurrentPageIsOnlyAPageTheFrameTookAndStillHas) {
  Make(37);
  // A refused push: nothing remembered, the disc notice goes nowhere.
  host.answer = PushAnswer::kRefuse;
  panel->OnOK();
  EXPECT_EQ(panel->GetCurrentTaskPage(), nullptr);
  EXPECT_EQ(panel->SendMessage(WM_DISC_CHANGED, 0, 0), 1);

  // A page the frame took gets the disc notices and, at the next OK, the
  // selection notice.
  host.answer = PushAnswer::kTake;
  panel->OnOK();
  ASSERT_NE(panel->GetCurrentTaskPage(), nullptr);
  RecordingPage* first = host.pages.back().get();
  EXPECT_EQ(panel->SendMessage(WM_DISC_CHANGED, 0, 0), 1);
  EXPECT_EQ(first->discChanges, 1);
  panel->OnOK();
  EXPECT_EQ(first->selectionNotices, 1);

  // The frame destroys the pages (a replace-push, closing them): the
  // panel's page is gone and never touched.
  host.pages.clear();
  EXPECT_EQ(panel->GetCurrentTaskPage(), nullptr);
  EXPECT_EQ(panel->SendMessage(WM_DISC_CHANGED, 0, 0), 1);
}

TEST_F(CommonAreaTest, CancelEndsTheTaskAndClosesThePages) {
  Make(37);
  panel->OnOK();
  ASSERT_NE(panel->GetCurrentTaskPage(), nullptr);
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TASK_PANEL_CANCEL, 0), 0);
  EXPECT_EQ(host.viewCloses, 1);
  EXPECT_EQ(host.clears, 1);
  EXPECT_EQ(host.taskEnds, 1);
  EXPECT_EQ(host.pageCloses, 1);
  EXPECT_EQ(host.mediaViewRefreshes, 1);
  EXPECT_EQ(panel->GetCurrentTaskPage(), nullptr);
}

TEST_F(CommonAreaTest, OkIsEnabledWhenTheTaskHasSomethingToWorkOn) {
  Make(37);
  CGraphButton* ok = OkButton();
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetCaption(), "Next");
  panel->UpdateOkButton();
  EXPECT_FALSE(ok->IsWindowEnabled());
  host.burn.GetTableProject().content = 0;
  panel->UpdateOkButton();
  EXPECT_TRUE(ok->IsWindowEnabled());
  host.type = 36;
  panel->UpdateOkButton();
  EXPECT_FALSE(ok->IsWindowEnabled());
  host.collectionItems = 3;
  panel->UpdateOkButton();
  EXPECT_TRUE(ok->IsWindowEnabled());
  host.type = 224;
  panel->UpdateOkButton();
  EXPECT_FALSE(ok->IsWindowEnabled());
  host.exportItems = 1;
  panel->UpdateOkButton();
  EXPECT_TRUE(ok->IsWindowEnabled());
  // Other types leave it as it is.
  host.type = 128;
  host.exportItems = 0;
  panel->UpdateOkButton();
  EXPECT_TRUE(ok->IsWindowEnabled());
}

TEST_F(CommonAreaTest, DiscAndRecorderNoticesRereadTheLists) {
  host.burn = CTableBurnServices({MakeImageRecorder(), DvdWriter(false)});
  Make(37);
  EXPECT_EQ(Selected(panel->GetDiscTypeCombo()), "DVD 4.7GB");
  // A CD goes in: the size follows the disc.
  host.burn.GetRecorders()[1].disc = BlankDisc(kMediaCdR, 1, 95232);  // 186 MB
  EXPECT_EQ(panel->SendMessage(WM_DISC_CHANGED, 0, 0), 1);
  EXPECT_EQ(Selected(panel->GetDiscTypeCombo()), "21 Min (185 MB)");
  // The writer goes away: the recorder list is filled again.
  host.burn.GetRecorders().pop_back();
  host.burn.SelectRecorder(0);
  EXPECT_EQ(panel->SendMessage(WM_TASKPANEL_UPDATE, 0, 0), 1);
  EXPECT_EQ(Texts(panel->GetRecorderCombo()), std::vector<std::string>{"Image Recorder"});
  // Choosing the image recorder in the list of a data task re-reads the disc
  // of the burn manager window.
  host.burn = CTableBurnServices({MakeImageRecorder(), DvdWriter(false)});
  panel->SendMessage(WM_TASKPANEL_UPDATE, 0, 0);
  Choose(panel->GetRecorderCombo(), 0);
  EXPECT_EQ(host.burn.GetCurrentRecorder(), 0);
  EXPECT_EQ(host.burn.GetTableView().discRefreshes, 1);
  EXPECT_EQ(panel->GetDiscTypeCombo()->GetCount(), 4);
  // A device change seen by the frame: the next refresh enumerates again.
  const int listed = host.burn.GetEnumerationCount();
  host.deviceChanged = true;
  panel->Refresh();
  panel->SendMessage(WM_TIMER, kPanelRecorderTimer, 0);
  EXPECT_EQ(host.burn.GetEnumerationCount(), listed + 1);
}

// Burn services whose recorders are known only once listed, as the burn
// manager's device manager knows them from the engine.
class ListedOnDemandServices : public CTableBurnServices {
 public:
  using CTableBurnServices::CTableBurnServices;
  void EnumRecorders() override {
    CTableBurnServices::EnumRecorders();
    m_listed = true;
  }
  int GetRecorderCount() const override { return m_listed ? CTableBurnServices::GetRecorderCount() : 0; }
  bool GetRecorderInfo(int index, RecorderInfo* info) const override {
    return m_listed && CTableBurnServices::GetRecorderInfo(index, info);
  }

 private:
  bool m_listed = false;
};

// The panel's first fill lists the recorders itself, whoever listed them
// before: here the panel was made for a task without a disc, and then a
// data disc task refreshed it, once with a device change flagged (both
// timers run, the fill's first). Every recorder shows in the list.
TEST_F(CommonAreaTest, TheFirstFillListsTheRecordersWhateverListedThemBefore) {
  for (const bool deviceChange : {false, true}) {
    SCOPED_TRACE(deviceChange ? "after a device change" : "without a device change");
    ListedOnDemandServices listed({MakeImageRecorder(), DvdWriter(false)});
    host.services = &listed;
    Make(36);
    ASSERT_EQ(panel->GetRecorderCombo(), nullptr);
    host.type = 37;
    listed.GetTableProject().kind = kBurnKindData;
    host.deviceChanged = deviceChange;
    panel->Refresh();
    ASSERT_NE(panel->GetRecorderCombo(), nullptr);
    panel->SendMessage(WM_TIMER, kPanelFillTimer, 0);
    if (deviceChange) panel->SendMessage(WM_TIMER, kPanelRecorderTimer, 0);
    EXPECT_EQ(Texts(panel->GetRecorderCombo()), (std::vector<std::string>{"Image Recorder", "E: Vendor Writer"}));
    EXPECT_EQ(Selected(panel->GetRecorderCombo()), "E: Vendor Writer");
    EXPECT_EQ(listed.GetCurrentRecorder(), 1);
    EXPECT_EQ(Selected(panel->GetDiscTypeCombo()), "DVD 4.7GB");
    panel.reset();
    host.services = nullptr;
  }
}

// The task panel's notices are titled with the program's title.
TEST_F(CommonAreaTest, ThePanelsNoticeCarriesTheProgramsTitle) {
  std::vector<std::string> titles;
  const MessageBoxHandler previous = SetMessageBoxHandler(
      [&titles](HWND, const std::string&, const std::string& caption, UINT) {
        titles.push_back(caption);
        return IDOK;
      });
  host.ITaskPanelHost::ShowMessage(15031);
  SetMessageBoxHandler(previous);
  EXPECT_EQ(titles, std::vector<std::string>{"Tervel RodEdu Reriro"});
}

TEST_F(CommonAreaTest, OutsideDiscTasksThereAreNoDiscControls) {
  Make(64);
  EXPECT_EQ(panel->GetRecorderCombo(), nullptr);
  EXPECT_EQ(panel->GetSizeBar(), nullptr);
  host.type = 33;
  host.burn.GetTableProject().kind = kBurnKindAudioCd;
  panel->Refresh();
  ASSERT_NE(panel->GetRecorderCombo(), nullptr);
  EXPECT_TRUE(panel->GetRecorderCombo()->IsWindowVisible() || !panel->IsWindowVisible());
  host.type = 64;
  panel->Refresh();
  EXPECT_FALSE(panel->GetRecorderCombo()->IsWindowVisible());
}

}  // namespace
