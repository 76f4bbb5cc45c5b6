// The skinned scroll bar: thumb length and place for a position and the
// position for a point (the 14-pixel minimum and its inset), range and
// limits, reversed bars, clicks with and without click-to-jump (the paging
// timer counted through the bar's timer hooks), dragging, hover states, the
// arrow keys with repeat counts, stretching on resize, painting, and bars
// made by a page's layout from their skin record.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "skin/pages/focus_manager.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/graph_wnd.h"
#include "skin/package/skin_requests.h"
#include "skin/controls/tests/control_test_support.h"
#include "skin/package/wui_package.h"
#include "skin/package/wui_writer.h"
#include "testing/test_support.h"

namespace {

using namespace control_test;

// Tests CGraphScrollBar on its own and as made by a page's layout. Solid-colour pictures let
// single pixels tell which part was drawn where. MakeBar builds a bar under a recording page
// window; a test then sends it mouse, key or timer input, and Scrolls drains the page's scroll
// messages into code and position pairs to compare. Paging is tested on a subclass that records
// timer calls, with ticks sent by hand, so nothing depends on real time.
constexpr COLORREF kTrack = RGB(200, 200, 200);
constexpr COLORREF kNear = RGB(0, 120, 255);
// Indexed by thumb state: 0 at rest, 1 under the pointer, 2 pressed.
constexpr COLORREF kThumbColours[3] = {RGB(40, 40, 40), RGB(80, 80, 80), RGB(120, 0, 0)};
constexpr UINT kBarId = 321;

// A bar that counts its timer instead of running it.
class CountingBar : public CGraphScrollBar {
 public:
  using CGraphScrollBar::CGraphScrollBar;
  // Each entry is the timer's id and its period, in the order of the calls.
  std::vector<std::pair<UINT_PTR, UINT>> started;
  std::vector<UINT_PTR> stopped;

 protected:
  // Returns the id as if a timer had started; ticks then come only from the WM_TIMER messages a
  // test sends.
  UINT_PTR StartTimer(UINT_PTR id, UINT period) override {
    started.emplace_back(id, period);
    return id;
  }
  void StopTimer(UINT_PTR id) override { stopped.push_back(id); }
};

// Length runs along the bar and thickness across it, so the two swap between width and height for
// a vertical bar. The design size set at the end is what ApplyResize later counts from.
void GivePictures(CGraphScrollElement& bar, int length, int thickness, bool horizontal, int thumbLength = 20) {
  const int w = horizontal ? length : thickness;
  const int h = horizontal ? thickness : length;
  bar.SetTrackPicture(0, Solid(w, h, kTrack));
  bar.SetTrackPicture(1, Solid(w, h, kNear));
  for (int i = 0; i < 3; ++i) {
    bar.SetThumbPicture(i, Solid(horizontal ? thumbLength : thickness, horizontal ? thickness : thumbLength,
                                 kThumbColours[i]));
  }
  bar.SetHorizontal(horizontal);
  bar.SetDesignSize(w, h);
}

// Positions carried by the scroll messages.
struct Scroll {
  // The message's low word holds the code and its high word the position.
  WORD code;
  int position;
  bool operator==(const Scroll&) const = default;
};

// Owns the page that stands as the bars' parent. Bars are local to each test, so they are gone
// before TearDown destroys the page.
class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeTopWindow(m_page)); }
  void TearDown() override {
    // The Tab test makes a local window the focus manager's owner; clearing it keeps that handle
    // from outliving the test.
    GetGraphFocusManager().SetOwnerWindow(nullptr);
    m_page.DestroyWindow();
    PumpPending();
  }
  template <class Bar = CGraphScrollBar>
  std::unique_ptr<Bar> MakeBar(bool horizontal = true, int length = 200) {
    // Pictures, direction and place are set before the window is created. The range is left at its
    // default, which the worked numbers in the tests take as 0 to 100.
    auto bar = std::make_unique<Bar>(kBarId);
    GivePictures(*bar, length, 12, horizontal);
    bar->SetPosition(10, 10);
    EXPECT_TRUE(bar->CreateWnd(&m_page));
    return bar;
  }
  // Reads and empties the page's record, so each call returns only what came since the last one.
  // It clears messages of other kinds too, so anything else a test needs must be read first.
  std::vector<Scroll> Scrolls(UINT message = WM_HSCROLL) {
    PumpPending();
    std::vector<Scroll> out;
    for (const Msg& m : m_page.Of(message)) {
      if (m_bar) {
        // The handle in lParam tells the page which bar scrolled; it is checked only when the test
        // has set m_bar.
        EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(m_bar->GetSafeHwnd()));
      }
      out.push_back({LOWORD(m.wParam), static_cast<int>(HIWORD(m.wParam))});
    }
    m_page.messages.clear();
    return out;
  }

  RecordingWindow m_page;
  // Not owned. It must point to a living bar whenever Scrolls is called.
  CWindow* m_bar = nullptr;
};

