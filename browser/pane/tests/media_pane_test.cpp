// The media pane over a real library: the skin's media area, the layouts
// copied and opened, layout choice and switches (grid and list views),
// zoom limits, the Layout and Sort menus and sorting, the list view's
// header and its column sort.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/pane/media_pane.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "platform/win/module_path.h"
#include "browser/thumbs/thumbnail_list_view.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/controls/header_ctrl.h"
#include "platform/win/message_box.h"
#include "skin/controls/skin_header_ctrl.h"
#include "testing/build_paths.h"

namespace {

namespace fs = std::filesystem;
using browser_test::FakeHost;

// Takes the main frame's place and records what the pane asks of it, so a test can check the calls
// afterwards by count or by argument. Calls that carry no data go into the inherited log as text.
class PaneHost : public FakeHost {
 public:
  void ShowLeftPane() override { log.push_back("show left"); }
  // Counts up on show and down on hide. A test that ends with waits at 0 shows that the calls were
  // balanced, not that the cursor was ever shown.
  void ShowWaitCursor(bool wait) override { waits += wait ? 1 : -1; }
  // The flag is read at the time of the call, so a test can start or stop the scan without making
  // a new host.
  bool IsScanRunning() const override { return scanning; }
  // Keeps all three arguments, because the music bar test checks the media id against the index
  // and also looks at the play flag.
  void OpenAudioBar(std::int32_t media, int index, bool play) override {
    audio.push_back({media, index, play});
  }
  struct AudioOpen {
    std::int32_t media;
    int index;
    bool play;
  };
  std::vector<AudioOpen> audio;
  bool scanning = false;
  int waits = 0;
};

// Owns the library, the host and the pane. The pane is built on a reference to m_host, and m_host
// points into m_library, so the members are declared in that order and the pane is the first of
// the three to go.
class MediaPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    m_host.dataFolder = corvala::testing::MakeTempDir("media_pane_data").string();
    m_beeps.clear();
    // The beep handler is global to the program and the lambda holds this fixture's address. The
    // previous handler is kept so that TearDown can put it back before the fixture dies.
    m_previousBeep = SetMessageBeepHandler([this](UINT type) { m_beeps.push_back(type); });
  }
  void TearDown() override {
    // The pane goes before the loader is stopped, and the beep handler is restored last, so a beep
    // during closing still lands in m_beeps.
    m_pane.reset();
    StopThumbnailLoader();
    SetMessageBeepHandler(m_previousBeep);
  }

  // Pictures named out of time order, all under the root.
  void AddPictures() {
    std::vector<browser_test::TreeLibrary::Media> media;
    // The dates run from 1 to 4 January in this order, so time order is c, a, d, b while name
    // order is a, b, c, d. A sort by name therefore has to move items to pass.
    const char* names[] = {"c.jpg", "a.jpg", "d.jpg", "b.jpg"};
    int day = 1;
    for (const char* name : names) media.push_back({"pics", name, false, browser_test::DateTime(2020, 1, day++)});
    // A filled m_indexes also tells the menu test that the pictures are already in the library.
    m_indexes = m_library.Add(media);
  }

  // Builds a pane and brings it to the root node's view. The config folder is set before Create,
  // and the node and view source are chosen before the refresh, which shows what they select. A
  // test that opens a second pane resets the first one beforehand.
  void Open(int w = 600, int h = 400) {
    m_pane = std::make_unique<CMediaPane>(m_host);
    m_pane->SetConfigFolder(CORVALA_CONFIG_DIR);
    const RECT rect{0, 0, w, h};
    ASSERT_TRUE(m_pane->Create(nullptr, WS_POPUP, &rect));
    m_library.Get()->GetMediaTree()->SelectNode(0);
    m_library.Get()->SetViewSource(0);
    m_pane->RefreshForLibraryView();
  }

  // Returns the ids in the order of the pane's item list, so comparing two results compares the
  // sort order as well as the content.
  std::vector<std::int32_t> ShownIds() const {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < m_pane->GetItemList()->GetCount(); ++i) ids.push_back(m_pane->GetItemList()->GetAt(i));
    return ids;
  }

  // Cuts the path down to the file name, which keeps the expected lists free of the library's
  // folder. The kind is not needed, hence the null pointer.
  std::string NameOf(std::int32_t id) const {
    std::string path;
    m_library.Get()->GetMediaPathAndKind(id, &path, nullptr);
    return std::string(PathFileName(path));
  }

  browser_test::TreeLibrary m_library;
  PaneHost m_host;
  std::unique_ptr<CMediaPane> m_pane;
  std::vector<int> m_indexes;
  // One entry for each beep, holding its type.
  std::vector<UINT> m_beeps;
  MessageBeepHandler m_previousBeep;
};

