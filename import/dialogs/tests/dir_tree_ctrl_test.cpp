// The import folder tree over fixture folders with a fake mount table:
// roots, lazy listing read again on each expansion, the special roots shown
// once, selecting a path, states from the detection manager and their
// pictures, the first media file of a folder.

#include "import/dialogs/dir_tree_ctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "import/detect/tests/detect_test_support.h"
#include "import/dialogs/tests/dialogs_test_skin.h"
#include "skin/pages/skin_messages.h"
#include "testing/ui/canvas.h"
#include "testing/ui/gui_test_environment.h"
#include "skin/pages/skin_resources.h"

namespace {

using namespace detect_test;

constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;

// Reads the direct children in sibling order. An unopened folder with sub-folders yields one empty
// text, its placeholder, while a folder without any yields an empty list.
std::vector<std::string> ChildTexts(const CDirTreeCtrl& tree, HTREEITEM item) {
  std::vector<std::string> texts;
  for (HTREEITEM c = tree.GetChildItem(item); c != nullptr; c = tree.GetNextSiblingItem(c)) {
    texts.push_back(tree.GetDisplayText(c));
  }
  return texts;
}

// A null parent searches the roots. The compare is exact, case included, and a miss gives null, so
// callers check the result or pass only names they know are there.
HTREEITEM FindChild(const CDirTreeCtrl& tree, HTREEITEM parent, const std::string& text) {
  for (HTREEITEM c = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); c != nullptr;
       c = tree.GetNextSiblingItem(c)) {
    if (tree.GetDisplayText(c) == text) return c;
  }
  return nullptr;
}

// Each test starts with the roots listed and the drive still closed. The tree takes its folders
// from the disk and its states from the manager, so tests change either one and then look at the
// items.
class DirTreeCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_test::UseDefaultSkin();
    drive = fixture.root / "drive";
    // One folder for each listing case: nested, empty, holding only a hidden sub-folder, and
    // hidden itself. The mixed case of Alpha and beta tells a sort without case from a plain one
    // only through the folder added later, so the names are compared as a list.
    for (const char* folder : {"beta/inner", "Alpha/sub/deep", "gamma", "onlyhidden/.secret", ".hidden/x"}) {
      fs::create_directories(drive / folder);
    }
    DetectEnvironment env = MakeEnvironment(fixture.root, {drive});
    // My Documents lies on the drive: it must show only as its own root.
    env.myDocuments = (drive / "Documents").string();
    fs::create_directories(drive / "Documents" / "Letters");
    // The environment is moved into the manager here, so the documents path has to be set before
    // this.
    manager = &fixture.Make(std::move(env));
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 600}));
    tree = std::make_unique<CDirTreeCtrl>(*manager);
    ASSERT_TRUE(tree->Create(&parent, kTreeStyle, RECT{0, 0, 380, 580}, 1240));
    ASSERT_TRUE(tree->Init());
    // The handle belongs to the listing that Init has just made; a test that calls Init again must
    // look the drive up again.
    driveItem = FindChild(*tree, nullptr, drive.string());
    ASSERT_NE(driveItem, nullptr);
  }
  void TearDown() override {
    // The tree is a child window of the parent and is destroyed before it.
    tree.reset();
    parent.DestroyWindow();
  }

  DetectFixture fixture;
  fs::path drive;
  CMediaDetectManager* manager = nullptr;
  CWindow parent;
  std::unique_ptr<CDirTreeCtrl> tree;
  HTREEITEM driveItem = nullptr;
};

TEST_F(DirTreeCtrlTest, RootsAreTheSpecialFoldersThenTheFixedDrivesWithPlaceholders) {
  std::vector<std::string> roots;
  for (HTREEITEM r = tree->GetRootItem(); r != nullptr; r = tree->GetNextSiblingItem(r)) {
    roots.push_back(tree->GetDisplayText(r));
    // The item's own text carries five trailing spaces, so comparisons in these tests go through
    // GetDisplayText.
    EXPECT_EQ(tree->GetItemText(r), tree->GetDisplayText(r) + "     ");
  }
  // Documents lies below the drive but stands among the special roots, ahead of the drives.
  EXPECT_EQ(roots, (std::vector<std::string>{"Desktop", "Documents", "/", drive.string()}));
  EXPECT_EQ(tree->GetIndent(), 10u);
  EXPECT_EQ(tree->GetItemPath(FindChild(*tree, nullptr, "Documents")), (drive / "Documents").string());
  EXPECT_EQ(tree->GetItemPath(driveItem), drive.string());
  // One empty placeholder until the drive is opened; the empty desktop
  // gets none.
  EXPECT_EQ(ChildTexts(*tree, driveItem), std::vector<std::string>{""});
  EXPECT_FALSE(tree->ItemHasChildren(FindChild(*tree, nullptr, "Desktop")));
  int image = -1;
  int open = -1;
  ASSERT_TRUE(tree->GetItemImage(driveItem, image, open));
  EXPECT_GE(image, 0);
  EXPECT_GE(open, 0);
}

