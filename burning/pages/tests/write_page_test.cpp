// The write pages offscreen on the packed default skin, over the real burn
// manager, its controllers and the image recorder: one table over the nine
// kinds (ids, tabs, captions, Delete at creation), the layout (taller,
// wider, the MPV page's combos kept by Output), sections lacking one
// element, the refreshes (a disc change while a burn runs, the selection),
// Burn saving the tabs in the kind's order and stopping when the image
// file dialog is cancelled, and a data disc written to an ISO image read
// back outside the program.

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/collection/collection_messages.h"
#include "burning/disc_size_table.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/output/date_option_ctrl.h"
#include "burning/manager/output/output_device_ctrl.h"
#include "burning/manager/output/write_option_ctrl.h"
#include "burning/manager/views/burn_manager_wnd.h"
#include "burning/pages/file_date_page.h"
#include "burning/pages/file_system_page.h"
#include "burning/pages/write_page_host.h"
#include "burning/pages/write_page_table.h"
#include "burning/pages/write_pages.h"
#include "burning/space_bar.h"
#include "components/burnengine/tallyra.h"
#include "idl/messages.h"
#include "platform/ui/controls/date_time_picker.h"
#include "platform/win/tests/message_box_recorder.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"
#include "skin/package/wui_package.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;
using corvala::testing::CommandOutput;

namespace {

// Runs write pages over a real burn manager, with a host that stands in for the program around
// them: it counts Back and Cancel, answers the image file dialog from imageFile and answers the
// message boxes of a burn. Open makes the project and lists the recorders before it creates the
// page over them. Tests send the page commands and notices, then compare its controls, the project
// and the calls recorded by replaced sub-page operations. Those operations write through g_calls,
// which must point at a live list for as long as a page using them exists.
class RecordingHost : public IWritePageHost {
 public:
  CBurnManager* GetBurnManager() override { return manager; }
  bool HasMainFrame() const override { return true; }
  void PopTaskPage() override { ++pops; }
  void CancelTask() override { ++cancels; }
  void PrepareWriteOptions(CWriteOptionCtrl& options) override {
    // The chooser captures this host, so the host has to exist whenever the dialog may be asked
    // for. An empty imageFile plays the cancelled dialog: it returns false and leaves the output
    // string alone.
    options.SetImageFileChooser([this](const std::string&, const std::string&, const std::string&, std::string* out) {
      steps.push_back("image file");
      if (imageFile.empty()) return false;
      *out = imageFile;
      return true;
    });
    // Both folders are the test's temporary one, so TearDown removes what is written there.
    options.SetDocumentsFolder(folder);
    options.SetWorkFolder(folder);
  }
  INT_PTR RunStatusDialog(CBurningStatusDlg& dialog) override {
    // Counted before the dialog runs, so 0 proves that Burn stopped earlier.
    ++runs;
    // The end of the run shows its box; OK closes the dialog after it.
    QObject alive;
    // The recorder answers message boxes while the dialog runs and keeps their texts in boxes,
    // which a failed test can print. The timer below is tied to alive, so a shot still pending
    // when this method returns is dropped and cannot reach a dialog that is gone.
    CMessageBoxRecorder recorder(boxes, [&](UINT type) {
      // The mask leaves out the icon and default-button bits, so a question with an icon still
      // counts as one. Questions get No; other boxes get OK.
      if ((type & MB_YESNO) == MB_YESNO) return IDNO;
      // The box is answered from inside the dialog's own code, so the closing waits for the next
      // turn of the event loop, after the box has returned.
      QTimer::singleShot(0, &alive, [this, &dialog] {
        // Several boxes can each queue a closing; the later ones find no window and do nothing.
        if (!dialog.GetSafeHwnd()) return;
        // The result text is taken before the OK that ends the dialog is posted.
        status = dialog.GetResultText();
        dialog.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      });
      return IDOK;
    });
    return dialog.Run();
  }

