// The split window: creation with pane minimums, dragging within the
// minimums (mouse, Enter, Esc, capture loss), pane sizes by call, and the
// parent-resize rules of which pane takes the change.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "skin/controls/graph_split_wnd.h"
#include "skin/controls/hor_split_wnd.h"
#include "skin/pages/graph_wnd.h"
#include "skin/package/skin_requests.h"
#include "skin/controls/tests/control_test_support.h"
#include "skin/package/wui_package.h"
#include "skin/package/wui_writer.h"
#include "testing/test_support.h"

namespace {

using namespace control_test;

// Puts a bar 6 pixels wide between two panes in a 300 x 200 parent and compares the rectangles of
// all three after drags, keys, calls and parent resizes. The fixture creates the windows and
// builds the bar from a package it writes itself, but each of its tests must call MakePanes before
// using the bar, since SetPanes hands over the panes and their minimums. Mouse points are in the
// bar's own coordinates, expected rectangles in the parent's. The tests at the end load the real
// skin and are built only when CORVALA_UI_DIR is defined.
constexpr COLORREF kBarColour = RGB(90, 20, 160);
const GraphControlRow kSplitControls[] = {{"Bar", 3}, {}};

// A section whose one group is a 6 x 200 bar, placed at (100, 0).
std::unique_ptr<CWuiPackage> OpenBarPackage() {
  WuiPackageSpec spec;
  spec.header = {6, 200, 0, 0};
  WuiElementSpec group;
  group.name = "Bar";
  group.kind = kWuiKindGroup;
  group.x = 100;
  group.width = 6;
  group.height = 200;
  group.stretch = 100;
  // release() gives up the image's ownership to the shared_ptr, which deletes it from here on.
  group.pictures.push_back(std::shared_ptr<CImageBuffer>(Solid(6, 200, kBarColour).release()));
  spec.records.push_back(group);
  // The package takes the way through a file: written to a temporary folder, then read back by
  // OpenPath, so the bar is built from loaded data and not from the spec.
  const std::string path = (corvala::testing::MakeTempDir("split") / "bar.WUI").string();
  std::string error;
  // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. A failed
  // write therefore still goes on to OpenPath.
  EXPECT_TRUE(WriteWuiPackage(spec, path, &error)) << error;
  auto package = std::make_unique<CWuiPackage>("bar");
  EXPECT_EQ(package->OpenPath(path), 1);
  return package;
}

RECT Where(const CWindow& window) {
  RECT rect{};
  GetChildRectInParent(&window, &rect);
  return rect;
}

class SplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeTopWindow(m_parent, 300, 200));
    m_package = OpenBarPackage();
    // The panes leave the gap from 100 to 106 free, the place the package gives the bar, so the
    // three fill the parent: 100 + 6 + 194 = 300.
    ASSERT_TRUE(m_first.Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 200}));
    ASSERT_TRUE(m_second.Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{106, 0, 300, 200}));
    const RECT parentRect{0, 0, 300, 200};
    m_split = std::make_unique<CGraphSplitWnd>(m_package.get(), kSplitControls, &parentRect);
  }
  void TearDown() override {
    // The bar goes first, while its parent, the panes and the package still exist. PumpPending
    // then handles what the destruction left in the queue.
    m_split.reset();
    m_parent.DestroyWindow();
    PumpPending();
  }
  // With the default minimums the bar's left edge can lie between 50 and 300 - 60 - 6 = 234, the
  // limits behind most expected values below. -1, -1 and 0 keep the place and length of the
  // design. A failed ASSERT leaves only this helper; the calling test goes on.
  void MakePanes(BOOL keep, int minimumFirst = 50, int minimumSecond = 60) {
    ASSERT_TRUE(m_split->SetPanes(&m_parent, TRUE, keep, &m_first, &m_second, -1, -1, 0, minimumFirst,
                                  minimumSecond));
  }
  // Drags the bar by dx from its middle.
  void Drag(int dx) {
    Press(*m_split, QPoint(3, 100));
    // The button stays down after this move, so the caller has to end the drag.
    Move(*m_split, QPoint(3 + dx, 100), Qt::LeftButton);
  }

  // Members are destroyed from the last to the first, so the order keeps the package and the
  // windows alive longer than the bar.
  RecordingWindow m_parent;
  CWindow m_first;
  CWindow m_second;
  std::unique_ptr<CWuiPackage> m_package;
  std::unique_ptr<CGraphSplitWnd> m_split;
};