TEST_F(DirTreeCtrlTest, ExpansionListsSortedFoldersAgainEachTimeAndCollapseLeavesAPlaceholder) {
  ASSERT_TRUE(tree->Expand(driveItem, TVE_EXPAND));
  // Sorted without case; no hidden folder; My Documents not again.
  EXPECT_EQ(ChildTexts(*tree, driveItem), (std::vector<std::string>{"Alpha", "beta", "gamma", "onlyhidden"}));
  // Only hidden sub-folders: no expand button.
  EXPECT_FALSE(tree->ItemHasChildren(FindChild(*tree, driveItem, "onlyhidden")));
  // Gamma is empty and onlyhidden has nothing to show, so both end up without a placeholder and
  // thus without a button.
  EXPECT_FALSE(tree->ItemHasChildren(FindChild(*tree, driveItem, "gamma")));
  const HTREEITEM beta = FindChild(*tree, driveItem, "beta");
  EXPECT_EQ(ChildTexts(*tree, beta), std::vector<std::string>{""});
  EXPECT_EQ(tree->GetItemPath(beta), (drive / "beta").string());

  // Collapsing removes the listed children and puts one placeholder back, so the handle in beta is
  // not used after this.
  ASSERT_TRUE(tree->Expand(driveItem, TVE_COLLAPSE));
  EXPECT_EQ(ChildTexts(*tree, driveItem), std::vector<std::string>{""});
  // Made while the drive is closed: it can appear only if the next expansion reads the disk again.
  fs::create_directories(drive / "delta");
  ASSERT_TRUE(tree->Expand(driveItem, TVE_EXPAND));
  EXPECT_EQ(ChildTexts(*tree, driveItem),
            (std::vector<std::string>{"Alpha", "beta", "delta", "gamma", "onlyhidden"}));
}

TEST_F(DirTreeCtrlTest, SelectPathWalksDownReadingFoldersAgainAndStopsAtAMiss) {
  // Inside My Documents: the root itself.
  ASSERT_TRUE(tree->SelectPath((drive / "Documents" / "Letters").string()));
  EXPECT_EQ(tree->GetSelectedItem(), FindChild(*tree, nullptr, "Documents"));

  ASSERT_TRUE(tree->SelectPath((drive / "Alpha" / "sub").string()));
  EXPECT_EQ(tree->GetSelectedPath(), (drive / "Alpha" / "sub").string());
  // A folder made after Alpha was read is found: the walk reads it again.
  fs::create_directories(drive / "Alpha" / "later");
  // The trailing slash is part of the case: the path is still found, and GetSelectedPath gives it
  // back without the slash.
  ASSERT_TRUE(tree->SelectPath((drive / "Alpha" / "later").string() + "/"));
  EXPECT_EQ(tree->GetSelectedPath(), (drive / "Alpha" / "later").string());
  // Driven by SelectPath alone, the walk has opened the drive and Alpha, so Alpha's children are
  // real items here and not a placeholder.
  const HTREEITEM alpha = FindChild(*tree, driveItem, "Alpha");
  EXPECT_EQ(ChildTexts(*tree, alpha), (std::vector<std::string>{"later", "sub"}));

  EXPECT_FALSE(tree->SelectPath((drive / "nowhere").string()));
  // The folder is on disk, so the miss that follows comes from its hidden parent and not from a
  // missing folder.
  fs::create_directories(drive / ".hidden" / "x");
  EXPECT_FALSE(tree->SelectPath((drive / ".hidden" / "x").string()));
  EXPECT_FALSE(tree->SelectPath((fixture.root / "elsewhere").string()));
}

TEST_F(DirTreeCtrlTest, UnlistedFolderUnderAPartialScanOnceDriveShowsTheScanOncePicture) {
  // The drive is marked as a whole and beta is the exception. Alpha gets no entry, so its state
  // has to be worked out from the drive's.
  manager->SetFolderEntry(241, drive.string());
  manager->SetFolderEntry(0, (drive / "beta").string());
  // Lists the roots again so that the items pick up the entries just set; the old drive handle is
  // replaced on the next line.
  ASSERT_TRUE(tree->Init());
  driveItem = FindChild(*tree, nullptr, drive.string());
  ASSERT_TRUE(tree->Expand(driveItem, TVE_EXPAND));
  const HTREEITEM alpha = FindChild(*tree, driveItem, "Alpha");
  const HTREEITEM beta = FindChild(*tree, driveItem, "beta");
  EXPECT_EQ(tree->GetItemData(driveItem), 241);
  // Alpha reads 1 from the drive's 241, while beta keeps the 0 of its own entry.
  EXPECT_EQ(tree->GetItemData(alpha), 1);
  EXPECT_EQ(tree->GetItemData(beta), 0);

  // Drawn: the state picture at the left of the label, the text beyond it.
  RECT label{};
  ASSERT_TRUE(tree->GetItemRect(alpha, &label, TRUE));
  // As large as the tree window, so that item rectangles can be used directly as canvas
  // coordinates.
  Canvas canvas(380, 580, 32);
  tree->PrintClient(*canvas.dc);
  for (const char* name : {"scanOnce", "remove"}) {
    std::unique_ptr<CImageBuffer> picture = LoadSkinImage(name);
    ASSERT_NE(picture, nullptr) << name;
    Canvas expected(16, 16, 32);
    // The reference is drawn from the same skin image, so the check follows the skin and holds no
    // fixed colours.
    DrawImageToDC(picture.get(), *expected.dc, 0, 0, nullptr);
    const HTREEITEM item = std::string(name) == "scanOnce" ? alpha : beta;
    ASSERT_TRUE(tree->GetItemRect(item, &label, TRUE));
    // Samples 2, 5, 8 and 11 in both directions, 16 points in all, which leaves out the outer two
    // pixels of the picture.
    for (int y = 2; y < 14; y += 3) {
      for (int x = 2; x < 14; x += 3) {
        EXPECT_EQ(canvas.At(label.left + x, label.top + y), expected.At(x, y)) << name << " " << x << "," << y;
      }
    }
  }
}