TEST(MediaPaneRulesTest, LayoutChoiceCommandsAndSortFields) {
  // The first five members are the arguments of ChooseViewLayout in call order, and the last is
  // the layout it must return.
  struct Row {
    int current, saved, node, groupField, source, expected;
  };
  // Neighbouring rows isolate one rule each. The first two differ only in groupField: 256 drops
  // layout 101 for 0, and 270 keeps it. In the fourth row, leaving layout 100 gives the saved 4
  // and not the node's 1.
  const Row rows[] = {
      {101, 1, 4, 256, 0, 0},        // the sorted layout ends unless grouped by Age
      {101, 1, 4, 270, 0, 101},      // ... which keeps it
      {1, 1, 4, 256, 2, 100},        // a scene list
      {100, 4, 1, 256, 0, 4},        // back from the scenes to the saved layout
      {1, 0, 4, 256, 0, 1},          // both set: the pane's layout stays
      {0xFFFF, 0, 4, 256, 0, 4},     // no pane layout: the node's
      {0xFFFF, 0, -1, 256, 0, 0},    // neither: layout 0
      {0, 0, 0xFFFF, 256, 0, 0},     // a node without layout keeps the pane's
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ChooseViewLayout(row.current, row.saved, row.node, row.groupField, row.source), row.expected)
        << row.current << " " << row.node << " " << row.source;
  }
  // The menu commands 950 to 952 map to layouts 0, 1 and 4, so the result is not simply the
  // command less 950. A layout number such as 4 is returned as it is, and the unused command 953
  // gives -1.
  EXPECT_EQ(LayoutOfViewCommand(950), 0);
  EXPECT_EQ(LayoutOfViewCommand(951), 1);
  EXPECT_EQ(LayoutOfViewCommand(952), 4);
  EXPECT_EQ(LayoutOfViewCommand(4), 4);
  EXPECT_EQ(LayoutOfViewCommand(953), -1);
  // Commands without a sort field give -1. That covers 3000, the Sort By Group row, and the gaps
  // 3004 and 3006, which have no row in the Sort menu.
  const std::pair<UINT, int> fields[] = {{3000, -1}, {3001, 256}, {3002, 267}, {3003, 258},
                                         {3004, -1}, {3005, 260}, {3006, -1}, {3007, 264}};
  for (const auto& [id, field] : fields) EXPECT_EQ(SortFieldOfCommand(id), field) << id;
  // These fields are not quite those of the sort commands above: 259 has a list sort type although
  // no command in that table leads to it.
  const std::pair<int, int> types[] = {{256, 0}, {267, 1}, {258, 2}, {259, 3}, {260, 4}, {264, 6}, {300, 5}};
  for (const auto& [field, type] : types) EXPECT_EQ(ListSortTypeOfField(field), type) << field;
}

