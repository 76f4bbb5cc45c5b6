// The media tree view on a small real library: items for Folder and date
// groupings, keeping them in step after adds and removals, the selection
// and the view source, video items, clicks and drags, drops through the
// drag driver, rows drawn pixel by pixel, the deferred start.

#include "browser/tree/media_tree_view.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <algorithm>
#include <filesystem>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <string>
#include <vector>

#include "browser/tags/tag_icon_cache.h"
#include "browser/tree/node_thumbnail.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/controls/ole_date_time.h"
#include "testing/build_paths.h"
#include "testing/ui/canvas.h"
#include "platform/win/message_box.h"
#include "platform/win/tests/message_box_recorder.h"
#include "skin/pages/focus_manager.h"

namespace {

using browser_test::DateTime;

// The fake host, with the tag icon cache a test may give it.
class ViewHost : public browser_test::FakeHost {
 public:
  CTagIconCache* GetTagIconCache() override { return icons.get(); }
  std::unique_ptr<CTagIconCache> icons;
};
constexpr COLORREF kBackground = RGB(250, 251, 252);

class MediaTreeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_test::UseDefaultSkin();
    SetSystemLanguageOverride("en");
    ASSERT_NE(m_library.Get(), nullptr);
    m_host.library = m_library.Get();
    m_host.dataFolder = corvala::testing::MakeTempDir("treeview").string();
    m_media = m_library.Add({
        {"Beach", "b1.jpg", false, DateTime(2005, 3, 7)},
        {"Beach", "b2.jpg", false, DateTime(2005, 3, 7)},
        {"Beach", "clip1.mpg", true, DateTime(2005, 3, 8)},
        {"Beach", "clip2.mpg", true, DateTime(2005, 3, 8)},
        {"Garden", "g1.jpg", false, DateTime(2006, 5, 1)},
    });
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 400}));
  }
  void TearDown() override {
    m_view.reset();
    m_parent.DestroyWindow();
    SetSystemLanguageOverride(std::nullopt);
  }

  // The view made and set up as its deferred start does.
  void MakeView() {
    m_view = std::make_unique<CMediaTreeView>(m_host, kBackground);
    ASSERT_TRUE(m_view->CreateView(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 260, 360}));
    ASSERT_TRUE(PumpUntil([&] { return m_view->IsStarted(); }));
    m_host.log.clear();
  }
  void GroupBy(int field) {
    m_library.Get()->RegroupTree(0, field);
    m_view->Rebuild(1);
  }
  // Grouped by folder: the root's item, the folders under it.
  HTREEITEM GroupByFolders() {
    GroupBy(m_library.Field(kSlotFolder));
    return m_view->GetRootItem();
  }
  std::vector<std::string> Texts(HTREEITEM parent) const {
    std::vector<std::string> texts;
    for (HTREEITEM i = m_view->GetChildItem(parent); i; i = m_view->GetNextSiblingItem(i)) {
      texts.push_back(m_view->GetItemText(i));
    }
    return texts;
  }
  HTREEITEM Child(HTREEITEM parent, int n) const {
    HTREEITEM item = m_view->GetChildItem(parent);
    while (item && n-- > 0) item = m_view->GetNextSiblingItem(item);
    return item;
  }
  HTREEITEM ItemByText(HTREEITEM parent, const std::string& text) const {
    for (HTREEITEM i = m_view->GetChildItem(parent); i; i = m_view->GetNextSiblingItem(i)) {
      if (m_view->GetItemText(i) == text) return i;
    }
    return nullptr;
  }
  QWidget* Viewport() const { return static_cast<QAbstractScrollArea*>(m_view->GetWidget())->viewport(); }
  void Mouse(QEvent::Type type, POINT p, Qt::MouseButtons held = Qt::LeftButton) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p.x, p.y), Viewport()->mapToGlobal(QPointF(p.x, p.y)), button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(Viewport(), &event);
  }
  POINT Center(const RECT& r) const { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  CMediaTreeView::ItemParts Parts(HTREEITEM item) const {
    CMediaTreeView::ItemParts parts;
    EXPECT_TRUE(m_view->GetItemParts(item, &parts));
    return parts;
  }

  browser_test::TreeLibrary m_library;
  ViewHost m_host;
  std::vector<int> m_media;
  CWindow m_parent;
  std::unique_ptr<CMediaTreeView> m_view;
};

TEST_F(MediaTreeViewTest, DeferredStartRunsOnceAfterCreation) {
  m_view = std::make_unique<CMediaTreeView>(m_host, kBackground);
  ASSERT_TRUE(m_view->CreateView(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 260, 360}));
  EXPECT_EQ(m_host.Count("start"), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_host.Count("view") == 1; }));
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(m_host.Count("start"), 1);
  EXPECT_EQ(m_host.Count("view"), 1);
  EXPECT_EQ(m_view->GetItemText(m_view->GetRootItem()), "My Pictures(5)");
  EXPECT_EQ(m_view->GetWindowText(), "");
}