TEST_F(ScrollBarTest, ThumbLengthAndPlaceFollowPageAndPosition) {
  auto bar = MakeBar();
  struct Case {
    int page;
    int position;
    int length;
    int inset;
    int left;
  };
  // With page 5 the drawn thumb is 14, leaving 200 - 14 = 186 pixels of travel: position 50 gives
  // 93, less the inset of 2 is 91. With page 1 the true length is 2, so the inset is (14 - 2) / 2
  // = 6 and the thumb starts at 93 - 6 = 87.
  const Case cases[] = {
      // 200 x 50 / 100 = 100 pixels: no inset; 50 of 100 at 50 of 100 pixels.
      {50, 50, 100, 0, 50},
      {50, 100, 100, 0, 100},  // at the maximum: the track's end
      // 200 x 5 / 100 = 10: drawn 14 long, placed 2 pixels earlier.
      {5, 50, 14, 2, 91},
      {5, 0, 14, 2, 0},        // clamped to the track
      {5, 99, 14, 2, 182},     // round(99 x 186 / 100) - 2
      {1, 50, 14, 6, 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " / " + std::to_string(c.position));
    bar->SetPageValue(c.page);
    bar->SetPos(c.position, FALSE);
    EXPECT_EQ(bar->GetThumbLength(), c.length);
    EXPECT_EQ(bar->GetThumbInset(), c.inset);
    EXPECT_EQ(bar->GetThumbRect(), (RECT{c.left, 0, c.left + c.length, 12}));
  }
  // A fixed thumb keeps its picture's length.
  bar->SetDrawFlags(kScrollFixedThumb);
  // 20 is the thumb picture's default length in GivePictures; the page value no longer matters.
  EXPECT_EQ(bar->GetThumbLength(), 20);
  EXPECT_EQ(bar->GetThumbInset(), 0);
  // An empty range puts the thumb at the track's start.
  bar->SetRange(5, 5, FALSE);
  // Here maximum less minimum is 0, so there is no proportion to place the thumb by.
  EXPECT_EQ(bar->GetThumbRect().left, 0);
}

TEST_F(ScrollBarTest, PointsMapToPositions) {
  auto bar = MakeBar();
  bar->SetPageValue(50);  // thumb 100 long, travel 100 pixels
  struct Case {
    int along;
    int position;
  };
  // The argument is the thumb's start, not the pointer. Starts before the track or past the travel
  // are clamped to the ends of the range.
  const Case cases[] = {{-5, 0}, {0, 0}, {1, 1}, {33, 33}, {99, 99}, {100, 100}, {150, 100}};
  for (const Case& c : cases) EXPECT_EQ(bar->PositionFor(c.along), c.position) << c.along;
  bar->SetPageValue(5);  // thumb 14 with inset 2: travel 186
  EXPECT_EQ(bar->PositionFor(91), 50);  // round(100 x 93 / 186)
  // 184 plus the inset of 2 is the full travel of 186, so the maximum can be reached although the
  // drawn thumb starts earlier.
  EXPECT_EQ(bar->PositionFor(184), 100);
}

