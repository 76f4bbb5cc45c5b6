// The detection settings dialog, run modeless and driven by synthetic
// clicks: OK enabled by a change, the state picture's click, Cancel putting
// the list and MediaDetect.cfg back, the group box's cut path, the preview,
// OK's import scan and the options hook.

#include "import/dialogs/detect_set_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/detect/tests/detect_test_support.h"
#include "import/dialogs/dir_tree_ctrl.h"
#include "import/dialogs/tests/dialogs_test_skin.h"
#include "testing/ui/gui_test_environment.h"
#include "skin/controls/image_static.h"

namespace {

using namespace detect_test;

// The dialog is built on the manager that the fixture makes, so the manager has to outlive it. No
// window exists until a test calls CreateModeless, which lets a test change the folder list or
// install the options hook first.
class DetectSetDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_test::UseDefaultSkin();
    drive = fixture.root / "drive";
    for (const char* folder : {"beta", "Alpha/sub", "gamma"}) fs::create_directories(drive / folder);
    WriteFile(drive / "Alpha" / "photo.jpg");
    // The folders are on disk before the manager is made with this drive in its environment.
    manager = &fixture.Make(MakeEnvironment(fixture.root, {drive}));
    dialog = std::make_unique<CDetectSetDlg>(*manager);
  }
  void TearDown() override {
    // The dialog refers to the manager, so it goes first, whatever state a failed test left its
    // window in.
    dialog.reset();
    // The options test installs a lambda that refers to a local vector. Left in place, it would
    // outlive that vector and reach the next test.
    SetImportOptionsHook(nullptr);
  }

  // The item of a folder, selected as a click on its label would.
  HTREEITEM Select(const fs::path& path) {
    CDirTreeCtrl& tree = *dialog->GetTree();
    // EXPECT and not ASSERT, because a fatal check needs a function that returns void. After a
    // miss the caller gets whatever item is selected.
    EXPECT_TRUE(tree.SelectPath(path.string())) << path;
    return tree.GetSelectedItem();
  }
  // Presses and releases the left button on the state picture, which is drawn at the left end of
  // the label's rectangle. A failed rectangle query leaves only this helper; the calling test goes
  // on.
  void ClickPicture(HTREEITEM item) {
    CDirTreeCtrl& tree = *dialog->GetTree();
    RECT text{};
    ASSERT_TRUE(tree.GetItemRect(item, &text, TRUE));
    // Five pixels in from the label's left edge and halfway down: a label with left 40, top 20 and
    // bottom 36 is clicked at (45, 28), in the tree's client coordinates.
    const POINT at{text.left + 5, (text.top + text.bottom) / 2};
    tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }
  CButton& Button(UINT id) { return *static_cast<CButton*>(dialog->GetDlgItem(id)); }
  bool OkEnabled() { return dialog->GetDlgItem(IDOK)->IsWindowEnabled() != FALSE; }

  DetectFixture fixture;
  fs::path drive;
  CMediaDetectManager* manager = nullptr;
  std::unique_ptr<CDetectSetDlg> dialog;
};

TEST_F(DetectSetDlgTest, OkStaysDisabledUntilARadioButtonChangesAState) {
  ASSERT_TRUE(dialog->CreateModeless());
  EXPECT_EQ(dialog->GetWindowText(), "Import media files");
  EXPECT_EQ(dialog->GetDlgItemText(IDC_DETECT_TEXT),
            "Please select folders where Tervel RodEdu Reriro will import media files and monitor for changes.");
  EXPECT_FALSE(OkEnabled());
  // No options hook is installed in this test; OptionsRunsTheInstalledHook shows the button
  // enabled with one.
  EXPECT_FALSE(dialog->GetDlgItem(IDC_DETECT_OPTIONS)->IsWindowEnabled());
  const HTREEITEM beta = Select(drive / "beta");
  // A folder without an entry of its own, on a drive without a mark, reads as not scanned.
  EXPECT_EQ(dialog->GetCheckedRadioButton(IDC_DETECT_SCAN_ONCE, IDC_DETECT_NO_SCAN), IDC_DETECT_NO_SCAN);
  Button(IDC_DETECT_NO_SCAN).Click();  // no change
  EXPECT_FALSE(OkEnabled());
  Button(IDC_DETECT_WATCH).Click();
  EXPECT_TRUE(OkEnabled());
  // The radio button writes its state straight into the tree item, and the manager's list below
  // has it before OK is pressed.
  EXPECT_EQ(dialog->GetTree()->GetItemData(beta), 2);
  // The drive holds an exception now.
  EXPECT_EQ(ListOf(*manager), (FolderList{{(drive / "beta").string(), 2}, {drive.string(), 240}}));
}

