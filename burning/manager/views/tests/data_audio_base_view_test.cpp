// The project list bases offscreen: the composite drag picture of scattered
// rows, an internal drag ending in DropAtIndex (and a right press ending it
// without), the sort column toggle and its shaded band, the keys (Ctrl+V
// only in the lists that take pastes, Ctrl+A everywhere, Delete), the
// selection count sent to the parent, file drops, and the audio lists'
// stripes and insertion line.

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "browser/collection/collection_messages.h"
#include "burning/manager/views/audio_base_view.h"
#include "burning/manager/views/data_base_view.h"
#include "burning/manager/views/drag_image.h"
#include "platform/ui/controls/header_ctrl.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Records what the views send their parent.
class RecordingParent : public CWindow {
 public:
  std::vector<LPARAM> selectionCounts;
  int changes = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COLLECTION_SELCHANGE) selectionCounts.push_back(lParam);
    if (message == WM_COLLECTION_CHANGED) ++changes;
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// Rows from a list of names; records the calls the base makes.
template <class Base>
class RecordingView : public Base {
 public:
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> added;
  std::vector<int> drops;
  int pastes = 0;
  int refills = 0;

  int Refill() override {
    ++refills;
    this->DeleteAllItems();
    for (const std::string& name : names) {
      const int row = this->InsertItem(this->GetItemCount(), name);
      this->SetItemText(row, 1, "03:25.00");
    }
    return 1;
  }
  int AddDroppedFiles(const std::vector<BYTE>& drop) override {
    added.push_back(ParseDropFiles(drop).value_or(std::vector<std::string>{}));
    return static_cast<int>(added.back().size());
  }
  void DropAtIndex(int index) override { drops.push_back(index); }
  void Paste() override {
    ++pastes;
    Base::Paste();
  }
  using Base::OnTimer;
};

class FileListView : public RecordingView<CDataBaseView> {};
class TrackListView : public RecordingView<CAudioBaseView> {
 public:
  int IsAcceptableFile(const std::string&) override { return 1; }
};

template <class View>
class ViewFixture {
 public:
  ViewFixture() {
    EXPECT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 420, 300}));
    EXPECT_TRUE(view.Create(&parent, WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 420, 300}, 4001));
    view.InsertColumn(0, "Name", LVCFMT_LEFT, 150);
    view.InsertColumn(1, "Length", LVCFMT_RIGHT, 100);
    view.InsertColumn(2, "Path", LVCFMT_LEFT, 120);
    view.InitView();
    view.names = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
    view.Refill();
  }
  // The client point in the middle of a row's first column.
  POINT RowPoint(int row) const {
    RECT rect{};
    view.GetItemRect(row, &rect);
    return POINT{60, (rect.top + rect.bottom) / 2};
  }
  void Select(std::initializer_list<int> rows) {
    view.SetItemState(-1, 0, LVIS_SELECTED);
    for (int row : rows) view.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  }
  void Mouse(UINT message, POINT point, WPARAM keys) {
    view.SendMessage(message, keys, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
  }

  RecordingParent parent;
  View view;
};

bool IsGrayText(COLORREF colour) { return colour == GetSysColor(COLOR_GRAYTEXT); }

// True when some pixel of the band of rows [top, bottom) is not the fill.
bool BandHasInk(const CDragImage& image, int top, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (!IsGrayText(image.GetPixel(x, y))) return true;
    }
  }
  return false;
}

TEST(DataAudioBaseViewTest, DragPictureHoldsTheScatteredRowsAtTheirPlaces) {
  ViewFixture<FileListView> f;
  f.Select({1, 3, 5});
  POINT hotSpot{};
  std::unique_ptr<CDragImage> image = f.view.CreateDragImage(&hotSpot);
  ASSERT_TRUE(image);
  const int row = CListCtrl::kRowHeight;
  // From the top of row 1 to the bottom of row 5, as wide as the columns.
  EXPECT_EQ(image->GetWidth(), 370);
  EXPECT_EQ(image->GetHeight(), 5 * row);
  EXPECT_EQ(image->GetMaskColor(), CDataAudioBaseView::kDragMask);
  // Rows 1, 3 and 5 drawn at offsets 0, 2 and 4 rows; rows 2 and 4 plain.
  const struct {
    int offset;
    bool ink;
  } bands[] = {{0, true}, {1, false}, {2, true}, {3, false}, {4, true}};
  for (const auto& band : bands) {
    EXPECT_EQ(BandHasInk(*image, band.offset * row, (band.offset + 1) * row), band.ink) << band.offset;
  }
  // Nothing selected: no picture.
  f.Select({});
  EXPECT_FALSE(f.view.CreateDragImage(&hotSpot));
}