  CBurnManager* manager = nullptr;
  std::string folder;
  std::string imageFile;
  std::vector<std::string> steps;
  std::vector<std::string> boxes;
  std::string status;
  int pops = 0;
  int cancels = 0;
  int runs = 0;
};

// A sub-page that records the write page's calls (any small section will
// do for its window).
std::vector<std::string>* g_calls = nullptr;
class RecordingSubPage : public CGraphWnd {
 public:
  RecordingSubPage() : CGraphWnd("CreateDataCDDate", Table()) {}
  // The window is destroyed here, while the object is still a complete RecordingSubPage, and not
  // later in a base destructor.
  ~RecordingSubPage() override { DestroyWindow(); }
  static const GraphControlRow* Table() {
    // Static, so the rows outlive the constructor call that hands their address to the base class.
    static std::vector<GraphControlRow> table;
    return MakeGraphControlTable(table, {{"Info", 3, 0, 0, 0, 0, 0}});
  }
};
// The tab is a template argument so that the lambdas can use it without capturing anything. Saves
// and reloads are recorded with the tab's button name, but summary and CD text calls are not, so
// those entries do not tell which tab was called.
template <WriteTab kTab>
WriteSubPageOps Recording() {
  WriteSubPageOps ops;
  ops.make = [](CBurnProject&) -> std::unique_ptr<CGraphWnd> { return std::make_unique<RecordingSubPage>(); };
  ops.save = [](CGraphWnd&) { g_calls->push_back(std::string("save ") + WriteTabButton(kTab)); };
  ops.updateSummary = [](CGraphWnd&) { g_calls->push_back("summary"); };
  ops.reload = [](CGraphWnd&) { g_calls->push_back(std::string("reload ") + WriteTabButton(kTab)); };
  ops.enableCdText = [](CGraphWnd&, int on) { g_calls->push_back("cd-text " + std::to_string(on)); };
  return ops;
}
// Turns a tab known at run time into the template argument. Date and File System fall to the
// default and get empty operations, so the callers leave those two tabs with their real ones.
WriteSubPageOps RecordingOps(WriteTab tab) {
  switch (tab) {
    case WriteTab::kGeneral: return Recording<WriteTab::kGeneral>();
    case WriteTab::kFileInfo: return Recording<WriteTab::kFileInfo>();
    case WriteTab::kAudioInfo: return Recording<WriteTab::kAudioInfo>();
    case WriteTab::kSlideShow: return Recording<WriteTab::kSlideShow>();
    default: return {};
  }
}


class WritePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    RegisterTallyraClass();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    dir = corvala::testing::MakeTempDir("write_page");
    host.manager = &manager;
    host.folder = dir.string();
    g_calls = &calls;
    // This choice lives outside the fixture, so it is put back to its default, or one test's disc
    // type would carry over into the next.
    DiscTypeChoice() = DiscTypeChoiceState{};
    ASSERT_TRUE(frame.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
  }
  void TearDown() override {
    // The page goes first, while the list behind g_calls and the manager it was made over still
    // exist.
    page.reset();
    g_calls = nullptr;
    // The running state is shared by the whole process, so it must not reach the next test.
    BurnRunning() = false;
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    fs::remove_all(dir);
  }
  // A new project of the type's kind, the recorders listed.
  void NewProject(int type) {
    // The members come first, because the project, the recorders and the options below are all
    // reached through them.
    manager.CreateMembers();
    // The argument is a page type such as 37; the table gives the project kind that belongs to it.
    manager.NewTaskProject(FindWritePageKind(type)->projectKind);
    ASSERT_EQ(manager.GetDevices()->EnumRecorders(0), S_OK);
    manager.GetOptions()->SetWorkFolder(dir.string());
  }
  // The page of the kind over a new project, created at its design size.
  bool Open(const WritePageKind& kind, const GraphControlRow* table = nullptr) {
    // The old page has to go before NewProject makes the manager's members again underneath it.
    page.reset();
    NewProject(kind.projectType);
    page = std::make_unique<CWritePage>(kind, host, table);
    const BOOL made = page->Create(&frame, WS_CHILD | WS_VISIBLE, nullptr);
    // The task starts only on a page that was really created. After a failure the object stays in
    // page, so a test can still ask it for its window.
    if (made) page->StartTask();
    return made != 0;
  }
  bool Open(int type) { return Open(*FindWritePageKind(type)); }
  void Command(int id) { page->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  CGraphButton& Button(const char* name) {
    CGraphButton* button = page->GetButton(name);
    EXPECT_NE(button, nullptr) << name;
    return *button;
  }
  RECT Place(CWindow* child) { return ChildRectInParent(child); }
  // Puts a file or folder under the project's root directly, without the views. The page gets no
  // notice from here, so a test that needs its buttons up to date sends one itself.
  void Add(const fs::path& path) {
    CBurnProject* project = manager.GetBurnProject();
    CBurnNode* added = nullptr;
    ASSERT_EQ(project->InsertNode(project->GetRootNode(), path.string(), 0, nullptr, &added), S_OK);
  }

  fs::path dir;
  // Declared before the host, the frame and the page, so it is destroyed after them.
  CBurnManager manager;
  RecordingHost host;
  CWindow frame;
  std::unique_ptr<CWritePage> page;
  std::vector<std::string> calls;
};

TEST_F(WritePageTest, TheNineKinds) {
  struct Case {
    int type;
    const char* section;
    const char* title;
    std::vector<const char*> tabs;
    int write;
    int copies;
    bool deleteEnabled;
  };
  // The ids follow from the Write id: Simulation is 1 above it, the tabs start at 2 above and the
  // combos at 15 above. For 9100 that gives tabs 9102 and 9103 and combos 9115 to 9118. The copies
  // edit is listed by itself because CreateMPV has it 20 above, not 19.
  const Case cases[] = {
      {33, "CreateAudioCD", "Create Audio CD", {"General", "AudioInfo"}, 9100, 9119, false},
      {34, "CreateMP3", "Create MP3 Disc", {"General", "Date", "FileSystem"}, 9150, 9169, false},
      {35, "CreateWMA", "Create WMA Disc", {"General", "Date", "FileSystem"}, 9350, 9369, false},
      {37, "CreateDataCD", "Create Data Disc", {"General", "Date", "FileSystem"}, 9250, 9269, false},
      {193, "CreateEnhance", "Create Enhanced CD", {"General", "AudioInfo", "Date", "FileSystem"}, 9400, 9419, true},
      {194, "CreateMixModeCD", "Create Mix Mode CD", {"General", "AudioInfo", "Date", "FileSystem"}, 9450, 9469, true},
      {195, "CreateMPV", "Create MPV Disc", {"General", "FileInfo", "FileSystem"}, 9000, 9020, true},
      {196, "CreateHighMAT", "Create HighMAT Disc", {"General", "FileInfo", "SlideShow"}, 9200, 9219, true},
      {197, "CreateBootableCD", "Create Bootable Disc", {"General", "Date", "FileSystem"}, 9300, 9319, false},
  };
  const std::vector<std::string> captions = {"Action",           "Write Option",  "Write Method",
                                             "Write Speed",      "Number of copies", "Collected List"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    NewProject(c.type);
    // Uses the factory instead of Open, so the choice of page by type is covered too.
    page = CreateWritePage(c.type, host);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetLayout().GetSectionName(), c.section);
    ASSERT_TRUE(page->Create(&frame, WS_CHILD | WS_VISIBLE, nullptr));
    page->StartTask();
    const WritePageKind& kind = page->GetKind();
    EXPECT_EQ(static_cast<int>(Button("Write").GetDlgCtrlID()), c.write);
    EXPECT_EQ(static_cast<int>(Button("Simulation").GetDlgCtrlID()), c.write + 1);
    ASSERT_EQ(kind.tabCount, static_cast<int>(c.tabs.size()));
    for (int i = 0; i < kind.tabCount; ++i) {
      CGraphButton& tab = Button(c.tabs[static_cast<std::size_t>(i)]);
      EXPECT_EQ(static_cast<int>(tab.GetDlgCtrlID()), c.write + 2 + i);
      // General is chosen at creation.
      EXPECT_EQ(tab.GetCheck() != 0, i == 0) << c.tabs[static_cast<std::size_t>(i)];
      // Not every tab needs a sub-page here; visibility is checked only where there is one.
      if (CGraphWnd* sub = page->GetSubPage(kind.tabs[i].tab)) {
        EXPECT_EQ(sub->IsWindowVisible() != 0, i == 0);
      }
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<int>(page->GetCombo(i)->GetDlgCtrlID()), c.write + 15 + i);
    EXPECT_EQ(static_cast<int>(page->GetCopiesEdit()->GetDlgCtrlID()), c.copies);
    EXPECT_EQ(LoadResString(static_cast<unsigned>(Button("Output").GetCaptionId())), "Burn");
    // The audio CD page starts with Delete off; the data views report
    // their empty selection when they fill; the others keep the skin's.
    EXPECT_EQ(Button("Delete").IsEnabled() != 0, c.deleteEnabled);
    // The pages with Date and File System tabs have both working.
    const bool dated = std::find(c.tabs.begin(), c.tabs.end(), std::string("Date")) != c.tabs.end();
    EXPECT_EQ(page->GetDatePage() != nullptr && page->GetDatePage()->GetController() != nullptr, dated);
    // Grabbing the image makes the page paint, which fills the list of painted texts read next.
    GrabWindowImage(*page);
    std::vector<std::string> painted = page->GetPaintedTexts();
    // One title, six captions and the free-space text make 8; with fewer, the indexes below would
    // run past the end.
    ASSERT_GE(painted.size(), 8u);
    EXPECT_EQ(painted[0], c.title);
    EXPECT_EQ(std::vector<std::string>(painted.begin() + 1, painted.begin() + 7), captions);
    EXPECT_EQ(painted[7], page->GetOutputDeviceCtrl()->GetFreeSpaceText());
    // Each tab shows its own sub-page.
    for (int i = kind.tabCount - 1; i >= 0; --i) {
      // Goes from the last tab to the first, so that every command changes the tab on show.
      // General is on show at the start, and clicking it first would prove nothing.
      Command(kind.tabs[i].id);
      for (int j = 0; j < kind.tabCount; ++j) {
        EXPECT_EQ(Button(c.tabs[static_cast<std::size_t>(j)]).GetCheck() != 0, i == j);
        if (CGraphWnd* sub = page->GetSubPage(kind.tabs[j].tab)) {
          EXPECT_EQ(sub->IsWindowVisible() != 0, i == j);
        }
      }
    }
    // Destroyed before the next round's NewProject replaces the project under it.
    page.reset();
  }
}

