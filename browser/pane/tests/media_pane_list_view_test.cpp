// The media pane's detail list in a window wide enough for two of its
// 600-pixel rows side by side: a column's sort (every row, the group
// headers, the Sort menu's order, on screen at once), the views a module
// switch leaves, the row icons inside their rows, the rows and their lines
// after a column is resized, and the labelled field texts of the cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "browser/pane/media_pane.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/thumbs/thumbnail_list_view.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "imaging/model/base_image.h"
#include "imaging/model/tests/pixel_probe.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_table.h"
#include "library/tree/media_tree.h"
#include "platform/ui/controls/header_ctrl.h"
#include "skin/controls/skin_header_ctrl.h"
#include "testing/build_paths.h"

namespace {

using imaging_test::PixelAt;
using imaging_test::Rgb;

constexpr int kWideWidth = 1400;
constexpr int kWideHeight = 900;
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBand{217, 223, 235};
// The detail layout's row lines (LineColor1, LineColor2).
constexpr Rgb kLine1{148, 163, 171};
constexpr Rgb kLine2{255, 255, 255};

class ListPaneHost : public browser_test::FakeHost {
 public:
  void ShowWaitCursor(bool wait) override { waits += wait ? 1 : -1; }
  int waits = 0;
};

class MediaPaneListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    m_host.dataFolder = corvala::testing::MakeTempDir("media_pane_list").string();
  }
  void TearDown() override {
    m_pane.reset();
    StopThumbnailLoader();
  }

  // 20 pictures in folder "a" and 8 in folder "b", their names in one
  // order, their times in another.
  void AddPictures() {
    std::vector<browser_test::TreeLibrary::Media> media;
    for (int i = 0; i < 28; ++i) {
      char name[16];
      std::snprintf(name, sizeof(name), "n%02d.jpg", i);
      media.push_back({i < 20 ? "a" : "b", name, false,
                       browser_test::DateTime(2020, 1 + (i * 7) % 12, 1 + (i * 5) % 28)});
    }
    m_library.Add(media);
    // The root shows a group per folder.
    m_library.Get()->RegroupTree(0, m_library.Field(kSlotFolder));
  }

  // The pane over the root node in the detail view.
  void OpenDetailView() {
    m_pane = std::make_unique<CMediaPane>(m_host);
    m_pane->SetConfigFolder(CORVALA_CONFIG_DIR);
    const RECT rect{0, 0, kWideWidth, kWideHeight};
    ASSERT_TRUE(m_pane->Create(nullptr, WS_POPUP, &rect));
    m_library.Get()->GetMediaTree()->SelectNode(0);
    m_library.Get()->SetViewSource(0);
    m_pane->RefreshForLibraryView();
    m_pane->OnViewModeCommand(kLayoutDetailView);
    ASSERT_NE(List(), nullptr);
  }

  CThumbnailListView* List() const { return dynamic_cast<CThumbnailListView*>(m_pane->GetThumbnailView()); }

  std::vector<std::int32_t> ShownIds() const {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < m_pane->GetItemList()->GetCount(); ++i) ids.push_back(m_pane->GetItemList()->GetAt(i));
    return ids;
  }

  // The folder of each id.
  std::string FolderOf(std::int32_t id) const {
    std::string path;
    m_library.Get()->GetMediaPathAndKind(id, &path, nullptr);
    const std::string folder = path.substr(0, path.find_last_of('/'));
    return folder.substr(folder.find_last_of('/') + 1);
  }

  void ClickColumn(CThumbnailListView* list, int item) {
    NMHEADER click;
    click.hdr.idFrom = kListHeaderId;
    click.hdr.code = HDN_ITEMCLICK;
    click.iItem = item;
    list->SendMessage(WM_NOTIFY, kListHeaderId, reinterpret_cast<LPARAM>(&click));
  }

  // Every visible row lies under the one before it, at the left edge, and
  // shows the list's media of its index.
  void ExpectRowsOneUnderAnother(CThumbnailView* view) {
    const std::vector<CMediaThumbnailCell*> cells = view->GetVisibleCells();
    ASSERT_FALSE(cells.empty());
    int index = view->GetFirstVisibleIndex();
    for (std::size_t i = 0; i < cells.size(); ++i, ++index) {
      EXPECT_EQ(cells[i]->GetMediaId(), m_pane->GetItemList()->GetAt(index)) << index;
      EXPECT_EQ(cells[i]->GetRect().left, 0) << index;
      if (i > 0) {
        EXPECT_GE(cells[i]->GetRect().top, cells[i - 1]->GetRect().bottom) << index;
      }
    }
  }

  browser_test::TreeLibrary m_library;
  ListPaneHost m_host;
  std::unique_ptr<CMediaPane> m_pane;
};