TEST_F(ScrollBarTest, RangeLimitsAndReversedBars) {
  auto bar = MakeBar();
  bar->SetRange(10, 60, FALSE);
  // The new range moves the position up to its minimum.
  EXPECT_EQ(bar->GetPos(), 10);
  EXPECT_FALSE(bar->IsReversed());
  struct Case {
    int set;
    int previous;
    int now;
  };
  // SetPos returns the position before the call and clamps the new one to the range: 70 becomes 60
  // and -4 becomes 10.
  const Case cases[] = {{30, 10, 30}, {70, 30, 60}, {-4, 60, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(bar->SetPos(c.set, FALSE), c.previous) << c.set;
    EXPECT_EQ(bar->GetPos(), c.now) << c.set;
  }
  bar->SetLimits(20, 40);
  bar->SetPos(50, FALSE);
  // The limits are narrower than the range of 10 to 60, and they win.
  EXPECT_EQ(bar->GetPos(), 40);

  // (100, 0): reversed, starting at 0, the track pictures swapped: the near
  // side shows the track, the far side the near picture.
  bar->SetPageValue(50);
  bar->SetRange(100, 0, TRUE);
  EXPECT_TRUE(bar->IsReversed());
  EXPECT_EQ(bar->GetPos(), 0);
  // The bounds are reported in ascending order even though they were given the other way round.
  EXPECT_EQ(bar->GetRangeMin(), 0);
  EXPECT_EQ(bar->GetRangeMax(), 100);
  bar->SetPos(50, FALSE);
  QImage shot = Shot(*bar);
  // At position 50 the 100-pixel thumb covers 50 to 150, so x 10 is on the near side, 190 on the
  // far side and 100 on the thumb.
  EXPECT_EQ(Pixel(shot, 10, 6), Rgb(kTrack));
  EXPECT_EQ(Pixel(shot, 190, 6), Rgb(kNear));
  EXPECT_EQ(Pixel(shot, 100, 6), Rgb(kThumbColours[0]));
  bar->SetRange(0, 100, FALSE);
  bar->SetPos(50, FALSE);
  shot = Shot(*bar);
  EXPECT_EQ(Pixel(shot, 10, 6), Rgb(kNear));
  EXPECT_EQ(Pixel(shot, 190, 6), Rgb(kTrack));
}

TEST_F(ScrollBarTest, ClickToJumpMovesTheThumbUnderThePointer) {
  auto bar = MakeBar();
  m_bar = bar.get();
  bar->SetPageValue(50);  // thumb 100
  // The thumb is centred on the pointer: half of its 100 pixels before 130 puts its start at 80,
  // and with 100 pixels of travel that is position 80.
  Press(*bar, QPoint(130, 6));  // 130 - 50 = 80
  EXPECT_EQ(bar->GetPos(), 80);
  EXPECT_EQ(bar->GetPageDirection(), 1);
  EXPECT_EQ(GetCapture(), bar.get());
  EXPECT_EQ(GetFocus(), bar.get());
  Release(*bar, QPoint(130, 6));
  // The first message comes from the press, the other two from the release, which repeats the
  // final position before ending the scroll.
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_THUMBPOSITION, 80}, {SB_THUMBPOSITION, 80}, {SB_ENDSCROLL, 80}}));
  EXPECT_EQ(bar->GetPageDirection(), 0);
  EXPECT_NE(GetCapture(), bar.get());

  // A jump outside the limits is refused.
  bar->SetLimits(70, 90);
  Press(*bar, QPoint(60, 6));  // before the thumb (80..180): 10
  Release(*bar, QPoint(60, 6));
  EXPECT_EQ(bar->GetPos(), 80);
  // Position 10 is below the lower limit of 70, so the press neither moves the bar nor sends a
  // message; only the release's pair arrives.
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_THUMBPOSITION, 80}, {SB_ENDSCROLL, 80}}));
}

