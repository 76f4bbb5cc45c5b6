// The space bar as drawn: the columns of each colour for a table of
// figures, the disc labels, the capacity marker, and its pictures.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>

#include "burning/space_bar.h"
#include "testing/test_support.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/gui_test_environment.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 24;
constexpr QRgb kBack = qRgb(255, 255, 255);

struct Columns {
  int used = 0;
  int over = 0;
  int marker = 0;
  int firstOver = -1;
  int markerAt = -1;
};

bool Near(QRgb pixel, COLORREF colour) {
  return std::abs(qRed(pixel) - GetRValue(colour)) < 8 && std::abs(qGreen(pixel) - GetGValue(colour)) < 8 &&
         std::abs(qBlue(pixel) - GetBValue(colour)) < 8;
}

// The colour of each column in the top row (labels sit at the bottom).
Columns CountColumns(const QImage& image) {
  Columns columns;
  for (int x = 0; x < image.width(); ++x) {
    const QRgb pixel = image.pixel(x, 1);
    if (Near(pixel, kSpaceBarUsedColour)) ++columns.used;
    if (Near(pixel, kSpaceBarOverColour)) {
      if (columns.firstOver < 0) columns.firstOver = x;
      ++columns.over;
    }
    if (Near(pixel, kSpaceBarMarkerColour)) {
      if (columns.markerAt < 0) columns.markerAt = x;
      ++columns.marker;
    }
  }
  return columns;
}

// Dark (text) pixels in the lower half between two columns, leaving out
// the separators (dark from the top).
int TextPixels(const QImage& image, int left, int right) {
  int count = 0;
  for (int x = left; x < right && x < image.width(); ++x) {
    if (qGray(image.pixel(x, 1)) < 90) continue;
    for (int y = kHeight / 2; y < kHeight; ++y) {
      if (qGray(image.pixel(x, y)) < 90) ++count;
    }
  }
  return count;
}

struct BarFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(bar.Create(nullptr, WS_POPUP, RECT{0, 0, kWidth, kHeight}, kSpaceBarId));
    bar.ShowWindow(SW_SHOW);
    bar.InitLabelFont();
  }
  QImage Paint(int used, int capacity, bool overburn, unsigned discs, int perDisc, float last) {
    bar.SetUsedSize(used);
    bar.SetDiscCount(discs);
    bar.SetDiscCapacity(perDisc);
    bar.SetOverburn(overburn);
    bar.SetCapacity(capacity);
    EXPECT_TRUE(bar.SetTexts("", "Free", last));
    return GrabWindowImage(bar);
  }
  CSpaceBar bar;
};

TEST_F(BarFixture, ColumnsOfEachColour) {
  struct Case {
    int used;
    int capacity;
    bool overburn;
    unsigned discs;
    int perDisc;
    float last;
    int usedColumns;  // -1: not checked exactly
    int overColumns;  // the marker covers the first overflow column
    int markerAt;     // -1: no marker
  };
  const Case cases[] = {
      // 350 of 700 MB: scale 714, 350 x 400 / 714 = 196 columns.
      {350, 700, false, 1, 0, 0, 196, 0, -1},
      // A used size just above 0 still shows one column.
      {1, 4700, false, 1, 0, 0, 1, 0, -1},
      // Nothing used: no columns; with overburn only the marker at 700 x 400 / 735.
      {0, 700, false, 1, 0, 0, 0, 0, -1},
      {0, 700, true, 1, 0, 0, 0, 0, 380},
      // 3 % over the capacity with overburn: used up to the marker, then red.
      {721, 700, true, 1, 0, 0, 380, 10, 380},
      // The same without overburn: the used part cut at the capacity, no red.
      {721, 700, false, 1, 0, 0, 392, 0, -1},
      // Two discs of 703: 703 x 400 / 1434 = 196 for the first (its last
      // column the separator), 400 x 47 / 1434 = 13 for the second (its
      // last column left out too).
      {750, 1406, false, 2, 703, 47, 195 + 12, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.used << " of " << c.capacity << " overburn " << c.overburn << " discs "
                                      << c.discs);
    const Columns columns = CountColumns(Paint(c.used, c.capacity, c.overburn, c.discs, c.perDisc, c.last));
    EXPECT_EQ(columns.used, c.usedColumns);
    EXPECT_EQ(columns.over, c.overColumns);
    if (c.overColumns > 0) {
      EXPECT_EQ(columns.firstOver, c.usedColumns + 1);
    }
    if (c.markerAt >= 0) {
      EXPECT_EQ(columns.markerAt, c.markerAt);
      EXPECT_EQ(columns.marker, 1);
    } else if (c.discs < 2) {
      EXPECT_EQ(columns.marker, 0);
    }
  }
}