TEST_F(MediaPaneListViewTest, AColumnSortShowsEveryRowFlatInTheSortMenusOrder) {
  AddPictures();
  struct Row {
    int column;
    UINT menu;
  };
  // Time and File Size, the detail layout's columns 1 and 2.
  const Row rows[] = {{1, kSortMenuTime}, {2, kSortMenuFileSize}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.column);
    OpenDetailView();
    CThumbnailListView* list = List();
    ASSERT_EQ(m_pane->GetItemList()->GetGroupCount(), 2);
    const std::vector<std::int32_t> before = ShownIds();
    ASSERT_EQ(before.size(), 28u);

    // The order the Sort menu gives.
    std::vector<std::int32_t> expected;
    ASSERT_TRUE(m_library.Get()->SortCurrent(static_cast<int>(row.menu - kSortMenuFileName), &expected, true, -1,
                                             false));
    ASSERT_EQ(expected.size(), 28u);
    ASSERT_NE(expected, before);

    ClickColumn(list, row.column);
    EXPECT_EQ(List(), list);
    EXPECT_EQ(ShownIds(), expected);
    EXPECT_EQ(list->IsUngrouped(), 1);
    EXPECT_EQ(list->GetSortColumn(), row.column);

    // On screen: one row per item right under the column header, in the
    // new order, as many as the window holds; the content holds all 28.
    ExpectRowsOneUnderAnother(list);
    EXPECT_EQ(list->GetFirstVisibleIndex(), 0);
    ASSERT_FALSE(list->GetVisibleCells().empty());
    EXPECT_EQ(list->GetVisibleCells().front()->GetRect().top, kListHeaderHeight);
    EXPECT_EQ(list->GetVisibleCells().front()->GetMediaId(), expected.front());
    EXPECT_EQ(list->GetExtent(kScrollBarVert), 28 * list->GetRowHeight() - 1);

    // The end of the list shows the last rows.
    list->SendMessage(WM_VSCROLL, kScrollBottom, 0);
    ExpectRowsOneUnderAnother(list);
    EXPECT_EQ(list->GetFirstVisibleIndex() + list->GetVisibleCount(), 28);
    m_pane.reset();
  }
  EXPECT_EQ(m_host.waits, 0);
}