TEST_F(ScrollBarTest, HoldingInTheTrackPagesByOneEveryTick) {
  auto bar = MakeBar<CountingBar>();
  m_bar = bar.get();
  bar->SetClickJump(FALSE);
  bar->SetPageValue(20);  // thumb 40 at 0
  // The 40-pixel thumb has 160 pixels of travel, so 96 puts it near x 154. The press 5 pixels
  // before it therefore pages back.
  bar->SetPos(96, FALSE);
  // Forward: after the thumb.
  const int after = bar->GetThumbRect().left - 5;  // before it: back
  Press(*bar, QPoint(after, 6));
  EXPECT_EQ(bar->GetPageDirection(), -1);
  ASSERT_EQ(bar->started.size(), 1u);
  EXPECT_EQ(bar->started[0], std::make_pair(kScrollRepeatTimer, kScrollRepeatPeriod));
  // The press itself sends the unchanged 96; each tick then moves by one and sends the new
  // position, giving 95, 94 and 93.
  for (int i = 0; i < 3; ++i) bar->SendMessage(WM_TIMER, kScrollRepeatTimer, 0);
  EXPECT_EQ(bar->GetPos(), 93);
  Release(*bar, QPoint(after, 6));
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_PAGELEFT, 96},
                                            {SB_PAGELEFT, 95},
                                            {SB_PAGELEFT, 94},
                                            {SB_PAGELEFT, 93},
                                            {SB_THUMBPOSITION, 93},
                                            {SB_ENDSCROLL, 93}}));
  EXPECT_EQ(bar->stopped, (std::vector<UINT_PTR>{kScrollRepeatTimer}));

  // Forward stops one short of the maximum.
  Press(*bar, QPoint(195, 6));
  EXPECT_EQ(bar->GetPageDirection(), 1);
  // Ten ticks are more than the six needed to go from 93 to 99. Paging goes on although the thumb
  // slides under the pointer on the way.
  for (int i = 0; i < 10; ++i) bar->SendMessage(WM_TIMER, kScrollRepeatTimer, 0);
  EXPECT_EQ(bar->GetPos(), 99);
  Release(*bar, QPoint(195, 6));
  const auto scrolls = Scrolls();
  // One message from the press, ten from the ticks and two from the release: ticks that can no
  // longer move still send 99. Index 10 is thus the last tick.
  ASSERT_EQ(scrolls.size(), 13u);
  EXPECT_EQ(scrolls.front(), (Scroll{SB_PAGERIGHT, 93}));
  EXPECT_EQ(scrolls[10], (Scroll{SB_PAGERIGHT, 99}));

  // Back stops at the range's minimum, also when that is above 0.
  bar->SetRange(10, 60, FALSE);
  bar->SetPos(12, FALSE);
  Press(*bar, QPoint(1, 6));
  // Two ticks go from 12 to 10; the other three must not go below it.
  for (int i = 0; i < 5; ++i) bar->SendMessage(WM_TIMER, kScrollRepeatTimer, 0);
  EXPECT_EQ(bar->GetPos(), 10);
  Release(*bar, QPoint(1, 6));
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksAndHoverStatesShow) {
  auto bar = MakeBar();
  m_bar = bar.get();
  bar->SetPageValue(50);  // thumb 100 at 0..100
  struct Step {
    const char* what;
    std::function<void()> act;
    int state;
  };
  // The steps run in order on one bar, and each starts from the state the last one left. The final
  // press is not released, so the drag below continues from it.
  const std::vector<Step> steps = {
      {"over the thumb", [&] { Move(*bar, QPoint(20, 6)); }, 1},
      {"off it", [&] { Move(*bar, QPoint(150, 6)); }, 0},
      {"back", [&] { Move(*bar, QPoint(20, 6)); }, 1},
      {"leave", [&] { Leave(*bar); }, 0},
      {"press on it", [&] { Press(*bar, QPoint(20, 6)); }, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(bar->GetThumbState(), step.state);
    // Samples just inside the thumb's start, where the picture for the current state must show.
    EXPECT_EQ(Pixel(Shot(*bar), bar->GetThumbRect().left + 2, 6), Rgb(kThumbColours[step.state]));
  }
  EXPECT_TRUE(bar->IsDragging());
  // The thumb was gripped 20 pixels from its start, and that distance is kept: 50 - 20 = 30.
  Move(*bar, QPoint(50, 6), Qt::LeftButton);  // thumb start 30
  EXPECT_EQ(bar->GetPos(), 30);
  Leave(*bar);  // ignored while dragging
  EXPECT_EQ(bar->GetThumbState(), 2);
  // Far past the end of the track the drag stops at the maximum.
  Move(*bar, QPoint(900, 6), Qt::LeftButton);
  EXPECT_EQ(bar->GetPos(), 100);
  Release(*bar, QPoint(150, 6));
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_EQ(bar->GetThumbState(), 1);  // released over the thumb (100..200)
  // Pressing on the thumb sends nothing by itself, so the first message is the first drag move.
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_THUMBTRACK, 30},
                                            {SB_THUMBTRACK, 100},
                                            {SB_THUMBPOSITION, 100},
                                            {SB_ENDSCROLL, 100}}));
}

