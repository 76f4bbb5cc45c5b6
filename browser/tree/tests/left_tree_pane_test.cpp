// The left tree pane on the default skin: its tree rectangle, the album
// strip and the media tree it makes, a skin without its rectangle, album
// and tag modes, and the scan window's slide and stay at the bottom edge.

#include "browser/tree/left_tree_pane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/tree/album_strip.h"
#include "browser/tree/media_tree_view.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "imaging/core/my_error.h"
#include "skin/pages/graph_element.h"

namespace {

using browser_test::DateTime;
using browser_test::FakeHost;

// Runs a real left tree pane inside a popup parent and reads back where its children lie, in their
// parent's coordinates. SetUp builds the library, the skin package, the parent and the pane in
// that order, then pumps messages until the media tree has started. The pane talks to a recording
// host and to a scan window double whose calls land in the factory's log. Its sleeps are recorded
// instead of waited for, so a slide can be checked step by step.
RECT RectIn(const CWindow* window) {
  RECT rect{};
  GetChildRectInParent(window, &rect);
  return rect;
}

// A scan window that records what the pane asks of it.
class FakeScanWindow : public IScanProgressWindow {
 public:
  explicit FakeScanWindow(std::vector<std::string>& log) : m_log(log) {}
  bool Create(CWindow*) override {
    m_created = true;
    m_log.push_back("create");
    return true;
  }
  // Follows Create and Destroy, so the pane sees the window as gone once it has destroyed it.
  bool IsWindow() const override { return m_created; }
  // The height the slide has to reach; the positions expected in the scan test are worked out from
  // it.
  int GetDesignHeight() const override { return 60; }
  void Place(int x, int y, int width, int height) override {
    // The slide changes the top edge, so y alone is enough to follow it; the log keeps the whole
    // rectangle.
    places.push_back(y);
    m_log.push_back("place " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
                    std::to_string(height));
  }
  void SetFileNumber(const std::string& folder, int count) override {
    m_log.push_back("file " + folder + " " + std::to_string(count));
  }
  void SetTotalMediaNumber(int a, int b, int c, CBaseImage*, const std::string& text, int flag) override {
    m_log.push_back("counts " + std::to_string(a + b + c) + " " + text + " " + std::to_string(flag));
  }
  void RegisterFocus() override {}
  void Destroy() override {
    m_created = false;
    m_log.push_back("destroy");
  }
  std::vector<int> places;

 private:
  // Belongs to the factory, so the recorded calls can still be read after the pane has let go of
  // the window.
  std::vector<std::string>& m_log;
  bool m_created = false;
};

class FakeScanFactory : public IScanProgressWindowFactory {
 public:
  std::unique_ptr<IScanProgressWindow> CreateScanProgressWindow(IScanProgressPane&) override {
    auto window = std::make_unique<FakeScanWindow>(log);
    // The caller gets the ownership; this pointer is good only while the pane keeps the window.
    last = window.get();
    return window;
  }
  std::vector<std::string> log;
  FakeScanWindow* last = nullptr;
};

class LeftTreePaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_test::UseDefaultSkin();
    ASSERT_NE(m_library.Get(), nullptr);
    m_library.Add({{"Beach", "b1.jpg", false, DateTime(2005, 3, 7)},
                   {"Beach", "clip.mpg", true, DateTime(2005, 3, 8)},
                   {"Garden", "g1.jpg", false, DateTime(2006, 5, 1)}});
    // Groups the root by Folder, which gives it the children Beach and Garden that the tests walk
    // to.
    m_library.Get()->RegroupTree(0, m_library.Field(kSlotFolder));
    m_host.library = m_library.Get();
    m_host.dataFolder = corvala::testing::MakeTempDir("leftpane").string();
    m_package = std::make_unique<CWuiPackage>("main_tervel");
    ASSERT_EQ(m_package->Open(), 1);
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 600}));
    m_pane = std::make_unique<CLeftTreePane>(m_package.get(), m_host, &m_scans);
    // Takes the place of the real wait, so the slide runs at full speed and its pauses can be
    // counted.
    m_pane->SetSleepForTesting([this](int ms) { m_sleeps.push_back(ms); });
    ASSERT_TRUE(m_pane->CreateAt(&m_parent, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0));
    // The tree starts from a deferred message, not inside CreateAt, so the tests must not touch it
    // before this wait ends.
    ASSERT_TRUE(PumpUntil([&] { return m_pane->GetMediaTree()->IsStarted(); }));
  }
  void TearDown() override {
    // The pane is a child window of the parent, so it goes first, while the parent still exists.
    m_pane.reset();
    m_parent.DestroyWindow();
  }

  browser_test::TreeLibrary m_library;
  FakeHost m_host;
  FakeScanFactory m_scans;
  std::vector<int> m_sleeps;
  std::unique_ptr<CWuiPackage> m_package;
  CWindow m_parent;
  std::unique_ptr<CLeftTreePane> m_pane;
};

