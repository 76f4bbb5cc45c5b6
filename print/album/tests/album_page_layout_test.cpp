// Album page layouts: frames from a template, copies, hit tests, selection,
// moves and alignment, scaling.

#include <gtest/gtest.h>

#include "print/album/album_page_layout.h"
#include "print/album/tests/album_test_support.h"

namespace {

using album_test::RowTemplate;

// RowTemplate puts the frames in one row: the third starts at 230, and the scaling test below puts
// the second at 120 (60 / 0.5), a step of 110 for frames 100 wide.
TEST(AlbumPageLayoutTest, AddFrameCopiesTheTemplateUpToItsLimit) {
  auto t = RowTemplate(4, 2);
  CAlbumPageLayout page(t.get());
  int w = 0, h = 0;
  page.GetPageSize(&w, &h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 500);
  EXPECT_EQ(page.GetBackground(), "back.jp");
  // AddFrame returns the index of the new frame, so four template frames give 0 to 3; the fifth
  // call finds no template frame left and returns -1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(page.AddFrame(100 + i, nullptr, nullptr, 48), i);
  EXPECT_EQ(page.AddFrame(200, nullptr, nullptr, 48), -1);
  const CAlbumFrame* third = page.GetFrame(2);
  EXPECT_EQ(third->mediaId, 102);
  EXPECT_EQ(third->frameRect.left, 230);
  EXPECT_EQ(third->edgeStyle, 0x102);
  EXPECT_EQ(third->alignment, 48);
  ASSERT_EQ(third->GetLineCount(), 2);
  EXPECT_EQ(third->GetLine(1)->fieldId, 269);

  // Alignment 0 keeps the template's.
  CAlbumPageLayout plain(t.get());
  plain.AddFrame(1, nullptr, nullptr, 0);
  EXPECT_EQ(plain.GetFrame(0)->alignment, 12);
}

// The first frame added with its own rectangles switches the page over for good: template frames
// are then refused, though three of the four are still unused, while more explicit frames are
// accepted.
TEST(AlbumPageLayoutTest, ExplicitFramesStopTemplateFrames) {
  auto t = RowTemplate(4);
  CAlbumPageLayout page(t.get());
  const RECT frame{0, 0, 50, 50}, photo{0, 0, 50, 40};
  EXPECT_EQ(page.AddFrame(7, &frame, &photo, 0), 0);
  EXPECT_TRUE(page.HasExplicitFrames());
  EXPECT_EQ(page.GetFrame(0)->frameRect.right, 50);
  // An explicit frame takes nothing from the template frame at its index, so its edge style is 0.
  EXPECT_EQ(page.GetFrame(0)->edgeStyle, 0);
  EXPECT_EQ(page.AddFrame(8, nullptr, nullptr, 48), -1);
  EXPECT_EQ(page.AddFrame(9, &frame, &photo, 0), 1);
}

TEST(AlbumPageLayoutTest, AddFrameCopiesOnlyFromFramesThatExist) {
  // MediaNumber says 3, but only one frame with one line was read, and the
  // template claims more lines than that frame has.
  auto t = RowTemplate(1, 1);
  t->MediaNumber = 3;
  t->FieldNumber = 5;
  CAlbumPageLayout page(t.get());
  EXPECT_EQ(page.AddFrame(1, nullptr, nullptr, 48), 0);
  // The copy is held to the lines the frame really has: one, not the five of FieldNumber.
  EXPECT_EQ(page.GetFrame(0)->GetLineCount(), 1);
  // The second add is refused by the one frame in the list, not by MediaNumber, and the refusal
  // adds no empty frame to the page.
  EXPECT_EQ(page.AddFrame(2, nullptr, nullptr, 48), -1);
  EXPECT_EQ(page.GetFrameCount(), 1);
}

TEST(AlbumPageLayoutTest, CopyTakesFramesTextsAndCaption) {
  auto t = RowTemplate(2);
  CAlbumPageLayout page(t.get());
  page.AddFrame(1, nullptr, nullptr, 48);
  page.AddFrame(2, nullptr, nullptr, 48);
  auto text = std::make_unique<CAlbumText>();
  text->SetText("hello");
  // A value other than 0, so that the copy's reset of this member shows.
  text->last = 5;
  // Index -1 appends, and the list takes the text over; the local pointer must not be used
  // afterwards.
  page.texts.SetAtGrow(std::move(text), -1);
  const RECT rect{0, 0, 100, 30};
  // The trailing 1 and -1 turn up in words[0] and words[2] of the caption, which is how the copy
  // is checked for them.
  ASSERT_EQ(page.CreateCaption("caption", LOGFONT{}, 255, &rect, 1, -1), 1);
  CAlbumPageLayout copy(page);
  EXPECT_EQ(copy.GetFrameCount(), 2);
  EXPECT_EQ(copy.GetFrame(1)->mediaId, 2);
  ASSERT_EQ(copy.GetTextCount(), 1);
  EXPECT_EQ(copy.GetText(0)->text, "hello");
  EXPECT_EQ(copy.GetText(0)->last, 0);
  ASSERT_NE(copy.GetCaption(), nullptr);
  EXPECT_EQ(copy.GetCaption()->words[0], 1);
  EXPECT_EQ(copy.GetCaption()->words[2], -1);
  EXPECT_EQ(copy.GetBackground(), "back.jp");

  // A page with no frames, caption or background must copy without touching any of them.
  auto none = RowTemplate(0);
  CAlbumPageLayout emptyPage(none.get());
  CAlbumPageLayout emptyCopy(emptyPage);
  EXPECT_EQ(emptyCopy.GetFrameCount(), 0);
  EXPECT_EQ(emptyCopy.GetCaption(), nullptr);
  EXPECT_TRUE(emptyCopy.GetBackground().empty());
  // A missing text or rectangle gives -1, where a created caption gives 1.
  EXPECT_EQ(page.CreateCaption(nullptr, LOGFONT{}, 0, &rect, 1, -1), -1);
  EXPECT_EQ(page.CreateCaption("x", LOGFONT{}, 0, nullptr, 1, -1), -1);
  // The page already has a caption; this call replaces its text, cut from 300 to 255 characters.
  page.CreateCaption(std::string(300, 'c').c_str(), LOGFONT{}, 0, &rect, 1, -1);
  EXPECT_EQ(page.GetCaption()->text.size(), 255u);
}

TEST(AlbumPageLayoutTest, HitTestPrefersTextsThenLaterFrames) {
  auto t = RowTemplate(2);
  CAlbumPageLayout page(t.get());
  const RECT a{0, 0, 100, 100}, b{50, 50, 150, 150}, photo{0, 0, 10, 10};
  page.AddFrame(1, &a, &photo, 0);
  page.AddFrame(2, &b, &photo, 0);
  auto text = std::make_unique<CAlbumText>();
  // The text lies across the overlap of both frames (50 to 100 on each axis), so the point (95,
  // 95) is inside all three.
  text->rect = RECT{90, 90, 120, 120};
  page.texts.SetAtGrow(std::move(text), -1);
  // A kind of 0 means a text and 1 a frame; the index counts within the list of that kind.
  struct HitCase {
    int x, y;
    bool found;
    int index, kind;
  };
  const HitCase cases[] = {
      {95, 95, true, 0, 0},    // text over both frames
      {60, 60, true, 1, 1},    // the later of two frames
      {10, 10, true, 0, 1},
      {140, 140, true, 1, 1},
      {200, 200, false, -1, -1},
  };
  for (const HitCase& c : cases) {
    // Both start at -1, so a miss passes whether HitTest writes -1 or leaves them alone.
    int index = -1, kind = -1;
    EXPECT_EQ(page.HitTest(c.x, c.y, &index, &kind), c.found) << c.x;
    EXPECT_EQ(index, c.index) << c.x;
    EXPECT_EQ(kind, c.kind) << c.x;
  }
}

// Directions are 1 up, 2 left, 3 right and 4 down; `moved` is the expected return value, not
// whether the rectangle changed.
struct MoveCase {
  RECT frame;
  int direction, amount;
  bool moved;
  RECT result;
};

// A move past an edge is shortened, never the frame. To the right, 895 + 30 would end at 1025, so
// the frame stops at 900 to 1000; downwards, 380 + 50 would end at 530 on a page 500 high, so it
// stops at 400 to 500.
TEST(AlbumPageLayoutTest, MovesAreClampedToThePage) {
  const MoveCase cases[] = {
      {{10, 20, 110, 120}, 1, 30, true, {10, 0, 110, 100}},      // up past the top: 0, height kept
      {{10, 20, 110, 120}, 2, 5, true, {5, 20, 105, 120}},
      {{895, 20, 995, 120}, 3, 30, true, {900, 20, 1000, 120}},  // right: the page's edge
      {{10, 380, 110, 480}, 4, 50, true, {10, 400, 110, 500}},
      // Without a selected text the answer says whether a frame was selected.
      {{0, 0, 100, 100}, 1, 10, true, {0, 0, 100, 100}},
      {{10, 20, 110, 120}, 1, -5, true, {10, 20, 110, 120}},
  };
  auto t = RowTemplate(1);
  for (const MoveCase& c : cases) {
    // Each case gets a new page, so one move cannot carry over into the next.
    CAlbumPageLayout page(t.get());
    const RECT photo{0, 0, 10, 10};
    page.AddFrame(1, &c.frame, &photo, 0);
    page.GetFrame(0)->selected = 1;
    EXPECT_EQ(page.MoveSelected(c.direction, c.amount), c.moved) << c.direction;
    const RECT& r = page.GetFrame(0)->frameRect;
    EXPECT_EQ(r.left, c.result.left) << c.direction;
    EXPECT_EQ(r.top, c.result.top) << c.direction;
    EXPECT_EQ(r.right, c.result.right) << c.direction;
    EXPECT_EQ(r.bottom, c.result.bottom) << c.direction;
  }
  CAlbumPageLayout none(t.get());
  EXPECT_FALSE(none.MoveSelected(1, 5));
  // A selected text answers for itself.
  auto text = std::make_unique<CAlbumText>();
  text->rect = RECT{0, 0, 50, 20};
  text->selected = 1;
  none.texts.SetAtGrow(std::move(text), -1);
  // The text is already at the top and cannot move, so the result is false, although a frame in
  // the same place gives true.
  EXPECT_FALSE(none.MoveSelected(1, 5));
  EXPECT_TRUE(none.MoveSelected(4, 5));
  EXPECT_EQ(none.GetText(0)->rect.top, 5);
}

// The box around the selection drives alignment: mode 0 moves the selected frames to its left edge
// and mode 3 to its bottom, keeping their sizes.
TEST(AlbumPageLayoutTest, AlignOffsetAndBounds) {
  auto t = RowTemplate(3);
  CAlbumPageLayout page(t.get());
  const RECT a{10, 10, 110, 60}, b{40, 100, 90, 130}, c{300, 300, 310, 310}, photo{};
  page.AddFrame(1, &a, &photo, 0);
  page.AddFrame(2, &b, &photo, 0);
  page.AddFrame(3, &c, &photo, 0);
  page.GetFrame(0)->selected = 1;
  RECT box{};
  // The result is a flag and not a count: it is 1 for one selected frame and for two.
  EXPECT_EQ(page.GetSelectionBounds(&box), 1);
  EXPECT_EQ(page.AlignSelected(0), 1);  // one selected: nothing
  EXPECT_EQ(page.GetFrame(0)->frameRect.left, 10);
  page.GetFrame(1)->selected = 1;
  EXPECT_EQ(page.GetSelectionBounds(&box), 1);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 10);
  EXPECT_EQ(box.right, 110);
  EXPECT_EQ(box.bottom, 130);
  page.AlignSelected(0);
  // The second frame is 50 wide, so 40 to 90 becomes 10 to 60.
  EXPECT_EQ(page.GetFrame(1)->frameRect.left, 10);
  EXPECT_EQ(page.GetFrame(1)->frameRect.right, 60);
  page.AlignSelected(3);
  // The first frame is 50 high; with its bottom at 130 its top comes to 80.
  EXPECT_EQ(page.GetFrame(0)->frameRect.top, 80);
  EXPECT_EQ(page.GetFrame(0)->frameRect.bottom, 130);
  EXPECT_EQ(page.GetFrame(2)->frameRect.left, 300);  // not selected
  // Unlike MoveSelected, this does not stop at the page's edge: 10 - 20 gives -10.
  page.OffsetSelected(-20, 5);
  EXPECT_EQ(page.GetFrame(1)->frameRect.left, -10);
  EXPECT_EQ(page.GetFrame(1)->frameRect.top, 105);
  page.ClearSelection();
  // With nothing selected the box is still written, inverted, with left at the page width and
  // right at 0, so the return value must be checked before the box is used.
  EXPECT_EQ(page.GetSelectionBounds(&box), 0);
  EXPECT_EQ(box.left, 1000);
  EXPECT_EQ(box.right, 0);
}

