// The page list: building pages from media ids, ids back, moves between
// pages, deletions, fitting and captions.

#include <gtest/gtest.h>

#include <vector>

#include "print/album/album_page_list.h"
#include "print/album/tests/album_test_support.h"

namespace {

using album_test::RowTemplate;

// Puts the number of ids in front of them, the form Build reads: {7, 9} becomes {2, 7, 9}.
MediaIdBuffer Ids(std::vector<std::int32_t> ids) {
  ids.insert(ids.begin(), static_cast<std::int32_t>(ids.size()));
  return ids;
}

// Frames on each page in page order, so one comparison checks both the number of pages and how
// they are filled.
std::vector<int> PageSizes(const CAlbumPageList& list) {
  std::vector<int> sizes;
  for (int i = 0; i < list.GetPageCount(); ++i) sizes.push_back(list.GetPage(i)->GetFrameCount());
  return sizes;
}

// `pages` holds the expected frame count of each page; it stays empty both for a refused build and
// for one without ids.
struct BuildCase {
  int ids, frames, copies;
  int result;
  std::vector<int> pages;
};

// Copies multiply the frames before they are split over pages: 3 ids with 2 copies make 6 frames,
// which at 4 per page give 4 and 2. No ids is a success with no pages, while zero copies or a
// template without frames fails.
TEST(AlbumPageListTest, BuildFillsPagesFrameByFrame) {
  const BuildCase cases[] = {
      {10, 4, 1, 1, {4, 4, 2}},
      {5, 5, 1, 1, {5}},
      {3, 4, 2, 1, {4, 2}},
      {0, 4, 1, 1, {}},
      {3, 4, 0, 0, {}},
      {3, 0, 1, 0, {}},
  };
  for (const BuildCase& c : cases) {
    auto t = RowTemplate(c.frames);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < c.ids; ++i) ids.push_back(100 + i);
    CAlbumPageList list;
    EXPECT_EQ(list.Build(Ids(ids), t.get(), c.copies), c.result) << c.ids;
    EXPECT_EQ(PageSizes(list), c.pages) << c.ids;
  }
  CAlbumPageList list;
  EXPECT_EQ(list.Build(Ids({1}), nullptr, 1), 0);
}

// The copies of one id stay together and may run over a page end: three of 7 and one of 9 fill the
// first page, and the other two of 9 open the second.
TEST(AlbumPageListTest, CopiesFillConsecutiveFrames) {
  auto t = RowTemplate(4);
  CAlbumPageList list;
  ASSERT_EQ(list.Build(Ids({7, 9}), t.get(), 3), 1);
  EXPECT_EQ(list.GetPageMediaIds(0), (MediaIdBuffer{4, 7, 7, 7, 9}));
  EXPECT_EQ(list.GetPageMediaIds(1), (MediaIdBuffer{2, 9, 9}));
  // True drops repeated ids and false lists one id per frame.
  EXPECT_EQ(list.GetFrameMediaIds(true), (MediaIdBuffer{2, 7, 9}));
  EXPECT_EQ(list.GetFrameMediaIds(false), (MediaIdBuffer{6, 7, 7, 7, 9, 9, 9}));
  // A page that does not exist gives an empty buffer, without even a leading count.
  EXPECT_TRUE(list.GetPageMediaIds(2).empty());
  EXPECT_EQ(list.GetFrameCount(), 6);
  EXPECT_EQ(list.HasFrames(), 1);
  int w = 0, h = 0;
  list.GetFirstPageSize(&w, &h);
  EXPECT_EQ(w, 1000);
  // Every frame added by a build carries alignment 48.
  EXPECT_EQ(list.GetPage(1)->GetFrame(0)->alignment, 48);
}

TEST(AlbumPageListTest, ACountLargerThanTheBufferIsHeldToIt) {
  auto t = RowTemplate(4);
  CAlbumPageList list;
  // The leading count claims 50 ids but two follow, so two frames are built.
  ASSERT_EQ(list.Build(MediaIdBuffer{50, 1, 2}, t.get(), 1), 1);
  EXPECT_EQ(list.GetFrameCount(), 2);
  // An empty buffer counts as no ids: the build succeeds and the earlier pages are gone.
  EXPECT_EQ(list.Build(MediaIdBuffer{}, t.get(), 1), 1);
  EXPECT_EQ(list.GetPageCount(), 0);
}

