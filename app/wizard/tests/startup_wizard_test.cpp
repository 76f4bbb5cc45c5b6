// The start-up wizard over a fixture folder tree and a fake mount table,
// driven by its buttons: Cancel, the recommended set-up, the advanced one
// with the state pictures and Finish, the Next button's caption.

#include "app/wizard/startup_wizard.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "app/app_settings.h"
#include "app/wizard/wizard_pages.h"
#include "import/detect/tests/detect_test_support.h"
#include "import/dialogs/dir_tree_ctrl.h"
#include "import/dialogs/tests/dialogs_test_skin.h"
#include "testing/ui/gui_test_environment.h"
#include "library/media_library.h"
#include "library/tests/add_test_support.h"
#include "skin/controls/image_static.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "imaging/model/base_image.h"

namespace {

using namespace detect_test;

// Each test gets a wizard that is built but has no window yet. Tests call CreateWizard instead of
// Run, so no event loop runs, and every step is driven by messages sent directly to the pages.
class StartupWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_test::UseDefaultSkin();
    drive = fixture.root / "drive";
    for (const char* folder : {"beta", "Alpha/sub"}) fs::create_directories(drive / folder);
    // The recommended set-up scans every fixed drive, and the mount table's
    // first drive is the machine's own "/": all beside the way down to the
    // fixture is skipped, so the scans read the fixture, not the machine.
    DetectEnvironment env = MakeEnvironment(fixture.root, {drive});
    // Climbs from the fixture's root to the top of the file system and skips the siblings at each
    // level. For a root of /a/b/c these are the neighbours of c in /a/b, of b in /a and of a in /.
    // A directory that cannot be read sets the error code instead of throwing and adds nothing.
    for (fs::path at = fixture.root; at.has_relative_path(); at = at.parent_path()) {
      std::error_code error;
      for (const fs::directory_entry& entry : fs::directory_iterator(at.parent_path(), error)) {
        if (entry.path() != at) env.skippedFolders.push_back(entry.path().string());
      }
    }
    manager = &fixture.Make(std::move(env));
    settings = std::make_unique<CAppSettings>((fixture.root / "data").string());
    StartupWizardServices services;
    services.manager = manager;
    services.settings = settings.get();
    // Records the title instead of opening a sheet, so a test can check both that the button asked
    // for it and how often.
    services.runImportOptions = [this](CWindow*, const std::string& title) { optionTitles.push_back(title); };
    wizard = std::make_unique<CStartupWizard>(std::move(services));
    // 1000 by 800 at 100,50, the same rectangle the centring test works out by hand.
    owner.Create(nullptr, WS_POPUP, RECT{100, 50, 1100, 850});
  }
  // The wizard goes first because it keeps a plain pointer to the owner.
  void TearDown() override {
    wizard.reset();
    owner.DestroyWindow();
  }
  CGraphButton* First(const char* name) { return wizard->GetFirstPage()->GetButton(name); }
  CGraphButton* Second(const char* name) { return wizard->GetSecondPage()->GetButton(name); }
  // Sends what a clicked button sends to its parent. SendMessage returns after the page has
  // handled the command, so the result can be checked on the next line.
  static void Press(CWindow& page, UINT id) { page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  bool ConfigWritten() const { return fs::exists(manager->GetConfigPath()); }

  DetectFixture fixture;
  fs::path drive;
  CMediaDetectManager* manager = nullptr;
  std::unique_ptr<CAppSettings> settings;
  std::unique_ptr<CStartupWizard> wizard;
  CWindow owner;
  std::vector<std::string> optionTitles;
};

TEST_F(StartupWizardTest, CentredOnTheOwner) {
  // Left is 100 + (1000 - 598) / 2 = 301 and top is 50 + (800 - 406) / 2 = 247. In the second case
  // 597 - 598 is -1, which stays -1 when shifted; a division by two would give 0.
  EXPECT_EQ(CStartupWizard::CenterOn(RECT{100, 50, 1100, 850}), (RECT{301, 247, 899, 653}));
  // Halving by shift rounds down also for a smaller owner.
  EXPECT_EQ(CStartupWizard::CenterOn(RECT{0, 0, 597, 405}), (RECT{-1, -1, 597, 405}));
  ASSERT_TRUE(wizard->CreateWizard(&owner));
  RECT rect{};
  wizard->GetWindowRect(&rect);
  EXPECT_EQ(rect.right - rect.left, kWizardWidth);
  EXPECT_EQ(rect.bottom - rect.top, kWizardHeight);
}

