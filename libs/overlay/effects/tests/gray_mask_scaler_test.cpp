// The gray mask: its inked box with the parity shift and margin, and the
// black picture whose alpha is the mask scaled to the surface.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "libs/overlay/effects/gray_mask_scaler.h"

namespace overlay {
namespace {

// A picture that starts opaque black, which counts as not inked. View only points into pixels, so
// the bitmap must outlive it, and its last value is the row stride in pixels.
struct Bitmap {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0xFF000000) {}
  // Both corners are inclusive: Ink(4, 3, 6, 3) fills three pixels of one row.
  void Ink(int x0, int y0, int x1, int y1, std::uint32_t colour = 0xFFFFFFFF) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) pixels[static_cast<std::size_t>(y) * width + x] = colour;
  }
  ArgbView View() const { return {pixels.data(), width, height, width}; }
};

TEST(GrayMaskScaler, InkBoxGetsTheParityShiftMarginAndEvenEdges) {
  struct Case {
    int x0, y0, x1, y1;
    std::uint32_t colour;
    CGrayMaskScaler::Region region;
  };
  // An odd start moves by one, a margin of 2 goes on each side, and the far edge ends up even.
  // Columns 3..5 become 4..6 and then 2..8, while 4..5 gives 2..7, raised to 8. Without ink the
  // margin surrounds an empty box at zero, which still reports a size of 4 x 4.
  const std::vector<Case> cases = {
      {3, 4, 5, 5, 0xFFFFFFFF, {2, 2, 8, 8}},   // odd left edge: one pixel right first
      {4, 4, 5, 5, 0xFFFFFFFF, {2, 2, 8, 8}},   // even left edge
      {4, 3, 6, 3, 0xFF00FF00, {2, 2, 8, 6}},   // odd top edge; green is the mask
      {4, 4, 6, 6, 0xFFFF00FF, {-2, -2, 2, 2}}, // no green: nothing inked
  };
  for (const Case& c : cases) {
    Bitmap bitmap(20, 10);
    bitmap.Ink(c.x0, c.y0, c.x1, c.y1, c.colour);
    CGrayMaskScaler scaler;
    int w = 0, h = 0;
    scaler.CaptureFromBitmap(bitmap.View(), &w, &h);
    const auto& r = scaler.region();
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int>{c.region.left, c.region.top, c.region.right, c.region.bottom}))
        << c.x0 << "," << c.y0;
    EXPECT_EQ(w, c.region.right - c.region.left);
    EXPECT_EQ(h, c.region.bottom - c.region.top);
  }
}

TEST(GrayMaskScaler, RendersBlackWithTheAreaAveragedMaskAsAlpha) {
  Bitmap bitmap(64, 40);
  std::mt19937 random(5);
  // Only green is set and the alpha byte is 0, so the mask cannot come from alpha. Columns 6..49
  // give a region of 4..52 and rows 6..29 one of 4..32, hence 48 x 28.
  for (int y = 6; y < 30; ++y)
    for (int x = 6; x < 50; ++x) bitmap.pixels[static_cast<std::size_t>(y) * 64 + x] = (random() & 0xFF) << 8;
  CGrayMaskScaler scaler;
  int w = 0, h = 0;
  scaler.CaptureFromBitmap(bitmap.View(), &w, &h);
  ASSERT_EQ(w, 48);
  ASSERT_EQ(h, 28);
  cv::Mat mask(h, w, CV_8UC1);
  const auto& r = scaler.region();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      mask.at<std::uint8_t>(y, x) =
          static_cast<std::uint8_t>((bitmap.pixels[static_cast<std::size_t>(r.top + y) * 64 + r.left + x] >> 8) & 0xFF);

  // From 48 x 28 the first two targets average whole blocks of 4 x 4 and 3 x 2 pixels. The third
  // needs fractional ones, 1.6 pixels across, so a difference of one level is allowed for
  // rounding.
  for (const auto& [tw, th] : std::vector<std::pair<int, int>>{{12, 7}, {16, 14}, {30, 11}}) {
    std::vector<std::uint32_t> surface(static_cast<std::size_t>(tw) * th, 0x12345678);
    ASSERT_EQ(scaler.RenderToSurface({surface.data(), tw, th, tw}), 1);
    cv::Mat ref;
    cv::resize(mask, ref, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
    for (int y = 0; y < th; ++y) {
      for (int x = 0; x < tw; ++x) {
        const std::uint32_t s = surface[static_cast<std::size_t>(y) * tw + x];
        ASSERT_EQ(s & 0xFFFFFF, 0u);
        ASSERT_LE(std::abs(static_cast<int>(s >> 24) - ref.at<std::uint8_t>(y, x)), 1) << tw << "x" << th << " " << x << "," << y;
      }
    }
  }
}

TEST(GrayMaskScaler, ATargetLargerThanTheInkBoxIsEnlarged) {
  Bitmap bitmap(16, 16);
  bitmap.Ink(4, 4, 9, 9);
  CGrayMaskScaler scaler;
  int w = 0, h = 0;
  scaler.CaptureFromBitmap(bitmap.View(), &w, &h);
  ASSERT_EQ(w, 10);  // 2..12
  const int tw = 40, th = 40;
  std::vector<std::uint32_t> surface(static_cast<std::size_t>(tw) * th, 0x12345678);
  ASSERT_EQ(scaler.RenderToSurface({surface.data(), tw, th, tw}), 1);
  // The ink covers region columns 2..7 of 10 (the last inked column is the
  // box's right edge): scaled by 4, target columns 8..31 are fully inked.
  EXPECT_EQ(surface[20 * tw + 20], 0xFF000000u);
  // Column 2 lies over region column 0, inside the margin. A result of 0 there shows that the old
  // surface value 0x12345678 is overwritten even where the mask is empty.
  EXPECT_EQ(surface[20 * tw + 2], 0u);
  EXPECT_EQ(surface[2 * tw + 20], 0u);
  for (std::uint32_t s : surface) ASSERT_EQ(s & 0xFFFFFF, 0u);
}

TEST(GrayMaskScaler, NoSurfaceAnswersZero) {
  // Nothing has been captured and the target has no pixels. The answer is 0, where a drawn surface
  // answers 1.
  CGrayMaskScaler scaler;
  EXPECT_EQ(scaler.RenderToSurface({}), 0);
}

}  // namespace
}  // namespace overlay
