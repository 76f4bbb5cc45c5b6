// The album page views hosted in a plain parent window offscreen, over
// solid-colour pictures: layout, scrolling, drawing, the popup, selection
// by mouse and keys, dragging, commands, deletion and thumbnail notices.

#include <gtest/gtest.h>

#include <QCursor>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "browser/thumbs/thumbnail_loader.h"
#include "imaging/model/base_image.h"
#include "imaging/model/surface_image.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "print/album/album_page.h"
#include "print/album/album_photo_item.h"
#include "print/album/frame_edge_renderer.h"
#include "print/album/tests/album_draw_test_support.h"
#include "print/views/album_page_list_view.h"
#include "print/views/album_template_list_view.h"
#include "print/views/album_view_registry.h"
#include "resources/strings/string_table.h"
#include "testing/ui/event_loop.h"

namespace {

using album_test::AlbumFixtureHost;
using album_test::Near;

// Colours here are 0xRRGGBB, the order BackPixel builds, and not the 0xBBGGRR order of a COLORREF.
constexpr DWORD kRed = 0xFF0000;
constexpr DWORD kBlue = 0x0000FF;
constexpr DWORD kWhite = 0xFFFFFF;
// The page: 400 x 300, two rows of three 100 x 80 frames.
constexpr int kPageW = 400;
constexpr int kPageH = 300;

// Frame i in page coordinates, in reading order with a 30 pixel gap between columns and 50 between
// rows. Frame 4 is column 1, row 1: {150, 160, 250, 240}. The probe points and expected results of
// the tests are worked out from these numbers.
RECT FrameRect(int i) {
  const int column = i % 3, row = i / 3;
  return RECT{20 + 130 * column, 30 + 130 * row, 120 + 130 * column, 110 + 130 * row};
}

// Gives the edge renderer no records and no pictures, so the tests draw without edge files.
class NoEdges : public IEdgeTemplateSource {
 public:
  std::vector<EdgeRecord> LoadRecords() override { return {}; }
  std::unique_ptr<CBaseImage> LoadPicture(int, bool) override { return nullptr; }
};

// The parent: records the page-changed notices.
class RecordingParent : public CWindow {
 public:
  int pageChanged = 0;

 protected:
  // The notice is counted and ends here; other messages take the normal path of the base class.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_ALBUM_PAGE_CHANGED) {
      ++pageChanged;
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// Keeps the arguments of the last call and a running count. The removed ids are copied, so a test
// can look at them after the view's call has returned.
class RecordingOwner : public IAlbumViewOwner {
 public:
  void OnPagesChanged(int projectType, const MediaIdBuffer& removed) override {
    ++calls;
    lastType = projectType;
    lastRemoved = removed;
  }
  int calls = 0;
  int lastType = 0;
  MediaIdBuffer lastRemoved;
};

// The fixture holds one page list and at most one view over it. The view's pages point into the
// list, so a test that replaces or rebuilds the list must first drop the view or make it release
// its page.
class AlbumViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_host.GetMediaLibrary(), nullptr);
    m_red = m_host.AddPicture("red.jpg", 160, 128, QColor(255, 0, 0));
    ASSERT_GE(m_red, 0);
    m_template.Width = kPageW;
    m_template.Height = kPageH;
    // Six photos a page, matching the six frames added below; BuildPages counts on this to get
    // whole pages.
    m_template.MediaNumber = 6;
    for (int i = 0; i < 6; ++i) {
      auto frame = std::make_unique<CAlbumFrame>();
      frame->frameRect = FrameRect(i);
      // The photo rectangle is relative to its frame and fills it, so a probe inside a frame meets
      // the photo's colour.
      frame->photoRect = RECT{0, 0, 100, 80};
      frame->edgeStyle = 0x100;
      m_template.frames.SetAtGrow(std::move(frame), -1);
    }
    m_parent = std::make_unique<RecordingParent>();
    ASSERT_TRUE(m_parent->Create(nullptr, WS_POPUP, RECT{0, 0, 800, 600}, 0));
    // Message boxes would block the test. This handler notes the text and answers at once with
    // m_answer; the handler it replaces is kept for TearDown.
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      m_questions.push_back(text);
      return m_answer;
    });
  }
  void TearDown() override {
    // The view is a child window of the parent, so it goes first. The handler captures this
    // fixture and has to be taken out before the fixture is gone.
    m_view.reset();
    m_parent.reset();
    SetMessageBoxHandler(m_previousBox);
  }

  // `pages` pages of six frames of the red picture.
  void BuildPages(int pages) {
    // The buffer begins with the number of ids, followed by the ids themselves: for 3 pages it
    // holds 18 and then 18 times the red picture. The owner's removed buffer has the same layout.
    MediaIdBuffer ids{6 * pages};
    for (int i = 0; i < 6 * pages; ++i) ids.push_back(m_red);
    ASSERT_EQ(m_list->Build(ids, &m_template, 1), 1);
  }

  // Creates a view over m_list and leaves it in m_view, which owns it. With pages = 0 the list is
  // taken as it stands, so a test can prepare it first or show an empty album. The list and owner
  // are set before the window is created; scroll bars and the first page follow once there is a
  // client area.
  template <class View>
  View* MakeView(int width = 600, int height = 500, int pages = 3) {
    if (pages > 0) BuildPages(pages);
    auto view = std::make_unique<View>(&m_host, std::make_unique<CFrameEdgeRenderer>(std::make_unique<NoEdges>()));
    view->SetItemList(m_list.get());
    view->SetOwner(&m_owner);
    EXPECT_TRUE(view->CreateAlbumView(m_parent.get(), RECT{0, 0, width, height}, 1));
    view->UpdateScrollBars();
    view->ScrollToTop(1);
    // Taken before the move, because m_view knows just the base class and callers want the
    // concrete type.
    View* raw = view.get();
    m_view = std::move(view);
    return raw;
  }

  // Reads a pixel of the view's back surface at client coordinates as 0xRRGGBB. The bytes lie in
  // memory as blue, green, red. On failure it returns 0xFFFFFFFF, which no 24-bit colour can
  // equal, so a missing surface fails the comparison rather than passing as white.
  DWORD BackPixel(int x, int y) {
    auto* back = dynamic_cast<CRgbSurfaceImage*>(m_view->GetBackSurface());
    if (back == nullptr) return 0xFFFFFFFF;
    BYTE* bits = nullptr;
    if (back->LockBits(&bits) != S_OK) return 0xFFFFFFFF;
    const BYTE* p = bits + y * back->GetPitch() + x * 4;
    const DWORD value = (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[0];
    back->UnlockBits();
    return value;
  }

  // A point of frame i of the shown page, in client coordinates.
  POINT FramePoint(int i, int dx = 50, int dy = 40) {
    // Works from the original FrameRect and not from the frame's present place, so after a move or
    // resize the point may miss the frame. The default offset is the middle of a 100 x 80 frame.
    // In a 600 x 500 client the page starts at (100, 100), so frame 4 gives (300, 300).
    const RECT page = m_view->GetPageRect();
    const RECT f = FrameRect(i);
    return POINT{page.left + f.left + dx, page.top + f.top + dy};
  }
  // SendMessage returns after the view has handled the message, so results can be checked on the
  // next line.
  void Mouse(UINT message, UINT flags, POINT p) { m_view->SendMessage(message, flags, MakePointLParam(p.x, p.y)); }
  void Click(POINT p, UINT keys = 0) {
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON | keys, p);
    // The release carries the modifier keys without MK_LBUTTON, since the button is already up by
    // then.
    Mouse(WM_LBUTTONUP, keys, p);
  }
  // The position part of wParam is 0. Tests that move the thumb give its place through SetTrackPos
  // beforehand.
  void Scroll(WORD code) { m_view->SendMessage(WM_VSCROLL, code, 0); }
  // Lists the selected frames in ascending order, whatever order they were clicked in. It looks at
  // the first six frames of the page.
  std::vector<int> Selected(int page) {
    std::vector<int> selected;
    for (int i = 0; i < 6; ++i) {
      if (m_list->IsFrameSelected(page, i)) selected.push_back(i);
    }
    return selected;
  }

  // Views are given this object's address, so it is declared ahead of m_view and outlives it.
  AlbumFixtureHost m_host;
  CAlbumTemplate m_template;
  std::unique_ptr<CAlbumPageList> m_list = std::make_unique<CAlbumPageList>();
  RecordingOwner m_owner;
  std::unique_ptr<RecordingParent> m_parent;
  std::unique_ptr<CAlbumThumbnailView> m_view;
  std::int32_t m_red = -1;
  MessageBoxHandler m_previousBox;
  // Texts of the message boxes shown so far. Tests clear it before the step whose question they
  // want to check.
  std::vector<std::string> m_questions;
  int m_answer = IDYES;
};