TEST(AlbumPageLayoutTest, SelectionMarksAndRemoval) {
  auto t = RowTemplate(4);
  CAlbumPageLayout page(t.get());
  for (int i = 0; i < 4; ++i) page.AddFrame(i, nullptr, nullptr, 48);
  page.GetFrame(1)->selected = 1;
  page.GetFrame(3)->selected = 1;
  // The argument picks the kind as in HitTest: 1 counts frames, 0 texts.
  EXPECT_EQ(page.CountSelected(1), 2);
  EXPECT_EQ(page.CountSelected(0), 0);
  // The 4 equals the number of frames on the page; only the two selected ones are marked.
  EXPECT_EQ(page.MarkSelected(1), 4);
  EXPECT_EQ(page.GetFrame(3)->marked, 1);
  EXPECT_EQ(page.GetFrame(0)->marked, 0);
  page.ClearMarks(1);
  EXPECT_EQ(page.GetFrame(3)->marked, 0);
  // Removal closes the gaps: frames 0 and 2 stay and become 0 and 1, so indices held from before
  // are no longer valid.
  page.RemoveSelectedFrames();
  ASSERT_EQ(page.GetFrameCount(), 2);
  EXPECT_EQ(page.GetFrame(0)->mediaId, 0);
  EXPECT_EQ(page.GetFrame(1)->mediaId, 2);
  EXPECT_EQ(page.GetFrame(2), nullptr);
}