TEST_F(WritePageTest, LayoutFollowsTheSize) {
  ASSERT_TRUE(Open(37));
  const RECT recorder = Place(page->GetCombo(2));
  const RECT type = Place(page->GetCombo(3));
  const RECT bar = Place(page->GetSpaceBar());
  const RECT method = Place(page->GetCombo(0));
  const RECT copies = Place(page->GetCopiesEdit());
  const RECT sub = Place(page->GetSubPage(WriteTab::kDate));
  const RECT views = Place(page->GetBurnManagerWnd());
  // The space between the views and Output is noted because it must stay the same while both edges
  // move.
  const int gap = Place(&Button("Output")).top - views.bottom;
  // The new size is 30 wider and 40 taller than the design size. The recorder and type combos and
  // the space bar go down by 40, the sub-page goes right by 30, and the method combo and copies
  // edit stay where they were.
  page->MoveWindow(0, 0, 830, 560, TRUE);
  EXPECT_EQ(Place(page->GetCombo(2)).top, recorder.top + 40);
  EXPECT_EQ(Place(page->GetCombo(3)).top, type.top + 40);
  EXPECT_EQ(Place(page->GetSpaceBar()).top, bar.top + 40);
  EXPECT_EQ(Place(page->GetCombo(2)).left, recorder.left);
  EXPECT_EQ(Place(&Button("Output")).top - Place(page->GetBurnManagerWnd()).bottom, gap);
  EXPECT_EQ(Place(page->GetBurnManagerWnd()).right, 830);
  EXPECT_EQ(Place(page->GetSubPage(WriteTab::kDate)).left, sub.left + 30);
  EXPECT_EQ(Place(page->GetSubPage(WriteTab::kDate)).top, sub.top);
  EXPECT_EQ(Place(page->GetCombo(0)).top, method.top);
  EXPECT_EQ(Place(page->GetCopiesEdit()).left, copies.left);
  // The free-space text follows Output.
  EXPECT_EQ(page->GetFreeSpaceRect().top - Place(&Button("Output")).top, 500 - 478);
}