// ---- layout and scrolling ----------------------------------------------------------------

TEST_F(AlbumViewsTest, MarginsAndScrollRangeFollowTheClient) {
  struct Case {
    int width, height;
    int top, left;
  };
  // Centring gives (600 - 400) / 2 = 100 and (500 - 300) / 2 = 100. The two axes change over at
  // different sizes. Across, the client must be wider than the page: 401 gives 0, 400 gives the
  // fixed margin 10. Down, it may be up to 10 pixels shorter: 305 gives 5 >> 1 = 2 and 290 still
  // gives -10 >> 1 = -5, but 289 gives 10.
  const Case cases[] = {
      {600, 500, 100, 100},  // room on both sides: centred
      {300, 200, 10, 10},    // smaller than the page
      {400, 305, 2, 10},     // not 10 pixels lower than the page: centred
      {401, 289, 10, 0},     // a page one pixel narrower: (401 - 400) >> 1
      {400, 290, (290 - 300) >> 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    m_view.reset();  // its pages point into the list
    m_list = std::make_unique<CAlbumPageList>();
    CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(c.width, c.height);
    EXPECT_EQ(view->GetTopMargin(), c.top);
    EXPECT_EQ(view->GetLeftMargin(), c.left);
    SCROLLINFO info;
    // The caller sets the mask to say which values it wants filled in.
    info.fMask = SIF_ALL;
    view->GetScrollBars().GetScrollInfo(SB_VERT, &info);
    EXPECT_EQ(info.nMin, 0);
    // The vertical bar counts pages and not pixels: three pages give the range 0 to 2 with a thumb
    // one page long.
    EXPECT_EQ(info.nMax, 2);
    EXPECT_EQ(info.nPage, 1u);
    view->GetScrollBars().GetScrollInfo(SB_HORZ, &info);
    // There is no horizontal scrolling, even where the page is larger than the client; such a page
    // is moved by panning.
    EXPECT_EQ(info.nMax, 0);
    const RECT page = view->GetPageRect();
    EXPECT_EQ(page.left, c.left);
    EXPECT_EQ(page.top, c.top);
  }
}

TEST_F(AlbumViewsTest, EveryScrollCodeMovesToItsPage) {
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, 4);
  struct Step {
    WORD code;
    int current;
    const char* counter;
  };
  // The steps run on from one another. At either end a further step is held: a line down on page 4
  // stays there, and so does a page up on page 1. Line and page codes both move by one page. The
  // last two codes come without a tracked thumb and leave the page as it is.
  const Step steps[] = {
      {SB_LINEDOWN, 1, "Page 2/4"}, {SB_PAGEDOWN, 2, "Page 3/4"}, {SB_LINEDOWN, 3, "Page 4/4"},
      {SB_LINEDOWN, 3, "Page 4/4"}, {SB_LINEUP, 2, "Page 3/4"},   {SB_PAGEUP, 1, "Page 2/4"},
      {SB_TOP, 0, "Page 1/4"},      {SB_PAGEUP, 0, "Page 1/4"},   {SB_BOTTOM, 3, "Page 4/4"},
      {SB_THUMBPOSITION, 3, "Page 4/4"}, {SB_ENDSCROLL, 3, "Page 4/4"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.code);
    Scroll(s.code);
    EXPECT_EQ(view->GetCurrent(), s.current);
    EXPECT_EQ(view->GetPageCounterText(), s.counter);
    // A null structure is refused with FALSE instead of being written through.
    EXPECT_EQ(view->GetScrollBars().GetScrollInfo(SB_VERT, nullptr), FALSE);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    view->GetScrollBars().GetScrollInfo(SB_VERT, &info);
    // The thumb has to follow moves that did not come from the bar itself, so position and current
    // page are compared after each step.
    EXPECT_EQ(info.nPos, s.current);
  }
  // The parent hears of each drawn page while the print task runs.
  PumpPending();
  // Just the arrival of a notice is checked, not how many came, as that depends on what the pump
  // gets to run.
  EXPECT_GT(m_parent->pageChanged, 0);
}

TEST_F(AlbumViewsTest, ViewTypesAndResets) {
  // The temporary owner lives to the end of the whole expression, so the cast pointer is still
  // valid when it is compared.
  EXPECT_NE(dynamic_cast<CAlbumPageListView*>(CAlbumThumbnailView::CreateForType(0, &m_host).get()), nullptr);
  for (int type : {1, 2}) {
    EXPECT_NE(dynamic_cast<CAlbumTemplateListView*>(CAlbumThumbnailView::CreateForType(type, &m_host).get()), nullptr);
  }
  // An unknown type gives null, which a caller has to check.
  EXPECT_EQ(CAlbumThumbnailView::CreateForType(3, &m_host), nullptr);
  CAlbumPageListView* view = MakeView<CAlbumPageListView>(600, 500, 2);
  EXPECT_NE(view->GetStyle() & WS_CHILD, 0u);
  Scroll(SB_LINEDOWN);
  ASSERT_NE(view->GetPage(), nullptr);
  // Closing drops the view's page, position and paper but leaves the list alone, which is why the
  // Refresh below can show page 1 of 2 again.
  view->CloseAll();
  EXPECT_EQ(view->GetPage(), nullptr);
  EXPECT_EQ(view->GetCurrent(), -1);
  EXPECT_EQ(view->GetPaperRect().right, 0);
  // Laid out again without a current page, the view starts at the first.
  view->Refresh(1, 0);
  EXPECT_EQ(view->GetCurrent(), 0);
  EXPECT_EQ(view->GetPageCounterText(), "Page 1/2");
}

