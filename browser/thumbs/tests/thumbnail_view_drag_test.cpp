// The thumbnail view's drags and drops through the drag test driver: its
// own drags (flag, clipboard, the reorder drop and its no-move cases, the
// marker, ungrouped views, drags that end outside), auto-scroll by the
// view's timer, tag drops and files from outside.

#include "browser/thumbs/tests/thumbs_test_support.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"

namespace {

using thumbs_test::MessageRecorder;
using thumbs_test::ThumbsFixture;
using Step = CDragDropDriver::Step;
using Kind = CDragDropDriver::StepKind;

constexpr char kRefused[] =
    "Using drag & drop, you can change the media file's film roll, location, people, etc., but you cannot modify "
    "read-only attributes such as file type, date, etc..";

class ThumbnailDragTest : public ThumbsFixture {
 protected:
  // A press on the item and a move past the threshold: the drag runs the
  // driver's script.
  void DragFrom(int index) {
    const POINT p = CentreOf(index);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, p);
    Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{p.x + 6, p.y});
  }
  std::vector<Step> DropAt(POINT point) {
    return {Step{Kind::kEnter, m_view.get(), point}, Step{Kind::kOver, nullptr, point},
            Step{Kind::kDrop, nullptr, point}};
  }
  POINT CellPoint(int index, int dx, int dy) {
    const RECT r = m_view->GetVisibleCells().at(static_cast<std::size_t>(index - m_view->GetFirstVisibleIndex()))->GetRect();
    return POINT{r.left + dx, r.top + dy};
  }
};

TEST_F(ThumbnailDragTest, OwnDragCarriesTheFilesWithTheFlagSetOnlyMeanwhile) {
  Open(AddPictures(11), {{7, 6}, {8, 5}}, 430, 600);
  Select({1, 2});
  CDragDropDriver driver;
  bool flagDuring = false;
  driver.SetScript({});
  m_host.log.clear();
  DragFrom(1);
  ASSERT_EQ(driver.GetDragCount(), 1);
  const auto files = ParseDropFiles(driver.GetLastData().at(CF_HDROP));
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, (std::vector<std::string>{m_folder.Media("p1.jpg"), m_folder.Media("p2.jpg")}));
  EXPECT_EQ(driver.GetLastAllowed(), DROPEFFECT_COPY);
  EXPECT_EQ(m_host.Count("set 1"), 1);
  EXPECT_EQ(m_host.Count("clear 1"), 1);
  EXPECT_FALSE(m_host.IsDragFlagSet(BrowserDragKind::kThumbnailView));
  (void)flagDuring;
  // The clipboard holds the same list.
  COleDataObject clipboard;
  ASSERT_TRUE(clipboard.AttachClipboard());
  EXPECT_EQ(ParseDropFiles(clipboard.GetGlobalData(CF_HDROP)), files);
  // The drag never came over the view: only the anchor stays selected.
  EXPECT_EQ(Selected(), std::vector<int>{1});
  EXPECT_FALSE(m_view->IsButtonDown());
}

TEST(ThumbnailDragPictureTest, ThirtyTwoSquareCardsOnATransparentGround) {
  const std::vector<DWORD> picture = MakeThumbnailDragPicture();
  ASSERT_EQ(picture.size(), 32u * 32u);
  EXPECT_EQ(picture[0] >> 24, 0u);                // a transparent corner
  EXPECT_EQ(picture[16 * 32 + 16] >> 24, 0xFFu);  // the pointer over a card
  COleDataSource source;
  EXPECT_FALSE(source.SetDragPicture(32, 31, picture, POINT{16, 16}));
  EXPECT_FALSE(source.HasDragPicture());
  EXPECT_TRUE(source.SetDragPicture(32, 32, picture, POINT{16, 16}));
  EXPECT_TRUE(source.HasDragPicture());
}