TEST_F(WritePageTest, TheMpvAndAudioPagesKeepTheirCombosByOutput) {
  for (int type : {195, 33}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(Open(type));
    const int output = Place(&Button("Output")).top;
    // Distances from Output are kept instead of plain positions, so the combos and the bar pass
    // only if they move together with the button, here by 80.
    const int recorder = Place(page->GetCombo(2)).top - output;
    const int kindOffset = Place(page->GetCombo(3)).top - output;
    const int bar = Place(page->GetSpaceBar()).top - output;
    page->MoveWindow(0, 0, 800, 600, TRUE);
    const int moved = Place(&Button("Output")).top;
    EXPECT_EQ(moved, output + 80);
    EXPECT_EQ(Place(page->GetCombo(2)).top - moved, recorder);
    EXPECT_EQ(Place(page->GetCombo(3)).top - moved, kindOffset);
    EXPECT_EQ(Place(page->GetSpaceBar()).top - moved, bar);
  }
}

TEST_F(WritePageTest, ASectionLackingAnElementGivesNoPage) {
  const WritePageKind& kind = *FindWritePageKind(37);
  const std::vector<GraphControlRow> full = WritePageControlRows(kind);
  // Each of these is left out alone, so each one by itself must make the creation fail and leave
  // no window.
  for (const char* missing :
       {"Rect_MethodCombo", "Rect_SpeedCombo", "Rect_DeviceCombo", "Rect_TypeCombo", "Rect_Info", "Rect_CopyEdit",
        "Rect_Progress", "Rect_Size", "StoryRect", "Finalize", "Write", "Simulation", "AddCopy", "MinusCopy", "Output"}) {
    SCOPED_TRACE(missing);
    std::vector<GraphControlRow> rows;
    for (const GraphControlRow& row : full) {
      if (std::strcmp(row.name, missing) != 0) rows.push_back(row);
    }
    EXPECT_FALSE(Open(kind, rows.data()));
    EXPECT_EQ(page->GetSafeHwnd(), nullptr);
  }
  // Without the title's place the page works and paints no text.
  std::vector<GraphControlRow> rows;
  // The title's place is the one element left out here that the page can do without. Its absence
  // stops all the painted text, the captions included, but not the controls.
  for (const GraphControlRow& row : full) {
    if (std::strcmp(row.name, "Rect_Title") != 0) rows.push_back(row);
  }
  ASSERT_TRUE(Open(kind, rows.data()));
  GrabWindowImage(*page);
  EXPECT_TRUE(page->GetPaintedTexts().empty());
  EXPECT_NE(page->GetOutputDeviceCtrl(), nullptr);
}