TEST_F(AlbumViewsTest, AnEmptyAlbumShowsBackgroundOnlyAndIgnoresClicks) {
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, 0);
  EXPECT_EQ(view->GetPageCounterText(), "");
  EXPECT_EQ(view->GetPage(), nullptr);
  // The point (300, 250) lies inside the place a centred page would take, 100 to 500 by 100 to
  // 400, so a page drawn by mistake would show here.
  EXPECT_EQ(BackPixel(300, 250), kAlbumViewBackColor);
  Click(POINT{300, 250});
  // Started at 0 so that the -1 expected below shows that GetAnchor really wrote the values.
  int page = 0, item = 0, kind = 0;
  view->GetAnchor(&page, &item, &kind);
  EXPECT_EQ(page, -1);
  EXPECT_EQ(item, -1);
  // The template list view does not take a position without pages.
  m_view.reset();
  CAlbumThumbnailView* grid = MakeView<CAlbumTemplateListView>(600, 500, 0);
  EXPECT_EQ(grid->GetCurrent(), -1);
  EXPECT_EQ(BackPixel(300, 250), kAlbumViewBackColor);
}

TEST_F(AlbumViewsTest, ThePageIsDrawnOnItsPaper) {
  struct Case {
    bool pageList;
    int sheetW, sheetH, offsetX, offsetY;
    RECT paper;  // relative to the page's top-left
  };
  // Across, a 500 wide sheet around the 400 wide page starts at (400 - 500) / 2 = -50 and ends at
  // 450. A 380 wide one starts at the offset, -7, and ends at 373. Down, the offset applies in
  // both views: -20 to -20 + 360 = 340.
  const Case cases[] = {
      {true, 500, 360, 7, 20, {-50, -20, 450, 340}},  // wider: centred on the page
      {true, 380, 360, 7, 20, {-7, -20, 373, 340}},   // narrower: at the left offset
      {false, 500, 360, 7, 20, {-7, -20, 493, 340}},  // the template list: always the offset
      {true, 0, 360, 7, 20, {0, 0, 0, 0}},            // no sheet: no paper
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pageList << " " << c.sheetW);
    m_view.reset();
    m_view.reset();  // its pages point into the list
    m_list = std::make_unique<CAlbumPageList>();
    BuildPages(2);
    // The sheet is set before the view exists, so its first layout already uses it. The view is
    // then made with 0 pages to keep this list from being built again.
    m_list->SetMargins(c.sheetW, c.sheetH, c.offsetX, c.offsetY);
    CAlbumThumbnailView* view = c.pageList ? static_cast<CAlbumThumbnailView*>(MakeView<CAlbumPageListView>(700, 500, 0))
                                           : MakeView<CAlbumTemplateListView>(700, 500, 0);
    const RECT page = view->GetPageRect();
    const RECT paper = view->GetPaperRect();
    // An empty paper has no inside or border to probe, so the pixel checks are left out.
    if (c.sheetW == 0) {
      EXPECT_EQ(paper.right - paper.left, 0);
      continue;
    }
    EXPECT_EQ(paper.left - page.left, c.paper.left);
    EXPECT_EQ(paper.top - page.top, c.paper.top);
    EXPECT_EQ(paper.right - page.left, c.paper.right);
    EXPECT_EQ(paper.bottom - page.top, c.paper.bottom);
    // White around the page, the view's background beyond the paper.
    EXPECT_EQ(BackPixel(paper.left + 2, paper.top + 2), kWhite);
    // The two probes lie 2 pixels either side of the paper's left edge and above the page, which
    // begins 20 pixels further down.
    EXPECT_EQ(BackPixel(paper.left - 2, paper.top + 2), kAlbumViewBackColor);
    // Page point (70, 70) is inside frame 0, which covers 20 to 120 by 30 to 110. Near allows for
    // the small colour changes of JPEG.
    EXPECT_TRUE(Near(BackPixel(page.left + 70, page.top + 70), kRed));
  }
}

TEST_F(AlbumViewsTest, PicturesOfTheTemplateFollowThePagesPlace) {
  const std::string blue = m_host.MediaPath("blue.jpg");
  ASSERT_TRUE(album_test::WriteSolidJpeg(blue, 20, 20, QColor(0, 0, 255)));
  // The two pictures stand at x 150 and 210, below the frames, which end at y 240. Their order in
  // the template matters: the first is the one left out on the first page, the second the one left
  // out on the last.
  for (int i = 0; i < 2; ++i) {
    auto picture = std::make_unique<CAlbumPicture>();
    picture->path = blue;
    picture->rect = RECT{150 + 60 * i, 260, 170 + 60 * i, 280};
    m_template.pictures.SetAtGrow(std::move(picture), -1);
  }
  struct Case {
    int pages, page;
    bool first, last;
  };
  // Mode 3 (only page) shows neither, 2 (first) the last, 1 (last) the
  // first, 0 both.
  const Case cases[] = {{1, 0, false, false}, {3, 0, false, true}, {3, 1, true, true}, {3, 2, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pages << " " << c.page);
    m_view.reset();
    m_view.reset();  // its pages point into the list
    m_list = std::make_unique<CAlbumPageList>();
    CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, c.pages);
    for (int i = 0; i < c.page; ++i) Scroll(SB_LINEDOWN);
    const RECT page = view->GetPageRect();
    // The probes (160, 270) and (220, 270) are the middles of the two 20 x 20 pictures.
    EXPECT_EQ(Near(BackPixel(page.left + 160, page.top + 270), kBlue), c.first);
    EXPECT_EQ(Near(BackPixel(page.left + 220, page.top + 270), kBlue), c.last);
  }
}

// ---- the popup -----------------------------------------------------------------------------

