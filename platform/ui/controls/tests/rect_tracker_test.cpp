// The resize tracker: handles, hits, resizing and modal tracking driven by
// posted mouse and key messages.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/resize_cursors.h"
#include "platform/ui/window/window.h"
#include "platform/ui/controls/rect_tracker.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Checks a rectangle that is resized by eight handles or moved from its middle. Geometry, hits and
// drawing are read straight from the tracker, while Track runs against a real window whose
// messages are queued beforehand. Track takes the press point as a parameter, so the queue starts
// with the first move or the release. The tests share kRect, 100 wide and 60 high with its centre
// at (150, 130), and the expected numbers follow from it.
constexpr RECT kRect{100, 100, 200, 160};

TEST(RectTrackerTest, HandlesLieOutsideTheRectangle) {
  // With handles outside and a size of 4, a corner handle only touches the rectangle's corner: the
  // top left one is 96..100 both ways. Edge handles are centred on their edge, so the top one
  // spans 148..152 around x 150.
  const CRectTracker tracker(kRect, kTrackerDottedLine | kTrackerResizeOutside);
  struct Case {
    int hit;
    RECT handle;
  };
  const Case cases[] = {
      {kTrackerHitTopLeft, {96, 96, 100, 100}},      {kTrackerHitTopRight, {200, 96, 204, 100}},
      {kTrackerHitBottomRight, {200, 160, 204, 164}}, {kTrackerHitBottomLeft, {96, 160, 100, 164}},
      {kTrackerHitTop, {148, 96, 152, 100}},         {kTrackerHitRight, {200, 128, 204, 132}},
      {kTrackerHitBottom, {148, 160, 152, 164}},     {kTrackerHitLeft, {96, 128, 100, 132}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hit);
    const RECT r = tracker.GetHandleRect(c.hit);
    EXPECT_EQ(r.left, c.handle.left);
    EXPECT_EQ(r.top, c.handle.top);
    EXPECT_EQ(r.right, c.handle.right);
    EXPECT_EQ(r.bottom, c.handle.bottom);
    const POINT inside{(c.handle.left + c.handle.right) / 2, (c.handle.top + c.handle.bottom) / 2};
    EXPECT_EQ(tracker.HitTest(inside), c.hit);
    EXPECT_EQ(tracker.HitTestHandles(inside), c.hit);
  }
  EXPECT_EQ(tracker.HitTest(POINT{150, 130}), kTrackerHitMiddle);
  EXPECT_EQ(tracker.HitTestHandles(POINT{150, 130}), kTrackerHitNothing);
  EXPECT_EQ(tracker.HitTest(POINT{50, 50}), kTrackerHitNothing);
  EXPECT_EQ(TrackerCursorFor(kTrackerHitTopLeft), IDC_SIZENWSE);
  EXPECT_EQ(TrackerCursorFor(kTrackerHitTopRight), IDC_SIZENESW);
  EXPECT_EQ(TrackerCursorFor(kTrackerHitBottom), IDC_SIZENS);
  EXPECT_EQ(TrackerCursorFor(kTrackerHitLeft), IDC_SIZEWE);
  EXPECT_EQ(TrackerCursorFor(kTrackerHitMiddle), IDC_ARROW);
}