TEST_F(MediaPaneTest, CreationCopiesTheLayoutsAndPlacesTheViewInTheMediaArea) {
  AddPictures();
  const fs::path copied = fs::path(m_host.dataFolder) / "layout.cfg";
  // The file must be absent first, otherwise finding it after Open would not prove that opening
  // the pane copied it.
  ASSERT_FALSE(fs::exists(copied));
  Open();
  EXPECT_TRUE(fs::exists(copied));
  EXPECT_EQ(m_pane->GetCurrentLayout(), 0);
  EXPECT_EQ(m_pane->GetLayoutSet()->GetSection(), "thumbnail00");
  EXPECT_EQ(m_pane->GetMediaTop(), 26);
  EXPECT_EQ(m_pane->GetBackgroundColour(), 0xFFFFFFu);
  CThumbnailView* view = m_pane->GetThumbnailView();
  ASSERT_NE(view, nullptr);
  // The list view is a CThumbnailView too, so only a failed cast shows that this one is the grid.
  EXPECT_EQ(dynamic_cast<CThumbnailListView*>(view), nullptr);
  RECT r{};
  GetChildRectInParent(view, &r);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right - r.left, 600);
  // The view starts at 26, below the skin's strip, and reaches the lower edge of the 400 high
  // client area.
  EXPECT_EQ(r.bottom, 400);
  EXPECT_EQ(ShownIds().size(), 4u);
  EXPECT_EQ(view->IsUngrouped(), 0);
  m_pane.reset();

  // A stored zoom level is applied at once when the pane opens.
  {
    std::ifstream in(copied);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = "[thumbnail00]";
    // The search starts at the section's name, so the first match after it is the one changed. Old
    // and new text are both 18 characters long. If the entry is not found, replace throws and the
    // test fails instead of going on with an unchanged file.
    const std::size_t at = text.find("CurrentZoomLevel=0", text.find(key));
    text.replace(at, 18, "CurrentZoomLevel=2");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // pane is opened again.
    std::ofstream(copied) << text;
  }
  Open();
  EXPECT_EQ(m_pane->GetLayoutSet()->CurrentZoomLevel, 2);
  // Level 2 of 4 lies halfway between the widths 112 and 224: 112 + 112 * 2 / 4 = 168.
  EXPECT_EQ(m_pane->GetLayoutSet()->Width, 112 + (224 - 112) * 2 / 4);
}

TEST_F(MediaPaneTest, GridAndListSwitchesReuseOrRemakeTheView) {
  AddPictures();
  Open();
  // Kept to compare by address: layouts 0 and 1 must share one view, while layout 4 needs another
  // class.
  CThumbnailView* grid = m_pane->GetThumbnailView();
  m_pane->OnViewModeCommand(kLayoutWithCaption);
  EXPECT_EQ(m_pane->GetCurrentLayout(), 1);
  EXPECT_EQ(m_pane->GetThumbnailView(), grid);
  // The saved layout is the one just left, so it is still 0 here although the pane shows 1.
  EXPECT_EQ(m_pane->GetSavedUserLayout(), 0);
  // The choice is also stored in the current tree node, which is where the node argument of
  // ChooseViewLayout can find it later.
  EXPECT_EQ(m_library.Get()->GetMediaTree()->GetNode(m_library.Get()->GetMediaTree()->GetCurrentNode())->m_layout, 1);

  RECT before{};
  // The rectangle is read before the switch, because the switch puts a new view in place of the
  // grid and the old pointer is not used after that.
  GetChildRectInParent(grid, &before);
  m_pane->OnViewModeCommand(kLayoutDetailView);
  EXPECT_EQ(m_pane->GetCurrentLayout(), 4);
  auto* list = dynamic_cast<CThumbnailListView*>(m_pane->GetThumbnailView());
  ASSERT_NE(list, nullptr);
  RECT after{};
  GetChildRectInParent(list, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);

  // The header: one column per line with the field's name, the line's
  // width, owner drawn, the line index as data.
  CSkinHeaderCtrl* header = list->GetHeader();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetStyle(), kListHeaderStyle);
  RECT hr{};
  GetChildRectInParent(header, &hr);
  EXPECT_EQ(hr.bottom - hr.top, 20);
  const auto& lines = m_pane->GetLayoutSet()->GetLines();
  ASSERT_EQ(header->GetItemCount(), static_cast<int>(lines.size()));
  for (int i = 0; i < header->GetItemCount(); ++i) {
    char text[260] = {};
    HDITEM item;
    // The mask names the members that GetItem has to fill. The text goes into the caller's buffer,
    // so its address and size must be set before the call.
    item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    ASSERT_TRUE(header->GetItem(i, &item));
    EXPECT_EQ(item.cxy, lines[static_cast<std::size_t>(i)]->Width);
    EXPECT_EQ(item.fmt, HDF_STRING | HDF_OWNERDRAW);
    EXPECT_EQ(item.lParam, i);
    EXPECT_EQ(std::string(text),
              *m_library.Get()->GetTagTable()->GetFieldName(lines[static_cast<std::size_t>(i)]->FieldID));
  }
  // Rows start under the header; the page is the client less the header.
  EXPECT_EQ(list->GetRowsPage(kScrollBarVert), list->GetClientHeight() - 20);
  // The header takes height only, so the horizontal page is the full client width.
  EXPECT_EQ(list->GetRowsPage(kScrollBarHorz), list->GetClientWidth());
  const std::vector<CMediaThumbnailCell*> cells = list->GetVisibleCells();
  ASSERT_FALSE(cells.empty());
  // The first visible cell must not begin under the 20 pixel header.
  EXPECT_GE(cells.front()->GetRect().top, 20);

  // Back to the grid: a grid view again.
  m_pane->OnViewModeCommand(kLayoutThumbnailOnly);
  EXPECT_EQ(dynamic_cast<CThumbnailListView*>(m_pane->GetThumbnailView()), nullptr);
  // Leaving the detail view saves its number, 4, just as leaving layout 0 saved 0 above.
  EXPECT_EQ(m_pane->GetSavedUserLayout(), 4);
}