TEST_F(AlbumViewsTest, ThePopupFollowsTheThumbInsideTheClient) {
  // The popup needs its frame and mask pictures from the host's UI folder. They are written before
  // the view is made; the test after this one shows what happens without them.
  std::filesystem::create_directories(m_host.GetUIFolder());
  ASSERT_TRUE(album_test::WriteSolidJpeg(m_host.GetUIFolder() + "/" + kAlbumPopupFrameFile, 160, 20, QColor(0, 255, 0)));
  ASSERT_TRUE(album_test::WriteSolidJpeg(m_host.GetUIFolder() + "/" + kAlbumPopupMaskFile, 160, 20, QColor(0, 0, 0)));
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, 3);
  m_parent->GetWidget();
  // Height: 20 + 32 + 300 x 160 / 400 = 172.
  struct Case {
    int cursorY;
    int top;
  };
  // The popup is centred on the pointer and then kept in the client. At 250 its top is 250 - 86 =
  // 164. At 30 it would be -56 and becomes 0. At 490 it would be 404 and end at 576, so it is
  // moved up to 500 - 172 = 328.
  const Case cases[] = {{250, 250 - 86}, {30, 0}, {490, 500 - 172}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursorY);
    POINT screen{300, c.cursorY};
    view->ClientToScreen(&screen);
    // The popup's height follows the real pointer, so the cursor is placed in screen coordinates
    // before the track message is sent.
    QCursor::setPos(screen.x, screen.y);
    // Scroll sends no position, so the page under the thumb, index 2, is handed over here.
    view->GetScrollBars().SetTrackPos(SB_VERT, 2);
    Scroll(SB_THUMBTRACK);
    ASSERT_TRUE(view->HasPreviewPopup());
    const RECT popup = view->GetPreviewPopupRect();
    // The popup stands against the client's right edge with a width of 176; just its top moves
    // with the pointer.
    EXPECT_EQ(popup.left, 600 - 176);
    EXPECT_EQ(popup.right, 600);
    EXPECT_EQ(popup.top, c.top);
    EXPECT_EQ(popup.bottom - popup.top, 172);
  }
  // The picture: the frame band on top, the page under it in the popup's
  // colour around.
  CBaseImage* image = view->GetPopupImage();
  ASSERT_NE(image, nullptr);
  // Tracking has already changed the current page; the release below need not choose it again.
  EXPECT_EQ(view->GetCurrent(), 2);
  SCROLLINFO info;
  info.fMask = SIF_POS;
  // Letting go of the thumb closes the popup and leaves the bar on the page that was tracked.
  Scroll(SB_THUMBPOSITION);
  EXPECT_FALSE(view->HasPreviewPopup());
  view->GetScrollBars().GetScrollInfo(SB_VERT, &info);
  EXPECT_EQ(info.nPos, 2);
  EXPECT_EQ(view->GetPageCounterText(), "Page 3/3");
}

TEST_F(AlbumViewsTest, WithoutThePopupPicturesTheThumbTrackIsNotPassedOn) {
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, 3);
  view->GetScrollBars().SetTrackPos(SB_VERT, 2);
  // Without the two pictures in the UI folder no popup can be made, and the whole track step is
  // dropped: the page and the counter stay at the first, although the thumb asks for index 2.
  Scroll(SB_THUMBTRACK);
  EXPECT_FALSE(view->HasPreviewPopup());
  EXPECT_EQ(view->GetCurrent(), 0);
  EXPECT_EQ(view->GetPageCounterText(), "Page 1/3");
}

// ---- selection ------------------------------------------------------------------------------

TEST_F(AlbumViewsTest, ClicksCtrlAndShiftSelectFrames) {
  MakeView<CAlbumPageListView>(600, 500, 2);
  CDragDropDriver driver;  // no drag: each press is a plain click
  struct Step {
    int frame;
    UINT keys;
    std::vector<int> selected;
  };
  // The steps build on one another. Ctrl toggles a frame, so the second Ctrl click on 4 takes it
  // out again. The Ctrl click on 2 makes 2 the anchor. Shift replaces the selection with the run
  // from the anchor and does not move the anchor, so a Shift click on 0 after the one on 5 gives 0
  // to 2.
  const Step steps[] = {
      {1, 0, {1}},
      {4, MK_CONTROL, {1, 4}},
      {4, MK_CONTROL, {1}},
      {2, MK_CONTROL, {1, 2}},
      {5, MK_SHIFT, {2, 3, 4, 5}},  // from the anchor (2) to 5, reading order
      {0, MK_SHIFT, {0, 1, 2}},
      {3, 0, {3}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.frame << " " << s.keys);
    Click(FramePoint(s.frame), s.keys);
    EXPECT_EQ(Selected(0), s.selected);
  }
}

TEST_F(AlbumViewsTest, ShiftWithATextAnchorOrOnAnotherPageAddsNothing) {
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, 2);
  CDragDropDriver driver;
  Click(FramePoint(0));
  Scroll(SB_LINEDOWN);
  // The anchor is frame 0 of page 0 while this click is on page 1. No run can join them, so the
  // old selection is cleared and nothing takes its place.
  Click(FramePoint(2), MK_SHIFT);
  EXPECT_TRUE(Selected(0).empty());
  EXPECT_TRUE(Selected(1).empty());
  int page = 0, item = 0, kind = 0;
  view->GetAnchor(&page, &item, &kind);
  EXPECT_EQ(page, 0);  // the anchor stays
}

TEST_F(AlbumViewsTest, APlainClickOnOneOfSeveralSelectedKeepsOnlyIt) {
  CAlbumPageListView* view = MakeView<CAlbumPageListView>(600, 500, 1);
  CDragDropDriver driver;
  Click(FramePoint(0));
  Click(FramePoint(1), MK_CONTROL);
  Click(FramePoint(2), MK_CONTROL);
  EXPECT_EQ(Selected(0), (std::vector<int>{0, 1, 2}));
  // The press falls on a frame that is already selected, so it must keep the three for a possible
  // drag. As nothing is dragged, the click ends with that frame alone.
  Click(FramePoint(1));
  EXPECT_EQ(Selected(0), (std::vector<int>{1}));
  EXPECT_EQ(driver.GetDragCount(), 2);  // the plain clicks
  // Moving is the one effect the view offers, which is why a Ctrl drag, asking for a copy, is
  // refused.
  EXPECT_EQ(driver.GetLastAllowed(), DROPEFFECT_MOVE);
  // The tracker lies around the anchor frame.
  const RECT tracker = view->GetTrackerRect();
  // Offsets of 0 give the frame's corner in client coordinates: (100 + 150, 100 + 30) = (250,
  // 130).
  const POINT at = FramePoint(1, 0, 0);
  EXPECT_EQ(tracker.left, at.x);
  EXPECT_EQ(tracker.top, at.y);
}

TEST_F(AlbumViewsTest, TheBandSelectsTheFramesItMeets) {
  MakeView<CAlbumPageListView>(600, 500, 1);
  const RECT page = m_view->GetPageRect();
  // The band must start on empty page: (5, 5) lies before frame 0, which begins at (20, 30).
  const POINT from{page.left + 5, page.top + 5};
  // This is page point (160, 170). The band from (5, 5) just enters frame 4 at (150, 160) and
  // stops short of the third column at 280, so frames 2 and 5 stay out.
  const POINT to = FramePoint(4, 10, 10);  // meets 0, 1, 3 and 4
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, from);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, to);
  // Frames under the band are shown selected before the release.
  EXPECT_TRUE(Near(BackPixel(FramePoint(4, 1, 50).x, FramePoint(4, 1, 50).y), 0x2BD0FF, 40));
  // The look under the band is a preview; the list's selection changes on release. The probe above
  // sits at page y 210, below the band's end at 170, so it sees the frame's own look and not the
  // band's outline.
  EXPECT_TRUE(Selected(0).empty());
  Mouse(WM_LBUTTONUP, 0, to);
  EXPECT_EQ(Selected(0), (std::vector<int>{0, 1, 3, 4}));
}