TEST_F(ScrollBarTest, ArrowKeysMoveByTheRepeatCountAndTabGoesToTheRing) {
  auto bar = MakeBar(false);  // vertical: WM_VSCROLL
  m_bar = bar.get();
  bar->SetPos(10, FALSE);
  // The low word of lParam is the repeat count, so one message moves 10 to 13. Left and Right work
  // on this vertical bar as well as Up and Down.
  bar->SendMessage(WM_KEYDOWN, VK_RIGHT, 3);
  EXPECT_EQ(bar->GetPos(), 13);
  KeyDown(*bar, Qt::Key_Up, Qt::NoModifier, {}, true, 2);
  EXPECT_EQ(bar->GetPos(), 11);
  Key(*bar, Qt::Key_Down);
  EXPECT_EQ(bar->GetPos(), 12);
  // Fifty steps back from 12 stop at 0.
  bar->SendMessage(WM_KEYDOWN, VK_LEFT, 50);
  EXPECT_EQ(bar->GetPos(), 0);
  EXPECT_EQ(Scrolls(WM_VSCROLL), (std::vector<Scroll>{{SB_THUMBTRACK, 13},
                                                      {SB_THUMBTRACK, 11},
                                                      {SB_THUMBTRACK, 12},
                                                      {SB_THUMBTRACK, 0}}));
  RecordingWindow owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  GetGraphFocusManager().SetOwnerWindow(owner.GetSafeHwnd());
  Key(*bar, Qt::Key_Tab);
  ASSERT_EQ(owner.Of(WM_FOCUS_RING).size(), 1u);
  // lParam carries the bar as a CWindow pointer. The cast to that base must stay, since a pointer
  // to the derived type may hold a different address.
  EXPECT_EQ(owner.Of(WM_FOCUS_RING)[0].lParam, reinterpret_cast<LPARAM>(static_cast<CWindow*>(bar.get())));
}

TEST_F(ScrollBarTest, ResizingStretchesTheTrackAndMovesByTheAnchor) {
  auto bar = MakeBar();
  bar->SetStretchPos(100);
  bar->SetAnchor(kAnchorBottom);
  bar->SetPageValue(50);
  // The width grows from 200 to 260, and the bottom anchor moves the bar down from 10 to 25 while
  // x stays at 10. The thumb scales with the track: 260 x 50 / 100 = 130.
  bar->ApplyResize(60, 15);
  EXPECT_EQ(bar->GetWidth(), 260);
  EXPECT_EQ(bar->GetTrackPicture(0)->GetWidth(), 260);
  EXPECT_EQ(bar->GetTrackPicture(1)->GetWidth(), 260);
  EXPECT_EQ(bar->GetTrackRect(), (RECT{0, 0, 260, 12}));
  EXPECT_EQ(bar->GetThumbLength(), 130);
  RECT where{};
  GetChildRectInParent(bar.get(), &where);
  EXPECT_EQ(where, (RECT{10, 25, 270, 37}));
  // Resizes count from the design size, not from the last one.
  bar->ApplyResize(-40, 0);
  // 200 - 40; counted from the last width it would be 220.
  EXPECT_EQ(bar->GetWidth(), 160);
  // Without a stretch position the length stays.
  bar->SetStretchPos(-1);
  bar->ApplyResize(100, 0);
  // Still the width from the call before, not the design width of 200.
  EXPECT_EQ(bar->GetWidth(), 160);
}

TEST_F(ScrollBarTest, LimitsModeShowsTheTrackOnlyBetweenTheLimits) {
  auto bar = MakeBar();
  bar->SetLimitPicture(Solid(200, 12, RGB(255, 255, 0)));
  bar->SetDrawFlags(kScrollLimitsMode | kScrollFixedThumb);
  bar->SetLimits(25, 75);
  // The fixed thumb sits around the middle of the track, so x 60 and 140 fall on either side of it
  // and inside the limits.
  bar->SetPos(50, FALSE);
  const QImage shot = Shot(*bar);
  EXPECT_EQ(Pixel(shot, 10, 1), Rgb(RGB(255, 255, 0)));   // below the lower limit
  EXPECT_EQ(Pixel(shot, 60, 1), Rgb(kNear));              // between the lower limit and the position
  EXPECT_EQ(Pixel(shot, 140, 1), Rgb(kTrack));            // between the position and the upper limit
  EXPECT_EQ(Pixel(shot, 190, 1), Rgb(RGB(255, 255, 0)));  // above the upper limit
}

// ---- made by a page's layout ----

const GraphControlRow kBarPage[] = {{"Panel", 3}, {"HBar", 2, 41}, {"VBar", 2, 42}, {}};