TEST(AlbumPageListTest, SelectionDeletionAndRebuild) {
  auto t = RowTemplate(3);
  CAlbumPageList list;
  list.Build(Ids({1, 2, 3, 4, 5}), t.get(), 1);
  // Nothing selected gives an empty buffer and not a count of 0.
  EXPECT_TRUE(list.GetSelectedMediaIds(0).empty());
  EXPECT_EQ(list.SetFrameSelected(0, 1, 1), 1);
  EXPECT_EQ(list.SetFrameSelected(5, 0, 1), 0);
  EXPECT_EQ(list.IsFrameSelected(0, 1), 1);
  EXPECT_EQ(list.CountSelectedOnPage(0, 1), 1);
  EXPECT_EQ(list.GetSelectedMediaIds(0), (MediaIdBuffer{1, 2}));
  // Deleting leaves the page short: the first page has two frames and nothing moves up from the
  // second.
  EXPECT_EQ(list.DeleteSelectedFrames(0), 1);
  EXPECT_EQ(PageSizes(list), (std::vector<int>{2, 2}));
  // Rebuild collects the ids still there, 1, 3, 4 and 5, and fills the pages again from the start,
  // three and then one.
  EXPECT_EQ(list.Rebuild(), 1);
  EXPECT_EQ(PageSizes(list), (std::vector<int>{3, 1}));
  EXPECT_EQ(list.GetFrameMediaIds(false), (MediaIdBuffer{4, 1, 3, 4, 5}));
  EXPECT_EQ(list.DeletePage(1), 1);
  // The list has one page left, so index 1 no longer exists.
  EXPECT_EQ(list.DeletePage(1), 0);
  EXPECT_EQ(list.GetPageCount(), 1);
  list.SetFrameSelected(0, 0, 1);
  list.ClearSelectionAll();
  EXPECT_EQ(list.IsFrameSelected(0, 0), 0);
}

// Moving takes two steps: MarkSelection remembers the page, the kind and what is selected there,
// then MoveMarkedTo appends it to the destination. The template's three frames do not limit the
// move, so the first page ends with five.
TEST(AlbumPageListTest, MoveMarkedAppendsPastTheFrameLimit) {
  auto t = RowTemplate(3);
  CAlbumPageList list;
  list.Build(Ids({1, 2, 3, 4, 5, 6}), t.get(), 1);
  list.SetFrameSelected(1, 0, 1);
  list.SetFrameSelected(1, 2, 1);
  list.MarkSelection(1, 1);
  int page = 0, kind = 0;
  list.GetMarked(&page, &kind);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(kind, 1);
  // Media 2 on the destination is selected to show that the move clears this selection.
  list.SetFrameSelected(0, 1, 1);
  EXPECT_EQ(list.MoveMarkedTo(0), 0);  // the destination's index
  EXPECT_EQ(list.GetPageMediaIds(0), (MediaIdBuffer{5, 1, 2, 3, 4, 6}));
  EXPECT_EQ(list.GetPageMediaIds(1), (MediaIdBuffer{1, 5}));
  const CAlbumPageLayout* first = list.GetPage(0);
  EXPECT_EQ(first->GetFrame(1)->selected, 0);  // the destination's selection cleared
  EXPECT_EQ(first->GetFrame(3)->selected, 1);  // the moved frames keep theirs
  EXPECT_EQ(first->GetFrame(3)->marked, 0);
  // After the move the marked page is the destination, no longer the source.
  list.GetMarked(&page, &kind);
  EXPECT_EQ(page, 0);

  // Onto its own page: the marks and the selection go, nothing moves.
  list.SetFrameSelected(1, 0, 1);
  list.MarkSelection(1, 1);
  EXPECT_EQ(list.MoveMarkedTo(1), 1);
  EXPECT_EQ(list.GetPageMediaIds(1), (MediaIdBuffer{1, 5}));
  EXPECT_EQ(list.GetPage(1)->GetFrame(0)->marked, 0);
  EXPECT_EQ(list.GetPage(1)->GetFrame(0)->selected, 0);

  // A page that does not exist resets the mark to page -1 and kind 0, so the moves below have
  // nothing to work on.
  list.MarkSelection(9, 1);
  list.GetMarked(&page, &kind);
  EXPECT_EQ(page, -1);
  EXPECT_EQ(kind, 0);
  // With nothing marked the result is 0, the same value as a move to page 0 gives.
  EXPECT_EQ(list.MoveMarkedTo(0), 0);
  EXPECT_EQ(list.MoveMarkedTo(7), 0);
}

TEST(AlbumPageListTest, MoveMarkedTexts) {
  auto t = RowTemplate(1);
  CAlbumPageList list;
  // One frame per page makes two pages, a source and a destination.
  list.Build(Ids({1, 2}), t.get(), 1);
  auto text = std::make_unique<CAlbumText>();
  text->SetText("note");
  text->selected = 1;
  list.GetPage(0)->texts.SetAtGrow(std::move(text), -1);
  // Kind 0 marks texts, so the media frames of both pages stay where they are.
  list.MarkSelection(0, 0);
  EXPECT_EQ(list.MoveMarkedTo(1), 1);
  EXPECT_EQ(list.GetPage(0)->GetTextCount(), 0);
  ASSERT_EQ(list.GetPage(1)->GetTextCount(), 1);
  EXPECT_EQ(list.GetPage(1)->GetText(0)->text, "note");
  EXPECT_EQ(list.GetPage(1)->GetText(0)->marked, 0);
}