TEST_F(AlbumViewsTest, OutsideTheClientTheBandFollowsThePointerOnItsTimer) {
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, 1);
  const RECT page = view->GetPageRect();
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, POINT{page.left + 5, page.top + 5});
  // The x of -20 has to survive the packing into lParam as a signed value.
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, POINT{-20, page.top + 20});  // outside: the timer runs
  // The pointer now rests over frame 4; the timer's tick moves the band there.
  const POINT over = FramePoint(4, 10, 10);
  // The timer message carries no position, so the view must take the pointer's place from the
  // system. That is why the real cursor is moved here.
  POINT screen = over;
  view->ClientToScreen(&screen);
  QCursor::setPos(screen.x, screen.y);
  // The tick is sent by hand, so the test does not wait for the timer.
  view->SendMessage(WM_TIMER, kAlbumBandTimer, 0);
  EXPECT_TRUE(Near(BackPixel(FramePoint(4, 1, 50).x, FramePoint(4, 1, 50).y), 0x2BD0FF, 40));
  Mouse(WM_LBUTTONUP, 0, over);
  EXPECT_EQ(Selected(0), (std::vector<int>{0, 1, 3, 4}));
}

TEST_F(AlbumViewsTest, OnALargePageAPressOnEmptySpacePansWithinTheEdges) {
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(300, 250, 1);
  ASSERT_TRUE(view->IsPageLargerThanClient());
  // Overflow: x 420 - 300 = 120; y 310 - 250 = 60.
  struct Probe {
    int dx, dy;
    int panX, panY;
  };
  // Pan is held from -overflow to 0 on both axes: (-500, -500) stops at (-120, -60), and dragging
  // right or down from the start gives 0.
  const Probe probes[] = {{-30, -20, -30, -20}, {-500, -500, -120, -60}, {40, 40, 0, 0}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.dx << "," << p.dy);
    // With the page at (10, 10) this is page point (5, 5), before the first frame. A press on a
    // frame would select or drag instead of panning.
    const POINT press{15, 15};  // the margin: empty space
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, press);
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, POINT{press.x + p.dx, press.y + p.dy});
    EXPECT_EQ(view->GetPan().x, p.panX);
    EXPECT_EQ(view->GetPan().y, p.panY);
    Mouse(WM_LBUTTONUP, 0, POINT{press.x + p.dx, press.y + p.dy});
    // The release selects nothing while panning.
    EXPECT_TRUE(Selected(0).empty());
    // Back to the start for the next probe.
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, press);
    // A new press carries on from the pan reached, and 600 is more than the overflow, so this ends
    // at 0. The press before it must miss the frames too: after a pan of (-120, -60) it is page
    // point (125, 65), in the gap between frame 0, ending at 120, and frame 1, starting at 150.
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, POINT{press.x + 600, press.y + 600});
    Mouse(WM_LBUTTONUP, 0, POINT{press.x + 600, press.y + 600});
  }
}

TEST_F(AlbumViewsTest, TheRightButtonSelectsTheFrameUnderIt) {
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, 1);
  CDragDropDriver driver;
  Click(FramePoint(0));
  // A right press on an unselected frame makes it the whole selection, yet leaves the anchor at
  // frame 0. A later Shift click would still count from there.
  Mouse(WM_RBUTTONDOWN, MK_RBUTTON, FramePoint(2));
  EXPECT_EQ(Selected(0), (std::vector<int>{2}));
  int page = 0, item = 0, kind = 0;
  view->GetAnchor(&page, &item, &kind);
  EXPECT_EQ(item, 0);  // the anchor stays
  // The point (5, 5) is off the page, which starts at (100, 100). Here both the selection and the
  // anchor are dropped.
  Mouse(WM_RBUTTONDOWN, MK_RBUTTON, POINT{5, 5});
  EXPECT_TRUE(Selected(0).empty());
  view->GetAnchor(&page, &item, &kind);
  EXPECT_EQ(item, -1);
}

// ---- tracker and dragging -------------------------------------------------------------------

TEST_F(AlbumViewsTest, TheTrackersHandlesShowResizeCursors) {
  CAlbumPageListView* view = MakeView<CAlbumPageListView>(600, 500, 1);
  CDragDropDriver driver;
  Click(FramePoint(1));
  // A second tracker with the view's rectangle and style gives the handle positions, so the test
  // need not repeat its geometry.
  const CRectTracker probe(view->GetTrackerRect(), kAlbumTrackerStyle);
  struct Case {
    int hit;
    Qt::CursorShape shape;
  };
  const Case cases[] = {{kTrackerHitBottomRight, Qt::SizeFDiagCursor},
                        {kTrackerHitTopRight, Qt::SizeBDiagCursor},
                        {kTrackerHitLeft, Qt::SizeHorCursor},
                        {kTrackerHitMiddle, Qt::ArrowCursor}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hit);
    // For the middle, a point one pixel inside the tracker's own rectangle is used.
    const RECT handle = c.hit == kTrackerHitMiddle ? view->GetTrackerRect() : probe.GetHandleRect(c.hit);
    POINT at{handle.left + 1, handle.top + 1};
    POINT screen = at;
    view->ClientToScreen(&screen);
    // The pointer and the message carry the same place, so the result does not depend on which of
    // them the view reads.
    QCursor::setPos(screen.x, screen.y);
    Mouse(WM_MOUSEMOVE, 0, at);
    EXPECT_EQ(view->GetWidget()->cursor().shape(), c.shape);
  }
}

TEST_F(AlbumViewsTest, TheTrackerResizesTheCurrentFrameWithinThePage) {
  CAlbumPageListView* view = MakeView<CAlbumPageListView>(600, 500, 1);
  CDragDropDriver driver;
  struct Case {
    int frame;
    int hit;
    int dx, dy;
    RECT result;  // page coordinates
  };
  // The second case goes on from the first: frame 1 is {150, 30, 260, 130} by then, and its left
  // edge moves from 150 to 120. In the last, the bottom of 240 would become 740 and is cut to the
  // page height, 300. The edges not held by the handle stay where they are.
  const Case cases[] = {
      {1, kTrackerHitBottomRight, 10, 20, {150, 30, 260, 130}},
      {1, kTrackerHitLeft, -30, 0, {120, 30, 260, 130}},
      {0, kTrackerHitTopLeft, -200, -200, {0, 0, 120, 110}},  // clipped to the page
      {5, kTrackerHitBottom, 0, 500, {280, 160, 380, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame << " " << c.hit);
    Click(FramePoint(c.frame));
    CRectTracker probe(view->GetTrackerRect(), kAlbumTrackerStyle);
    const RECT handle = probe.GetHandleRect(c.hit);
    const POINT press{handle.left + 1, handle.top + 1};
    // Move and release are posted before the press is sent. The press tracks the mouse until the
    // release and returns only then, so messages sent after it would come too late.
    view->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(press.x + c.dx, press.y + c.dy));
    view->PostMessage(WM_LBUTTONUP, 0, MakePointLParam(press.x + c.dx, press.y + c.dy));
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, press);
    // The new rectangle is already in the list, in page coordinates, when the press returns.
    const RECT r = m_list->GetPage(0)->GetFrame(c.frame)->frameRect;
    EXPECT_EQ(r.left, c.result.left);
    EXPECT_EQ(r.top, c.result.top);
    EXPECT_EQ(r.right, c.result.right);
    EXPECT_EQ(r.bottom, c.result.bottom);
  }
}