TEST_F(ThumbnailDragTest, ReorderDropMovesOnlyWhereTheOrderChanges) {
  Open(AddPictures(11), {{7, 6}, {8, 5}}, 430, 600);
  CDragDropDriver driver;
  struct Case {
    const char* name;
    POINT point;
    bool attempted;
  };
  // Items 0-3 and 4-5 in group 7; 6-9 and 10 in group 8.
  const Case cases[] = {
      {"onto its own first item", CentreOf(1), false},
      {"just right of the anchor", CellPoint(1, 60, 40), false},
      {"left half of the next item", CellPoint(2, 20, 40), false},
      {"before item 4", CellPoint(4, 20, 40), true},
      {"right of the group's last item", CellPoint(5, 150, 40), true},
      {"into the other group", CellPoint(8, 20, 40), true},
      {"on a header band", POINT{200, m_view->GetHeaders()[1]->GetDrawnRect().top + 5}, false},
  };
  for (const Case& c : cases) {
    Select({1, 2});
    driver.SetScript(DropAt(c.point));
    MessageRecorder messages;
    DragFrom(1);
    EXPECT_EQ(messages.texts.size(), c.attempted ? 1u : 0u) << c.name;
    if (!messages.texts.empty()) {
      EXPECT_EQ(messages.texts[0], kRefused);
    }
    // The drag came back over the view: the selection stays.
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2})) << c.name;
  }
}

TEST_F(ThumbnailDragTest, InsertionPointsAndTheMarker) {
  Open(AddPictures(11), {{7, 6}, {8, 5}}, 430, 600);
  int index = 0;
  std::int32_t key = 0;
  m_view->GetInsertionPoint(CellPoint(5, 150, 40).x, CellPoint(5, 150, 40).y, &index, &key);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(key, 7);
  m_view->GetInsertionPoint(CellPoint(3, 80, 40).x, CellPoint(3, 80, 40).y, &index, &key);
  EXPECT_EQ(index, 4);  // right of the first row's last item: before the next row's first
  m_view->GetInsertionPoint(CellPoint(7, 20, 40).x, CellPoint(7, 20, 40).y, &index, &key);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(key, 8);
  const int headerY = m_view->GetHeaders()[1]->GetDrawnRect().top + 5;
  m_view->GetInsertionPoint(200, headerY, &index, &key);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(key, -1);
  // The marker of the view's own drag: 4 pixels wide, black, left of the cell.
  Select({1});
  Send(WM_LBUTTONDOWN, MK_LBUTTON, CentreOf(1));
  m_host.SetDragFlag(BrowserDragKind::kThumbnailView, true);
  CDragDropDriver driver;
  EXPECT_EQ(driver.Enter(m_view.get(), {{CF_HDROP, BuildDropFiles({"/x.jpg"})}}, CellPoint(8, 20, 40)),
            DROPEFFECT_COPY);
  EXPECT_EQ(m_view->GetMarkerIndex(), 8);
  const RECT marker = m_view->GetMarkerRect();
  EXPECT_EQ(marker.right - marker.left, 4);
  const RECT cell = m_view->GetVisibleCells()[8]->GetRect();
  EXPECT_EQ(marker.left, cell.left - m_view->GetSpacing() / 2);
  CBaseImage& back = *m_view->GetBackSurface();
  BYTE* bits = nullptr;
  ASSERT_TRUE(SUCCEEDED(back.LockBits(&bits)));
  const BYTE* p = bits + (marker.top + 10) * back.GetPitch() + (marker.left + 1) * back.GetBytesPerPixel();
  EXPECT_EQ(p[0] + p[1] + p[2], 0);
  back.UnlockBits();
  // Over the anchor itself no marker is drawn.
  driver.Over(CellPoint(1, 20, 40));
  EXPECT_EQ(m_view->GetMarkerRect().right - m_view->GetMarkerRect().left, 0);
  driver.Leave();
  EXPECT_EQ(m_view->GetMarkerIndex(), -1);
  m_host.SetDragFlag(BrowserDragKind::kThumbnailView, false);
  Send(WM_LBUTTONUP, 0, CentreOf(1));
}

TEST_F(ThumbnailDragTest, UngroupedViewsShowNoMarkerButStillCarryFiles) {
  Open(AddPictures(6));
  Select({0, 1});
  CDragDropDriver driver;
  driver.SetScript(DropAt(CentreOf(4)));
  MessageRecorder messages;
  DragFrom(0);
  ASSERT_EQ(driver.GetDragCount(), 1);
  EXPECT_TRUE(driver.GetLastData().count(CF_HDROP));
  for (const DWORD answer : driver.GetAnswers()) EXPECT_EQ(answer, DROPEFFECT_NONE);
  EXPECT_EQ(m_view->GetMarkerIndex(), -1);
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(m_host.Count("tree 0"), 0);
}