TEST(DataAudioBaseViewTest, InternalDragEndsInDropAtIndexOrIsCancelledByTheRightButton) {
  ViewFixture<FileListView> f;
  f.Select({0, 2});
  // A press on a selected row keeps the selection; moving starts the drag.
  f.Mouse(WM_LBUTTONDOWN, f.RowPoint(2), MK_LBUTTON);
  EXPECT_EQ(f.view.GetSelectedCount(), 2u);
  POINT moved = f.RowPoint(4);
  f.Mouse(WM_MOUSEMOVE, moved, MK_LBUTTON);
  ASSERT_TRUE(f.view.GetRunningDragImage());
  EXPECT_TRUE(f.view.GetRunningDragImage()->IsDragging());
  EXPECT_EQ(GetCapture(), &f.view);
  f.Mouse(WM_LBUTTONUP, moved, 0);
  EXPECT_FALSE(f.view.GetRunningDragImage());
  EXPECT_NE(GetCapture(), &f.view);
  ASSERT_EQ(f.view.drops.size(), 1u);
  EXPECT_EQ(f.view.drops[0], -1);  // the file list shows no insertion index
  EXPECT_EQ(f.view.GetSelectedCount(), 2u);

  f.Mouse(WM_LBUTTONDOWN, f.RowPoint(0), MK_LBUTTON);
  f.Mouse(WM_MOUSEMOVE, f.RowPoint(3), MK_LBUTTON);
  ASSERT_TRUE(f.view.GetRunningDragImage());
  f.Mouse(WM_RBUTTONDOWN, f.RowPoint(3), MK_RBUTTON);
  EXPECT_FALSE(f.view.GetRunningDragImage());
  EXPECT_EQ(f.view.drops.size(), 1u);

  // A press and release without moving narrows the selection to the row.
  f.Select({0, 2});
  f.Mouse(WM_LBUTTONDOWN, f.RowPoint(2), MK_LBUTTON);
  f.Mouse(WM_LBUTTONUP, f.RowPoint(2), 0);
  EXPECT_EQ(f.view.GetSelectedCount(), 1u);
  EXPECT_EQ(f.view.GetNextItem(-1, LVNI_SELECTED), 2);
  // The click told the parent: one row selected.
  ASSERT_FALSE(f.parent.selectionCounts.empty());
  EXPECT_EQ(f.parent.selectionCounts.back(), 1);
}

TEST(DataAudioBaseViewTest, ColumnClicksToggleTheSortAndShadeItsBand) {
  ViewFixture<FileListView> f;
  CHeaderCtrl* header = f.view.GetHeaderCtrl();
  ASSERT_TRUE(header);
  EXPECT_EQ(header, &f.view.GetSkinHeader());
  const auto click = [&](int column) {
    NMHEADER notice;
    notice.hdr.hwndFrom = header->GetSafeHwnd();
    notice.hdr.code = HDN_ITEMCLICK;
    notice.iItem = column;
    f.view.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
    return f.view.GetSortState();
  };
  const struct {
    int column;
    int state;
  } steps[] = {{0, CDataBaseView::kDescending}, {0, 0}, {2, 2}, {2, 2 | CDataBaseView::kDescending}, {1, 1}};
  for (const auto& step : steps) EXPECT_EQ(click(step.column), step.state) << step.column;

  ASSERT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  // Sorted by column 1 (x 150..250): its band below the rows is shaded.
  QImage image = GrabWindowImage(f.view);
  const int below = CHeaderCtrl::kHeight + 7 * CListCtrl::kRowHeight + 5;
  EXPECT_EQ(image.pixelColor(200, below), QColor(0xF7, 0xF7, 0xF7));
  EXPECT_EQ(image.pixelColor(100, below), QColor(255, 255, 255));
  EXPECT_EQ(image.pixelColor(300, below), QColor(255, 255, 255));
  // Column 0's band starts 20 pixels in.
  click(0);
  image = GrabWindowImage(f.view);
  EXPECT_EQ(image.pixelColor(10, below), QColor(255, 255, 255));
  EXPECT_EQ(image.pixelColor(30, below), QColor(0xF7, 0xF7, 0xF7));
}