TEST_F(MediaTreeViewTest, FolderGroupsStartCollapsedDateGroupsExpanded) {
  MakeView();
  HTREEITEM top = GroupByFolders();
  const HTREEITEM root = m_view->GetRootItem();
  EXPECT_EQ(m_view->GetItemText(root), "My Pictures(5)");
  EXPECT_EQ(m_view->GetItemData(root), 0);
  EXPECT_EQ(Texts(top), (std::vector<std::string>{"Beach(4)", "Garden(1)"}));
  const CMediaTree* tree = m_library.Get()->GetMediaTree();
  for (HTREEITEM item = m_view->GetChildItem(top); item; item = m_view->GetNextSiblingItem(item)) {
    const int node = static_cast<int>(m_view->GetItemData(item));
    EXPECT_EQ(StampToHandle(tree->GetNode(node)->m_stamp), item);
    EXPECT_EQ(m_view->GetNodeItem(node), item);
  }
  // Folder items start collapsed; the root shows its groups.
  EXPECT_EQ(m_view->GetItemState(root, TVIS_EXPANDED), TVIS_EXPANDED);
  EXPECT_EQ(m_view->GetItemState(Child(top, 0), TVIS_EXPANDED), 0u);
  m_view->Rebuild(1);
  EXPECT_EQ(m_view->GetItemState(m_view->GetChildItem(m_view->GetRootItem()), TVIS_EXPANDED), 0u);

  // By year and then by date: every level expanded, dates under a year by
  // month name and day.
  CMediaLibrary* library = m_library.Get();
  const int yearField = m_library.Field(kSlotYear);
  const int y2005 = library->AddTagValue(yearField, -1, -1, "2005");
  const int y2006 = library->AddTagValue(yearField, -1, -1, "2006");
  for (int i = 0; i < 5; ++i) library->SetFieldValue(m_media[i], yearField, i < 4 ? y2005 : y2006, nullptr);
  library->RegroupTree(0, yearField);
  std::vector<int> years;
  for (int n = tree->FirstLeaf(0); n >= 0; n = tree->NextNode(n)) {
    if (n != 0) years.push_back(n);
  }
  for (int n : years) library->RegroupTree(n, kFieldTime);
  m_view->Rebuild(1);
  HTREEITEM year2005 = m_view->GetChildItem(m_view->GetRootItem());
  while (year2005 && m_view->GetItemText(year2005) != "2005(4)") year2005 = m_view->GetNextSiblingItem(year2005);
  ASSERT_NE(year2005, nullptr);
  EXPECT_EQ(m_view->GetItemState(year2005, TVIS_EXPANDED), TVIS_EXPANDED);
  EXPECT_EQ(Texts(year2005), (std::vector<std::string>{"Mar 08(2)", "Mar 07(2)"}));
}

TEST_F(MediaTreeViewTest, CountsFollowAddsAndRemovalsAndAVanishedSelectionGoesToTheRoot) {
  MakeView();
  HTREEITEM top = GroupByFolders();
  const HTREEITEM garden = Child(top, 1);
  // A new folder's media: its node becomes visible and gets an item in the
  // library's sibling order.
  CMediaLibrary* library = m_library.Get();
  const auto added = m_library.Add({{"Attic", "a1.jpg", false, DateTime(2007, 1, 1)}});
  top = GroupByFolders();
  EXPECT_EQ(Texts(top), (std::vector<std::string>{"Attic(1)", "Beach(4)", "Garden(1)"}));

  // Hiding Garden's picture: its node goes from the tree.
  const HTREEITEM gardenNow = Child(top, 2);
  ASSERT_TRUE(m_view->SelectItem(gardenNow));
  EXPECT_EQ(m_view->GetMarkedItem(), gardenNow);
  const int gardenNode = static_cast<int>(m_view->GetItemData(gardenNow));
  library->GetMediaTable()->SetHidden(m_media[4], true);
  library->GetMediaTree()->UpdateVisibility(false);
  library->ClearViewMarks();
  m_view->UpdateNodeCounts();
  EXPECT_FALSE(m_view->IsItem(gardenNow));
  EXPECT_EQ(m_view->GetNodeItem(gardenNode), nullptr);
  EXPECT_EQ(m_view->GetSelectedItem(), m_view->GetRootItem());
  EXPECT_EQ(m_view->GetMarkedItem(), nullptr);
  EXPECT_EQ(library->GetViewSource(), kViewTreeNode);
  EXPECT_EQ(library->GetMediaTree()->GetCurrentNode(), 0);
  EXPECT_EQ(m_view->GetItemText(m_view->GetRootItem()), "My Pictures(5)");
  // The first filtered media of the root is marked.
  EXPECT_TRUE(library->IsMediaMarked(added[0]));
  (void)garden;

  // Shown again: the item comes back in its place.
  library->GetMediaTable()->SetHidden(m_media[4], false);
  library->GetMediaTree()->UpdateVisibility(false);
  m_view->UpdateNodeCounts();
  EXPECT_EQ(Texts(top), (std::vector<std::string>{"Attic(1)", "Beach(4)", "Garden(1)"}));
  EXPECT_EQ(m_view->GetItemText(top), "My Pictures(6)");
}