// The two choices exclude each other, and the caption follows them in both directions.
TEST_F(StartupWizardTest, NextReadsOkWhileRecommendedIsChosen) {
  ASSERT_TRUE(wizard->CreateWizard(&owner));
  CWizardFirst& page = *wizard->GetFirstPage();
  EXPECT_TRUE(First("Recommended")->GetCheck());
  EXPECT_EQ(First("Next")->GetCaption(), "OK");
  Press(page, ID_WIZARD_ADVANCED);
  EXPECT_FALSE(First("Recommended")->GetCheck());
  EXPECT_TRUE(First("Advanced")->GetCheck());
  EXPECT_EQ(First("Next")->GetCaption(), "Next");
  Press(page, ID_WIZARD_RECOMMENDED);
  EXPECT_EQ(First("Next")->GetCaption(), "OK");
}

TEST_F(StartupWizardTest, CancelOnTheFirstPageWritesNothingAndScansNothing) {
  // State 2 is a watched folder. It is set before the wizard opens, so the last check can show
  // that Cancel left the list as it was.
  manager->SetFolderEntry(2, (drive / "beta").string());
  ASSERT_TRUE(wizard->CreateWizard(&owner));
  Press(*wizard->GetFirstPage(), ID_WIZARD_CANCEL_FIRST);
  EXPECT_EQ(wizard->GetOutcome(), WizardOutcome::kCancelled);
  // Closing destroys the window only; the wizard object lives on in the test and can still be
  // asked for its outcome.
  EXPECT_EQ(wizard->GetSafeHwnd(), nullptr);
  EXPECT_FALSE(ConfigWritten());
  EXPECT_FALSE(manager->HasWorkers());
  EXPECT_EQ(ListOf(*manager), (FolderList{{(drive / "beta").string(), 2}}));
}

TEST_F(StartupWizardTest, RecommendedReplacesTheFolderSetupWithTheDefaults) {
  // A folder marked beforehand, so that its absence afterwards proves the old set-up was replaced
  // and not merely added to.
  manager->SetFolderEntry(2, (drive / "beta").string());
  ASSERT_TRUE(wizard->CreateWizard(&owner));
  Press(*wizard->GetFirstPage(), ID_WIZARD_NEXT);
  EXPECT_EQ(wizard->GetOutcome(), WizardOutcome::kRecommended);
  EXPECT_EQ(wizard->GetSafeHwnd(), nullptr);
  EXPECT_TRUE(ConfigWritten());
  // My Documents and every fixed drive, scanned once; beta is gone.
  const FolderList list = ListOf(*manager);
  EXPECT_NE(std::find(list.begin(), list.end(), std::make_pair((fixture.root / "Documents").string(), 1)),
            list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), std::make_pair(drive.string(), 1)), list.end());
  // Compares the path alone, so beta is caught in whatever state it might have been kept.
  for (const auto& entry : list) EXPECT_NE(entry.first, (drive / "beta").string());
  // The started scans read the fixture's folders, so they have to finish before the fixture is
  // taken down.
  EXPECT_TRUE(fixture.WaitScans());
}