TEST_F(LeftTreePaneTest, TreeRectangleStripAndTreeFromTheSkin) {
  CGraphLayout& layout = m_pane->GetLayout();
  RECT skinTree{};
  std::int32_t value = 0;
  ASSERT_TRUE(layout.FindRect("TreeRect", &skinTree, &value));
  // The number stored with the TreeRect entry is the pane's background colour.
  EXPECT_EQ(m_pane->GetBackgroundColor(), static_cast<COLORREF>(value));
  RECT client{};
  m_pane->GetClientRect(&client);
  const RECT tree = RectIn(m_pane->GetMediaTree());
  // The tree keeps 5 pixels free at the left of the skin's rectangle, while its top and bottom
  // match it exactly.
  EXPECT_EQ(tree.left, skinTree.left + 5);
  EXPECT_EQ(tree.top, skinTree.top);
  EXPECT_EQ(tree.bottom, skinTree.bottom);
  EXPECT_EQ(m_pane->GetMediaTree()->GetWindowText(), "MediaTreeView");
  RECT band{};
  layout.FindRect("LeftTree", &band);
  EXPECT_EQ(RectIn(m_pane->GetAlbumStrip()).top, band.bottom);
  EXPECT_EQ(RectIn(m_pane->GetAlbumStrip()).left, 0);
  EXPECT_FALSE(m_pane->IsTagMode());
  // The deferred start ran through the tree.
  EXPECT_EQ(m_host.Count("start"), 1);

  // Grown by 50 x 30: the tree grows with it.
  m_pane->MoveWindow(0, 0, client.right + 50, client.bottom + 30, TRUE);
  const RECT grown = RectIn(m_pane->GetMediaTree());
  EXPECT_EQ(grown.right - tree.right, 50);
  EXPECT_EQ(grown.bottom - tree.bottom, 30);
  // The strip starts at x = 0 and spans the whole pane, so its width equals the new client width.
  EXPECT_EQ(RectIn(m_pane->GetAlbumStrip()).Width(), client.right + 50);
}

TEST_F(LeftTreePaneTest, ASkinWithoutTheTreeRectangleFailsCreation) {
  CWuiPackage other("Right1");
  ASSERT_EQ(other.Open(), 1);
  CLeftTreePane pane(&other, m_host, nullptr);
  // The failure comes as an exception and not as a false result, so a caller that tests only the
  // return value would miss it.
  EXPECT_THROW(pane.CreateAt(&m_parent, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0), EMyUIError);
}

TEST_F(LeftTreePaneTest, TagModeAndBackReturnToTheSavedNodeOrTheRoot) {
  CMediaTreeView* view = m_pane->GetMediaTree();
  CMediaLibrary* library = m_library.Get();
  // The second child of the root: Garden follows Beach.
  const HTREEITEM garden = view->GetNextSiblingItem(view->GetChildItem(view->GetRootItem()));
  ASSERT_NE(garden, nullptr);
  view->SelectItem(garden);
  // The item data of a tree item is its node number in the library's tree, which is what the pane
  // saves on the switch.
  const int gardenNode = static_cast<int>(view->GetItemData(garden));
  m_pane->SendMessage(WM_COMMAND, ID_LEFT_TREE_TAG, 0);
  EXPECT_TRUE(m_pane->IsTagMode());
  EXPECT_EQ(m_pane->GetSavedNode(), gardenNode);
  ASSERT_NE(m_pane->GetTagTree(), nullptr);
  EXPECT_TRUE(m_pane->GetTagTree()->IsWindowVisible());
  EXPECT_TRUE(m_pane->GetTagStrip()->IsWindowVisible());
  EXPECT_FALSE(view->IsWindowVisible());
  EXPECT_FALSE(m_pane->GetAlbumStrip()->IsWindowVisible());
  EXPECT_GT(m_pane->GetGroupingSnapshot().GetCount(), 0);
  // The tag strip takes the place of the album strip, so both have the same top.
  EXPECT_EQ(RectIn(m_pane->GetTagStrip()).top, RectIn(m_pane->GetAlbumStrip()).top);

  // Back: the node that was current is marked and shown.
  m_host.log.clear();
  library->SetViewSource(0);
  m_pane->SendMessage(WM_COMMAND, ID_LEFT_TREE_ALBUM, 0);
  EXPECT_FALSE(m_pane->IsTagMode());
  EXPECT_TRUE(view->IsWindowVisible());
  EXPECT_EQ(view->GetMarkedItem(), garden);
  EXPECT_EQ(library->GetMediaTree()->GetCurrentNode(), gardenNode);
  EXPECT_EQ(m_host.Count("tree 0"), 1);

  // The second switch re-applies at once; a node gone meanwhile gives the
  // root.
  m_host.log.clear();
  m_pane->SendMessage(WM_COMMAND, ID_LEFT_TREE_TAG, 0);
  EXPECT_EQ(m_host.Count("tree 0"), 1);
  // Replaces the Folder groups by Time groups while the pane is in tag mode. The saved number then
  // no longer stands for Garden, and going back must choose node 0 instead of reusing it.
  library->RegroupTree(0, kFieldTime);
  m_pane->SendMessage(WM_COMMAND, ID_LEFT_TREE_ALBUM, 0);
  EXPECT_EQ(m_pane->GetSavedNode(), 0);
  EXPECT_EQ(library->GetMediaTree()->GetCurrentNode(), 0);
}