TEST_F(AlbumViewsTest, DraggedFramesStopAtThePageEdgeAndCtrlRefusesTheDrop) {
  CAlbumPageListView* view = MakeView<CAlbumPageListView>(600, 500, 1);
  struct Case {
    int dx, dy;
    DWORD keys;
    int moveX, moveY;  // of frame 0 (20, 30) with frame 1 selected too
  };
  // The limits apply to the two frames together, which cover 20 to 250 by 30 to 110. Moving left
  // and up stops at -20 and -30; moving right and down stops at 400 - 250 = 150 and 300 - 110 =
  // 190. Both frames shift by the same amount, so their spacing is kept.
  const Case cases[] = {
      {15, 10, 0, 15, 10},
      {-100, -100, 0, -20, -30},      // the selection's left and top reach the page edge
      {500, 500, 0, 400 - 250, 300 - 110},
      {15, 10, MK_CONTROL, 0, 0},     // the copy the drag does not allow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " " << c.keys);
    m_list->ClearSelectionAll();
    // Puts back the frames that the previous case moved, because the press points are worked out
    // from FrameRect.
    for (int i = 0; i < 2; ++i) m_list->GetPage(0)->GetFrame(i)->frameRect = FrameRect(i);
    m_list->SetFrameSelected(0, 1, 1);
    view->Redraw();
    const POINT press = FramePoint(0);
    CDragDropDriver driver;
    // The drag runs inside the press that starts it, so the script with its enter, over and drop
    // has to be ready beforehand.
    driver.SetScript({{CDragDropDriver::StepKind::kEnter, view, press, MK_LBUTTON},
                      {CDragDropDriver::StepKind::kOver, nullptr, POINT{press.x + c.dx, press.y + c.dy},
                       MK_LBUTTON | c.keys},
                      {CDragDropDriver::StepKind::kDrop, nullptr, POINT{press.x + c.dx, press.y + c.dy}, c.keys}});
    // With Ctrl held the press changes the selection and starts no drag; the count of 1 checked
    // below depends on that.
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, press);  // add frame 0 to the selection
    Mouse(WM_LBUTTONUP, 0, press);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, press);                // press on a selected frame: drag
    Mouse(WM_LBUTTONUP, 0, press);
    ASSERT_EQ(driver.GetDragCount(), 1);
    const RECT r0 = m_list->GetPage(0)->GetFrame(0)->frameRect;
    const RECT r1 = m_list->GetPage(0)->GetFrame(1)->frameRect;
    EXPECT_EQ(r0.left, 20 + c.moveX);
    EXPECT_EQ(r0.top, 30 + c.moveY);
    EXPECT_EQ(r1.left, 150 + c.moveX);
    if (c.keys != 0) {
      EXPECT_EQ(driver.GetAnswers().back(), DROPEFFECT_NONE);
    }
  }
}

TEST_F(AlbumViewsTest, TheDragShowsItsFocusRectangleAndForeignDragsAreRefused) {
  CAlbumPageListView* view = MakeView<CAlbumPageListView>(600, 500, 1);
  // A drag that does not come from the view.
  {
    // This drag was not started by the view, so its enter, over and drop are all answered with no
    // effect.
    CDragDropDriver driver;
    EXPECT_EQ(driver.Enter(view, {}, FramePoint(0)), DROPEFFECT_NONE);
    EXPECT_EQ(driver.Over(FramePoint(1)), DROPEFFECT_NONE);
    EXPECT_EQ(driver.Drop(FramePoint(1)), DROPEFFECT_NONE);
  }
  const POINT press = FramePoint(0, 20, 10);
  CDragDropDriver driver;
  // The script ends by leaving instead of dropping, so the rectangle can be checked without the
  // frame being moved.
  driver.SetScript({{CDragDropDriver::StepKind::kEnter, view, press, MK_LBUTTON},
                    {CDragDropDriver::StepKind::kOver, nullptr, POINT{press.x + 15, press.y + 10}, MK_LBUTTON},
                    {CDragDropDriver::StepKind::kLeave, nullptr, POINT{}, 0}});
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, press);
  Mouse(WM_LBUTTONUP, 0, press);
  ASSERT_EQ(driver.GetDragCount(), 1);
  // The rectangle follows the pointer, kept at the grab offset.
  const POINT frame = FramePoint(0, 0, 0);
  // The frame was grabbed at (20, 10) and the pointer went on by (15, 10), so the rectangle's
  // corner is the frame's corner plus (15, 10), not the pointer's place.
  const RECT dragged = view->GetDragRect();
  EXPECT_EQ(dragged.left, frame.x + 15);
  EXPECT_EQ(dragged.top, frame.y + 10);
  EXPECT_EQ(dragged.right - dragged.left, 100);
  // Shown dotted over the page, which itself did not move.
  auto* image = dynamic_cast<CRgbSurfaceImage*>(view->GetDragImage());
  ASSERT_NE(image, nullptr);
  BYTE* bits = nullptr;
  ASSERT_EQ(image->LockBits(&bits), S_OK);
  auto pixel = [&](int x, int y) {
    const BYTE* p = bits + y * image->GetPitch() + x * 4;
    return (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[0];
  };
  // The outline is drawn on alternate pixels: the one at offset 40 is black, while at 41 the red
  // of frame 0 shows through.
  EXPECT_EQ(pixel(dragged.left + 40, dragged.top), 0u);
  EXPECT_NE(pixel(dragged.left + 41, dragged.top), 0u);
  image->UnlockBits();
  EXPECT_EQ(m_list->GetPage(0)->GetFrame(0)->frameRect.left, 20);
}

// ---- keys and commands ----------------------------------------------------------------------