TEST_F(WritePageTest, SelectionEnablesDeleteAndBackAndCancelGoToTheHost) {
  ASSERT_TRUE(Open(37));
  // With 0 as the last argument Delete goes off, and with 3 it comes on; the result 1 says the
  // page handled the notice.
  EXPECT_EQ(page->SendMessage(WM_COLLECTION_SELCHANGE, 0, 0), 1);
  EXPECT_FALSE(Button("Delete").IsEnabled());
  EXPECT_EQ(page->SendMessage(WM_COLLECTION_SELCHANGE, 0, 3), 1);
  EXPECT_TRUE(Button("Delete").IsEnabled());
  Command(page->GetKind().back);
  EXPECT_EQ(host.pops, 1);
  // Cancel leaves the closing to the host; the page is untouched after it.
  Command(page->GetKind().cancel);
  EXPECT_EQ(host.cancels, 1);
  EXPECT_NE(page->GetSafeHwnd(), nullptr);
}

TEST_F(WritePageTest, TabWalksThePageThenTheTabOnShow) {
  ASSERT_TRUE(Open(37));
  fs::create_directories(dir / "src");
  std::ofstream(dir / "src" / "notes.txt") << "some words\n";
  Add(dir / "src");
  // Add went past the views, so these notices make the page refresh; the selection notice with 1
  // turns Delete on, so that it takes part in the walk.
  page->SendMessage(WM_COLLECTION_ITEMS_REMOVED, 0, 0);
  page->SendMessage(WM_COLLECTION_SELCHANGE, 0, 1);
  Command(page->GetKind().tabs[2].id);  // the File System tab on show
  // Registered after the File System tab is chosen, since the walk is to end in the controls of
  // the tab on show.
  page->RegisterFocus();
  CGraphFocusManager& focus = GetGraphFocusManager();
  ASSERT_TRUE(focus.SetFocusControl(page.get(), &Button("General")));
  std::vector<CWindow*> walked;
  for (int i = 0; i < 18; ++i) {
    walked.push_back(focus.GetFocusControl());
    focus.FocusNext(FALSE);
  }
  CFileSystemPage* fileSystem = page->GetFileSystemPage();
  std::vector<CWindow*> expected = {
      &Button("General"),  &Button("Date"),      &Button("FileSystem"), &Button("Write"),    &Button("Simulation"),
      page->GetCombo(0),   page->GetCombo(1),    page->GetCopiesEdit(), &Button("AddCopy"),  &Button("MinusCopy"),
      &Button("Finalize"), &Button("Delete"),    page->GetCombo(2),     page->GetCombo(3),   &Button("Back"),
      &Button("Output"),   &Button("Cancel"),    fileSystem->GetLabelEdit(),
      fileSystem->GetLayout().FindButton("ISO"),
  };
  // The ring passes over what is disabled (the image recorder has one
  // method only).
  expected.erase(std::remove_if(expected.begin(), expected.end(), [](CWindow* w) { return !w->IsWindowEnabled(); }),
                 expected.end());
  // The walk notes 18 controls and the full list names 19, so at least one disabled control must
  // have dropped out of the list. Cutting the walk to the same length leaves the order to be
  // compared; a longer list would instead be met with null entries.
  walked.resize(expected.size());
  EXPECT_EQ(walked, expected);
}