TEST(RectTrackerTest, EachHandleMovesItsEdgesAndKeepsTheMinimumSize) {
  struct Case {
    int hit, dx, dy;
    RECT result;
  };
  // A corner moves two edges, while an edge handle ignores the other axis: the top one with 10, -5
  // changes just top, from 100 to 95. In the limited cases the opposite edge stays put: left with
  // 500 stops at 200 - 8 = 192.
  const Case cases[] = {
      {kTrackerHitTopLeft, -10, -5, {90, 95, 200, 160}},
      {kTrackerHitTopRight, 10, -5, {100, 95, 210, 160}},
      {kTrackerHitBottomRight, 10, 5, {100, 100, 210, 165}},
      {kTrackerHitBottomLeft, -10, 5, {90, 100, 200, 165}},
      {kTrackerHitTop, 10, -5, {100, 95, 200, 160}},
      {kTrackerHitRight, 10, 5, {100, 100, 210, 160}},
      {kTrackerHitBottom, 10, 5, {100, 100, 200, 165}},
      {kTrackerHitLeft, -10, 5, {90, 100, 200, 160}},
      // Past the opposite edge: stops kTrackerMinSize short of it.
      {kTrackerHitLeft, 500, 0, {192, 100, 200, 160}},
      {kTrackerHitBottomRight, -500, -500, {100, 100, 108, 108}},
      {kTrackerHitTop, 0, 100, {100, 152, 200, 160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hit << " " << c.dx << "," << c.dy);
    const RECT r = CRectTracker::Resized(kRect, c.hit, c.dx, c.dy);
    EXPECT_EQ(r.left, c.result.left);
    EXPECT_EQ(r.top, c.result.top);
    EXPECT_EQ(r.right, c.result.right);
    EXPECT_EQ(r.bottom, c.result.bottom);
  }
}

TEST(RectTrackerTest, DrawsADottedOutlineAndSolidHandles) {
  std::vector<std::uint8_t> bits(300 * 200 * 4, 0);
  auto dc = CDC::CreateOnBits(bits.data(), 300, 200, 300 * 4, 32);
  ASSERT_NE(dc, nullptr);
  // Draw on white so that the black ink shows.
  dc->FillSolidRect(RECT{0, 0, 300, 200}, 0xFFFFFF);
  const CRectTracker tracker(kRect, kTrackerDottedLine | kTrackerResizeOutside);
  tracker.Draw(*dc);
  EXPECT_EQ(dc->GetPixel(100, 100), 0u);
  EXPECT_EQ(dc->GetPixel(101, 100), 0xFFFFFFu);  // dotted
  EXPECT_EQ(dc->GetPixel(102, 100), 0u);
  EXPECT_EQ(dc->GetPixel(97, 97), 0u);           // a handle outside the corner
  EXPECT_EQ(dc->GetPixel(150, 130), 0xFFFFFFu);  // inside stays
}

class TrackWindow : public CWindow {};

class RectTrackerTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window = std::make_unique<TrackWindow>();
    ASSERT_TRUE(m_window->Create(nullptr, WS_POPUP, RECT{0, 0, 400, 300}, 0));
  }
  // Queues a mouse message for Track to find once it runs. PostMessage returns without waiting, so
  // a test posts the whole gesture before calling Track, up to the release or Escape that ends
  // tracking.
  void Post(UINT message, WPARAM wParam, int x, int y) {
    m_window->PostMessage(message, wParam, MakePointLParam(x, y));
  }
  std::unique_ptr<TrackWindow> m_window;
};

TEST_F(RectTrackerTrackTest, ReleasingAfterAMoveGivesTheNewRectangle) {
  CRectTracker tracker(kRect, kTrackerDottedLine | kTrackerResizeOutside);
  Post(WM_MOUSEMOVE, MK_LBUTTON, 215, 175);
  Post(WM_MOUSEMOVE, MK_LBUTTON, 222, 170);
  Post(WM_LBUTTONUP, 0, 222, 170);
  // (202, 162) lies on the bottom right handle. The last move is 20 right and 8 down from there,
  // which gives 220 and 168. The first move's 13 must not be added on top, or right would end at
  // 233.
  EXPECT_TRUE(tracker.Track(*m_window, POINT{202, 162}));
  EXPECT_EQ(tracker.m_rect.right, 220);
  EXPECT_EQ(tracker.m_rect.bottom, 168);
  EXPECT_EQ(tracker.m_rect.left, 100);
  EXPECT_EQ(GetCapture(), nullptr);
  // The window's own procedure is back.
  EXPECT_EQ(GetWindowProc(m_window->GetSafeHwnd()), &OwnWindowProc);
}