// Follows one column through two clicks, then checks that a right click changes nothing and that a
// new column does not inherit the direction.
TEST_F(MediaPaneTest, ListViewSortsByAClickedColumnAndTheSameColumnTwiceDescending) {
  AddPictures();
  Open();
  m_pane->OnViewModeCommand(kLayoutDetailView);
  auto* list = dynamic_cast<CThumbnailListView*>(m_pane->GetThumbnailView());
  ASSERT_NE(list, nullptr);
  // Column 0 shows the file name.
  ASSERT_EQ(m_pane->GetLayoutSet()->GetFieldId(0), 256);
  // Stands for the notification the header sends to its parent. Sending it straight to the list
  // tests the sorting without mouse input.
  NMHEADER click;
  click.hdr.idFrom = kListHeaderId;
  click.hdr.code = HDN_ITEMCLICK;
  click.iItem = 0;
  // Column 0 is the sort column already: the first click turns it round.
  list->SendMessage(WM_NOTIFY, kListHeaderId, reinterpret_cast<LPARAM>(&click));
  std::vector<std::string> names;
  for (std::int32_t id : ShownIds()) names.push_back(NameOf(id));
  EXPECT_EQ(names, (std::vector<std::string>{"d.jpg", "c.jpg", "b.jpg", "a.jpg"}));
  EXPECT_FALSE(list->IsAscending());
  // Sorting by a column also ends the grouping, so the names form one run across the whole list.
  EXPECT_EQ(m_pane->GetThumbnailView()->IsUngrouped(), 1);
  list->SendMessage(WM_NOTIFY, kListHeaderId, reinterpret_cast<LPARAM>(&click));
  names.clear();
  for (std::int32_t id : ShownIds()) names.push_back(NameOf(id));
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
  // A right click does nothing; another column starts ascending.
  click.iButton = 1;
  // Column 0 is ascending after the second click. Had the right click counted, the order would now
  // be descending and the next check would fail.
  list->SendMessage(WM_NOTIFY, kListHeaderId, reinterpret_cast<LPARAM>(&click));
  EXPECT_TRUE(list->IsAscending());
  click.iButton = 0;
  click.iItem = 1;
  list->SendMessage(WM_NOTIFY, kListHeaderId, reinterpret_cast<LPARAM>(&click));
  // The first click on column 1 keeps the order ascending, unlike the first click on column 0,
  // which was already the sort column.
  EXPECT_EQ(list->GetSortColumn(), 1);
  EXPECT_TRUE(list->IsAscending());
  EXPECT_EQ(m_host.waits, 0);
}