// Axis 1 scales horizontally only, so widths and x positions halve while heights and y positions
// stay. The second frame goes from 120-220 to 60-110 with its top still at 10, and the page's
// pictures follow the same rule.
TEST(AlbumPageLayoutTest, ScaleOnOneAxis) {
  auto t = RowTemplate(2);
  auto picture = std::make_unique<CAlbumPicture>();
  picture->rect = RECT{100, 100, 300, 200};
  t->pictures.SetAtGrow(std::move(picture), -1);
  CAlbumPageLayout page(t.get());
  page.AddFrame(1, nullptr, nullptr, 48);
  page.AddFrame(2, nullptr, nullptr, 48);
  // The page took the picture from the template when it was built.
  ASSERT_EQ(page.pictures.GetCount(), 1);
  EXPECT_EQ(page.Scale(0.5, 1), 1);
  int w = 0, h = 0;
  page.GetPageSize(&w, &h);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 500);
  EXPECT_EQ(page.GetFrame(1)->frameRect.left, 60);
  EXPECT_EQ(page.GetFrame(1)->frameRect.right, 110);
  EXPECT_EQ(page.GetFrame(1)->frameRect.top, 10);
  EXPECT_EQ(page.pictures.GetAt(0)->rect.right, 150);
  EXPECT_EQ(page.pictures.GetAt(0)->rect.bottom, 200);
  // A negative factor is refused with 0, as is a page without width below.
  EXPECT_EQ(page.Scale(-1.0, 0), 0);
  auto flat = RowTemplate(0);
  flat->Width = 0;
  CAlbumPageLayout empty(flat.get());
  EXPECT_EQ(empty.Scale(2.0, 0), 0);
}

}  // namespace