TEST_F(RectTrackerTrackTest, EscapeOrAReleaseWithoutMovingChangesNothing) {
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape);
    CRectTracker tracker(kRect, kTrackerDottedLine | kTrackerResizeOutside);
    if (escape) {
      // Moves the top edge first, so that Escape has a change to take back: from 98 to 50 is 48
      // up, which would leave top at 52.
      Post(WM_MOUSEMOVE, MK_LBUTTON, 150, 50);
      m_window->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    } else {
      Post(WM_LBUTTONUP, 0, 150, 98);
    }
    // (150, 98) is on the top handle, so the press itself is a valid start in both rounds; FALSE
    // means the gesture ended without a change.
    EXPECT_FALSE(tracker.Track(*m_window, POINT{150, 98}));
    EXPECT_EQ(tracker.m_rect.top, 100);
    EXPECT_EQ(tracker.m_rect.bottom, 160);
  }
  // A press beside the rectangle and its handles does not track at all.
  CRectTracker tracker(kRect, kTrackerDottedLine | kTrackerResizeOutside);
  // No message is queued for this call, so Track has to return on the hit test alone instead of
  // waiting for a gesture.
  EXPECT_FALSE(tracker.Track(*m_window, POINT{30, 30}));
}

// Records what tracking reports after each change.
class RecordingTracker : public CRectTracker {
 public:
  using CRectTracker::CRectTracker;
  // Runs when m_rect already holds the new rectangle, so each pair is the old one and the new one.
  void OnChangedRect(const RECT& oldRect) override { changes.push_back({oldRect, m_rect}); }
  std::vector<std::pair<RECT, RECT>> changes;
};

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(RectTrackerTrackTest, APressInsideMovesTheRectangleAndEveryChangeIsReported) {
  RecordingTracker tracker(kRect, kTrackerDottedLine | kTrackerResizeInside);
  Post(WM_MOUSEMOVE, MK_LBUTTON, 160, 135);
  Post(WM_MOUSEMOVE, MK_LBUTTON, 160, 135);  // no change: not reported
  Post(WM_MOUSEMOVE, MK_LBUTTON, 90, 120);
  Post(WM_LBUTTONUP, 0, 90, 120);
  EXPECT_TRUE(tracker.Track(*m_window, POINT{150, 130}));
  // Moving keeps the size at 100 by 60. The last point is 60 left of the press and 10 above it, so
  // left is 40 and top is 90.
  EXPECT_TRUE(Same(tracker.m_rect, RECT{40, 90, 140, 150}));
  ASSERT_EQ(tracker.changes.size(), 2u);
  EXPECT_TRUE(Same(tracker.changes[0].first, kRect));
  EXPECT_TRUE(Same(tracker.changes[0].second, RECT{110, 105, 210, 165}));
  EXPECT_TRUE(Same(tracker.changes[1].first, RECT{110, 105, 210, 165}));
  EXPECT_TRUE(Same(tracker.changes[1].second, RECT{40, 90, 140, 150}));
}

TEST(RectTrackerTest, HandleSizeIsTheTrackersOwn) {
  CRectTracker tracker(kRect, kTrackerDottedLine | kTrackerResizeInside);
  tracker.m_nHandleSize = 8;
  EXPECT_TRUE(Same(tracker.GetHandleRect(kTrackerHitTopLeft), RECT{100, 100, 108, 108}));
  EXPECT_TRUE(Same(tracker.GetHandleRect(kTrackerHitRight), RECT{192, 126, 200, 134}));
  // Right and bottom are exclusive: the handle covers 100..107, so 107 still hits it and 109 is
  // already the middle.
  EXPECT_EQ(tracker.HitTest(POINT{107, 107}), kTrackerHitTopLeft);
  EXPECT_EQ(tracker.HitTest(POINT{109, 109}), kTrackerHitMiddle);
}

}  // namespace