// Two ways of passing a state down are checked: the manager changing a folder through the tree's
// interface, and the tree setting the children of an item itself.
TEST_F(DirTreeCtrlTest, ManagerStateChangesReachTheSubtreeThroughTheTree) {
  ASSERT_TRUE(tree->Expand(driveItem, TVE_EXPAND));
  const HTREEITEM alpha = FindChild(*tree, driveItem, "Alpha");
  // Without this Alpha would hold only a placeholder, and there would be no item for sub to check.
  ASSERT_TRUE(tree->Expand(alpha, TVE_EXPAND));
  manager->SetFolderState(alpha, 2, tree->GetFolderTree());
  EXPECT_EQ(tree->GetItemData(alpha), 2);
  EXPECT_EQ(tree->GetItemData(FindChild(*tree, alpha, "sub")), 2);
  EXPECT_EQ(tree->GetItemData(driveItem), 240);  // an exception below it
  ASSERT_NE(manager->FindFolder((drive / "Alpha").string()), nullptr);
  EXPECT_EQ(manager->FindFolder((drive / "Alpha").string())->state, 2);

  // The call reaches beyond the direct children: sub, two levels below the drive, changes from 2
  // to 1 along with gamma.
  tree->SetChildrenState(1, driveItem);
  EXPECT_EQ(tree->GetItemData(FindChild(*tree, alpha, "sub")), 1);
  EXPECT_EQ(tree->GetItemData(FindChild(*tree, driveItem, "gamma")), 1);
}

// The choice goes by name among the folder's own files: a.txt is no media, b.jpg comes before
// c.png although it is written later, and aa/first.jpg does not count because it lies in a
// sub-folder.
TEST_F(DirTreeCtrlTest, FirstMediaFileIsTheFolderOwnFirstSupportedFile) {
  const fs::path folder = fixture.root / "media";
  WriteFile(folder / "a.txt");
  WriteFile(folder / "c.png");
  WriteFile(folder / "b.jpg");
  WriteFile(folder / "aa" / "first.jpg");
  WriteFile(folder / "clip.dat");
  EXPECT_EQ(CDirTreeCtrl::FindFirstMediaFile(folder.string()), (folder / "b.jpg").string());
  EXPECT_EQ(CDirTreeCtrl::FindFirstMediaFile((drive / "gamma").string()), "");
  // A folder that does not exist gives the same empty answer as one without media.
  EXPECT_EQ(CDirTreeCtrl::FindFirstMediaFile((fixture.root / "missing").string()), "");
}

TEST_F(DirTreeCtrlTest, TabReportsToTheFocusOwnerAndFocusRegistersTheTree) {
  // Stands in for the page that owns the focus ring. It records the key and the sending window of
  // each report and answers it itself; other messages go on to CWindow.
  struct Owner : CWindow {
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message == WM_FOCUS_RING) {
        rings.emplace_back(static_cast<UINT>(wParam), reinterpret_cast<CWindow*>(lParam));
        return 0;
      }
      return CWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<UINT, CWindow*>> rings;
  } owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  dialogs_test::SetFocusOwner(owner.GetSafeHwnd());
  // Converted to CWindow* before it becomes a void*, because RegisterFocusPage casts it straight
  // back to that type.
  dialogs_test::RegisterFocusPage(static_cast<CWindow*>(tree.get()));
  tree->SendMessage(WM_KEYDOWN, VK_TAB, 0);
  // Exactly one report for one key press.
  ASSERT_EQ(owner.rings.size(), 1u);
  EXPECT_EQ(owner.rings[0].first, static_cast<UINT>(VK_TAB));
  EXPECT_EQ(owner.rings[0].second, tree.get());
  tree->SetFocus();
  // Lets pending messages run before the focus manager is asked who has the focus.
  PumpPending();
  EXPECT_EQ(dialogs_test::GetFocusControl(), static_cast<CWindow*>(tree.get()));
  // The focus manager outlives this test, so it must let go of the owner before that window is
  // destroyed.
  dialogs_test::SetFocusOwner(nullptr);
  owner.DestroyWindow();
}

}  // namespace