TEST_F(AlbumViewsTest, KeysPageNudgeAndSelect) {
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, 3);
  CDragDropDriver driver;
  struct Step {
    UINT key;
    int current;
  };
  // The current page runs 0, 1, 2, 1, 0 and ends on page 0, where the click below expects its
  // frame.
  const Step steps[] = {{VK_NEXT, 1}, {VK_END, 2}, {VK_PRIOR, 1}, {VK_HOME, 0}};
  for (const Step& s : steps) {
    view->SendMessage(WM_KEYDOWN, s.key, 0);
    EXPECT_EQ(view->GetCurrent(), s.current) << s.key;
  }
  Click(FramePoint(4));
  struct Nudge {
    UINT key;
    int dx, dy;
  };
  // Each arrow moves the selected frame by one page pixel. The differences are measured per key,
  // so the order of the keys does not matter.
  const Nudge nudges[] = {{VK_UP, 0, -1}, {VK_LEFT, -1, 0}, {VK_RIGHT, 1, 0}, {VK_DOWN, 0, 1}};
  for (const Nudge& n : nudges) {
    const RECT before = m_list->GetPage(0)->GetFrame(4)->frameRect;
    view->SendMessage(WM_KEYDOWN, n.key, 0);
    const RECT after = m_list->GetPage(0)->GetFrame(4)->frameRect;
    EXPECT_EQ(after.left - before.left, n.dx) << n.key;
    EXPECT_EQ(after.top - before.top, n.dy) << n.key;
  }
  // Character 1 is Ctrl+A and 4 is Ctrl+D: control characters are the letter's place in the
  // alphabet.
  view->SendMessage(WM_CHAR, 1, 0);
  EXPECT_EQ(Selected(0).size(), 6u);
  view->SendMessage(WM_CHAR, 4, 0);
  EXPECT_TRUE(Selected(0).empty());
}

TEST_F(AlbumViewsTest, PasteMovesMarkedFramesOnlyToAnotherPage) {
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, 2);
  CDragDropDriver driver;
  Click(FramePoint(0));
  Click(FramePoint(1), MK_CONTROL);
  // Copy puts nothing elsewhere; it marks the selected frames in place, and Paste decides what
  // becomes of the marks.
  view->SendMessage(WM_COMMAND, ID_ALBUM_COPY, 0);
  EXPECT_EQ(m_list->GetPage(0)->GetFrame(0)->marked, 1);
  // On the same page the marks are only cleared.
  view->SendMessage(WM_COMMAND, ID_ALBUM_PASTE, 0);
  EXPECT_EQ(m_list->GetPage(0)->GetFrame(0)->marked, 0);
  EXPECT_EQ(m_list->GetPage(0)->GetFrameCount(), 6);
  // Onto another page they move.
  view->SendMessage(WM_COMMAND, ID_ALBUM_COPY, 0);
  Scroll(SB_LINEDOWN);
  view->SendMessage(WM_COMMAND, ID_ALBUM_PASTE, 0);
  // The two marked frames leave page 0, 6 - 2 = 4, and join page 1, 6 + 2 = 8. So a page can hold
  // more frames than its template has. The second Copy was needed because the first Paste had
  // cleared the marks.
  EXPECT_EQ(m_list->GetPage(0)->GetFrameCount(), 4);
  EXPECT_EQ(m_list->GetPage(1)->GetFrameCount(), 8);
  EXPECT_EQ(view->GetCurrent(), 1);
  ASSERT_NE(view->GetPage(), nullptr);
}

TEST_F(AlbumViewsTest, AlignMovesEdgesOfTwoOrMoreSelectedFrames) {
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, 1);
  CDragDropDriver driver;
  // At 90 x 70 this frame is smaller than frame 0, so aligning left and right, or top and bottom,
  // gives different results.
  m_list->GetPage(0)->GetFrame(4)->frameRect = RECT{150, 170, 240, 240};
  struct Case {
    UINT command;
    bool two;
    RECT four;
  };
  // Frame 4 keeps its place from case to case and its size throughout. Frame 0 holds the outermost
  // edge each time: left 20 gives 20 to 110, right 120 gives 30 to 120, top 30 gives 30 to 100 and
  // bottom 110 gives 40 to 110.
  const Case cases[] = {
      {ID_ALBUM_ALIGN_LEFT, false, {150, 170, 240, 240}},  // one frame: nothing
      {ID_ALBUM_ALIGN_LEFT, true, {20, 170, 110, 240}},
      {ID_ALBUM_ALIGN_RIGHT, true, {30, 170, 120, 240}},
      {ID_ALBUM_ALIGN_TOP, true, {30, 30, 120, 100}},
      {ID_ALBUM_ALIGN_BOTTOM, true, {30, 40, 120, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    m_list->ClearSelectionAll();
    // Frame 0 is the reference and starts each case from its own place.
    m_list->GetPage(0)->GetFrame(0)->frameRect = FrameRect(0);
    m_list->SetFrameSelected(0, 4, 1);
    if (c.two) m_list->SetFrameSelected(0, 0, 1);
    view->SendMessage(WM_COMMAND, c.command, 0);
    const RECT r = m_list->GetPage(0)->GetFrame(4)->frameRect;
    EXPECT_EQ(r.left, c.four.left);
    EXPECT_EQ(r.top, c.four.top);
    EXPECT_EQ(r.right, c.four.right);
    EXPECT_EQ(r.bottom, c.four.bottom);
  }
}

// ---- deleting -------------------------------------------------------------------------------

TEST_F(AlbumViewsTest, DeletionsAskFirstAndTellTheOwner) {
  CAlbumPageListView* view = MakeView<CAlbumPageListView>(600, 500, 2);
  CDragDropDriver driver;
  struct Step {
    bool select;
    int answer;
    int pages;
    int framesOnFirst;
    int ownerCalls;
    int removed;
    UINT question;
  };
  // The steps share one album. After the second, page 0 has 5 frames and nothing is selected, so
  // the next Delete asks about the page. Its 5 photos go, and the full second page moves up to be
  // the first with 6.
  const Step steps[] = {
      {true, IDNO, 2, 6, 0, 0, IDS_ALBUM_DELETE_ITEMS},   // No changes nothing
      {true, IDYES, 2, 5, 1, 1, IDS_ALBUM_DELETE_ITEMS},  // the selected frame
      {false, IDYES, 1, 6, 2, 5, IDS_ALBUM_DELETE_PAGE},  // the page
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.answer);
    if (s.select) Click(FramePoint(2));
    m_answer = s.answer;
    m_questions.clear();
    view->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    // One question for one key press, also when the answer is No.
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0], LoadResString(s.question));
    EXPECT_EQ(m_list->GetPageCount(), s.pages);
    EXPECT_EQ(m_list->GetPage(0)->GetFrameCount(), s.framesOnFirst);
    EXPECT_EQ(m_owner.calls, s.ownerCalls);
    if (s.ownerCalls > 0) {
      EXPECT_EQ(m_owner.lastType, kProjectTypePrint);
      ASSERT_FALSE(m_owner.lastRemoved.empty());
      // The first value of the buffer is the number of removed ids: 1 for the frame, 5 for the
      // rest of its page.
      EXPECT_EQ(m_owner.lastRemoved[0], s.removed);
    }
  }
}