// The clicks take Alpha through the states 2, 0 and 1, with the radio buttons following the
// picture.
TEST_F(DetectSetDlgTest, ClickOnTheStatePictureOfAWatchedFolderMakesItNotScanned) {
  manager->SetFolderEntry(2, (drive / "Alpha").string());
  // The path stored in the manager decides what the dialog selects on opening, so both calls come
  // before CreateModeless.
  manager->SetTreeSelPath((drive / "Alpha").string());
  ASSERT_TRUE(dialog->CreateModeless());
  CDirTreeCtrl& tree = *dialog->GetTree();
  const HTREEITEM alpha = tree.GetSelectedItem();
  ASSERT_EQ(tree.GetSelectedPath(), (drive / "Alpha").string());
  EXPECT_EQ(dialog->GetCheckedRadioButton(IDC_DETECT_SCAN_ONCE, IDC_DETECT_NO_SCAN), IDC_DETECT_WATCH);
  // Unlike the first test, where nothing is marked, OK is enabled here before any click.
  EXPECT_TRUE(OkEnabled());
  ClickPicture(alpha);
  EXPECT_EQ(tree.GetItemData(alpha), 0);
  EXPECT_EQ(dialog->GetCheckedRadioButton(IDC_DETECT_SCAN_ONCE, IDC_DETECT_NO_SCAN), IDC_DETECT_NO_SCAN);
  // Not scanned becomes scan once.
  ClickPicture(alpha);
  EXPECT_EQ(tree.GetItemData(alpha), 1);
  // A click on the label beyond the picture changes nothing.
  RECT text{};
  ASSERT_TRUE(tree.GetItemRect(alpha, &text, TRUE));
  // Twenty pixels in, against five in ClickPicture, so the press lands past the picture and Alpha
  // keeps state 1.
  tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(text.left + 20, text.top + 2));
  EXPECT_EQ(tree.GetItemData(alpha), 1);
}

// Two things must come apart here: the folder states go back to what they were, while the path
// selected last is kept in the file.
TEST_F(DetectSetDlgTest, CancelAndTheCloseBoxLeaveTheSettingsFileWithTheLastSelection) {
  manager->SetFolderEntry(1, (drive / "beta").string());
  // Writes the list to disk, so that the rereading manager below has a known state to compare
  // with.
  ASSERT_TRUE(manager->SaveConfig());
  const FolderList before = ListOf(*manager);
  // The same dialog object is opened twice, so the second pass also shows that it can be created
  // again after its window is gone.
  for (const bool closeBox : {false, true}) {
    ASSERT_TRUE(dialog->CreateModeless());
    Select(drive / "beta");
    // One entry is removed and another added, so that putting the list back has to undo both kinds
    // of change.
    Button(IDC_DETECT_NO_SCAN).Click();
    Select(drive / "gamma");
    Button(IDC_DETECT_WATCH).Click();
    // Selected without touching its state: Alpha must turn up below as the stored selection but
    // not in the list.
    Select(drive / "Alpha");
    if (closeBox) {
      dialog->SendMessage(WM_CLOSE);
    } else {
      Button(IDCANCEL).Click();
    }
    EXPECT_EQ(dialog->GetResult(), IDCANCEL);
    EXPECT_EQ(dialog->GetSafeHwnd(), nullptr);
    EXPECT_EQ(ListOf(*manager), before);

    // A second manager over the same root sees only what reached the disk, not what the first one
    // holds in memory.
    CMediaDetectManager reread(fixture.host, fixture.library, MakeEnvironment(fixture.root, {drive}));
    reread.ReadTreeSelPath();
    reread.LoadFromFile();
    EXPECT_EQ(ListOf(reread), before) << closeBox;
    EXPECT_EQ(reread.GetTreeSelPath(), (drive / "Alpha").string());
  }
}