TEST_F(ThumbnailDragTest, OwnDragScrollsOnlyAfterTheTimerAndOneRowPerTick) {
  Open(AddPictures(40), {{7, 40}}, 430, 200);
  m_view->SendMessage(WM_VSCROLL, kScrollBottom, 0);
  const int bottom = Position();
  ASSERT_GT(bottom, 200);
  const int first = m_view->GetFirstVisibleIndex() + 4;
  Select({first});
  Send(WM_LBUTTONDOWN, MK_LBUTTON, CentreOf(first));
  m_host.SetDragFlag(BrowserDragKind::kThumbnailView, true);
  CDragDropDriver driver;
  const std::map<CLIPFORMAT, std::vector<BYTE>> data{{CF_HDROP, BuildDropFiles({"/x.jpg"})}};
  driver.Enter(m_view.get(), data, POINT{200, 100});
  driver.Over(POINT{200, 3});  // starts the 400 ms timer
  driver.Over(POINT{200, 3});  // the 220 ms period from now on; no tick yet
  EXPECT_EQ(Position(), bottom);
  m_view->SendMessage(WM_TIMER, kDragScrollTimer, 0);
  driver.Over(POINT{200, 3});
  const int once = Position();
  EXPECT_LT(once, bottom);
  driver.Over(POINT{200, 3});  // no new tick: no step
  EXPECT_EQ(Position(), once);
  m_view->SendMessage(WM_TIMER, kDragScrollTimer, 0);
  driver.Over(POINT{200, 3});
  EXPECT_LT(Position(), once);
  driver.Leave();
  m_host.SetDragFlag(BrowserDragKind::kThumbnailView, false);
  Send(WM_LBUTTONUP, 0, POINT{200, 100});
  // Files from outside never scroll the view.
  const int before = Position();
  driver.Enter(m_view.get(), data, POINT{200, 100});
  for (int i = 0; i < 3; ++i) {
    driver.Over(POINT{200, 3});
    m_view->SendMessage(WM_TIMER, kDragScrollTimer, 0);
  }
  driver.Leave();
  EXPECT_EQ(Position(), before);
}

TEST_F(ThumbnailDragTest, TagDropsAndFilesFromOutside) {
  Open(AddPictures(4));
  CDragDropDriver driver;
  m_host.SetDragFlag(BrowserDragKind::kTagTree, true);
  Select({1, 2});
  EXPECT_EQ(driver.Enter(m_view.get(), {}, CentreOf(3)), DROPEFFECT_COPY);
  EXPECT_EQ(driver.Drop(CentreOf(3)), DROPEFFECT_COPY);
  EXPECT_EQ(Selected(), std::vector<int>{3});
  EXPECT_EQ(m_host.Count("field 3 -1 -1"), 1);
  Select({1, 2});
  driver.Enter(m_view.get(), {}, CentreOf(2));
  driver.Drop(CentreOf(2));
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
  EXPECT_EQ(m_host.Count("field -1 -1 -1"), 1);
  m_host.SetDragFlag(BrowserDragKind::kTagTree, false);
  // Outside files: only CF_HDROP is taken, and imported.
  EXPECT_EQ(driver.Enter(m_view.get(), {{CF_TEXT, {'a', 0}}}, POINT{50, 50}), DROPEFFECT_NONE);
  driver.Leave();
  EXPECT_EQ(driver.Enter(m_view.get(), {{CF_HDROP, BuildDropFiles({"/in/a.jpg", "/in/b.jpg"})}}, POINT{50, 50}),
            DROPEFFECT_COPY);
  EXPECT_EQ(driver.Drop(POINT{50, 50}), DROPEFFECT_COPY);
  EXPECT_EQ(m_host.Count("import /in/a.jpg"), 1);
  EXPECT_EQ(m_host.Count("import /in/b.jpg"), 1);
}

}  // namespace
