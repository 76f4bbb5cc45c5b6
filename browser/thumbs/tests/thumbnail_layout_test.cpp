// Thumbnail layouts over layout.cfg: reading with defaults and clamping,
// zoom steps, resizing by the resize flags, stacking, fields, and what is
// written back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/thumbs/thumbnail_layout.h"
#include "platform/win/profile.h"
#include "testing/test_support.h"

namespace {

class ThumbnailLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = (corvala::testing::MakeTempDir("layout") / "layout.cfg").string();
    std::ofstream file(m_path);
    file << "[thumbnail00]\nNAME=Grid\nWidth=80\nHeight=60\nMaxWidth=160\nMaxHeight=120\nMinWidth=40\n"
            "MinHeight=30\nZoomInLevel=4\nZoomOutLevel=2\nCurrentZoomLevel=7\nThumbPosX=8\nThumbPosY=4\n"
            "ThumbWidth=64\nThumbHeight=40\nThumbAlignMode=48\nLineColor1=1,2,3\n"
            "00_FieldID=256\n00_Width=80\n00_Height=14\n00_PosY=44\n00_AlignMode=128\n00_Color=255\n"
            "01_FieldID=258\n01_Width=40\n03_FieldID=259\n"
            "[thumbnail01]\nWidth=100\nHeight=100\nMaxWidth=100\nMaxHeight=100\nMinWidth=100\nMinHeight=100\n"
            "ZoomInLevel=3\nZoomOutLevel=3\nCurrentZoomLevel=2\n"
            "[thumbnail02]\nNAME=Empty\n";
  }
  std::string m_path;
};

TEST_F(ThumbnailLayoutTest, ReadsASectionWithItsDefaultsAndClampsTheZoomLevel) {
  CThumbnailLayout layout(m_path, "thumbnail", 0);
  layout.Read();
  EXPECT_EQ(layout.NAME, "Grid");
  EXPECT_EQ(layout.CurrentZoomLevel, 4);  // 7 clamped to ZoomInLevel
  EXPECT_EQ(layout.LineColor1, 0x010203);
  EXPECT_EQ(layout.LineColor2, 0xFFFFFF);
  ASSERT_EQ(layout.GetLines().size(), 2u);  // the gap at 02 ends the list
  const CLayoutFieldLine& line = *layout.GetLines()[0];
  EXPECT_EQ(line.FieldID, 256);
  EXPECT_EQ(line.AlignMode, 128);
  EXPECT_EQ(line.Color, 255);
  EXPECT_EQ(line.Font.lfHeight, 0);  // no font: all zero
  EXPECT_EQ(layout.GetFieldId(1), 258);
  EXPECT_EQ(layout.GetFieldId(2), -1);
  // Equal minimum and maximum sizes: the zoom keys are not read.
  CThumbnailLayout fixed(m_path, "thumbnail", 1);
  fixed.Read();
  EXPECT_EQ(fixed.ZoomInLevel, 0);
  EXPECT_EQ(fixed.CurrentZoomLevel, 0);
  EXPECT_EQ(fixed.SetZoomLevel(1, true), 0);
  EXPECT_EQ(fixed.SetZoomLevel(-1, true), 0);
}

TEST_F(ThumbnailLayoutTest, ZoomStepsScaleTheCell) {
  CThumbnailLayout layout(m_path, "thumbnail", 0);
  layout.Read();
  struct Case {
    int level, width, height;
  };
  for (const Case& c : {Case{1, 100, 75}, Case{4, 160, 120}, Case{-1, 60, 45}, Case{0, 80, 60}}) {
    ASSERT_EQ(layout.SetZoomLevel(c.level, true), 1);
    EXPECT_EQ(layout.Width, c.width) << c.level;
    EXPECT_EQ(layout.Height, c.height) << c.level;
    EXPECT_EQ(layout.CurrentZoomLevel, c.level);
  }
  // Level 1 scales the picture (flags 48) by 1.25 and moves the lines.
  layout.SetZoomLevel(1, false);
  EXPECT_EQ(layout.ThumbWidth, 80);
  EXPECT_EQ(layout.ThumbPosY, 5);
  EXPECT_EQ(layout.CurrentZoomLevel, 0);  // not stored
}

TEST_F(ThumbnailLayoutTest, ResizeFlagsMoveTheRectangles) {
  CThumbnailLayout layout(m_path, "thumbnail", 0);
  layout.Read();
  struct Case {
    int flags, x, y, w, h;
  };
  // From 80 x 60 to 120 x 90, picture (8, 4, 64, 40).
  const Case cases[] = {{48, 12, 6, 96, 60}, {0, 8, 34, 64, 40}, {12, 8, 4, 104, 70}, {1 | 2, 48, 4, 64, 40}};
  for (const Case& c : cases) {
    layout.Width = 80;
    layout.Height = 60;
    layout.ThumbPosX = 8;
    layout.ThumbPosY = 4;
    layout.ThumbWidth = 64;
    layout.ThumbHeight = 40;
    layout.ThumbAlignMode = c.flags;
    ASSERT_EQ(layout.ScaleTo(120, 90), 1);
    EXPECT_EQ(layout.ThumbPosX, c.x) << c.flags;
    EXPECT_EQ(layout.ThumbPosY, c.y) << c.flags;
    EXPECT_EQ(layout.ThumbWidth, c.w) << c.flags;
    EXPECT_EQ(layout.ThumbHeight, c.h) << c.flags;
  }
  EXPECT_EQ(layout.ScaleTo(0, 90), 0);
}

TEST_F(ThumbnailLayoutTest, FieldsStackingSelectAndWhatIsWrittenBack) {
  {
    CThumbnailLayout layout(m_path, "thumbnail", 0);
    layout.Read();
    EXPECT_EQ(layout.SetField(5, 260, -1), 2);  // appended with Format 2
    EXPECT_EQ(layout.GetLines()[2]->Format, 2);
    EXPECT_EQ(layout.SetField(0, 261, 3), 3);
    layout.StackFields(100, 75, 17);
    EXPECT_EQ(layout.Height, 75 + 3 * 17);
    EXPECT_EQ(layout.GetLines()[2]->PosY, 75 + 2 * 17);
    // A section without a cell size sends Select back.
    layout.Select(2, false);
    EXPECT_EQ(layout.GetCurrentIndex(), 0);
    EXPECT_EQ(layout.NAME, "Grid");
    layout.SetZoomLevel(-2, true);
  }
  // Only the zoom level reached the file.
  EXPECT_EQ(GetPrivateProfileInt("thumbnail00", "CurrentZoomLevel", 99, m_path.c_str()), static_cast<UINT>(-2));
  EXPECT_EQ(GetPrivateProfileInt("thumbnail00", "00_FieldID", 0, m_path.c_str()), 256u);
  // Save writes the whole section, fonts included, and it reads back.
  {
    CThumbnailLayout layout(m_path, "thumbnail", 0);
    layout.Read();
    layout.GetLines()[0]->Font.lfHeight = -12;
    layout.ThumbWidth = 70;
    layout.Save();
  }
  CThumbnailLayout again(m_path, "thumbnail", 0);
  again.Read();
  EXPECT_EQ(again.ThumbWidth, 70);
  EXPECT_EQ(again.GetLines()[0]->Font.lfHeight, -12);
  EXPECT_EQ(again.CurrentZoomLevel, -2);
}

}  // namespace