TEST_F(BarFixture, SeparatorsBetweenDiscs) {
  // Four discs of 100 in a scale of 408: 98 columns each, the last a separator.
  const QImage image = Paint(350, 400, false, 4, 100, 50);
  const Columns columns = CountColumns(image);
  EXPECT_EQ(columns.marker, 3);
  EXPECT_EQ(columns.markerAt, 97);
  EXPECT_TRUE(Near(image.pixel(97 + 98, 1), kSpaceBarMarkerColour));
  EXPECT_EQ(columns.used, 3 * 97 + 49 - 1);
}

TEST(SpaceBarLabels, ByDiscCount) {
  struct Case {
    unsigned index;
    unsigned count;
    const char* label;
  };
  const Case cases[] = {{1, 1, ""},    {1, 2, "Disc1"}, {2, 2, "Disc2"}, {5, 5, "Disc5"}, {1, 6, "1"},
                        {20, 20, "20"}, {5, 25, "5"},   {6, 25, ""},      {25, 25, "25"},  {1, 60, ""},
                        {59, 60, ""},  {60, 60, "60"},  {10, 10, "10"},   {11, 11, "11"},  {50, 50, "50"}};
  for (const Case& c : cases) EXPECT_EQ(CSpaceBar::DiscLabel(c.index, c.count), c.label) << c.index << "/" << c.count;
}

TEST_F(BarFixture, LabelsAreDrawnUnderTheirSegments) {
  const QImage two = Paint(750, 1406, false, 2, 703, 47);
  EXPECT_GT(TextPixels(two, 0, 195), 0);         // "Disc1"
  EXPECT_GT(TextPixels(two, 196, kWidth), 0);    // "Disc2", centred in the rest
  // 60 discs: only the last is labelled, in the space right of its start.
  const QImage sixty = Paint(6000, 6000, false, 60, 100, 50);
  const int perDisc = (59 * 100 * kWidth / 6120) / 59;
  EXPECT_EQ(TextPixels(sixty, 0, 59 * perDisc), 0);
  EXPECT_GT(TextPixels(sixty, 59 * perDisc, kWidth), 0);
}

TEST_F(BarFixture, CapacityBeforeOverburnUsesTheOldFlag) {
  bar.SetOverburn(false);
  bar.SetCapacity(1000);
  bar.SetOverburn(true);
  EXPECT_EQ(bar.GetScale(), 1020);
  bar.SetCapacity(1000);
  EXPECT_EQ(bar.GetScale(), 1050);
  EXPECT_EQ(bar.IsEmpty(), 0);
}

TEST(SpaceBarTexts, KeptOnlyOnceTheWindowExists) {
  CSpaceBar bar;
  EXPECT_FALSE(bar.SetTexts("c", "Free space :   0.0MB", 5));
  EXPECT_EQ(bar.GetText(), "");
  ASSERT_TRUE(bar.Create(nullptr, WS_POPUP, RECT{0, 0, 100, 20}, kSpaceBarId));
  bar.InitLabelFont();
  EXPECT_EQ(bar.GetLabelFont().lfHeight, 2 - 10);
  EXPECT_EQ(bar.GetLabelFont().lfWeight, 400);
  EXPECT_TRUE(bar.SetTexts("c", "Free space :   0.0MB", 5));
  EXPECT_EQ(bar.GetText(), "Free space :   0.0MB");
  EXPECT_FLOAT_EQ(bar.GetLastDiscSize(), 5);
}

TEST_F(BarFixture, PicturesReplaceTheColoursAndMissingOnesFallBack) {
  const std::filesystem::path folder = corvala::testing::MakeTempDir("space_bar");
  // Only the used and the background pictures exist.
  QImage used(4, 4, QImage::Format_RGB32);
  used.fill(qRgb(0, 160, 0));
  ASSERT_TRUE(used.save(QString::fromStdString((folder / "New_Content.bmp").string()), "BMP"));
  QImage back(4, 4, QImage::Format_RGB32);
  back.fill(kBack);
  ASSERT_TRUE(back.save(QString::fromStdString((folder / "Space_Bar_Bk.bmp").string()), "BMP"));
  bar.LoadBitmaps(folder.string());
  EXPECT_TRUE(bar.HasPictures());
  const QImage image = Paint(721, 700, true, 1, 0, 0);
  const Columns columns = CountColumns(image);
  EXPECT_EQ(columns.used, 0);
  EXPECT_EQ(columns.over, 10);  // the colour of the missing overflow picture
  EXPECT_EQ(columns.markerAt, 380);
  EXPECT_EQ(image.pixel(0, 1), qRgb(0, 160, 0));
  EXPECT_EQ(image.pixel(379, kHeight - 1), qRgb(0, 160, 0));
  EXPECT_EQ(image.pixel(kWidth - 1, 1), kBack);
  std::filesystem::remove_all(folder);
}

}  // namespace