TEST_F(DetectSetDlgTest, GroupBoxCutsALongPathAndThePreviewShowsTheFirstMediaFile) {
  // Two names of 60 characters make the path longer than the group box can show.
  const fs::path deep = drive / std::string(60, 'a') / std::string(60, 'b');
  fs::create_directories(deep);
  ASSERT_TRUE(dialog->CreateModeless());
  Select(deep);
  RECT group{};
  ASSERT_TRUE(dialog->GetDlgItemRect(IDC_DETECT_GROUP, &group));
  // The width less 10 pixels, divided by the dialog's base unit and rounded down: a box 370 wide
  // with a unit of 7 takes 51 characters, and the dots come on top of those.
  const std::size_t fit = static_cast<std::size_t>((group.right - group.left - 10) / dialog->GetBaseUnitX());
  // Without this the path might fit whole, and the check of the cut text would mean nothing.
  ASSERT_LT(fit, deep.string().size());
  EXPECT_EQ(dialog->GetDlgItemText(IDC_DETECT_GROUP), deep.string().substr(0, fit) + "...");
  EXPECT_EQ(dialog->GetPreview()->GetImageName(), "");

  // The tree's own root is short enough to show whole.
  dialog->GetTree()->SelectPath("/");
  ASSERT_LE(fit, 200u);
  // The one character of "/" must be below the limit for the uncut text to be expected.
  ASSERT_GT(fit, 1u);
  EXPECT_EQ(dialog->GetDlgItemText(IDC_DETECT_GROUP), "/");
  Select(drive / "Alpha");
  EXPECT_EQ(dialog->GetPreview()->GetImageName(), (drive / "Alpha" / "photo.jpg").string());
  // Gamma holds no media, so the picture left from Alpha has to be cleared.
  Select(drive / "gamma");
  EXPECT_EQ(dialog->GetPreview()->GetImageName(), "");
}

TEST_F(DetectSetDlgTest, OkImportsTheMarkedFoldersAndKeepsTheNewList) {
  ASSERT_TRUE(dialog->CreateModeless());
  Select(drive / "Alpha");
  Button(IDC_DETECT_SCAN_ONCE).Click();
  Button(IDOK).Click();
  EXPECT_EQ(dialog->GetResult(), IDOK);
  // The import scan that OK starts has to be waited for before the library's additions are read.
  ASSERT_TRUE(fixture.WaitScans());
  EXPECT_EQ(fixture.library.Added(), std::vector<std::string>{"photo.jpg"});
  CMediaDetectManager reread(fixture.host, fixture.library, MakeEnvironment(fixture.root, {drive}));
  reread.LoadFromFile();
  // The reread list holds Alpha as scan once, and the drive as 240 because of the exception below
  // it.
  EXPECT_EQ(ListOf(reread), (FolderList{{(drive / "Alpha").string(), 1}, {drive.string(), 240}}));
}

TEST_F(DetectSetDlgTest, OptionsRunsTheInstalledHook) {
  std::vector<std::string> titles;
  // Installed before the window is created, and the Options button is then found enabled.
  SetImportOptionsHook([&](CWindow*, const std::string& title) { titles.push_back(title); });
  ASSERT_TRUE(dialog->CreateModeless());
  ASSERT_TRUE(dialog->GetDlgItem(IDC_DETECT_OPTIONS)->IsWindowEnabled());
  Button(IDC_DETECT_OPTIONS).Click();
  EXPECT_EQ(titles, std::vector<std::string>{"Option"});
  Button(IDCANCEL).Click();
}

}  // namespace