TEST_F(MediaPaneListViewTest, AModuleSwitchFromTheDetailViewShowsItsItemsAtOnce) {
  AddPictures();
  // What the frame does to the pane when the Photo module comes back after
  // the Data module: the pane is hidden, the tree is refreshed (mode 3)
  // and the module's layout is set; the grid of the Photo module, or the
  // detail list again.
  for (const int layout : {0, 4}) {
    SCOPED_TRACE(layout);
    OpenDetailView();
    // Item 5 at the top, nothing selected.
    CThumbnailView* before = m_pane->GetThumbnailView();
    m_pane->GetItemList()->ClearMarks();
    before->SetScrollPos(kScrollBarVert, kGroupHeaderHeight + 5 * before->GetRowHeight(), TRUE);
    before->Redraw();
    ASSERT_EQ(before->GetFirstVisibleIndex(), 5);
    m_pane->ShowWindow(SW_HIDE);
    m_pane->Navigate(3);
    m_pane->SetLayout(layout, 0, 0);
    m_pane->ShowWindow(SW_SHOW);
    CThumbnailView* view = m_pane->GetThumbnailView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(List() != nullptr, layout == 4);
    EXPECT_EQ(m_pane->GetItemList()->GetCount(), 28);
    ASSERT_GT(view->GetVisibleCount(), 0);
    // The view reopens where it was: item 5 in its first row.
    EXPECT_LE(view->GetFirstVisibleIndex(), 5);
    EXPECT_LT(5, view->GetFirstVisibleIndex() + view->GetColumns().columns);
    EXPECT_EQ(view->GetVisibleCells().front()->GetMediaId(), m_pane->GetItemList()->GetAt(view->GetFirstVisibleIndex()));
    // The first visible item's picture is drawn: its middle in the grid,
    // its row's icon column in the list.
    const CMediaThumbnailCell& cell = *view->GetVisibleCells().front();
    const RECT picture = cell.GetThumbnailRect(false);
    const RECT probe = layout == 4 ? RECT{8, cell.GetRect().top + 2, 56, cell.GetRect().bottom}
                                   : RECT{(picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2,
                                          (picture.left + picture.right) / 2 + 1, (picture.top + picture.bottom) / 2 + 1};
    int drawn = 0;
    for (int x = probe.left; x < probe.right; ++x) {
      for (int y = probe.top; y < probe.bottom; ++y) drawn += PixelAt(*view->GetBackSurface(), x, y) == kWhite ? 0 : 1;
    }
    EXPECT_GT(drawn, 0);
    m_pane.reset();
  }
}

TEST_F(MediaPaneListViewTest, RowIconsStayInsideTheirRowsUnderTheRowLines) {
  AddPictures();
  OpenDetailView();
  CThumbnailListView* list = List();
  const CThumbnailLayout& layout = *m_pane->GetLayoutSet();
  CBaseImage& back = *list->GetBackSurface();
  // The icon's column: 8 pixels in, ThumbWidth wide.
  const int left = 8;
  const int right = 8 + layout.ThumbWidth;
  const std::vector<CMediaThumbnailCell*> cells = list->GetVisibleCells();
  ASSERT_GT(cells.size(), 3u);
  // Above the first row the group header's band is untouched.
  const RECT first = cells.front()->GetRect();
  for (int x = left; x < right; ++x) ASSERT_EQ(PixelAt(back, x, first.top - 1), kBand) << x;
  for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
    const RECT row = cells[i]->GetRect();
    // The lines between this row and the one above are whole across the
    // icon's column; the icon is drawn below them, inside the row.
    int drawn = 0;
    for (int x = left; x < right; ++x) {
      ASSERT_EQ(PixelAt(back, x, row.top), kLine1) << i << " " << x;
      ASSERT_EQ(PixelAt(back, x, row.top + 1), kLine2) << i << " " << x;
      for (int y = row.top + 2; y < row.bottom; ++y) drawn += PixelAt(back, x, y) == kWhite ? 0 : 1;
    }
    EXPECT_GT(drawn, layout.ThumbWidth * layout.ThumbHeight / 2) << i;
  }
}