TEST_F(StartupWizardTest, AdvancedSetUpTogglesStatesAndFinishWritesAndScans) {
  manager->SetFolderEntry(2, (drive / "Alpha").string());
  // Must be stored before the window is created: the second page selects this path in its
  // OnCreate.
  manager->SetTreeSelPath((drive / "Alpha").string());
  ASSERT_TRUE(wizard->CreateWizard(&owner));
  Press(*wizard->GetFirstPage(), ID_WIZARD_ADVANCED);
  Press(*wizard->GetFirstPage(), ID_WIZARD_NEXT);
  CWizardSecond& page = *wizard->GetSecondPage();
  EXPECT_TRUE(page.IsWindowVisible());
  EXPECT_FALSE(wizard->GetFirstPage()->IsWindowVisible());
  CDirTreeCtrl& tree = *page.GetTree();
  const HTREEITEM alpha = tree.GetSelectedItem();
  ASSERT_EQ(tree.GetSelectedPath(), (drive / "Alpha").string());
  EXPECT_EQ(page.GetShownPath(), (drive / "Alpha").string());
  // State 2 in the folder list appears as the ScanMonitor choice.
  EXPECT_TRUE(Second("ScanMonitor")->GetCheck());
  // The state picture of a watched folder: not scanned, not scan once.
  RECT text{};
  ASSERT_TRUE(tree.GetItemRect(alpha, &text, TRUE));
  // Five pixels into the text rectangle lies on the state picture, which OnTreeClick expects at
  // the rectangle's left edge.
  const POINT at{text.left + 5, (text.top + text.bottom) / 2};
  // A full click through the tree's own mouse handling, so its notification to the page is tested
  // as well.
  tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  // A click on the picture of a marked folder clears it: 2 becomes 0 and not 1.
  EXPECT_EQ(tree.GetItemData(alpha), 0u);
  EXPECT_TRUE(Second("DontScan")->GetCheck());
  // A scan choice sets the selected folder's state.
  Press(page, ID_WIZARD_SCAN_ONCE);
  EXPECT_EQ(tree.GetItemData(alpha), 1u);
  EXPECT_TRUE(Second("ScanOnce")->GetCheck());
  EXPECT_FALSE(Second("DontScan")->GetCheck());
  // Option runs the import options with its title; Back and Next again.
  Press(page, ID_WIZARD_OPTION);
  EXPECT_EQ(optionTitles, (std::vector<std::string>{"Option"}));
  Press(page, ID_WIZARD_BACK);
  EXPECT_TRUE(wizard->GetFirstPage()->IsWindowVisible());
  EXPECT_FALSE(page.IsWindowVisible());
  Press(*wizard->GetFirstPage(), ID_WIZARD_NEXT);
  Press(page, ID_WIZARD_FINISH);
  EXPECT_EQ(wizard->GetOutcome(), WizardOutcome::kFinished);
  // Finish saves the marks made on the page: Alpha keeps the 1 from the ScanOnce press, although
  // it was stored as 2 at the start.
  ASSERT_TRUE(ConfigWritten());
  // The drive above it holds a partial mark.
  EXPECT_EQ(ListOf(*manager), (FolderList{{(drive / "Alpha").string(), 1}, {drive.string(), 240}}));
  EXPECT_TRUE(fixture.WaitScans());
}

TEST_F(StartupWizardTest, ThePreviewIsTheFirstMediaFilesThumbnailFittedToItsRectangle) {
  // A library for the thumbnails; a folder with one wide picture.
  const fs::path pictures = drive / "pictures";
  fs::create_directories(pictures);
  // One plain colour, wider than high, so the fitted picture is limited by the width and any pixel
  // of it can be compared.
  QImage picture(320, 200, QImage::Format_RGB32);
  picture.fill(QColor(40, 160, 220));
  ASSERT_TRUE(picture.save(QString::fromStdString((pictures / "wide.jpg").string()), "JPEG", 95));
  corvala::testing::CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library = folder.Make();
  ASSERT_TRUE(library);
  // A copy, because the assignment below destroys the wizard that owns the original.
  StartupWizardServices services = wizard->GetServices();
  services.library = library.get();
  wizard = std::make_unique<CStartupWizard>(std::move(services));
  ASSERT_TRUE(wizard->CreateWizard(&owner));
  Press(*wizard->GetFirstPage(), ID_WIZARD_ADVANCED);
  Press(*wizard->GetFirstPage(), ID_WIZARD_NEXT);
  CWizardSecond& page = *wizard->GetSecondPage();
  // Selecting a path notifies the page at once, so the preview is ready without an event loop.
  ASSERT_TRUE(page.GetTree()->SelectPath(pictures.string()));
  CImageStatic& preview = *page.GetPreview();
  RECT place{};
  preview.GetClientRect(&place);
  ASSERT_NE(preview.GetImage(), nullptr);
  // Scaled to fit: as wide as the rectangle, centred down it.
  EXPECT_EQ(preview.GetImage()->GetWidth(), place.Width());
  EXPECT_LE(preview.GetImage()->GetHeight(), place.Height());
  // At 320 by 200 the height is 0.625 of the width; this bound catches a thumbnail that was shrunk
  // too far or squashed.
  EXPECT_GT(preview.GetImage()->GetHeight(), place.Height() / 2);
  const RECT shown = preview.GetPictureRect();
  EXPECT_EQ(shown.left, 0);
  EXPECT_EQ(shown.top, (place.Height() - preview.GetImage()->GetHeight()) / 2);
  const QImage drawn = preview.GetWidget()->grab().toImage();
  // The picture is centred, so the middle of the control lies inside it. JPEG does not keep
  // colours exactly, hence the tolerance of 12 for each channel.
  const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
  EXPECT_NEAR(middle.red(), 40, 12);
  EXPECT_NEAR(middle.green(), 160, 12);
  EXPECT_NEAR(middle.blue(), 220, 12);
  // A folder without media shows none.
  ASSERT_TRUE(page.GetTree()->SelectPath((drive / "beta").string()));
  EXPECT_EQ(preview.GetImage(), nullptr);
  // The library is local to this test and would be gone before TearDown, so the wizard that points
  // to it has to go here.
  wizard.reset();
}