TEST(DataAudioBaseViewTest, PasteOnlyInListsThatTakeItAndSelectAllEverywhere) {
  const struct {
    int code;
    bool pastes;
  } cases[] = {{33, true}, {37, true}, {193, true}, {194, true}, {197, true}, {34, false}, {35, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ViewFixture<FileListView> f;
    f.view.SetProjectCode(c.code);
    f.view.SendMessage(WM_CHAR, 22, 1);
    EXPECT_EQ(f.view.pastes, c.pastes ? 1 : 0);
    f.parent.selectionCounts.clear();
    f.view.SendMessage(WM_CHAR, 1, 1);
    EXPECT_EQ(f.view.GetSelectedCount(), 6u);
    ASSERT_EQ(f.parent.selectionCounts.size(), 1u);
    EXPECT_EQ(f.parent.selectionCounts[0], 6);
  }
}

TEST(DataAudioBaseViewTest, PasteAddsTheClipboardFilesUnlessReadOnly) {
  ViewFixture<FileListView> f;
  auto source = std::make_unique<COleDataSource>();
  source->CacheGlobalData(CF_HDROP, BuildDropFiles({"/music/a.mp3", "/music/b.wav"}));
  COleDataSource::SetClipboard(std::move(source));
  f.view.SetProjectCode(33);
  f.view.SetReadOnly(1);
  f.view.SendMessage(WM_CHAR, 22, 1);
  EXPECT_TRUE(f.view.added.empty());
  f.view.SetReadOnly(0);
  f.view.SendMessage(WM_CHAR, 22, 1);
  ASSERT_EQ(f.view.added.size(), 1u);
  EXPECT_EQ(f.view.added[0], (std::vector<std::string>{"/music/a.mp3", "/music/b.wav"}));
}

TEST(DataAudioBaseViewTest, DeleteRefillsAndReportsTheSelection) {
  ViewFixture<FileListView> f;
  f.Select({1, 2});
  f.view.names = {"alpha"};
  const int before = f.view.refills;
  f.parent.selectionCounts.clear();
  f.view.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(f.view.refills, before + 1);
  EXPECT_EQ(f.view.GetItemCount(), 1);
  ASSERT_FALSE(f.parent.selectionCounts.empty());
  EXPECT_EQ(f.parent.selectionCounts.back(), 0);
  f.view.NotifyChanged();
  EXPECT_EQ(f.parent.changes, 1);
}

TEST(DataAudioBaseViewTest, FileDropsAreTakenOnlyWithAFileList) {
  ViewFixture<FileListView> f;
  CDragDropDriver driver;
  const std::map<CLIPFORMAT, std::vector<BYTE>> files{{CF_HDROP, BuildDropFiles({"/music/c.wma"})}};
  EXPECT_EQ(driver.Enter(&f.view, files, f.RowPoint(1)), DROPEFFECT_COPY);
  EXPECT_EQ(driver.Over(f.RowPoint(2)), DROPEFFECT_COPY);
  EXPECT_EQ(driver.Drop(f.RowPoint(2)), DROPEFFECT_COPY);
  ASSERT_EQ(f.view.added.size(), 1u);
  EXPECT_EQ(f.view.added[0], std::vector<std::string>{"/music/c.wma"});

  const std::map<CLIPFORMAT, std::vector<BYTE>> text{{CF_TEXT, {'h', 'i', 0}}};
  EXPECT_EQ(driver.Enter(&f.view, text, f.RowPoint(1)), DROPEFFECT_NONE);
  EXPECT_EQ(driver.Drop(f.RowPoint(1)), DROPEFFECT_NONE);
  EXPECT_EQ(f.view.added.size(), 1u);
}

// ---- audio track lists ----------------------------------------------------------------------------------------

TEST(AudioBaseViewTest, RowsAndTheSpaceBelowAreStriped) {
  ViewFixture<TrackListView> f;
  EXPECT_EQ(f.view.GetRowHeight(), CListCtrl::kRowHeight);
  EXPECT_EQ(f.view.GetFirstRowRect().top, CHeaderCtrl::kHeight);
  const QImage image = GrabWindowImage(f.view);
  const QColor even(219, 236, 255);
  const QColor odd(245, 248, 253);
  // Six rows, then the stripes go on below them; x 400 is past the columns.
  for (int row = 0; row < 10; ++row) {
    const int y = CHeaderCtrl::kHeight + row * CListCtrl::kRowHeight + 2;
    for (int x : {400, 3}) EXPECT_EQ(image.pixelColor(x, y), row % 2 == 0 ? even : odd) << row << " at " << x;
  }
}

TEST(AudioBaseViewTest, InsertLineFollowsTheDragAndTheDropGoesToItsIndex) {
  ViewFixture<TrackListView> f;
  f.Select({0});
  f.Mouse(WM_LBUTTONDOWN, f.RowPoint(0), MK_LBUTTON);
  // The first move past the slack starts the drag; the line follows the next.
  f.Mouse(WM_MOUSEMOVE, POINT{90, f.RowPoint(0).y}, MK_LBUTTON);
  ASSERT_TRUE(f.view.GetRunningDragImage());
  EXPECT_EQ(f.view.GetDropIndex(), -1);
  const struct {
    POINT point;
    int index;
  } steps[] = {
      {f.RowPoint(3), 3},
      {f.RowPoint(1), 1},
      {POINT{60, CHeaderCtrl::kHeight + 8 * CListCtrl::kRowHeight}, 6},  // below the last row
  };
  for (const auto& step : steps) {
    f.Mouse(WM_MOUSEMOVE, step.point, MK_LBUTTON);
    ASSERT_TRUE(f.view.GetRunningDragImage());
    EXPECT_EQ(f.view.GetDropIndex(), step.index);
  }
  // The line lies at the bottom of the last row, black across the columns.
  QImage image = GrabWindowImage(f.view);
  const int lastBottom = CHeaderCtrl::kHeight + 6 * CListCtrl::kRowHeight - 1;
  EXPECT_EQ(image.pixelColor(200, lastBottom), QColor(0, 0, 0));
  f.Mouse(WM_MOUSEMOVE, f.RowPoint(2), MK_LBUTTON);
  image = GrabWindowImage(f.view);
  EXPECT_EQ(image.pixelColor(200, CHeaderCtrl::kHeight + 2 * CListCtrl::kRowHeight), QColor(0, 0, 0));
  EXPECT_NE(image.pixelColor(200, lastBottom), QColor(0, 0, 0));
  f.Mouse(WM_LBUTTONUP, f.RowPoint(2), 0);
  ASSERT_EQ(f.view.drops.size(), 1u);
  EXPECT_EQ(f.view.drops[0], 2);
  EXPECT_EQ(f.view.GetDropIndex(), -1);
}

TEST(AudioBaseViewTest, ScrollTimerEndsTheDragWhenTheCaptureIsGone) {
  ViewFixture<TrackListView> f;
  f.Select({0});
  f.Mouse(WM_LBUTTONDOWN, f.RowPoint(0), MK_LBUTTON);
  f.Mouse(WM_MOUSEMOVE, f.RowPoint(2), MK_LBUTTON);
  ASSERT_TRUE(f.view.GetRunningDragImage());
  ReleaseCapture();
  f.view.SendMessage(WM_TIMER, CAudioBaseView::kScrollTimer, 0);
  EXPECT_FALSE(f.view.GetRunningDragImage());
  EXPECT_TRUE(f.view.drops.empty());
}

}  // namespace