TEST_F(MediaPaneTest, ZoomStepsStopWithABeepAtTheLimitsAndOnlyLayoutsZeroAndOneZoom) {
  AddPictures();
  Open();
  CThumbnailLayout* layout = m_pane->GetLayoutSet();
  EXPECT_TRUE(m_pane->IsZoomInEnabled());
  // Starts from level 0, so exactly ZoomInLevel steps reach the upper limit, and none of them may
  // beep.
  for (int i = 0; i < layout->ZoomInLevel; ++i) m_pane->ZoomIn();
  EXPECT_EQ(layout->CurrentZoomLevel, layout->ZoomInLevel);
  EXPECT_TRUE(m_beeps.empty());
  EXPECT_FALSE(m_pane->IsZoomInEnabled());
  EXPECT_EQ(m_pane->GetThumbnailView()->GetCellWidth(), layout->MaxWidth);
  m_pane->ZoomIn();
  // One step past the limit beeps once with type 0 and leaves the level where it was.
  EXPECT_EQ(m_beeps, std::vector<UINT>{0});
  EXPECT_EQ(layout->CurrentZoomLevel, layout->ZoomInLevel);
  while (layout->CurrentZoomLevel > -layout->ZoomOutLevel) m_pane->ZoomOut();
  // Levels run from -ZoomOutLevel to ZoomInLevel, and the two ends give exactly MinWidth and
  // MaxWidth.
  EXPECT_EQ(m_pane->GetThumbnailView()->GetCellWidth(), layout->MinWidth);
  EXPECT_FALSE(m_pane->IsZoomOutEnabled());
  m_pane->ZoomOut();
  // The second beep comes from this last step alone, so the whole way down was silent.
  EXPECT_EQ(m_beeps.size(), 2u);
  EXPECT_EQ(m_host.waits, 0);
  m_pane->OnViewModeCommand(kLayoutDetailView);
  EXPECT_FALSE(m_pane->IsZoomInEnabled());
  EXPECT_FALSE(m_pane->IsZoomOutEnabled());
  // The Layout button is offered in Photo and Video only.
  m_host.module = 1;
  EXPECT_TRUE(m_pane->IsLayoutButtonEnabled());
  // The module is asked for at each call, so the answer changes without a new layout or a refresh.
  m_host.module = 2;
  EXPECT_FALSE(m_pane->IsLayoutButtonEnabled());
}

TEST_F(MediaPaneTest, SortingMovesToTheSortedLayoutAndSortByGroupRestoresTheNode) {
  AddPictures();
  Open();
  // Taken before any sorting, to be compared with the order after the return to Sort By Group.
  const std::vector<std::int32_t> nodeOrder = ShownIds();
  m_pane->OnSortCommand(kSortMenuFileName);
  EXPECT_EQ(m_pane->GetCurrentLayout(), kSortedLayout);
  EXPECT_EQ(m_pane->GetLayoutSet()->GetFieldId(0), 256);
  std::vector<std::string> names;
  for (std::int32_t id : ShownIds()) names.push_back(NameOf(id));
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
  EXPECT_EQ(m_pane->GetThumbnailView()->IsUngrouped(), 1);
  EXPECT_EQ(m_pane->GetSortIndex(), 0);
  int checked = -1;
  GraphPopupItems sort = m_pane->BuildSortMenu(&checked);
  // Row 0 of the menu is Sort By Group, so sort index 0, the file name, is checked in row 1.
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(sort[1]->checked);

  // By size: the same layout with another field in line 0.
  m_pane->OnSortCommand(kSortMenuFileSize);
  EXPECT_EQ(m_pane->GetCurrentLayout(), kSortedLayout);
  EXPECT_EQ(m_pane->GetLayoutSet()->GetFieldId(0), 258);

  // Leaves the sorted layout for the one used before it, clears the library's sort state and makes
  // one tree request to the host.
  m_pane->OnSortCommand(kSortMenuGroup);
  EXPECT_EQ(m_pane->GetCurrentLayout(), 0);
  EXPECT_EQ(m_host.Count("tree 3"), 1);
  EXPECT_EQ(m_library.Get()->GetSortState(), 0);
  // The test refreshes the pane itself, and only then compares the items with the node's first
  // order.
  m_pane->RefreshForLibraryView();
  EXPECT_EQ(ShownIds(), nodeOrder);
  EXPECT_EQ(m_pane->GetThumbnailView()->IsUngrouped(), 0);
  EXPECT_EQ(m_host.waits, 0);
}