TEST_F(SplitTest, PanesTakeTheDesignPlaceAndZeroMinimumsTheCurrentSizes) {
  MakePanes(FALSE, 0, -5);
  EXPECT_EQ(m_split->GetDesignRect(), (RECT{100, 0, 106, 200}));
  EXPECT_EQ(Where(*m_split), (RECT{100, 0, 106, 200}));
  // Both 0 and -5 are replaced by present widths: 100 for the first pane and 300 - 106 = 194 for
  // the second.
  EXPECT_EQ(m_split->GetMinimum(TRUE), 100);
  EXPECT_EQ(m_split->GetMinimum(FALSE), 194);
  // -1 means that no position is remembered; placing the bar through SetPanes does not set one.
  EXPECT_EQ(m_split->GetLastPosition(), -1);
  EXPECT_EQ(Pixel(Shot(*m_split), 3, 50), Rgb(kBarColour));

  // A length replaces the height of a vertical bar; x and y place it.
  CGraphSplitWnd other(m_package.get(), kSplitControls, nullptr);
  // Without a parent rectangle the size starts from the package, whose header is 6 wide.
  EXPECT_EQ(other.GetParentSize().cx, 6);
  ASSERT_TRUE(other.SetPanes(&m_parent, TRUE, FALSE, &m_first, &m_second, 120, 10, 150, 1, 1));
  EXPECT_EQ(Where(other), (RECT{120, 10, 126, 160}));
}

TEST_F(SplitTest, DraggingStopsAtThePaneMinimums) {
  MakePanes(FALSE);
  struct Case {
    int dx;
    int barLeft;
  };
  // Second pane's end 300 - minimum 60 - bar 6 = 234; first minimum 50.
  const Case cases[] = {{30, 130}, {500, 234}, {-500, 50}, {0, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    // Each case starts at 100 again. Without this the last one, with dx 0, would find the bar at
    // 50, where the case before it stopped.
    m_split->MoveBarTo(100, FALSE);
    Drag(c.dx);
    EXPECT_TRUE(m_split->IsDragging());
    EXPECT_EQ(m_split->GetCursorId(), IDC_SIZEWE);
    Release(*m_split, QPoint(3 + c.dx, 100));
    EXPECT_FALSE(m_split->IsDragging());
    EXPECT_EQ(Where(*m_split).left, c.barLeft);
    // The outer edges 0 and 300 stay; only the edges that touch the bar follow it.
    EXPECT_EQ(Where(m_first), (RECT{0, 0, c.barLeft, 200}));
    EXPECT_EQ(Where(m_second), (RECT{c.barLeft + 6, 0, 300, 200}));
  }
}

TEST_F(SplitTest, EscEnterAndLostCaptureEndTheDragWhereItIs) {
  MakePanes(FALSE);
  // A third window holds the focus before each drag, which lets the test tell a focus that is
  // given back from one that is merely dropped.
  CWindow keeper;
  ASSERT_TRUE(keeper.Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 5, 5}));
  struct Case {
    const char* how;
    std::function<void()> end;
  };
  // Each ending runs with the button still down. None of them puts the bar back: Esc keeps the new
  // place just as Enter does.
  const Case cases[] = {
      {"Esc", [&] { Key(*m_split, Qt::Key_Escape); }},
      {"Enter", [&] { Key(*m_split, Qt::Key_Return); }},
      {"cancel mode", [&] { m_split->SendMessage(WM_CANCELMODE); }},
      {"double click", [&] { DoubleClick(*m_split, QPoint(3, 100)); }},
  };
  // The position adds up over the cases, 120, 140, 160 and 180, because the bar is not moved back
  // between them. All stay below the limit of 234.
  int expected = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    keeper.SetFocus();
    Drag(20);
    expected += 20;
    EXPECT_EQ(GetFocus(), m_split.get());
    c.end();
    EXPECT_FALSE(m_split->IsDragging());
    EXPECT_NE(GetCapture(), m_split.get());
    EXPECT_EQ(GetFocus(), &keeper);  // given back
    EXPECT_EQ(Where(*m_split).left, expected);
    // Later moves do not move the bar.
    Move(*m_split, QPoint(40, 100));
    EXPECT_EQ(Where(*m_split).left, expected);
  }
  // Losing the capture ends the drag at the next move.
  Drag(10);
  ReleaseCapture();
  // The move still reports the left button as down, so it is the missing capture that ends the
  // drag and not the button state.
  Move(*m_split, QPoint(30, 100), Qt::LeftButton);
  EXPECT_FALSE(m_split->IsDragging());
}