TEST_F(MediaTreeViewTest, MediaAddedToTheLibraryReachTheirGroupsItems) {
  MakeView();
  CMediaLibrary* library = m_library.Get();
  const int roll = m_library.Field(kSlotFilmRoll);
  const int rollA = library->AddTagValue(roll, -1, -1, "Roll A");
  for (int i = 0; i < 5; ++i) library->SetFieldValue(m_media[i], roll, rollA, nullptr);
  GroupBy(roll);
  EXPECT_EQ(Texts(m_view->GetRootItem()), (std::vector<std::string>{"Roll A(5)"}));

  // Two new records, one of an existing roll and one of a new roll, placed
  // as an import places them: the new group's item comes from the
  // library's callback, the counts from the update.
  const int rollC = library->AddTagValue(roll, -1, -1, "Roll C");
  CMediaTable* table = library->GetMediaTable();
  const int first = table->AddRecord(kMediaKindPicture, CMediaFileInfo("/nowhere/x1.jpg"), nullptr);
  const int second = table->AddRecord(kMediaKindPicture, CMediaFileInfo("/nowhere/x2.jpg"), nullptr);
  library->SetFieldValue(first, roll, rollA, nullptr);
  library->SetFieldValue(second, roll, rollC, nullptr);
  library->GetMediaTree()->PlaceNewMedia(first, 2, false);
  const HTREEITEM root = m_view->GetRootItem();
  ASSERT_EQ(Texts(root).size(), 2u);
  m_view->UpdateNodeCounts();
  std::vector<std::string> texts = Texts(root);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Roll A(6)", "Roll C(1)"}));
  EXPECT_EQ(m_view->GetItemText(root), "My Pictures(7)");
  for (HTREEITEM item = m_view->GetChildItem(root); item; item = m_view->GetNextSiblingItem(item)) {
    EXPECT_EQ(m_view->GetNodeItem(static_cast<int>(m_view->GetItemData(item))), item);
  }
}

