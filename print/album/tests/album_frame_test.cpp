// The frame record: arrangement of photo and lines, scaling, field lines,
// hit tests, moves inside the frame.

#include <gtest/gtest.h>

#include "print/album/album_frame.h"

namespace {

// Uses EXPECT, not ASSERT, so one failure still reports the other edges; `what` names the
// rectangle in the message.
void ExpectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b, const char* what) {
  EXPECT_EQ(r.left, l) << what;
  EXPECT_EQ(r.top, t) << what;
  EXPECT_EQ(r.right, rr) << what;
  EXPECT_EQ(r.bottom, b) << what;
}

// Lines get the field ids 268, 269 and so on, with empty rectangles, so a layout that leaves them
// alone shows up as zeros.
std::unique_ptr<CAlbumFrame> FrameWithLines(RECT rect, int lines) {
  auto frame = std::make_unique<CAlbumFrame>();
  frame->frameRect = rect;
  for (int i = 0; i < lines; ++i) frame->AppendLine(268 + i, 0, RECT{});
  return frame;
}

struct ModeCase {
  int mode;
  RECT photo;
  // The first and second line for a line height of 16.
  RECT line0, line1;
};

// Expected rectangles count from the frame's corner, not from the page: the photo of mode 1 starts
// at 0 although the frame starts at (100, 50). Its height is 150 - 32 = 118. In modes 1 and 5 the
// first line is the lowest, in modes 2 to 4 the highest.
TEST(AlbumFrameTest, SixModesPlacePhotoAndLines) {
  // A 200 x 150 frame at (100, 50) with two lines and a text block of 32.
  const ModeCase cases[] = {
      {0, {0, 0, 200, 150}, {}, {}},  // mode 0: the whole frame; lines untouched
      {1, {0, 0, 200, 118}, {0, 133, 200, 149}, {0, 117, 200, 133}},
      {5, {0, 0, 200, 118}, {0, 133, 200, 149}, {128, 117, 328, 133}},
      {2, {0, 0, 100, 150}, {101, 0, 199, 16}, {101, 16, 199, 32}},
      {3, {45, 10, 195, 140}, {1, 10, 44, 26}, {1, 26, 44, 42}},
      {4, {10, 5, 190, 117}, {10, 1, 190, 17}, {10, 17, 190, 33}},
  };
  for (const ModeCase& c : cases) {
    // A new frame per case, so no case sees rectangles left by the one before.
    auto frame = FrameWithLines(RECT{100, 50, 300, 200}, 2);
    EXPECT_EQ(frame->SetImageArea(c.mode, 32), 200);
    EXPECT_EQ(frame->LayoutTextLines(c.mode, 16), 2);
    SCOPED_TRACE(c.mode);
    ExpectRect(frame->photoRect, c.photo.left, c.photo.top, c.photo.right, c.photo.bottom, "photo");
    ExpectRect(frame->GetLine(0)->rect, c.line0.left, c.line0.top, c.line0.right, c.line0.bottom, "line 0");
    ExpectRect(frame->GetLine(1)->rect, c.line1.left, c.line1.top, c.line1.right, c.line1.bottom, "line 1");
  }
}

// Mode 4 keeps 10 pixels free on each side, as 10 to 190 of 200 shows above, so a width of 20
// leaves nothing. The expected photo is then in page coordinates, unlike the frame-relative
// results of the other cases.
TEST(AlbumFrameTest, ASmallFrameKeepsTheCopyOfItsRectangle) {
  // Mode 4 of a 20 x 8 frame: width 0, so the photo stays the frame's copy.
  auto frame = FrameWithLines(RECT{5, 5, 25, 13}, 0);
  frame->SetImageArea(4, 16);
  ExpectRect(frame->photoRect, 5, 5, 25, 13, "photo");
}

struct AxisCase {
  int axis;
  double factor;
  RECT in, out;
};