TEST_F(SplitTest, PaneSizesByCallKeepTheOtherPanesMinimum) {
  MakePanes(FALSE);
  struct Case {
    BOOL first;
    int size;
    int barLeft;
  };
  // A second pane of size s puts the bar at 300 - 6 - s, so 100 gives 194. A size of 10 is raised
  // to 60 and gives 234; 1000 would push the bar past the first pane's minimum, so it stops at 50.
  const Case cases[] = {
      {TRUE, 150, 150}, {TRUE, 10, 50},  {TRUE, 1000, 234},  // first: min 50, the second keeps 60
      {FALSE, 100, 194}, {FALSE, 10, 234}, {FALSE, 1000, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.size));
    m_split->SetPaneSize(c.first, c.size, FALSE);
    EXPECT_EQ(Where(*m_split).left, c.barLeft);
    EXPECT_EQ(m_split->GetLastPosition(), c.barLeft);
  }
}

TEST_F(SplitTest, ParentResizesGoToOnePaneWithinTheMinimums) {
  struct Case {
    const char* what;
    BOOL keep;           // non-zero: the first pane takes the change
    bool hideFirst;
    bool hideSecond;
    int width;           // new parent width (height grows by 20)
    RECT first, bar, second;
  };
  // Each case starts from panes of 100 and 194. At width 150 the change is -150, which gives 194 -
  // 150 = 44 or 100 - 150 = -50 before the minimums apply. At width 100 the minimums win over the
  // parent: 50 + 6 + 60 = 116 runs past its edge.
  const Case cases[] = {
      {"second takes", FALSE, false, false, 350, {0, 0, 100, 220}, {100, 0, 106, 220}, {106, 0, 350, 220}},
      {"first takes", TRUE, false, false, 350, {0, 0, 150, 220}, {150, 0, 156, 220}, {156, 0, 350, 220}},
      // The second would drop to 44: it keeps 60, the first gives 16.
      {"second at minimum", FALSE, false, false, 150, {0, 0, 84, 220}, {84, 0, 90, 220}, {90, 0, 150, 220}},
      // The first would drop to -50: it keeps 50, the second gives the rest.
      {"first at minimum", TRUE, false, false, 150, {0, 0, 50, 220}, {50, 0, 56, 220}, {56, 0, 150, 220}},
      // ... but never below its own minimum of 60.
      {"both at minimum", TRUE, false, false, 100, {0, 0, 50, 220}, {50, 0, 56, 220}, {56, 0, 116, 220}},
      // Only one pane shown: that one takes the change whatever the flag.
      {"only first shown", FALSE, false, true, 350, {0, 0, 150, 220}, {150, 0, 156, 220}, {156, 0, 350, 220}},
      {"only second shown", TRUE, true, false, 350, {0, 0, 100, 220}, {100, 0, 106, 220}, {106, 0, 350, 220}},
      {"both hidden", TRUE, true, true, 350, {0, 0, 150, 220}, {150, 0, 156, 220}, {156, 0, 350, 220}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new bar is needed for each case, as the old one holds the parent size of the last resize
    // and would work out the next change from that.
    m_split.reset();
    m_first.MoveWindow(0, 0, 100, 200);
    m_second.MoveWindow(106, 0, 194, 200);
    m_first.ShowWindow(c.hideFirst ? SW_HIDE : SW_SHOW);
    m_second.ShowWindow(c.hideSecond ? SW_HIDE : SW_SHOW);
    const RECT parentRect{0, 0, 300, 200};
    m_split = std::make_unique<CGraphSplitWnd>(m_package.get(), kSplitControls, &parentRect);
    MakePanes(c.keep);
    m_split->MoveBarTo(234, FALSE);  // the last position is forgotten on a resize
    m_split->MoveBarTo(100, FALSE);
    // The parent window itself keeps its size here. The change comes from the size passed in and
    // the one the bar holds, such as 350 - 300 = 50.
    m_split->ResizeTo(c.width, 220);
    EXPECT_EQ(m_split->GetLastPosition(), -1);
    EXPECT_EQ(Where(m_first), c.first);
    EXPECT_EQ(Where(*m_split), c.bar);
    EXPECT_EQ(Where(m_second), c.second);
    EXPECT_EQ(m_split->GetParentSize().cx, c.width);
  }
}

}  // namespace