TEST_F(MediaTreeViewTest, SelectionSetsTheViewSourceAndListsVideos) {
  MakeView();
  HTREEITEM top = GroupByFolders();
  CMediaLibrary* library = m_library.Get();
  const HTREEITEM beach = Child(top, 0);
  m_host.log.clear();
  ASSERT_TRUE(m_view->SelectItem(beach));
  EXPECT_EQ(library->GetViewSource(), kViewTreeNode);
  EXPECT_EQ(library->GetMediaTree()->GetCurrentNode(), m_view->GetItemData(beach));
  EXPECT_EQ(m_host.Count("pane"), 1);
  EXPECT_EQ(m_view->GetSelectionKind(), 0);
  // The two videos in the library's order, with 24 x 24 pictures whose
  // right and bottom three pixels are background.
  EXPECT_EQ(m_view->GetVideoOwnerItem(), beach);
  EXPECT_EQ(Texts(beach), (std::vector<std::string>{"clip1.mpg", "clip2.mpg"}));
  // Listed from the end, the last video made the first entry.
  const HTREEITEM first = Child(beach, 0);
  EXPECT_EQ(m_view->GetItemData(first), VideoItemData(1));
  EXPECT_EQ(m_view->GetItemData(Child(beach, 1)), kFirstVideoItemData);
  CBaseImage* picture = m_view->GetVideoItemImage(m_view->GetItemData(first));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetWidth(), kNodeThumbnailSize);
  EXPECT_EQ(picture->GetHeight(), kNodeThumbnailSize);
  const DWORD back = kBackground & 0xFFFFFF;
  const DWORD swapped = ((back & 0xFF) << 16) | (back & 0xFF00) | ((back >> 16) & 0xFF);
  for (int i = 0; i < kNodeThumbnailSize; ++i) {
    EXPECT_EQ(GetPixelColor(*picture, 21, i) & 0xFFFFFF, swapped);
    EXPECT_EQ(GetPixelColor(*picture, i, 23) & 0xFFFFFF, swapped);
  }
  // No source picture for a made-up video: the grey square under the mark.
  const DWORD grey = GetPixelColor(*picture, 15, 15);
  for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((grey >> shift) & 0xFF), 0x80, 1);

  // A video item: its scenes; kind 1 for the first entry, 2 for others.
  ASSERT_TRUE(m_view->SelectItem(first));
  EXPECT_EQ(library->GetViewSource(), kViewSceneList);
  EXPECT_EQ(m_host.Count("scenes " + std::to_string(m_media[2])), 1);
  EXPECT_EQ(m_view->GetSelectionKind(), 2);
  EXPECT_EQ(m_view->GetMarkedItem(), first);
  ASSERT_TRUE(m_view->SelectItem(Child(beach, 1)));
  EXPECT_EQ(m_view->GetSelectionKind(), 1);
  EXPECT_EQ(m_host.Count("scenes " + std::to_string(m_media[3])), 1);

  // Another node closes the videos; the search result lists none.
  const HTREEITEM garden = Child(top, 1);
  ASSERT_TRUE(m_view->SelectItem(garden));
  EXPECT_EQ(m_view->GetChildItem(beach), nullptr);
  EXPECT_EQ(m_view->GetVideoOwnerItem(), nullptr);
  library->SetSearchResult({m_media[0], m_media[4]}, nullptr, false);
  m_view->ShowSearchResultItem();
  const HTREEITEM search = m_view->FindSearchResultItem();
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(m_view->GetItemText(search), "Search Result(2)");
  EXPECT_EQ(m_view->GetSelectedItem(), search);
  EXPECT_EQ(library->GetViewSource(), kViewSearchResult);
  EXPECT_EQ(m_view->GetSelectionKind(), 2);
  EXPECT_EQ(m_view->GetVideoOwnerItem(), nullptr);
  // Marking keeps the search item while it is the selection.
  m_view->SelectNode(0, 0);
  EXPECT_EQ(m_view->GetMarkedItem(), search);

  // By id: the node's item, its view source and a refresh in mode 3.
  m_host.log.clear();
  m_view->SelectNodeById(static_cast<int>(m_view->GetItemData(garden)));
  EXPECT_EQ(m_view->GetSelectedItem(), garden);
  EXPECT_EQ(library->GetViewSource(), kViewTreeNode);
  EXPECT_EQ(m_host.Count("tree 3"), 1);
  m_view->SelectNodeById(-4);
  EXPECT_EQ(m_view->GetSelectedItem(), m_view->GetRootItem());
}

// A search shown, then another module's filter (as its button sets it): the
// tree is rebuilt without the search result's item, and what the library
// gives the pane (which keeps the module's kind of them) is the selected
// root's media, not the search result the tree no longer offers.
TEST_F(MediaTreeViewTest, AnotherModulesFilterAfterASearchShowsItsRootsMedia) {
  MakeView();
  CMediaLibrary* library = m_library.Get();
  library->SetSearchResult({m_media[0]}, nullptr, false);
  m_view->ShowSearchResultItem();
  ASSERT_EQ(library->GetViewSource(), kViewSearchResult);
  library->SetFilter(2);  // the Video module's
  EXPECT_EQ(m_view->FindSearchResultItem(), nullptr);
  EXPECT_EQ(m_view->GetSelectedItem(), m_view->GetRootItem());
  EXPECT_EQ(library->GetViewSource(), kViewTreeNode);
  EXPECT_EQ(library->GetViewIds(true), m_media);
  library->SetFilter(0);
}

TEST_F(MediaTreeViewTest, VideoItemsShownAndRemovedByMedia) {
  MakeView();
  HTREEITEM top = GroupByFolders();
  const HTREEITEM beach = Child(top, 0);
  m_view->SelectItem(m_view->GetRootItem());
  ASSERT_TRUE(m_view->SelectItem(beach));
  m_view->RemoveVideoItem(m_media[2]);
  EXPECT_EQ(Texts(beach), (std::vector<std::string>{"clip2.mpg"}));
  m_view->RemoveVideoItem(m_media[0]);  // a picture: nothing
  EXPECT_EQ(Texts(beach), (std::vector<std::string>{"clip2.mpg"}));
  m_view->ShowVideoItem(m_media[2]);
  EXPECT_EQ(Texts(beach), (std::vector<std::string>{"clip2.mpg", "clip1.mpg"}));
  EXPECT_EQ(m_view->GetItemText(m_view->GetSelectedItem()), "clip1.mpg");
  EXPECT_EQ(m_host.Count("scenes " + std::to_string(m_media[2])), 1);
}