// The window the focus ring reports to answers Tab as the main frame does.
class CFocusRingWindow : public CWindow {
 public:
  // Handles nothing but Tab; other ring keys and messages take the usual way.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_FOCUS_RING && wParam == VK_TAB) {
      GetGraphFocusManager().FocusNext(TRUE);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

TEST_F(StartupWizardTest, TabMovesTheFocusRingThroughThePagesControls) {
  CFocusRingWindow ring;
  ASSERT_TRUE(ring.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  CGraphFocusManager& focus = GetGraphFocusManager();
  // The focus manager is shared by the whole process, so its owner window is remembered here and
  // put back at the end, before the local ring window goes.
  const HWND previousOwner = focus.GetOwnerWindow();
  focus.SetOwnerWindow(ring.GetSafeHwnd());
  ASSERT_TRUE(wizard->CreateWizard(&owner));
  wizard->ShowWindow(SW_SHOW);
  const auto tab = [](CWindow* window) { window->SendMessage(WM_KEYDOWN, VK_TAB, 0); };
  // From the page to its first control, then in Tab order.
  CWizardFirst& first = *wizard->GetFirstPage();
  // The key goes from the page's OnKeyDown to the ring window, which asks the focus manager for
  // the next control.
  tab(&first);
  EXPECT_EQ(focus.GetFocusControl(), First("Recommended"));
  for (const char* next : {"Advanced", "Next", "Cancel"}) {
    // Here the focused control itself gets the key, so the buttons too must pass Tab on to the
    // ring.
    tab(focus.GetFocusControl());
    EXPECT_EQ(focus.GetFocusControl(), First(next)) << next;
  }
  // The second page: the folder tree first.
  Press(first, ID_WIZARD_ADVANCED);
  Press(first, ID_WIZARD_NEXT);
  CWizardSecond& second = *wizard->GetSecondPage();
  tab(&second);
  EXPECT_EQ(focus.GetFocusControl(), second.GetTree());
  // Both pages have a button named Cancel; Second looks it up on the second page.
  for (const char* next : {"ScanOnce", "ScanMonitor", "DontScan", "Option", "Back", "Finish", "Cancel"}) {
    tab(focus.GetFocusControl());
    EXPECT_EQ(focus.GetFocusControl(), Second(next)) << next;
  }
  wizard.reset();
  focus.SetOwnerWindow(previousOwner);
}

TEST_F(StartupWizardTest, CancelOnTheSecondPageKeepsStatesButWritesNothing) {
  ASSERT_TRUE(wizard->CreateWizard(&owner));
  Press(*wizard->GetFirstPage(), ID_WIZARD_ADVANCED);
  Press(*wizard->GetFirstPage(), ID_WIZARD_NEXT);
  CWizardSecond& page = *wizard->GetSecondPage();
  ASSERT_TRUE(page.GetTree()->SelectPath((drive / "beta").string()));
  // The state reaches the manager as soon as the choice is pressed, not on Finish.
  Press(page, ID_WIZARD_SCAN_MONITOR);
  Press(page, ID_WIZARD_CANCEL_SECOND);
  EXPECT_EQ(wizard->GetOutcome(), WizardOutcome::kCancelled);
  EXPECT_FALSE(ConfigWritten());
  EXPECT_FALSE(manager->HasWorkers());
  // Cancel does not take the choice back: beta is still in memory with state 2, though no
  // configuration file exists.
  const FolderList list = ListOf(*manager);
  EXPECT_NE(std::find(list.begin(), list.end(), std::make_pair((drive / "beta").string(), 2)), list.end());
}

}  // namespace
