// The editor's operations without windows: the blur/sharpen mapping of the
// slider, each operation against the filter it stands for, the values that
// commit nothing and the display-sized copy.

#include <gtest/gtest.h>

#include "imaging/filters/color_matrix.h"
#include "imaging/filters/image_filters.h"
#include "imaging/filters/sharpen_smooth.h"
#include "viewers/editor/edit_operations.h"
#include "viewers/editor/tests/editor_test_support.h"

namespace {

using editor_test::SamePixels;
using editor_test::VariedImage;

std::unique_ptr<CImageBuffer> Blank(CBaseImage& like) {
  return std::make_unique<CImageBuffer>(like.GetWidth(), like.GetHeight(), like.GetBitsPerPixel());
}

// What one pass of the mapping must be, written out for each value.
struct BlurCase {
  // The slider value given to BlurSharpenPasses and ApplyBlurSharpen.
  int value;
  int passes;
  bool smooth;
  // Compared for smoothing passes only, as the amount is for sharpening passes only; the unused
  // one is just a filler in the table.
  bool fiveTap;
  int amount;  // of each sharpening pass
};

// The values sit on both sides of each change of rule. Smoothing becomes five-tap at -32 and
// doubles at -64. Sharpening uses four times the value up to 63 (252), then two passes of twice
// the value from 64 (128 each). Zero is still one sharpening pass, of amount 0.
constexpr BlurCase kBlurCases[] = {
    {-128, 2, true, true, 0},  {-64, 2, true, true, 0},   {-63, 1, true, true, 0},   {-32, 1, true, true, 0},
    {-31, 1, true, false, 0},  {-1, 1, true, false, 0},   {0, 1, false, false, 0},   {1, 1, false, false, 4},
    {63, 1, false, false, 252}, {64, 2, false, false, 128}, {100, 2, false, false, 200}, {128, 2, false, false, 256},
};

TEST(EditOperationsTest, BlurSliderMapsToOneOrTwoPassesAndEachPassIsTheFilterItself) {
  auto source = VariedImage(40, 30);
  for (const BlurCase& c : kBlurCases) {
    SCOPED_TRACE(c.value);
    BlurSharpenPass passes[2];
    ASSERT_EQ(BlurSharpenPasses(c.value, passes), c.passes);
    for (int i = 0; i < c.passes; ++i) {
      EXPECT_EQ(passes[i].smooth, c.smooth);
      if (c.smooth) {
        EXPECT_EQ(passes[i].fiveTap, c.fiveTap);
      } else {
        EXPECT_EQ(passes[i].amount, c.amount);
      }
    }

    // The result equals the filters called directly, pass by pass.
    auto expected = Blank(*source);
    auto between = Blank(*source);
    CBaseImage* from = source.get();
    for (int i = 0; i < c.passes; ++i) {
      // The last pass writes the final image and an earlier one the intermediate. With two passes
      // the data goes source, between, expected; with one it goes straight from source to
      // expected, and between is never read.
      CBaseImage& to = (i + 1 == c.passes) ? static_cast<CBaseImage&>(*expected) : *between;
      if (c.smooth) {
        SmoothImage(*from, to, c.fiveTap);
      } else {
        SharpenImage(*from, to, c.amount);
      }
      from = between.get();
    }
    auto actual = Blank(*source);
    // The fourth byte is compared too, so both ways must also leave the same value there.
    ApplyBlurSharpen(*actual, *source, c.value);
    EXPECT_TRUE(SamePixels(*actual, *expected, true));
  }
}

// Each operation code against the filter it names, extreme slider values
// included (they pass unchanged).
struct OperationCase {
  const char* name;
  int operation;
  int a;
  int b;
  // Target first, whatever the order of the filter behind it: the Adjust calls take the target
  // first, the others the source first, and the lambdas below hide that difference. They capture
  // nothing, so they convert to this plain pointer.
  void (*direct)(CBaseImage& target, CBaseImage& source);
};

// For brightness, a is the brightness and b the contrast; for saturation, a is the saturation and
// the hue stays 0. The remaining rows need no values and pass zeros.
const OperationCase kOperationCases[] = {
    {"brightness +128 contrast -128", kEditBrightness, 128, -128,
     [](CBaseImage& t, CBaseImage& s) { AdjustBrightnessContrast(t, s, 128, -128); }},
    {"brightness -128 contrast +128", kEditBrightness, -128, 128,
     [](CBaseImage& t, CBaseImage& s) { AdjustBrightnessContrast(t, s, -128, 128); }},
    {"saturation 128", kEditSaturation, 128, 0, [](CBaseImage& t, CBaseImage& s) { AdjustHueSaturation(t, s, 0, 128, 0); }},
    {"saturation -128", kEditSaturation, -128, 0,
     [](CBaseImage& t, CBaseImage& s) { AdjustHueSaturation(t, s, 0, -128, 0); }},
    {"gray", kEditGray, 0, 0, [](CBaseImage& t, CBaseImage& s) { GreyImage(s, t); }},
    {"equalization", kEditEqualize, 0, 0, [](CBaseImage& t, CBaseImage& s) { EqualizeImage(s, t); }},
    {"sepia", kEditSepia, 0, 0, [](CBaseImage& t, CBaseImage& s) { SepiaImage(s, t); }},
    {"negative", kEditNegative, 0, 0, [](CBaseImage& t, CBaseImage& s) { InvertImage(s, t); }},
    {"oil paint", kEditOilPaint, 0, 0, [](CBaseImage& t, CBaseImage& s) { OilPaintImage(s, t, 4); }},
    {"emboss", kEditEmboss, 0, 0, [](CBaseImage& t, CBaseImage& s) { EmbossImage(s, t, 3); }},
};

TEST(EditOperationsTest, EveryOperationIsItsFilterAndChangesThePicture) {
  auto source = VariedImage(33, 21);
  for (const OperationCase& c : kOperationCases) {
    SCOPED_TRACE(c.name);
    auto expected = Blank(*source);
    expected->Clear();
    c.direct(*expected, *source);
    auto result = NewEditResult(*source, c.operation, c.a, c.b);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(SamePixels(*result, *expected));
    // Without this check an operation and a filter that both merely copied the source would pass.
    EXPECT_FALSE(SamePixels(*result, *source));
  }
}

TEST(EditOperationsTest, UnknownCodesLeaveTheTargetAsItWas) {
  auto source = VariedImage(20, 20);
  for (int operation : {1, 10, kEditCrop, kEditResize, kEditRedEye}) {
    // A solid target over a varied source: even a plain copy of the source would show, because its
    // blue at (10, 10) is at least 134, not 3.
    auto target = editor_test::SolidImage(20, 20, 1, 2, 3);
    RunEditOperation(*target, *source, operation, 5, 5);
    EXPECT_EQ(editor_test::PixelAt(*target, 10, 10), 0x010203u) << operation;
  }
}

TEST(EditOperationsTest, NeutralValuesAndFullResolutionPreviews) {
  EXPECT_TRUE(IsNeutralEdit(kEditBrightness, 0, 0));
  EXPECT_FALSE(IsNeutralEdit(kEditBrightness, 0, 1));
  EXPECT_FALSE(IsNeutralEdit(kEditBrightness, -1, 0));
  // The second value does not count for saturation, so 7 there is still neutral.
  EXPECT_TRUE(IsNeutralEdit(kEditSaturation, 0, 7));
  EXPECT_TRUE(IsNeutralEdit(kEditBlurSharpen, 0, 0));
  EXPECT_FALSE(IsNeutralEdit(kEditBlurSharpen, -1, 0));
  // An effect without a slider is a real edit even with zeros; treating it as neutral would make
  // it impossible to commit.
  EXPECT_FALSE(IsNeutralEdit(kEditGray, 0, 0));
  for (int operation = 0; operation <= 9; ++operation) {
    EXPECT_EQ(PreviewsAtFullResolution(operation), operation == 3 || operation == 8 || operation == 9) << operation;
  }
}

struct ShrinkCase {
  int width, height, cw, ch;
  RECT shown;
};

// For 3000 x 4000 in 800 x 600 the height decides: 600 / 4000 = 0.15 gives a width of 450, centred
// from (800 - 450) / 2 = 175 to 625. For 10 x 1 in 3 x 3 the height of 0.3 is raised to 1 and sits
// at row (3 - 1) / 2 = 1.
constexpr ShrinkCase kShrinkCases[] = {
    {400, 300, 1000, 600, {300, 150, 700, 450}},   // smaller: own size, centred
    {3000, 4000, 800, 600, {175, 0, 625, 600}},     // portrait shrunk by height
    {4000, 1000, 800, 600, {0, 200, 800, 400}},     // wide shrunk by width
    {801, 601, 800, 600, {0, 0, 800, 600}},         // one pixel too large: rounded to nearest
    {7, 5, 3, 3, {0, 0, 3, 2}},                     // tiny client: at least 1 x 1, rounded
    {10, 1, 3, 3, {0, 1, 3, 2}},
};

TEST(EditOperationsTest, TheDisplayImageIsShrunkNeverEnlargedAndCentred) {
  for (const ShrinkCase& c : kShrinkCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto picture = VariedImage(c.width, c.height);
    RECT shown{};
    auto display = ShrinkForDisplay(*picture, c.cw, c.ch, &shown);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetBitsPerPixel(), 32);
    EXPECT_EQ(shown.left, c.shown.left);
    EXPECT_EQ(shown.top, c.shown.top);
    EXPECT_EQ(shown.right, c.shown.right);
    EXPECT_EQ(shown.bottom, c.shown.bottom);
    // The image must have exactly the size of the rectangle it is shown in, so that painting it
    // needs no further scaling.
    EXPECT_EQ(display->GetWidth(), c.shown.right - c.shown.left);
    EXPECT_EQ(display->GetHeight(), c.shown.bottom - c.shown.top);
  }
  auto picture = VariedImage(10, 10);
  RECT shown{};
  // A client without width has no room for even one pixel, so no image is made.
  EXPECT_EQ(ShrinkForDisplay(*picture, 0, 100, &shown), nullptr);
  // A picture that fits is copied unchanged.
  auto copy = ShrinkForDisplay(*picture, 100, 100, &shown);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(SamePixels(*copy, *picture));
}

}  // namespace