namespace {

#ifdef CORVALA_UI_DIR
TEST(SplitSkinTest, TheDefaultSkinsBarsFollowTheirOrientation) {
  SetSkinFolder(CORVALA_UI_DIR);
  // Flushed here and again at the end, so that packages opened by one test are not carried into
  // another.
  FlushWuiPackageCache();
  RecordingWindow parent;
  ASSERT_TRUE(MakeTopWindow(parent, 400, 300));
  struct Case {
    const char* section;
    BOOL vertical;
    RECT first, second, bar;
  };
  const Case cases[] = {
      {kSplitVerticalSection, TRUE, {0, 0, 150, 300}, {156, 0, 400, 300}, {150, 0, 156, 300}},
      {kSplitHorizontalSection, FALSE, {0, 0, 400, 100}, {0, 106, 400, 300}, {0, 100, 400, 106}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    CWindow first;
    CWindow second;
    ASSERT_TRUE(first.Create(&parent, WS_CHILD | WS_VISIBLE, c.first));
    ASSERT_TRUE(second.Create(&parent, WS_CHILD | WS_VISIBLE, c.second));
    CGraphSplitWnd split(&parent, c.section, kSplitBarControls);
    EXPECT_EQ(split.GetParentSize().cx, 400);
    // The bar spans the parent: its height of 300 when vertical, its width of 400 when horizontal.
    const int length = c.vertical ? 300 : 400;
    ASSERT_TRUE(split.SetPanes(&parent, c.vertical, FALSE, &first, &second, c.bar.left, c.bar.top, length, 40, 40));
    EXPECT_EQ(Where(split), c.bar);
    EXPECT_EQ(split.GetThickness(), 6);
    // The bar paints its picture over its whole length.
    const QImage shot = Shot(split);
    // The far corner is the last spot a picture stretched along the bar reaches; one that stopped
    // short would leave it unpainted.
    EXPECT_NE(Pixel(shot, shot.width() - 1, shot.height() - 1), 0u);
    split.UpdateCursor();
    EXPECT_EQ(split.GetCursorId(), c.vertical ? IDC_SIZEWE : IDC_SIZENS);
  }
  FlushWuiPackageCache();
}

// The camera window's bar: the preview above takes a resize, the strip
// below keeps its height.
TEST(SplitSkinTest, TheHorizontalCameraBarKeepsTheLowerPane) {
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  RecordingWindow parent;
  ASSERT_TRUE(MakeTopWindow(parent, 400, 300));
  CWindow video;
  CWindow strip;
  ASSERT_TRUE(video.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 25, 400, 165}));
  ASSERT_TRUE(strip.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 170, 400, 300}));
  {
    // The inner block ends the bar's life before the package cache is flushed.
    CHorSplitWnd split(&parent);
    ASSERT_TRUE(split.SetPanes(&parent, FALSE, TRUE, &video, &strip, 0, 165, 400, 100, 100));
    EXPECT_EQ(Where(split), (RECT{0, 165, 400, 170}));
    EXPECT_EQ(split.GetThickness(), 5);
    split.UpdateCursor();
    EXPECT_EQ(split.GetCursorId(), IDC_SIZENS);
    parent.MoveWindow(0, 0, 400, 400, TRUE);
    split.ResizeTo(400, 400);
    // The parent grows by 100. The strip stays at 300 - 170 = 130, the bar moves from 165 to 265,
    // and 265 + 5 + 130 = 400 fills the new height.
    EXPECT_EQ(Where(strip).Height(), 130);
    EXPECT_EQ(Where(split).top, 265);
    EXPECT_EQ(Where(video).bottom, 265);
  }
  FlushWuiPackageCache();
}
#endif

}  // namespace