TEST_F(MediaPaneListViewTest, RowsAndTheirLinesFollowAResizedColumn) {
  AddPictures();
  OpenDetailView();
  CThumbnailListView* list = List();
  CSkinHeaderCtrl* header = list->GetHeader();
  ASSERT_NE(header, nullptr);
  RECT column{};
  ASSERT_TRUE(header->GetItemRect(0, &column));
  ASSERT_EQ(column.right, 240);
  // The columns end at 550; the name column's divider is dragged 200 to the
  // right.
  const auto at = [](int x) { return MAKELPARAM(static_cast<WORD>(x), 10); };
  header->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(240));
  header->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at(340));
  header->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at(440));
  header->SendMessage(WM_LBUTTONUP, 0, at(440));
  ASSERT_TRUE(header->GetItemRect(0, &column));
  ASSERT_EQ(column.right, 440);
  const int end = 750;

  const CThumbnailLayout& layout = *m_pane->GetLayoutSet();
  EXPECT_EQ(layout.GetLines()[1]->PosX, 440);
  CBaseImage& back = *list->GetBackSurface();
  const std::vector<CMediaThumbnailCell*> cells = list->GetVisibleCells();
  ASSERT_GT(cells.size(), 3u);
  for (std::size_t i = 1; i + 1 < cells.size(); ++i) {
    const RECT row = cells[i]->GetRect();
    // The row spans the columns, and its lines end where they end.
    EXPECT_EQ(row.right, end) << i;
    EXPECT_EQ(PixelAt(back, end - 10, row.top), kLine1) << i;
    EXPECT_EQ(PixelAt(back, end - 10, row.top + 1), kLine2) << i;
    EXPECT_EQ(PixelAt(back, end + 10, row.top), kWhite) << i;
    EXPECT_EQ(PixelAt(back, end, (row.top + row.bottom) / 2), kLine1) << i;
    // Nothing of the time moved to the right is left in its old place, and
    // it is drawn in its new one.
    int dark = 0;
    for (int x = 248; x < 430; ++x) {
      for (int y = row.top + 12; y < row.top + 28; ++y) dark += PixelAt(back, x, y).r < 128 ? 1 : 0;
    }
    EXPECT_EQ(dark, 0) << i;
    for (int x = 448; x < 540; ++x) {
      for (int y = row.top + 12; y < row.top + 28; ++y) dark += PixelAt(back, x, y).r < 128 ? 1 : 0;
    }
    EXPECT_GT(dark, 0) << i;
  }
  // A click on the widened part of a row picks that row.
  const RECT row = cells[2]->GetRect();
  EXPECT_EQ(list->HitTest(end - 20, (row.top + row.bottom) / 2), list->GetFirstVisibleIndex() + 2);
  EXPECT_EQ(list->HitTest(end + 20, (row.top + row.bottom) / 2), -1);
}

TEST_F(MediaPaneListViewTest, LabelledFieldTextsHaveOneBlankAfterTheLabel) {
  CFileInfoTextProviders providers;
  providers.fieldLabel = [](int id, std::string& label) {
    if (id == 263) label = "Duration";
    if (id == 264) label = "Resolution";
  };
  providers.audioText = [](std::string& format, std::string& mono, std::string& stereo, std::string& none,
                           std::string& label) {
    format = "%dHZ,%dBits";
    mono = "Mono";
    stereo = "Stereo";
    none = "No Audio";
    label = "Audio";
  };
  const CFileInfoTextProviders previous = SetFileInfoTextProviders(providers);
  CMediaFileInfo info(m_library.Folder().Media("big.jpg"));
  info.m_width = 2400;
  info.m_height = 1800;
  info.m_duration = 65'000;
  info.m_sampleRate = 44100;
  info.m_bitsPerSample = 16;
  info.m_channels = 2;
  info.m_caption = "Note:  two blanks";
  // A media's id is its record's index.
  const std::int32_t id = m_library.Get()->GetMediaTable()->AddRecord(kMediaKindVideo, info, nullptr);
  ASSERT_GE(id, 0);

  struct Row {
    int field;
    int format;
    const char* text;
  };
  const Row rows[] = {
      {264, 2, "Resolution: 2400x1800"},
      {263, 2, "Duration: 00:01:05"},
      {261, 2, "Audio: 44100HZ,16Bits,Stereo"},
      {264, 0, "2400x1800"},
      {263, 0, "00:01:05"},
      {268, 2, "Note:  two blanks"},  // the user's own text stays as it is
  };
  const std::string path = (corvala::testing::MakeTempDir("media_pane_list_texts") / "layout.cfg").string();
  CThumbnailLayout layout(path, "thumbnail", 0);
  for (std::size_t i = 0; i < std::size(rows); ++i) layout.SetField(static_cast<int>(i), rows[i].field, rows[i].format);
  layout.GetFieldTexts(id, *m_library.Get(), nullptr);
  SetFileInfoTextProviders(previous);
  ASSERT_EQ(layout.GetLines().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(layout.GetLines()[i]->text, rows[i].text) << i;
}

}  // namespace