TEST_F(MediaTreeViewTest, ClicksOnButtonIconAndTextAtDepthsZeroAndOne) {
  MakeView();
  HTREEITEM top = GroupByFolders();
  const HTREEITEM root = m_view->GetRootItem();
  const HTREEITEM beach = Child(top, 0);
  const auto rootParts = Parts(root);
  const auto beachParts = Parts(beach);
  // Depth 0: button at the row's left, 20 wide; picture 1 pixel right of
  // it, text 4 further; depth 1 starts 10 pixels right.
  EXPECT_EQ(rootParts.button.left, 0);
  EXPECT_EQ(rootParts.button.right, 20);
  EXPECT_EQ(rootParts.icon.left, 21);
  EXPECT_EQ(rootParts.icon.right, 41);
  EXPECT_EQ(rootParts.text.left, 45);
  EXPECT_EQ(beachParts.depth, 1);
  EXPECT_EQ(beachParts.button.left, 10);
  EXPECT_EQ(beachParts.text.left, 55);

  // The text selects and marks.
  Mouse(QEvent::MouseButtonPress, POINT{beachParts.text.left + 3, Center(beachParts.row).y});
  Mouse(QEvent::MouseButtonRelease, POINT{beachParts.text.left + 3, Center(beachParts.row).y}, Qt::NoButton);
  EXPECT_EQ(m_view->GetSelectedItem(), beach);
  EXPECT_EQ(m_view->GetMarkedItem(), beach);
  // The root's "-" collapses the branch holding the selection: the root is
  // shown and marked.
  m_host.log.clear();
  Mouse(QEvent::MouseButtonPress, Center(rootParts.button));
  Mouse(QEvent::MouseButtonRelease, Center(rootParts.button), Qt::NoButton);
  EXPECT_EQ(m_view->GetItemState(root, TVIS_EXPANDED), 0u);
  EXPECT_EQ(m_view->GetSelectedItem(), root);
  EXPECT_EQ(m_view->GetMarkedItem(), root);
  EXPECT_EQ(m_library.Get()->GetMediaTree()->GetCurrentNode(), 0);
  EXPECT_EQ(m_host.Count("pane"), 1);
  // A double click on the button does not expand; on the picture it does.
  Mouse(QEvent::MouseButtonDblClick, Center(rootParts.button));
  EXPECT_EQ(m_view->GetItemState(root, TVIS_EXPANDED), 0u);
  Mouse(QEvent::MouseButtonDblClick, Center(rootParts.icon));
  EXPECT_EQ(m_view->GetItemState(root, TVIS_EXPANDED), TVIS_EXPANDED);
  Mouse(QEvent::MouseButtonDblClick, Center(rootParts.icon));
  EXPECT_EQ(m_view->GetItemState(root, TVIS_EXPANDED), TVIS_EXPANDED);
  // Empty space below the rows: nothing, and no drag either.
  CDragDropDriver driver;
  Mouse(QEvent::MouseButtonPress, POINT{100, 300});
  Mouse(QEvent::MouseMove, POINT{130, 330});
  Mouse(QEvent::MouseButtonRelease, POINT{130, 330}, Qt::NoButton);
  EXPECT_EQ(m_view->GetSelectedItem(), root);
  EXPECT_EQ(driver.GetDragCount(), 0);
}

TEST_F(MediaTreeViewTest, ANodeDragStartsPastFourPixels) {
  MakeView();
  HTREEITEM top = GroupByFolders();
  const auto parts = Parts(Child(top, 0));
  const POINT start{parts.text.left + 2, Center(parts.row).y};
  CDragDropDriver driver;
  Mouse(QEvent::MouseButtonPress, start);
  Mouse(QEvent::MouseMove, POINT{start.x + 4, start.y - 4});
  EXPECT_EQ(driver.GetDragCount(), 0);
  m_host.log.clear();
  Mouse(QEvent::MouseMove, POINT{start.x, start.y + 5});
  EXPECT_EQ(driver.GetDragCount(), 1);
  EXPECT_EQ(driver.GetLastAllowed(), DROPEFFECT_MOVE);
  EXPECT_TRUE(driver.GetLastData().empty());
  // The tree's drag flag only for the drag.
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"set 2", "clear 2"}));
  EXPECT_FALSE(m_view->IsDragging());
  // The press is over: moving on starts nothing more.
  Mouse(QEvent::MouseMove, POINT{start.x + 40, start.y + 40});
  EXPECT_EQ(driver.GetDragCount(), 1);
}