TEST_F(MediaPaneTest, LayoutAndSortMenusRowsCheckedAndDisabledStates) {
  struct Row {
    bool pictures;
    bool scanning;
    bool layoutEnabled;
    bool sortEnabled;
  };
  // A running scan disables the sort rows only, while a pane without items disables the rows of
  // both menus.
  const Row rows[] = {{true, false, true, true}, {true, true, true, false}, {false, false, false, false}};
  for (const Row& row : rows) {
    if (row.pictures && m_indexes.empty()) AddPictures();
    m_host.scanning = row.scanning;
    Open();
    if (!row.pictures) {
      // The pictures stay in the library from the first row of the table on, so the pane is
      // emptied by hand.
      m_pane->ShowIds({});
    }
    // Starts at -2, a value the test never expects, so the 0 below must have been written by
    // BuildLayoutMenu.
    int checked = -2;
    GraphPopupItems layout = m_pane->BuildLayoutMenu(&checked);
    ASSERT_EQ(layout.size(), 3u);
    EXPECT_EQ(checked, 0);
    const std::pair<UINT, std::string> layoutRows[] = {
        {950, "Thumbnail only"}, {951, "Thumbnail with caption"}, {952, "Detail view"}};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(layout[i]->id, layoutRows[i].first);
      EXPECT_EQ(layout[i]->text, layoutRows[i].second);
      EXPECT_EQ(layout[i]->enabled != FALSE, row.layoutEnabled);
    }
    GraphPopupItems sort = m_pane->BuildSortMenu(&checked);
    const std::pair<UINT, std::string> sortRows[] = {{3000, "Sort By Group"},     {3001, "Sort By FileName"},
                                                     {3002, "Sort By Time"},      {3003, "Sort By File Size"},
                                                     {3005, "Sort By Modified"}, {3007, "Sort By Resolution"}};
    ASSERT_EQ(sort.size(), 6u);
    EXPECT_EQ(checked, 0);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(sort[i]->id, sortRows[i].first);
      EXPECT_EQ(sort[i]->text, sortRows[i].second);
      EXPECT_EQ(sort[i]->enabled != FALSE, row.sortEnabled);
    }
    // Closes this pane before the next round opens another on the same host.
    m_pane.reset();
  }
}