TEST_F(ScrollBarTest, APagesLayoutMakesBarsFromTheirRecords) {
  const auto folder = corvala::testing::MakeTempDir("bars");
  // Gives up the unique owner for a shared one, since the records are copied: the vertical one
  // starts as a copy of the horizontal one, and the group holds copies of both.
  auto share = [](std::unique_ptr<CImageBuffer> image) { return std::shared_ptr<CImageBuffer>(image.release()); };
  WuiElementSpec hbar;
  hbar.name = "HBar";
  hbar.kind = kWuiKindScrollBar;
  hbar.x = 10;
  hbar.y = 10;
  hbar.width = 150;
  hbar.height = 12;
  hbar.orientation = -1;
  // The order is track, thumb, then the near side's track.
  hbar.pictures = {share(Solid(150, 12, kTrack)), share(Solid(20, 12, kThumbColours[0])), share(Solid(150, 12, kNear))};
  // What is not set again is taken over, including y 10 and orientation -1. The bars still come
  // out with different directions, and their shapes, 150 x 12 and 12 x 80, differ.
  WuiElementSpec vbar = hbar;
  vbar.name = "VBar";
  vbar.x = 170;
  vbar.width = 12;
  vbar.height = 80;
  // Without a third picture this bar gets no near-side track, which is checked further down.
  vbar.pictures = {share(Solid(12, 80, kTrack)), share(Solid(12, 20, kThumbColours[0]))};
  WuiElementSpec group;
  group.name = "Panel";
  group.kind = kWuiKindGroup;
  group.width = 200;
  group.height = 100;
  group.children = {hbar, vbar};
  WuiPackageSpec spec;
  spec.header = {200, 100, 0, 0};
  spec.records = {group};
  std::string error;
  ASSERT_TRUE(WriteWuiPackage(spec, (folder / "bar_page.WUI").string(), &error)) << error;
  SetSkinFolder(folder.string());
  // Drops packages read earlier so that the page loads the file just written.
  FlushWuiPackageCache();

  // Clears the maker registered for 2, the second value in the bars' rows, so the bars can only
  // come from the install call that follows. The old maker is kept to be put back.
  const GraphControlMaker before = SetGraphControlMaker(2, nullptr);
  InstallGraphScrollBarMaker();
  {
    CGraphWnd page("bar_page", kBarPage);
    ASSERT_TRUE(page.Create(&m_page, WS_CHILD | WS_VISIBLE, nullptr));
    auto* h = dynamic_cast<CGraphScrollBar*>(page.GetLayout().FindElement("HBar"));
    auto* v = dynamic_cast<CGraphScrollBar*>(page.GetLayout().FindElement("VBar"));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(h->IsHorizontal());
    EXPECT_FALSE(v->IsHorizontal());
    // 41 is the last value in the bar's row of kBarPage.
    EXPECT_EQ(h->GetDlgCtrlID(), 41u);
    EXPECT_NE(h->GetTrackPicture(1), nullptr);
    EXPECT_EQ(v->GetTrackPicture(1), nullptr);
    // The vertical bar's near side falls back to the track picture.
    v->SetPos(50, FALSE);
    // At position 50 the point (6, 2) is before the thumb, on the near side.
    EXPECT_EQ(Pixel(Shot(*v), 6, 2), Rgb(kTrack));
    // Its messages go to the page it was made under.
    v->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    RECT r{};
    GetChildRectInParent(v, &r);
    EXPECT_EQ(r, (RECT{170, 10, 182, 90}));
  }
  // The page and its bars are already gone here, as the inner block has ended.
  SetGraphControlMaker(2, before);
  FlushWuiPackageCache();
}

#ifdef CORVALA_UI_DIR
TEST_F(ScrollBarTest, TheDefaultSkinHasItsScrollBars) {
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  const GraphControlMaker before = SetGraphControlMaker(2, nullptr);
  InstallGraphScrollBarMaker();
  {
    CGraphWnd page(kScrollBarSection, kScrollBarControls);
    ASSERT_TRUE(page.Create(&m_page, WS_CHILD | WS_VISIBLE, nullptr));
    for (const char* name : {kHorizontalScrollBar, kVerticalScrollBar}) {
      SCOPED_TRACE(name);
      auto* bar = dynamic_cast<CGraphScrollBar*>(page.GetLayout().FindElement(name));
      ASSERT_NE(bar, nullptr);
      // Comparing through std::string matters: two char pointers would be compared by address, not
      // by text.
      EXPECT_EQ(bar->IsHorizontal(), name == std::string(kHorizontalScrollBar));
      // Unlike the small page above, the default skin must supply both track pictures and a thumb
      // for each state.
      for (int i : {0, 1}) EXPECT_NE(bar->GetTrackPicture(i), nullptr);
      for (int i : {0, 1, 2}) EXPECT_NE(bar->GetThumbPicture(i), nullptr);
    }
  }
  SetGraphControlMaker(2, before);
  FlushWuiPackageCache();
}
#endif

}  // namespace