TEST_F(MediaTreeViewTest, ThumbnailDropsMoveMediaOntoNodesOnly) {
  MakeView();
  // Two film rolls (a field whose values drops may change).
  CMediaLibrary* library = m_library.Get();
  const int roll = m_library.Field(kSlotFilmRoll);
  const int rollA = library->AddTagValue(roll, -1, -1, "Roll A");
  const int rollB = library->AddTagValue(roll, -1, -1, "Roll B");
  for (int i = 0; i < 5; ++i) library->SetFieldValue(m_media[i], roll, i < 4 ? rollA : rollB, nullptr);
  GroupBy(roll);
  const HTREEITEM top = m_view->GetRootItem();
  const HTREEITEM beach = ItemByText(top, "Roll A(4)");
  const HTREEITEM garden = ItemByText(top, "Roll B(1)");
  ASSERT_NE(beach, nullptr);
  ASSERT_NE(garden, nullptr);
  m_view->SelectItem(beach);
  library->SetSearchResult({m_media[4]}, nullptr, false);
  m_view->InsertSearchResultItem();
  m_view->SelectItem(beach);
  m_view->Expand(beach, TVE_EXPAND);
  const HTREEITEM video = Child(beach, 0);
  const HTREEITEM search = m_view->FindSearchResultItem();
  ASSERT_NE(video, nullptr);
  ASSERT_NE(search, nullptr);
  auto at = [&](HTREEITEM item) { return Center(Parts(item).text); };

  CDragDropDriver driver;
  // Without the thumbnail view's flag nothing is taken.
  EXPECT_EQ(driver.Enter(m_view.get(), {}, at(garden)), DROPEFFECT_NONE);
  EXPECT_EQ(driver.Over(at(garden)), DROPEFFECT_NONE);
  EXPECT_EQ(m_view->GetHoverItem(), nullptr);
  driver.Leave();

  m_host.flags[static_cast<int>(BrowserDragKind::kThumbnailView)] = true;
  EXPECT_EQ(driver.Enter(m_view.get(), {}, at(garden)), DROPEFFECT_NONE);
  EXPECT_EQ(driver.Over(at(garden)), DROPEFFECT_MOVE);
  EXPECT_EQ(m_view->GetHoverItem(), garden);
  EXPECT_EQ(driver.Over(at(search)), DROPEFFECT_NONE);
  EXPECT_EQ(m_view->GetHoverItem(), search);
  EXPECT_EQ(driver.Over(at(video)), DROPEFFECT_NONE);
  driver.Leave();
  EXPECT_EQ(m_view->GetHoverItem(), nullptr);

  // Beach's first picture, marked, dropped on Garden: it moves there and
  // the tree is refreshed; the drop itself answers no effect.
  library->ClearViewMarks();
  library->SetMediaMark(m_media[0], 1);
  m_host.log.clear();
  driver.Enter(m_view.get(), {}, at(garden));
  driver.Over(at(garden));
  EXPECT_EQ(driver.Drop(at(garden)), DROPEFFECT_NONE);
  const int gardenNode = static_cast<int>(m_view->GetItemData(garden));
  EXPECT_EQ(library->GetMediaTree()->FindMediaNode(m_media[0]), gardenNode);
  EXPECT_EQ(m_host.Count("tree 3"), 1);
  EXPECT_EQ(m_view->GetHoverItem(), nullptr);

  // A move the library refuses (the root takes nothing): the notice.
  std::vector<std::string> shown;
  {
    const CMessageBoxRecorder boxes(shown);
    m_view->SelectItem(garden);
    library->ClearViewMarks();
    driver.Enter(m_view.get(), {}, at(garden));
    driver.Over(at(garden));
    EXPECT_EQ(driver.Drop(at(garden)), DROPEFFECT_NONE);
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], LoadResString(IDS_DRAG_READ_ONLY));
}

TEST_F(MediaTreeViewTest, RowsShowTheSelectionFillAndTheMarkFrame) {
  MakeView();
  HTREEITEM top = GroupByFolders();
  const HTREEITEM root = m_view->GetRootItem();
  const HTREEITEM beach = Child(top, 0);
  const HTREEITEM garden = Child(top, 1);
  m_view->SelectItem(beach);
  m_view->SetMarkedItem(garden);
  Canvas canvas(260, 360, 32);
  canvas.Clear(RGB(1, 2, 3));
  m_view->PrintClient(*canvas.dc);

  const auto beachParts = Parts(beach);
  const auto gardenParts = Parts(garden);
  // The selected row's text sits on the selection fill, white.
  bool fill = false;
  bool white = false;
  for (int x = beachParts.text.left; x < beachParts.text.left + 30; ++x) {
    for (int y = beachParts.row.top; y < beachParts.row.bottom; ++y) {
      fill = fill || canvas.At(x, y) == kTreeSelectionFill;
      white = white || canvas.At(x, y) == RGB(255, 255, 255);
    }
  }
  EXPECT_TRUE(fill);
  EXPECT_TRUE(white);
  // The marked row: no fill, its frame in the mark colour just left of the
  // text; the rest of the row is background.
  bool frame = false;
  for (int y = gardenParts.row.top; y < gardenParts.row.bottom; ++y) {
    frame = frame || canvas.At(gardenParts.text.left - 1, y) == kTreeMarkFrame;
    EXPECT_NE(canvas.At(gardenParts.text.left + 1, y), kTreeSelectionFill);
  }
  EXPECT_TRUE(frame);
  EXPECT_EQ(canvas.At(250, gardenParts.row.top + 2), kBackground);
  // The root's "-" button and its open folder were drawn in their places.
  bool buttonInk = false;
  const auto rootParts = Parts(root);
  for (int x = rootParts.button.left; x < rootParts.button.right; ++x) {
    buttonInk = buttonInk || canvas.At(x, Center(rootParts.row).y) != kBackground;
  }
  EXPECT_TRUE(buttonInk);
  // Below the rows: background only, no line of any default drawing.
  for (int x = 0; x < 260; x += 7) EXPECT_EQ(canvas.At(x, 340), kBackground) << x;
}