// On axis 0 the expected edges are each scaled alone: 3 * 1.5 = 4.5 gives 4. Adding the scaled
// width to the new left edge, as the notes for axes 1 and 2 do, would give -4 + 9 = 5 there.
TEST(AlbumFrameTest, ScaleRectAxisTruncatesEachAxis) {
  const AxisCase cases[] = {
      {0, 0.5, {11, 21, 31, 41}, {5, 10, 15, 20}},
      {1, 0.5, {11, 21, 31, 41}, {5, 21, 15, 41}},     // right = trunc(0.5 * 20 + 5)
      {2, 1.5, {10, 11, 50, 41}, {10, 16, 50, 61}},  // top trunc(16.5), bottom 45 + 16
      {0, 1.5, {-3, -3, 3, 3}, {-4, -4, 4, 4}},        // toward zero
      {7, 2.0, {1, 2, 3, 4}, {1, 2, 3, 4}},            // no such axis
  };
  for (const AxisCase& c : cases) {
    const RECT r = ScaleRectAxis(c.in, c.factor, c.axis);
    SCOPED_TRACE(c.axis);
    ExpectRect(r, c.out.left, c.out.top, c.out.right, c.out.bottom, "scaled");
  }
}

// All values halve exactly, so this checks that photo and lines scale along with the frame,
// without rounding in play.
TEST(AlbumFrameTest, ScaleMovesPhotoAndLinesWithTheFrame) {
  auto frame = FrameWithLines(RECT{100, 100, 300, 200}, 1);
  frame->photoRect = RECT{10, 10, 190, 70};
  frame->GetLine(0)->rect = RECT{0, 80, 200, 96};
  frame->Scale(0.5, 0);
  ExpectRect(frame->frameRect, 50, 50, 150, 100, "frame");
  ExpectRect(frame->photoRect, 5, 5, 95, 35, "photo");
  ExpectRect(frame->GetLine(0)->rect, 0, 40, 100, 48, "line");
}

TEST(AlbumFrameTest, FieldLinesStackFromThePhotoBottom) {
  auto frame = FrameWithLines(RECT{0, 0, 100, 120}, 1);
  frame->photoRect = RECT{0, 0, 100, 100};
  frame->GetLine(0)->rect = RECT{0, 100, 100, 116};  // 16 high
  // One line goes in and two come out, stacked from the photo's bottom at 100. Each is expected to
  // be 17 high, one more than the old line.
  EXPECT_EQ(frame->ApplyFieldLines({{268, 1}, {2, 0}}), 1);
  ASSERT_EQ(frame->GetLineCount(), 2);
  ExpectRect(frame->GetLine(0)->rect, 0, 100, 100, 117, "line 0");
  ExpectRect(frame->GetLine(1)->rect, 0, 117, 100, 134, "line 1");
  EXPECT_EQ(frame->GetLine(0)->fieldId, 268);
  EXPECT_EQ(frame->GetLine(0)->alignment, 1);
  // The block grew from 16 to 34: the bottom moves by 18.
  EXPECT_EQ(frame->frameRect.bottom, 138);
}

TEST(AlbumFrameTest, SetRectWithLinesStacksAtTheBottomOrFromTheTop) {
  auto frame = FrameWithLines(RECT{}, 2);
  // Two lines of 16 take 32 of the 100 rows, so they start at 68 and the photo gets what is above.
  frame->SetRectWithLines(RECT{0, 0, 100, 100});
  ExpectRect(frame->GetLine(0)->rect, 0, 68, 100, 84, "line 0");
  ExpectRect(frame->GetLine(1)->rect, 0, 84, 100, 100, "line 1");
  ExpectRect(frame->photoRect, 0, 0, 100, 68, "photo");

  // 16 x 2 is not below a height of 32: lines from the top, no photo.
  frame->SetRectWithLines(RECT{10, 10, 60, 42});
  ExpectRect(frame->GetLine(0)->rect, 0, 0, 50, 16, "line 0");
  ExpectRect(frame->GetLine(1)->rect, 0, 16, 50, 32, "line 1");
  // The same frame still held a photo 68 high from the first call, so this shows that the photo is
  // cleared and not just left alone.
  ExpectRect(frame->photoRect, 0, 0, 0, 0, "photo");
  ExpectRect(frame->frameRect, 10, 10, 60, 42, "frame");
}