TEST_F(MediaPaneTest, SelectionRulesShowLeftAndForwarding) {
  AddPictures();
  Open();
  // A fresh view selects its first item.
  EXPECT_TRUE(m_pane->HasSelection());
  EXPECT_EQ(m_pane->GetSelectionCount(), 1);
  EXPECT_EQ(m_pane->GetFirstSelectedId(), m_pane->GetItemList()->GetAt(0));
  // Clears the marks in the item list directly. The pane's answers must follow at once, which
  // shows that they come from the list.
  m_pane->GetItemList()->ClearMarks();
  EXPECT_FALSE(m_pane->HasSelection());
  EXPECT_FALSE(m_pane->CanPreviewSelection());
  EXPECT_EQ(m_pane->GetSelectionCount(), 0);
  const std::int32_t second = m_pane->GetItemList()->GetAt(1);
  m_pane->SelectMedia(second, true);
  EXPECT_TRUE(m_pane->HasSelection());
  EXPECT_TRUE(m_pane->HasValidSelection());
  EXPECT_TRUE(m_pane->CanPreviewSelection());
  EXPECT_EQ(m_pane->GetFirstSelectedId(), second);
  // GetFirstId means the first item shown and does not move with the selection, which is on the
  // second item here.
  EXPECT_EQ(m_pane->GetFirstId(), m_pane->GetItemList()->GetAt(0));
  // Update Thumbnails keeps the view and its items.
  m_pane->UpdateThumbnails();
  EXPECT_EQ(m_pane->GetItemList()->GetCount(), 4);
  EXPECT_FALSE(m_pane->GetThumbnailView()->GetVisibleCells().empty());
  // An id of -1 selects nothing and drops the earlier selection.
  m_pane->SelectMedia(-1, true);
  EXPECT_EQ(m_pane->GetSelectionCount(), 0);

  m_pane->ShowLeftButton();
  ASSERT_NE(m_pane->GetShowLeftButton(), nullptr);
  // Its own pictures from the skin folder, four states of 20 x 20.
  EXPECT_EQ(m_pane->GetShowLeftButton()->GetName(), "ShowLeft");
  for (const int state : {kButtonNormal, kButtonHighlight, kButtonDown, kButtonDisabled}) {
    ASSERT_NE(m_pane->GetShowLeftButton()->GetPicture(state), nullptr) << state;
    EXPECT_EQ(m_pane->GetShowLeftButton()->GetPicture(state)->GetWidth(), 20);
  }
  RECT r{};
  GetChildRectInParent(m_pane->GetShowLeftButton(), &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 0);
  // Sends the button's command to the pane, which must pass it on to the host.
  m_pane->SendMessage(WM_COMMAND, MAKEWPARAM(kPaneShowLeftCommand, 0), 0);
  EXPECT_EQ(m_host.Count("show left"), 1);
  m_pane->HideLeftButton();
  // The button is hidden and not deleted, so its pointer can still be asked.
  EXPECT_FALSE(m_pane->GetShowLeftButton()->IsWindowVisible());
}

// The music bar's requests: 0 and 1 ask for the next item, -1 for the
// previous one; the view opens it in the bar with the hold flag. The bar
// sits along the bottom edge and the view fills the space above it.
TEST_F(MediaPaneTest, TheMusicBarAsksForNeighboursAndSitsBelowTheView) {
  AddPictures();
  Open();
  const std::vector<std::int32_t> ids = ShownIds();
  ASSERT_EQ(ids.size(), 4u);
  // The -1 passes through a signed type as wide as a pointer, so it arrives as a WPARAM with all
  // bits set, and the receiver has to read it as signed.
  for (WPARAM request : {WPARAM{0}, WPARAM{1}, static_cast<WPARAM>(static_cast<std::intptr_t>(-1))}) {
    m_pane->SendMessage(kAudioPreviewNextMessage, request, 0);
  }
  ASSERT_EQ(m_host.audio.size(), 3u);
  const int first = m_host.audio[0].index;
  // If the first request opens index 1, the second opens 2 and the -1 goes back to 1. The modulo
  // covers the wrap from index 3 to 0.
  EXPECT_EQ(m_host.audio[1].index, (first + 1) % 4);
  EXPECT_EQ(m_host.audio[2].index, first);
  for (const PaneHost::AudioOpen& open : m_host.audio) {
    EXPECT_EQ(open.media, ids[static_cast<std::size_t>(open.index)]);
    EXPECT_TRUE(open.play);
  }

  CWindow bar;
  ASSERT_TRUE(bar.Create(m_pane.get(), WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 60}));
  m_pane->SetBottomBar(&bar);
  // The bar keeps its height of 60 and is stretched to the pane's width: its top is 400 - 60 =
  // 340, where the view now ends.
  EXPECT_EQ(ChildRectInParent(&bar), (RECT{0, 340, 600, 400}));
  EXPECT_EQ(ChildRectInParent(m_pane->GetThumbnailView()).bottom, 340);
  m_pane->MoveWindow(0, 0, 700, 500);
  EXPECT_EQ(ChildRectInParent(&bar), (RECT{0, 440, 700, 500}));
  EXPECT_EQ(ChildRectInParent(m_pane->GetThumbnailView()).bottom, 440);
  // The bar is a local window, so the pane is told to let go of it before it is destroyed. The
  // view then takes back the full height.
  m_pane->SetBottomBar(nullptr);
  EXPECT_EQ(ChildRectInParent(m_pane->GetThumbnailView()).bottom, 500);
  bar.DestroyWindow();
}

}  // namespace