TEST_F(MediaTreeViewTest, GroupPicturesComeFromTheFirstMediaAndFollowItsWriteTime) {
  MakeView();
  CMediaLibrary* library = m_library.Get();
  const int roll = m_library.Field(kSlotFilmRoll);
  const int rollA = library->AddTagValue(roll, -1, -1, "Roll A");
  const int rollB = library->AddTagValue(roll, -1, -1, "Roll B");
  for (int i = 0; i < 5; ++i) library->SetFieldValue(m_media[i], roll, i < 4 ? rollA : rollB, nullptr);
  GroupBy(roll);
  const HTREEITEM rollBItem = ItemByText(m_view->GetRootItem(), "Roll B(1)");
  ASSERT_NE(rollBItem, nullptr);
  const int node = static_cast<int>(m_view->GetItemData(rollBItem));
  CTreeNode* n = library->GetMediaTree()->GetNode(node);
  Canvas canvas(260, 360, 32);
  // The first thumbnail the library makes for the file also reads its file
  // times: the picture settles on the second drawing.
  m_view->PrintClient(*canvas.dc);
  m_view->PrintClient(*canvas.dc);
  const CTreeNodeObject* picture = n->m_object.get();
  ASSERT_NE(picture, nullptr);
  // The group's picture, not a folder, in the picture's place.
  const auto parts = Parts(rollBItem);
  bool photo = false;
  for (int x = parts.icon.left + 2; x < parts.icon.right - 4; ++x) {
    const COLORREF c = canvas.At(x, Center(parts.icon).y);
    photo = photo || (c != kBackground && c != RGB(0xF6, 0xC8, 0x5F) && c != RGB(0xE8, 0xB0, 0x4A));
  }
  EXPECT_TRUE(photo);
  // Drawn again with the same file: the same picture; a newer write time
  // makes a new one.
  m_view->PrintClient(*canvas.dc);
  EXPECT_EQ(n->m_object.get(), picture);
  library->GetFileInfo(m_media[4])->m_modified = DateTime(2010, 1, 1);
  m_view->PrintClient(*canvas.dc);
  EXPECT_NE(n->m_object.get(), picture);
}

TEST_F(MediaTreeViewTest, AnItemIsDrawnIntoTheRowItIsGiven) {
  MakeView();
  HTREEITEM top = GroupByFolders();
  const HTREEITEM beach = Child(top, 0);
  m_view->SelectItem(beach);
  m_view->SetMarkedItem(beach);
  const auto own = Parts(beach);
  Canvas canvas(260, 360, 32);
  canvas.Clear(RGB(1, 2, 3));
  const int height = own.row.bottom - own.row.top;
  const RECT given{0, 300, 260, 300 + height};
  m_view->DrawItem(*canvas.dc, beach, given);
  // The given row holds the background, the selection fill behind the
  // text, the mark frame and the folder picture; the item's own row is
  // left alone.
  EXPECT_EQ(canvas.At(250, given.top + 1), kBackground);
  EXPECT_EQ(canvas.At(250, own.row.top + 1), RGB(1, 2, 3));
  bool fill = false;
  bool frame = false;
  bool picture = false;
  for (int y = given.top; y < given.bottom; ++y) {
    for (int x = own.text.left; x < own.text.left + 30; ++x) fill = fill || canvas.At(x, y) == kTreeSelectionFill;
    frame = frame || canvas.At(own.text.left - 1, y) == kTreeMarkFrame;
    picture = picture || canvas.At(Center(own.icon).x, y) != kBackground;
  }
  EXPECT_TRUE(fill);
  EXPECT_TRUE(frame);
  EXPECT_TRUE(picture);
  for (int y = own.row.top; y < own.row.bottom; ++y) EXPECT_EQ(canvas.At(Center(own.icon).x, y), RGB(1, 2, 3)) << y;
}