TEST_F(WritePageTest, DeleteAndRemovalsRefreshTheSummaryAndTheFileList) {
  struct Case {
    int type;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {37, {"summary"}},
      {195, {"summary", "reload FileInfo"}},
      {196, {"summary", "reload FileInfo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A copy, so that the recording operations do not end up in the table shared by all tests.
    WritePageKind kind = *FindWritePageKind(c.type);
    for (int i = 0; i < kind.tabCount; ++i) {
      if (kind.tabs[i].tab != WriteTab::kDate && kind.tabs[i].tab != WriteTab::kFileSystem) {
        kind.tabs[i].ops = RecordingOps(kind.tabs[i].tab);
      }
    }
    ASSERT_TRUE(Open(kind));
    // The views' removal notice refreshes first, then Delete itself.
    calls.clear();
    Command(kind.del);
    // Two refreshes may be recorded here, so only the tail is compared; this check keeps the step
    // back from the end inside the list. For type 195 the last two entries must be the summary and
    // then the reload of FileInfo.
    ASSERT_GE(calls.size(), c.calls.size());
    EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<std::ptrdiff_t>(c.calls.size()), calls.end()),
              c.calls);
    calls.clear();
    // The notice alone must cause exactly one refresh, so the whole list is compared this time.
    EXPECT_EQ(page->SendMessage(WM_COLLECTION_ITEMS_REMOVED, 0, 0), 1);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(WritePageTest, ADiscChangeWhileABurnRunsRefreshesTheSpeedsOnly) {
  const fs::path disc = dir / "disc.img";
  std::ofstream(disc).close();
  ::setenv("CORVALA_EXTRA_RECORDERS", ("CD-R=" + disc.string()).c_str(), 1);
  // The extra recorder is named in the environment before this call, because Open is where the
  // recorders are listed.
  ASSERT_TRUE(Open(37));
  CBurnDeviceManager* devices = manager.GetDevices();
  RecorderInfo info;
  for (int i = 0; devices->GetRecorderInfo(i, &info); ++i) {
    // The extra recorder is found by its drive letter, Z, and not by its place in the list, which
    // depends on the other recorders.
    if (info.driveLetter == 'Z') devices->SelectRecorder(i);
  }
  CGraphCombo* speeds = page->GetCombo(1);
  CGraphCombo* types = page->GetCombo(3);
  BurnRunning() = true;
  // Both lists are emptied by hand, so that any entry found later was put there by the disc
  // notice.
  speeds->ResetContent();
  types->ResetContent();
  EXPECT_EQ(page->SendMessage(WM_DISC_CHANGED, 0, 0), 1);
  EXPECT_GT(speeds->GetCount(), 0);
  EXPECT_EQ(types->GetCount(), 0);
  BurnRunning() = false;
  // The same notice without a running burn fills the type list too, which shows that only the
  // running state held it back.
  EXPECT_EQ(page->SendMessage(WM_DISC_CHANGED, 0, 0), 1);
  EXPECT_GT(types->GetCount(), 0);
}

TEST_F(WritePageTest, TrackAtOnceTurnsCdTextOffAndAnotherMethodBringsItBack) {
  for (int type : {33, 193, 194}) {
    SCOPED_TRACE(type);
    WritePageKind kind = *FindWritePageKind(type);
    for (int i = 0; i < kind.tabCount; ++i) {
      if (kind.tabs[i].tab == WriteTab::kAudioInfo) kind.tabs[i].ops = RecordingOps(WriteTab::kAudioInfo);
    }
    ASSERT_TRUE(Open(kind));
    CGraphCombo* method = page->GetCombo(0);
    // Selects the entry by its value, since positions differ between lists, and then sends the
    // notice that a user's choice would cause.
    auto choose = [&](std::int32_t value) {
      for (int i = 0; i < method->GetCount(); ++i) {
        if (method->GetItemValue(i) == value) method->SetCurSel(i);
      }
      page->SendMessage(WM_COMMAND, MAKEWPARAM(kind.methodCombo, CBN_SELCHANGE), 0);
    };
    calls.clear();
    choose(512);
    EXPECT_FALSE(Button("AudioInfo").IsEnabled());
    choose(1024);
    EXPECT_TRUE(Button("AudioInfo").IsEnabled());
    // Value 512 turns CD text off and 1024 turns it on again, with one call for each change and no
    // repeats.
    EXPECT_EQ(calls, (std::vector<std::string>{"cd-text 0", "cd-text 1"}));
  }
}

TEST_F(WritePageTest, OnlyTheHighMatPagesDiscTypeChangeRefillsTheSpeeds) {
  const fs::path disc = dir / "disc.img";
  for (int type : {196, 37}) {
    SCOPED_TRACE(type);
    std::ofstream(disc).close();
    ::setenv("CORVALA_EXTRA_RECORDERS", ("CD-R=" + disc.string()).c_str(), 1);
    ASSERT_TRUE(Open(type));
    CGraphCombo* recorders = page->GetCombo(2);
    for (int i = 0; i < recorders->GetCount(); ++i) {
      // A match at position 0 means the text starts with "Z:", the letter of the extra recorder.
      if (recorders->GetLBText(i).rfind("Z:", 0) == 0) recorders->SetCurSel(i);
    }
    // The page learns of the new recorder only through this notice, and the speeds must be there
    // before the real check can begin.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(page->GetKind().recorderCombo, CBN_SELCHANGE), 0);
    CGraphCombo* speeds = page->GetCombo(1);
    ASSERT_GT(speeds->GetCount(), 0);
    // Emptied so that a count above 0 after the type change can only mean a refill, expected for
    // type 196 and not for 37.
    speeds->ResetContent();
    page->SendMessage(WM_COMMAND, MAKEWPARAM(page->GetKind().typeCombo, CBN_SELCHANGE), 0);
    EXPECT_EQ(speeds->GetCount() > 0, type == 196);
  }
}

TEST_F(WritePageTest, BurnSavesTheTabsInTheKindsOrder) {
  struct Case {
    int type;
    std::vector<std::string> calls;
  };
  // The order of saving is not the order of the tabs: type 195 shows General first but saves
  // FileInfo before it, and type 196 saves SlideShow before FileInfo. Only recorded tabs appear,
  // so the saving of Date is checked through the project instead.
  const Case cases[] = {
      {33, {"save AudioInfo", "image file"}},
      {37, {"image file"}},
      {193, {"save AudioInfo", "image file"}},
      {195, {"save FileInfo", "save General", "image file"}},
      {196, {"save SlideShow", "save FileInfo", "image file"}},
  };
  fs::create_directories(dir / "src");
  std::ofstream(dir / "src" / "notes.txt") << "some words\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    WritePageKind kind = *FindWritePageKind(c.type);
    for (int i = 0; i < kind.tabCount; ++i) {
      if (kind.tabs[i].tab != WriteTab::kDate && kind.tabs[i].tab != WriteTab::kFileSystem) {
        kind.tabs[i].ops = RecordingOps(kind.tabs[i].tab);
      }
    }
    ASSERT_TRUE(Open(kind));
    // Chooses the current date, mode 1, so that a saved Date tab can be told from an untouched
    // project, which has mode 0.
    if (CFileDatePage* date = page->GetDatePage()) date->SendMessage(WM_COMMAND, MAKEWPARAM(date->GetIds().current, 0), 0);
    if (c.type == 37) Add(dir / "src");
    // Creating the page and adding files may already have recorded calls; only those caused by
    // Burn are wanted.
    calls.clear();
    host.steps.clear();
    g_calls = &calls;
    // The image file dialog is cancelled: no status dialog.
    host.imageFile.clear();
    page->SendMessage(WM_COMMAND, MAKEWPARAM(kind.output, 0), 0);
    // The dialog's step is kept in the host's own list and is added behind the recorded calls, so
    // it stands last in every row.
    calls.insert(calls.end(), host.steps.begin(), host.steps.end());
    std::vector<std::string> saves;
    for (const std::string& call : calls) {
      // Summary updates are left out, as this test is about the saves and not about how often the
      // summary is refreshed.
      if (call != "summary") saves.push_back(call);
    }
    EXPECT_EQ(saves, c.calls);
    EXPECT_EQ(host.runs, 0);
    // What was saved stays saved.
    if (page->GetDatePage()) {
      // The mode has reached the project although the dialog was cancelled; cancelling does not
      // take the saves back.
      EXPECT_EQ(manager.GetBurnProject()->GetDateMode(), 1);
    }
  }
}

TEST_F(WritePageTest, ADataDiscIsWrittenToAnIsoImage) {
  fs::create_directories(dir / "src" / "Photos");
  std::ofstream(dir / "src" / "notes.txt") << "written by the write page\n";
  // The name is far longer than 8.3 allows, so the listing shows whether long names were written.
  std::ofstream(dir / "src" / "Photos" / "a_long_file_name.jpg") << std::string(40000, 'b');
  ASSERT_TRUE(Open(37));
  Add(dir / "src");
  // The files were added past the views, so the page needs a notice before Output reflects them.
  page->SendMessage(WM_DISC_CHANGED, 0, 0);
  EXPECT_TRUE(Button("Output").IsEnabled());
  // The tabs: ISO 9660 only, a label, a specified date.
  CFileSystemPage* fileSystem = page->GetFileSystemPage();
  ASSERT_NE(fileSystem, nullptr);
  // Set before the Joliet click, since a click on this tab hands the label to the project. The
  // text is within the 15 characters and uses only upper case, digits and "_", which ISO 9660
  // alone accepts.
  fileSystem->GetLabelEdit()->SetText("HOLIDAY_2005");
  // Joliet is on in a new data project, so this one click turns it off and leaves ISO 9660 alone.
  fileSystem->SendMessage(WM_COMMAND, MAKEWPARAM(fileSystem->GetIds().joliet, 0), 0);
  CFileDatePage* date = page->GetDatePage();
  ASSERT_NE(date, nullptr);
  // Without this choice the pickers' values would not be stored, whatever they show.
  date->SendMessage(WM_COMMAND, MAKEWPARAM(date->GetIds().specified, 0), 0);
  SYSTEMTIME when{};
  when.wYear = 2005;
  when.wMonth = 6;
  when.wDay = 30;
  when.wHour = 14;
  when.wMinute = 5;
  when.wSecond = 9;
  date->GetDatePicker()->SetTime(when);
  date->GetTimePicker()->SetTime(when);
  const fs::path image = dir / "out.iso";
  host.imageFile = image.string();
  // Returns after the status dialog has closed, so the image can be examined straight away.
  Command(page->GetKind().output);
  EXPECT_EQ(host.runs, 1);
  // On failure the texts of the message boxes are printed, which tell more than the status does.
  EXPECT_EQ(host.status, "Finished") << ::testing::PrintToString(host.boxes);
  ASSERT_TRUE(fs::exists(image));
  const std::string volume = CommandOutput("isoinfo -d -i " + image.string() + " 2>/dev/null");
  EXPECT_NE(volume.find("Volume id: HOLIDAY_2005"), std::string::npos) << volume;
  // Without its options for Joliet or Rock Ridge, isoinfo lists the plain ISO 9660 names, here in
  // upper case with the version ";1".
  const std::string listing = CommandOutput("isoinfo -l -i " + image.string() + " 2>/dev/null");
  EXPECT_NE(listing.find("NOTES.TXT;1"), std::string::npos) << listing;
  // ISO 9660 only: 8.3 names, the date of the Date tab.
  EXPECT_EQ(listing.find("a_long_file_name"), std::string::npos) << listing;
  // The source files were created moments ago, so a date in 2005 can only come from the Date tab.
  EXPECT_NE(listing.find("Jun 30 2005"), std::string::npos) << listing;
  // The page stays as it was.
  EXPECT_NE(page->GetSafeHwnd(), nullptr);
  // The burn leaves the project's date mode at the specified date.
  EXPECT_EQ(manager.GetBurnProject()->GetDateMode(), 2);
}

}  // namespace