TEST(AlbumPageListTest, FittingAndPaperScaling) {
  auto t = RowTemplate(2);
  CAlbumPageList list;
  // Without pages there is nothing to fit.
  EXPECT_EQ(list.FitPagesToBox(0, 0, 500, 500, nullptr), 0);
  list.Build(Ids({1, 2, 3}), t.get(), 1);
  // The 20 taken off the box leaves no width here.
  EXPECT_EQ(list.FitPagesToBox(0, 0, 20, 500, nullptr), 0);
  const SIZE bad{0, 10};
  EXPECT_EQ(list.FitPagesToBox(0, 0, 500, 500, &bad), 0);
  // 1000 x 500 into 520 x 520 less 20: 500 x 250, factor 0.5 on both axes.
  EXPECT_EQ(list.FitPagesToBox(0, 0, 520, 520, nullptr), 1);
  int w = 0, h = 0;
  list.GetFirstPageSize(&w, &h);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 250);
  // The second page is scaled too: its first frame ended at 110, and 110 * 0.5 = 55.
  EXPECT_EQ(list.GetPage(1)->GetFrame(0)->frameRect.right, 55);
  // A box the page already fits exactly: unchanged.
  EXPECT_EQ(list.FitPagesToBox(0, 0, 520, 270, nullptr), 1);
  list.GetFirstPageSize(&w, &h);
  EXPECT_EQ(w, 500);

  // Paper 1 : 1 on a 2 : 1 page: taller (axis 2 by 2), then fitted.
  EXPECT_EQ(list.ScaleToPaper(100, 100, 0, 0, 420, 420), 1);
  list.GetFirstPageSize(&w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 400);
  EXPECT_EQ(list.ScaleToPaper(0, 100, 0, 0, 420, 420), 0);

  // The box is 20 wide and has nothing left after the margin, so the size comes back unchanged.
  const SIZE same = list.FitImageSize(400, 300, RECT{0, 0, 20, 500});
  EXPECT_EQ(same.cx, 400);
  EXPECT_EQ(same.cy, 300);
  // 220 - 20 leaves 200 for a width of 400, a factor of 0.5; the height of 480 would allow more,
  // so the width decides.
  const SIZE fitted = list.FitImageSize(400, 300, RECT{0, 0, 220, 500});
  EXPECT_EQ(fitted.cx, 200);
  EXPECT_EQ(fitted.cy, 150);
}

TEST(AlbumPageListTest, CaptionsAndColours) {
  auto t = RowTemplate(2);
  // An empty title rectangle makes new captions use the default place, checked below: top 36 and
  // the full page width.
  t->titleRect = RECT{};
  CAlbumPageList list;
  EXPECT_EQ(list.SetCaptionOnAllPages(1, 2, "x"), 0);
  list.Build(Ids({1, 2, 3}), t.get(), 1);
  // The first colour goes to the frames' text lines, the second to the caption.
  ASSERT_EQ(list.SetCaptionOnAllPages(0x11, 0x22, "Holiday"), 1);
  for (int p = 0; p < 2; ++p) {
    const CAlbumText* caption = list.GetPage(p)->GetCaption();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, "Holiday");
    EXPECT_EQ(caption->color, 0x22);
    EXPECT_EQ(caption->rect.top, 36);
    EXPECT_EQ(caption->rect.right, 1000);
    EXPECT_EQ(caption->rect.bottom, 36 + 32);  // 24 points at 96 dots per inch
    EXPECT_EQ(caption->font.lfHeight, -24);
    EXPECT_EQ(caption->words[0], 1);
    EXPECT_EQ(caption->words[2], -1);
    EXPECT_EQ(list.GetPage(p)->GetFrame(0)->lineColor, 0x11);
  }
  // Existing captions change only colour and text; lines are recoloured.
  list.GetPage(0)->GetCaption()->rect.top = 5;
  ASSERT_EQ(list.SetCaptionOnAllPages(0x33, 0x44, "Other"), 1);
  EXPECT_EQ(list.GetPage(0)->GetCaption()->rect.top, 5);
  EXPECT_EQ(list.GetPage(0)->GetCaption()->text, "Other");
  EXPECT_EQ(list.GetPage(1)->GetFrame(0)->lineColor, 0x33);

  // The second argument chooses what is coloured: 1 the captions, 0 the frames' text lines.
  EXPECT_EQ(list.ApplyToAllPages(0x55, 1), 1);
  EXPECT_EQ(list.GetPage(1)->GetCaption()->color, 0x55);
  EXPECT_EQ(list.ApplyToAllPages(0x66, 0), 1);
  EXPECT_EQ(list.GetPage(0)->GetFrame(1)->lineColor, 0x66);
  EXPECT_EQ(list.SetEdgeStyleAll(0x800), 1);
  EXPECT_EQ(list.GetPage(1)->GetFrame(0)->edgeStyle, 0x800);

  // A template with a title rectangle places new captions there.
  auto titled = RowTemplate(1);
  titled->titleRect = RECT{50, 70, 450, 90};
  CAlbumPageList other;
  other.Build(Ids({1}), titled.get(), 1);
  other.SetCaptionOnAllPages(0, 0, "t");
  EXPECT_EQ(other.GetPage(0)->GetCaption()->rect.left, 50);
  // Only the place comes from the title rectangle; the height follows the font, 70 + 32 = 102, not
  // the template's 90.
  EXPECT_EQ(other.GetPage(0)->GetCaption()->rect.bottom, 102);
}

}  // namespace
