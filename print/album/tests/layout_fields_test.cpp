// A thumbnail layout of layout.cfg as a field choice and as a grid cell.

#include <gtest/gtest.h>

#include <fstream>

#include "browser/thumbs/thumbnail_layout.h"
#include "print/album/layout_fields.h"
#include "testing/test_support.h"

namespace layout_field_tests {

// Writes a small layout.cfg, reads one thumbnail section and turns it into both a list of field
// lines and a grid template, then checks the numbers that come out.
TEST(LayoutFieldsTest, AContactSheetCellBecomesAGridTemplate) {
  const auto file = corvala::testing::MakeTempDir("layout") / "layout.cfg";
  // The temporary stream closes at the end of this statement, so the text is on disk before Read.
  std::ofstream(file) << "[thumbnail01]\nWidth=300\nHeight=200\nThumbPosX=5\nThumbPosY=6\nThumbWidth=290\n"
                         "ThumbHeight=160\nThumbAlignMode=48\n00_FieldID=268\n00_PosX=0\n00_PosY=170\n"
                         "00_Width=300\n00_Height=17\n00_AlignMode=2\n01_FieldID=3\n01_AlignMode=0\n";
  // The prefix and number 1 select section [thumbnail01].
  CThumbnailLayout layout(file.string(), "thumbnail", 1);
  layout.Read();
  const std::vector<AlbumFieldLine> fields = AlbumFieldLinesOf(layout);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].fieldId, 268);
  EXPECT_EQ(fields[0].alignment, 2);
  EXPECT_EQ(fields[1].fieldId, 3);

  CAlbumTemplate sheet;
  const AlbumGridLayout grid = AlbumGridLayoutOf(layout);
  ASSERT_EQ(sheet.BuildGrid(&grid, 1000, 430, false), 1);
  // Cells of 300 x 200 fit three across 1000 and two down 430.
  EXPECT_EQ(sheet.MediaNumber, 6);
  EXPECT_EQ(sheet.FieldNumber, 2);
  const CAlbumFrame* first = sheet.GetFrame(0);
  // The spare 1000 - 900 = 100 is shared among four gaps.
  EXPECT_EQ(first->frameRect.left, 25);
  // Photo and line rectangles are relative to their cell.
  EXPECT_EQ(first->photoRect.left, 5);
  EXPECT_EQ(first->photoRect.bottom, 166);
  EXPECT_EQ(first->alignment, 48);
  EXPECT_EQ(first->GetLine(0)->rect.top, 170);
  EXPECT_EQ(first->GetLine(0)->rect.bottom, 187);
  EXPECT_EQ(first->GetLine(0)->alignment, 2);
}

}  // namespace layout_field_tests