TEST_F(AlbumViewsTest, DeletingTheAlbumsLastFrameDropsEveryPage) {
  CAlbumPageListView* view = MakeView<CAlbumPageListView>(600, 500, 2);
  // Empty the second page, then delete every frame of the first.
  m_list->GetPage(1)->ClearSelection();
  for (int i = 0; i < 6; ++i) m_list->SetFrameSelected(1, i, 1);
  // Deleting through the list asks nothing and tells no owner. The count of 6 at the end therefore
  // comes from the view's deletion alone.
  m_list->DeleteSelectedFrames(1);
  for (int i = 0; i < 6; ++i) m_list->SetFrameSelected(0, i, 1);
  view->Redraw();
  // The question is answered with the fixture's default, Yes. With page 1 already empty this takes
  // the album's last photos, so no page is left, not even an empty one.
  view->DeleteSelectedFrames();
  EXPECT_EQ(m_list->GetPageCount(), 0);
  EXPECT_EQ(view->GetPage(), nullptr);
  EXPECT_EQ(view->GetPageCounterText(), "");
  ASSERT_FALSE(m_owner.lastRemoved.empty());
  EXPECT_EQ(m_owner.lastRemoved[0], 6);
}

TEST_F(AlbumViewsTest, TheTemplateListViewBuildsItsPagesAgainAfterADeletion) {
  CAlbumThumbnailView* view = MakeView<CAlbumTemplateListView>(600, 500, 2);
  Click(FramePoint(1));
  // Both frames are on the first page of twelve photos. Afterwards that page has 6 again, because
  // this view lays out the remaining ten afresh, where the page list view would keep a page of 4.
  Click(FramePoint(3), MK_CONTROL);
  EXPECT_EQ(Selected(0), (std::vector<int>{1, 3}));
  view->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  // Ten photos remain: six on the first page, four on the second.
  EXPECT_EQ(m_list->GetPageCount(), 2);
  EXPECT_EQ(m_list->GetPage(0)->GetFrameCount(), 6);
  EXPECT_EQ(m_list->GetPage(1)->GetFrameCount(), 4);
  EXPECT_EQ(m_owner.calls, 1);
  // This view tells the owner that the pages changed but passes no removed ids.
  EXPECT_TRUE(m_owner.lastRemoved.empty());
  view->SendMessage(WM_COMMAND, ID_ALBUM_DELETE_PAGE, 0);
  // Deleting the shown page takes its six photos, and the four left over make up a single page.
  EXPECT_EQ(m_list->GetPageCount(), 1);
  EXPECT_EQ(m_list->GetPage(0)->GetFrameCount(), 4);
  // Printed in two copies, Delete does nothing.
  MediaIdBuffer ids{2, m_red, m_red};
  // The view still points at a page of the list, and Build replaces the pages, so it must let go
  // first. Refresh then lays out the new ones.
  view->ReleasePage();
  ASSERT_EQ(m_list->Build(ids, &m_template, 2), 1);
  view->Refresh(1, 0);
  Click(FramePoint(0));
  m_questions.clear();
  view->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_TRUE(m_questions.empty());
}

// ---- size and thumbnails --------------------------------------------------------------------

TEST_F(AlbumViewsTest, WideningWhilePannedMovesThePageRightByHalfTheGrowth) {
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(300, 250, 1);
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, POINT{15, 15});
  // A pan of (-100, -40) is within the limits of -120 and -60, so it is taken in full.
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, POINT{15 - 100, 15 - 40});
  Mouse(WM_LBUTTONUP, 0, POINT{15 - 100, 15 - 40});
  ASSERT_EQ(view->GetPan().x, -100);
  struct Step {
    int width;
    int panX;
  };
  // 300 -> 340: 20 to the right; -> 600: never past the left edge.
  const Step steps[] = {{340, -80}, {600, 0}};
  // The steps follow on: 40 pixels wider gives -100 + 20 = -80, and 260 more would give -80 + 130
  // = 50, which is held at 0.
  for (const Step& s : steps) {
    view->MoveWindow(0, 0, s.width, 250, TRUE);
    PumpPending();
    EXPECT_EQ(view->GetPan().x, s.panX) << s.width;
  }
}

// Renders every large thumbnail blue and sends the notices to the view.
class BlueRenderer : public IThumbnailRenderer {
 public:
  explicit BlueRenderer(HWND window) : m_window(window) {}
  // Reports no stored thumbnail, so the loader has to call RenderLargeThumbnail.
  bool HasLargeThumbnail(std::int32_t) override { return false; }
  std::unique_ptr<CBaseImage> LoadLargeThumbnail(std::int32_t) override { return nullptr; }
  std::unique_ptr<CBaseImage> RenderLargeThumbnail(std::int32_t, int) override {
    return album_test::SolidImage(64, 48, kBlue);
  }
  // The loader sends its ready notices to this window; here it is the view under test.
  HWND GetNoticeWindow() override { return m_window; }

 private:
  HWND m_window;
};

TEST_F(AlbumViewsTest, AThumbnailNoticeRedrawsTheFrameOfItsMedia) {
  const std::int32_t green = m_host.AddPicture("green.jpg", 160, 128, QColor(0, 255, 0));
  ASSERT_GE(green, 0);
  BuildPages(1);
  // The id is changed before the view is made, so its first drawing already shows green in frame
  // 3. The view is made with 0 pages to keep this list.
  m_list->GetPage(0)->GetFrame(3)->mediaId = green;
  CAlbumThumbnailView* view = MakeView<CAlbumPageListView>(600, 500, 0);
  EXPECT_TRUE(view->ShowsMedia(green));
  EXPECT_FALSE(view->ShowsMedia(green + 100));
  // Creating the view registers it; the end of the test checks that destroying it takes the
  // registration back.
  EXPECT_EQ(GetRegisteredAlbumView(), view);
  ASSERT_TRUE(Near(BackPixel(FramePoint(3).x, FramePoint(3).y), 0x00FF00));
  // Without a picture from the loader nothing changes.
  view->SendMessage(kThumbnailReadyMessage, static_cast<WPARAM>(green), 0);
  EXPECT_TRUE(Near(BackPixel(FramePoint(3).x, FramePoint(3).y), 0x00FF00));

  BlueRenderer renderer(view->GetSafeHwnd());
  SetThumbnailRenderer(&renderer);
  RequestLargeThumbnail(green);
  // Loading finishes in its own time and its notice comes through the event loop, so the test
  // pumps until the frame turns blue.
  EXPECT_TRUE(PumpUntil([&] { return Near(BackPixel(FramePoint(3).x, FramePoint(3).y), kBlue); }));
  // The loader is stopped before the renderer is taken away, as it could otherwise still be using
  // this local object.
  EXPECT_TRUE(StopThumbnailLoader());
  SetThumbnailRenderer(nullptr);
  // Only that frame: the others keep the red picture; the picture was taken.
  EXPECT_TRUE(Near(BackPixel(FramePoint(0).x, FramePoint(0).y), kRed));
  EXPECT_TRUE(Near(BackPixel(FramePoint(4).x, FramePoint(4).y), kRed));
  // The view took the picture out of the loader when it handled the notice, so a second take finds
  // nothing.
  EXPECT_EQ(TakeLoadedThumbnail(green), nullptr);
  m_view.reset();
  EXPECT_EQ(GetRegisteredAlbumView(), nullptr);
}

}  // namespace