TEST_F(LeftTreePaneTest, DeleteIsEnabledOnlyForLibraryNodes) {
  CMediaTreeView* view = m_pane->GetMediaTree();
  CGraphElement* remove = m_pane->GetAlbumStrip()->GetLayout().FindButtonElement("Delete");
  ASSERT_NE(remove, nullptr);
  const HTREEITEM beach = view->GetChildItem(view->GetRootItem());
  view->SelectItem(beach);
  EXPECT_TRUE(remove->IsEnabled());
  view->SelectItem(view->GetChildItem(beach));  // its video
  EXPECT_FALSE(remove->IsEnabled());
  view->SelectItem(view->GetRootItem());
  EXPECT_TRUE(remove->IsEnabled());
  m_library.Get()->SetSearchResult({0}, nullptr, false);
  m_pane->ShowSearchResult();
  EXPECT_FALSE(remove->IsEnabled());
  // With -1 the pane leaves the search result and selects the root again, which enables Delete.
  m_pane->ShowMediaNode(-1);
  EXPECT_TRUE(remove->IsEnabled());
  EXPECT_EQ(view->GetSelectedItem(), view->GetRootItem());
  // CloseLeftTree hides the pane through the frame.
  m_pane->GetAlbumStrip()->SendMessage(WM_COMMAND, ID_ALBUM_CLOSE_LEFT_TREE, 0);
  EXPECT_EQ(m_host.Count("hide left"), 1);
}

TEST_F(LeftTreePaneTest, ScanWindowSlidesInStaysAtTheBottomAndGoes) {
  RECT client{};
  m_pane->GetClientRect(&client);
  const int bottom = client.bottom;
  const RECT fullTree = RectIn(m_pane->GetMediaTree());
  m_pane->ShowScanProgress();
  FakeScanWindow* window = m_scans.last;
  ASSERT_NE(window, nullptr);
  // 13 steps of 5 pixels (the top at the bottom edge, then 5, 10, ... 60
  // above it), 10 ms apart, then once more 60 above the bottom.
  std::vector<int> expected;
  // Step 0 puts the top on the bottom edge and step 12 puts it 12 * 5 = 60 above. With the closing
  // placement that makes 14 positions but 13 sleeps.
  for (int step = 0; step <= 12; ++step) expected.push_back(bottom - 5 * step);
  expected.push_back(bottom - 60);
  EXPECT_EQ(window->places, expected);
  EXPECT_EQ(m_sleeps, std::vector<int>(13, 10));
  EXPECT_EQ(RectIn(m_pane->GetMediaTree()).bottom, bottom - 60);
  EXPECT_EQ(m_pane->GetScanHeight(), 60);

  // Resizing keeps it glued to the bottom edge, the tree above it.
  window->places.clear();
  m_pane->MoveWindow(0, 0, client.right, client.bottom + 40, TRUE);
  ASSERT_FALSE(window->places.empty());
  // The last position counts, as one resize may place the window more than once.
  EXPECT_EQ(window->places.back(), bottom + 40 - 60);
  EXPECT_EQ(RectIn(m_pane->GetMediaTree()).bottom, bottom + 40 - 60);
  // Back to the first size, so that the numbers below can use bottom again.
  m_pane->MoveWindow(0, 0, client.right, client.bottom, TRUE);

  // Folded to 20 pixels and back.
  window->places.clear();
  m_pane->ResizeScanProgress(60, 20);
  EXPECT_EQ(window->places.front(), bottom - 60);
  EXPECT_EQ(window->places.back(), bottom - 20);
  // From 60 down to 20 is 40 pixels, or 8 steps of 5: that gives 9 positions with both ends, and
  // the closing placement makes 10.
  EXPECT_EQ(window->places.size(), 10u);
  EXPECT_EQ(m_pane->GetScanHeight(), 20);
  EXPECT_EQ(RectIn(m_pane->GetMediaTree()).bottom, bottom - 20);

  m_pane->UpdateScanFile("/media/Beach", 3);
  // The double logs the sum of the three numbers, 1 + 2 + 3 = 6, which is the 6 expected at the
  // end of the test.
  m_pane->UpdateScanCounts(1, 2, 3, nullptr, "x.jpg", 1);
  m_pane->StopScan();
  EXPECT_EQ(m_host.Count("stop scan"), 1);
  m_host.log.clear();
  m_pane->EndScanProgress();
  // The pane has let go of the window, so the pointer taken above must not be used from here on.
  EXPECT_EQ(m_pane->GetScanWindow(), nullptr);
  EXPECT_EQ(m_pane->GetScanHeight(), 0);
  EXPECT_EQ(RectIn(m_pane->GetMediaTree()).bottom, fullTree.bottom);
  EXPECT_EQ(m_host.Count("view"), 1);
  // The last three calls are enough: the file, the counts and the destroy, with no placement
  // between or after them.
  const std::vector<std::string> tail(m_scans.log.end() - 3, m_scans.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"file /media/Beach 3", "counts 6 x.jpg 1", "destroy"}));
}

}  // namespace