TEST(AlbumFrameTest, HitTestTriesLinesLastFirstThenThePhoto) {
  auto frame = FrameWithLines(RECT{0, 0, 100, 100}, 2);
  frame->photoRect = RECT{0, 0, 100, 80};
  frame->GetLine(0)->rect = RECT{0, 70, 100, 90};
  frame->GetLine(1)->rect = RECT{0, 75, 100, 95};
  int line = -1, photo = -1;
  // Row 78 lies in both lines and in the photo; the last line wins.
  ASSERT_TRUE(frame->HitTest(50, 78, &line, &photo));
  EXPECT_EQ(line, 1);
  EXPECT_EQ(photo, 0);
  ASSERT_TRUE(frame->HitTest(50, 10, &line, &photo));
  // A photo hit also sets the line to 0, which is a valid line index, so a caller has to look at
  // the photo flag first.
  EXPECT_EQ(line, 0);
  EXPECT_EQ(photo, 1);
  // Row 97 is inside the frame but below both lines and the photo, and that is a miss.
  EXPECT_FALSE(frame->HitTest(50, 97, &line, &photo));
}

TEST(AlbumFrameTest, MoveItemStaysInsideTheFrame) {
  auto frame = FrameWithLines(RECT{100, 100, 200, 200}, 1);
  frame->photoRect = RECT{10, 10, 60, 60};
  frame->GetLine(0)->rect = RECT{0, 80, 100, 96};
  // The photo's right edge is at 60 of 100, so a move of 70 is cut to 40 and still counts as a
  // move.
  EXPECT_TRUE(frame->MoveItem(3, 70, true, 0));
  ExpectRect(frame->photoRect, 50, 10, 100, 60, "photo right");
  EXPECT_FALSE(frame->MoveItem(3, 5, true, 0));  // already at the edge
  // With false the last argument picks a line. Its bottom is at 96 of 100, so 10 is cut to 4.
  EXPECT_TRUE(frame->MoveItem(4, 10, false, 0));
  ExpectRect(frame->GetLine(0)->rect, 0, 84, 100, 100, "line down");
  // A negative distance is refused, and so is line index 1 in a frame that has one line.
  EXPECT_FALSE(frame->MoveItem(1, -1, true, 0));
  EXPECT_FALSE(frame->MoveItem(1, 5, false, 1));
}

TEST(AlbumFrameTest, CopyFromCopiesEverythingButThePhotoItem) {
  auto frame = FrameWithLines(RECT{1, 2, 3, 4}, 2);
  frame->mediaId = 9;
  frame->edgeStyle = 0x105;
  frame->edgeColor = 0x123456;
  frame->selected = 1;
  frame->marked = 1;
  // The test needs only some non-null address here and does not follow it; the copy must come out
  // null.
  frame->photoItem = reinterpret_cast<CAlbumPhotoItem*>(frame.get());
  CAlbumFrame copy;
  copy.CopyFrom(*frame);
  EXPECT_EQ(copy.mediaId, 9);
  EXPECT_EQ(copy.edgeStyle, 0x105);
  EXPECT_EQ(copy.edgeColor, 0x123456);
  EXPECT_EQ(copy.selected, 1);
  EXPECT_EQ(copy.marked, 1);
  EXPECT_EQ(copy.photoItem, nullptr);
  ASSERT_EQ(copy.GetLineCount(), 2);
  // The copy has line objects of its own, so changing a line in one frame does not touch the
  // other.
  EXPECT_NE(copy.GetLine(0), frame->GetLine(0));
  EXPECT_EQ(copy.GetLine(1)->fieldId, 269);
}

}  // namespace
