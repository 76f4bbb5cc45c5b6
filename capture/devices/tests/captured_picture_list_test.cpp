// The captured picture list on its own: the selection span as flags are
// set and cleared, select all, removing the selection from the span's end,
// the cell rectangle it stores and the copies it takes.
#include "capture/devices/captured_picture_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/tests/pixel_probe.h"

namespace {

void FillList(CCapturedPictureList& list, int n) {
  for (int i = 0; i < n; ++i) {
    CCapturedPicture entry;
    entry.path = "p" + std::to_string(i);
    list.Add(entry);
  }
}

std::vector<int> SelectedOf(const CCapturedPictureList& list) {
  std::vector<int> selected;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.IsSelected(i)) selected.push_back(i);
  }
  return selected;
}

struct SpanStep {
  int index;
  bool flag;
  int start;
  int length;
  std::vector<int> selected;
};

TEST(CapturedPictureListTest, SpanFollowsTheFlags) {
  const std::vector<SpanStep> steps = {
      {5, false, 0, 0, {}},         // clearing with an empty span leaves it empty
      {5, true, 5, 1, {5}},         // the first flag makes the span
      {8, true, 5, 4, {5, 8}},      // past the end: the length reaches it
      {2, true, 2, 7, {2, 5, 8}},   // below the start: the start moves there
      {8, false, 2, 7, {2, 5}},     // clearing one flag never shrinks the span
      {20, true, 2, 7, {2, 5}},     // an index outside the list is ignored
      {-1, false, 0, 0, {}},        // a negative index clears the span
  };
  CCapturedPictureList list;
  FillList(list, 10);
  for (const SpanStep& step : steps) {
    list.SetSelected(step.index, step.flag);
    EXPECT_EQ(list.GetSpanStart(), step.start) << step.index;
    EXPECT_EQ(list.GetSpanLength(), step.length) << step.index;
    EXPECT_EQ(SelectedOf(list), step.selected) << step.index;
  }
}

TEST(CapturedPictureListTest, SelectAllAndRemoveSelected) {
  CCapturedPictureList list;
  FillList(list, 6);
  list.SelectAll();
  EXPECT_EQ(list.GetSpanStart(), 0);
  EXPECT_EQ(list.GetSpanLength(), 6);
  EXPECT_EQ(list.CountSelected(), 6);
  list.SetSelected(-1, false);

  // Span 2..4 with 2 and 4 selected: both go, 3 stays; the span becomes
  // (1, 1).
  list.SetSelected(2, true);
  list.SetSelected(4, true);
  list.RemoveSelected();
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.GetAt(0)->path, "p0");
  EXPECT_EQ(list.GetAt(1)->path, "p1");
  EXPECT_EQ(list.GetAt(2)->path, "p3");
  EXPECT_EQ(list.GetAt(3)->path, "p5");
  EXPECT_EQ(list.GetSpanStart(), 1);
  EXPECT_EQ(list.GetSpanLength(), 1);

  // A span starting at 0 ends empty with start -1.
  list.SetSelected(-1, false);
  list.SetSelected(0, true);
  list.SetSelected(1, true);
  list.RemoveSelected();
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetSpanStart(), -1);
  EXPECT_EQ(list.GetSpanLength(), 0);
}

TEST(CapturedPictureListTest, CellsCopiesAndBounds) {
  CCapturedPictureList list;
  FillList(list, 2);
  list.SetCellRect(1, 10, 20, 80, 80);
  EXPECT_EQ(list.GetAt(1)->cell, (RECT{11, 21, 88, 98}));
  EXPECT_EQ(list.GetAt(2), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);
  EXPECT_FALSE(list.SetAt(2, "x", nullptr));
  EXPECT_FALSE(list.RemoveAt(5));

  // The list keeps its own copy of a thumbnail.
  CImageBuffer thumb(8, 6, 32);
  FillImageRect(thumb, 0, 0, 8, 6, 0x112233);
  ASSERT_TRUE(list.SetAt(0, "c:\\pics\\a.jpg", &thumb));
  FillImageRect(thumb, 0, 0, 8, 6, 0x445566);
  const CCapturedPicture* entry = list.GetAt(0);
  ASSERT_TRUE(entry->thumbnail);
  EXPECT_EQ(entry->path, "c:\\pics\\a.jpg");
  EXPECT_EQ(imaging_test::PixelAt(*entry->thumbnail, 1, 1), (imaging_test::Rgb{0x11, 0x22, 0x33}));
  CCapturedPicture copy = *entry;
  EXPECT_NE(copy.thumbnail.get(), entry->thumbnail.get());
  ASSERT_TRUE(list.SetAt(0, "b", nullptr));
  EXPECT_FALSE(list.GetAt(0)->thumbnail);

  // Paths are kept to 259 bytes.
  ASSERT_TRUE(list.SetAt(1, std::string(400, 'q'), nullptr));
  EXPECT_EQ(list.GetAt(1)->path.size(), kCapturedPathMax);
}

}  // namespace
