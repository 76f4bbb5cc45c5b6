// The position preview's rectangle between frame and client coordinates,
// and the colour plate's rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "libs/overlay/pages/color_plate_track.h"
#include "libs/overlay/pages/preview_track_geometry.h"

namespace overlay {
namespace {

// Halves move away from zero: 5 * 3 / 2 = 7.5 gives 8 and -7.5 gives -8. A zero divisor yields -1,
// which a caller cannot tell from a real result of -1.
TEST(PreviewTrackGeometry, MulDivRoundsHalfAwayFromZero) {
  EXPECT_EQ(MulDiv(5, 3, 2), 8);
  EXPECT_EQ(MulDiv(-5, 3, 2), -8);
  EXPECT_EQ(MulDiv(180, 333, 720), 83);  // 83.25
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(PreviewTrackGeometry, DraggingKeepsTheFrameSizeExactly) {
  constexpr int kFrameW = 720, kFrameH = 576, kClientW = 333, kClientH = 250;
  const TrackRect frame{180, 144, 540, 432};
  const TrackRect client = FrameToClient(frame, kFrameW, kFrameH, kClientW, kClientH);
  EXPECT_EQ(client, (TrackRect{83, 63, 250, 188}));
  for (int dx = -90; dx <= 90; dx += 7) {
    for (int dy = -70; dy <= 70; dy += 9) {
      const TrackRect moved{client.left + dx, client.top + dy, client.right + dx, client.bottom + dy};
      const TrackRect out = ClientChangeToFrame(moved, client, frame, kFrameW, kFrameH, kClientW, kClientH);
      const int left = dx == 0 ? 180 : MulDiv(moved.left, kFrameW, kClientW);
      const int top = dy == 0 ? 144 : MulDiv(moved.top, kFrameH, kClientH);
      // Left and top are scaled back and the frame's own size is added to them. Scaling the right
      // edge as well could change the width: for dx 1, 84 goes to 182 and 251 to 543, which is 361
      // instead of 360.
      ASSERT_EQ(out, (TrackRect{left, top, left + 360, top + 288})) << dx << "," << dy;
    }
  }
}

// An edge equal in both client rectangles is copied from frame: scaling 83 back would give 179,
// not 181. A moved edge is scaled even outside the client area, so 400 becomes 865 in a frame 720
// wide.
TEST(PreviewTrackGeometry, AResizeKeepsTheEdgesThatDidNotMoveAndIsNotClamped) {
  const TrackRect frame{181, 145, 541, 433};
  const TrackRect client{83, 63, 250, 188};
  const TrackRect right = ClientChangeToFrame({83, 63, 400, 188}, client, frame, 720, 576, 333, 250);
  EXPECT_EQ(right, (TrackRect{181, 145, MulDiv(400, 720, 333), 433}));
  const TrackRect topLeft = ClientChangeToFrame({-20, -30, 250, 188}, client, frame, 720, 576, 333, 250);
  EXPECT_EQ(topLeft, (TrackRect{MulDiv(-20, 720, 333), MulDiv(-30, 576, 250), 541, 433}));
}

TEST(PreviewTrackGeometry, ColorPlateRectangleHiddenOrWrittenBack) {
  EXPECT_EQ(BaseTrackRect(720, 576), (TrackRect{10, 10, 710, 566}));
  CColorPlate plate;
  // Starts as true so that the check below proves false was written for a visible plate.
  bool hidden = true;
  EXPECT_EQ(ColorPlateTrackRect(plate, &hidden), (TrackRect{50, 50, 410, 290}));
  EXPECT_FALSE(hidden);
  SetColorPlateTrackRect(plate, {100, 40, 301, 200});
  EXPECT_EQ(ColorPlateTrackRect(plate, &hidden), (TrackRect{100, 40, 300, 200}));  // width rounded to even
  plate.put_Enable_Pos_Change(0);
  EXPECT_EQ(ColorPlateTrackRect(plate, &hidden), kHiddenTrackRect);
  EXPECT_TRUE(hidden);
}

}  // namespace
}  // namespace overlay