TEST_F(MediaTreeViewTest, AGroupWithoutAPictureShowsTheMissingBadge) {
  TagIconCacheServices services;
  services.library = [this] { return m_library.Get(); };
  services.skinFolder = CORVALA_UI_DIR;
  m_host.icons = std::make_unique<CTagIconCache>(services);
  MakeView();
  CMediaLibrary* library = m_library.Get();
  const int roll = m_library.Field(kSlotFilmRoll);
  const int kept = library->AddTagValue(roll, -1, -1, "Roll Kept");
  const int gone = library->AddTagValue(roll, -1, -1, "Roll Gone");
  library->SetFieldValue(m_media[0], roll, kept, nullptr);
  library->SetFieldValue(m_media[4], roll, gone, nullptr);
  // The only picture of "Roll Gone" has lost its file: no picture can be
  // made of it.
  const std::string* path = library->GetMediaPath(m_media[4]);
  ASSERT_NE(path, nullptr);
  ASSERT_TRUE(std::filesystem::remove(*path));
  GroupBy(roll);
  const HTREEITEM goneItem = ItemByText(m_view->GetRootItem(), "Roll Gone(1)");
  const HTREEITEM keptItem = ItemByText(m_view->GetRootItem(), "Roll Kept(1)");
  ASSERT_NE(goneItem, nullptr);
  ASSERT_NE(keptItem, nullptr);
  Canvas canvas(260, 360, 32);
  m_view->PrintClient(*canvas.dc);
  m_view->PrintClient(*canvas.dc);
  // The badge's red cross in the picture's place of the group without a
  // picture; neither the cross nor a folder's yellow in the other's.
  const auto red = [](COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 110 && GetBValue(c) < 110; };
  const auto yellow = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 150 && GetBValue(c) < 120; };
  const auto count = [&](HTREEITEM item, auto test) {
    const auto parts = Parts(item);
    int n = 0;
    for (int y = parts.row.top; y < parts.row.bottom; ++y) {
      for (int x = parts.icon.left - 2; x < parts.icon.right + 2; ++x) n += test(canvas.At(x, y)) ? 1 : 0;
    }
    return n;
  };
  EXPECT_GT(count(goneItem, red), 4);
  EXPECT_EQ(count(goneItem, yellow), 0);
  EXPECT_EQ(count(keptItem, red), 0);
  // Nothing of the badge reaches the text.
  const auto goneParts = Parts(goneItem);
  for (int y = goneParts.row.top; y < goneParts.row.bottom; ++y) {
    EXPECT_FALSE(red(canvas.At(goneParts.text.left, y))) << y;
  }
}

TEST_F(MediaTreeViewTest, RightClickSelectsAndTabReachesTheFocusRing) {
  MakeView();
  HTREEITEM top = GroupByFolders();
  const HTREEITEM garden = Child(top, 1);
  const POINT p = Center(Parts(garden).text);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(p.x, p.y), Viewport()->mapToGlobal(QPointF(p.x, p.y)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p.x, p.y), Viewport()->mapToGlobal(QPointF(p.x, p.y)),
                      Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  // The node menu opens; it is cancelled from inside its loop.
  bool menuOpened = false;
  QTimer closer;
  closer.setInterval(5);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (GetTrackedMenu(0) == nullptr) return;
    menuOpened = true;
    EndMenu();
  });
  closer.start();
  QCoreApplication::sendEvent(Viewport(), &release);
  closer.stop();
  EXPECT_TRUE(menuOpened);
  EXPECT_EQ(m_view->GetSelectedItem(), garden);
  EXPECT_EQ(m_view->GetMarkedItem(), garden);

  class Owner : public CWindow {
   public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message == WM_FOCUS_RING) {
        keys.push_back(static_cast<UINT>(wParam));
        from = reinterpret_cast<CWindow*>(lParam);
      }
      return CWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> keys;
    CWindow* from = nullptr;
  } owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  GetGraphFocusManager().SetOwnerWindow(owner.GetSafeHwnd());
  m_view->SendMessage(WM_KEYDOWN, VK_TAB, 1);
  m_view->SendMessage(WM_KEYDOWN, VK_UP, 1);
  GetGraphFocusManager().SetOwnerWindow(nullptr);
  EXPECT_EQ(owner.keys, (std::vector<UINT>{VK_TAB}));
  EXPECT_EQ(owner.from, m_view.get());
  // Other keys keep the control's own handling.
  EXPECT_NE(m_view->GetSelectedItem(), garden);
  owner.DestroyWindow();
}

}  // namespace
