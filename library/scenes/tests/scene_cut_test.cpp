// The cut rule, the change window, the histogram change and the frame
// difference of the scene detection, on values chosen by hand.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "imaging/filters/color_histogram.h"
#include "imaging/model/image_buffer.h"
#include "library/scenes/rgb_frame_source.h"
#include "library/scenes/video_frame_source.h"

namespace {

// Set 1 asks for a larger change than set 0, in both kinds of source. Each MPEG threshold is one
// sixteenth of its RGB counterpart, for example 20800 / 16 = 1300.
TEST(SceneCutRule, ThresholdSetsBySkip) {
  EXPECT_EQ(RgbSceneThresholds(0).t1, 20800);
  EXPECT_EQ(RgbSceneThresholds(0).t2, 41600);
  EXPECT_EQ(RgbSceneThresholds(1).t1, 25600);
  EXPECT_EQ(RgbSceneThresholds(1).t2, 67200);
  EXPECT_EQ(MpegSceneThresholds(0).t1, 1300);
  EXPECT_EQ(MpegSceneThresholds(0).t2, 2600);
  EXPECT_EQ(MpegSceneThresholds(1).t1, 1600);
  EXPECT_EQ(MpegSceneThresholds(1).t2, 4200);
}

TEST(SceneCutRule, Cases) {
  const SSceneThresholds rgb = RgbSceneThresholds(0);
  struct Case {
    const char* name;
    bool first;
    std::int64_t scene, recent, average, deviation;
    bool cut;
  };
  // Both comparisons are strict, so a scene change of exactly T2 (41600) is no cut. In the last
  // row the quotient is 24,000,000,000 / 4,000,000,100 = 5 in whole numbers, and 40000 x 5 =
  // 200000 passes T1 although 40000 alone stays below T2.
  const Case cases[] = {
      {"first sample always cuts", true, 0, 0, 0, 0, true},
      {"no change", false, 0, 0, 0, 0, false},
      {"scene change above T2", false, 41601, 0, 0, 0, true},
      {"scene change at T2", false, 41600, 0, 0, 0, false},
      // 10000 x min(500 / 100, 6) = 50000 > T1.
      {"sudden against a calm average", false, 10000, 500, 0, 0, true},
      // 10000 x (500 / 400) = 10000 < T1.
      {"same change in a busy stretch", false, 10000, 500, 200, 100, false},
      // The factor stops at 6: 3000 x 6 = 18000 < T1.
      {"factor capped at 6", false, 3000, 1000000, 0, 0, false},
      // White to black over 720 x 576 pixels (765 a pixel) with the largest
      // histogram change (8): 2,538,086,400, past the 32-bit range, where a
      // wrapped product turns negative and misses the cut.
      {"large frame product", false, 720LL * 576 * 765 * 8, 0, 0, 0, true},
      {"large recent change and window", false, 40000, 3000000000LL * 8, 3000000000LL, 1000000000LL, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSceneCut(c.first, rgb, c.scene, c.recent, c.average, c.deviation), c.cut) << c.name;
  }
}

// Opens the protected constructor of the base class, so that the change window can be fed by hand
// without a video.
class WindowProbe : public CVideoFrameSource {
 public:
  WindowProbe() : CVideoFrameSource(0, 1000, 0) {}
  void Sample(std::int64_t value) {
    // The count goes up first because PushChange takes the size of its window from it. Counted
    // afterwards, the second value would still be averaged over one sample and give 300 instead of
    // 200.
    ++m_sampleCount;
    PushChange(value);
  }
};

TEST(SceneChangeWindow, AverageAndDeviationOverTheNewestFour) {
  WindowProbe window;
  window.Sample(100);
  EXPECT_EQ(window.GetChangeAverage(), 100);
  EXPECT_EQ(window.GetChangeDeviation(), 0);
  window.Sample(300);
  EXPECT_EQ(window.GetChangeAverage(), 200);
  EXPECT_EQ(window.GetChangeDeviation(), 100);
  window.Sample(200);
  window.Sample(400);
  // 100 + 300 + 200 + 400 = 1000, divided by 4 is 250. The deviation is the largest distance from
  // it, here 150 for both 100 and 400, not a mean distance.
  EXPECT_EQ(window.GetChangeAverage(), 250);
  EXPECT_EQ(window.GetChangeDeviation(), 150);
  // The first value leaves the window.
  window.Sample(1000);
  // The window now holds 300, 200, 400 and 1000: 1900 / 4 = 475, and 1000 lies 525 away.
  EXPECT_EQ(window.GetChangeAverage(), 475);
  EXPECT_EQ(window.GetChangeDeviation(), 525);
}

TEST(SceneChangeWindow, ValuesPastThirtyTwoBitsKeepTheirSum) {
  WindowProbe window;
  const std::int64_t big = 3000000000LL;
  // The four values add up to 12,000,000,000, so the sum needs 64 bits as well as the single
  // values.
  for (int i = 0; i < 4; ++i) window.Sample(big);
  EXPECT_EQ(window.GetChangeAverage(), big);
  EXPECT_EQ(window.GetChangeDeviation(), 0);
}

TEST(SceneCutGeometry, ScenePictureAndSampleGrid) {
  EXPECT_EQ(ScenePictureShift(352), 1);
  EXPECT_EQ(ScenePictureShift(639), 1);
  EXPECT_EQ(ScenePictureShift(640), 2);
  EXPECT_EQ(ScenePictureShift(720), 2);
  EXPECT_EQ(HistogramSampleStep(255, 257), 1);  // 65,535 pixels
  // 65,536 pixels are one more than a histogram may count, so the step goes from 1 to 2.
  EXPECT_EQ(HistogramSampleStep(256, 256), 2);
  EXPECT_EQ(HistogramSampleStep(352, 288), 2);  // 176 x 144
  EXPECT_EQ(HistogramSampleStep(720, 576), 3);  // 240 x 192
  // Step 5 would still give 384 x 216 = 82,944 samples; step 6 gives 57,600.
  EXPECT_EQ(HistogramSampleStep(1920, 1080), 6);  // 320 x 180
}

// Bytes lie in the order blue, green, red. The fourth byte follows the column, so only the first
// three make the frame one colour.
std::unique_ptr<CImageBuffer> Solid(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  auto image = std::make_unique<CImageBuffer>(width, height, 32);
  for (int y = 0; y < height; ++y) {
    // Rows are found through the pitch, which need not equal width x 4.
    BYTE* row = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < width; ++x) {
      row[4 * x] = b;
      row[4 * x + 1] = g;
      row[4 * x + 2] = r;
      row[4 * x + 3] = static_cast<std::uint8_t>(x);  // never counted
    }
  }
  return image;
}

TEST(SceneCutMeasures, FrameDifferenceCountsThreeChannelsIn64Bits) {
  auto white = Solid(720, 576, 255, 255, 255);
  auto black = Solid(720, 576, 0, 0, 0);
  EXPECT_EQ(CRgbFrameSource::FrameDifference(*white, *black), 720LL * 576 * 765);
  EXPECT_EQ(CRgbFrameSource::FrameDifference(*white, *white), 0);
  auto small = Solid(3, 2, 10, 20, 30);
  auto other = Solid(3, 2, 12, 15, 30);
  // Each of the 6 pixels differs by 2 + 5 + 0 = 7.
  EXPECT_EQ(CRgbFrameSource::FrameDifference(*small, *other), 6 * 7);
  // Frames of different sizes are not compared.
  EXPECT_EQ(CRgbFrameSource::FrameDifference(*small, *white), 0);
}

TEST(SceneCutMeasures, HistogramChangeIsNormalisedBySamples) {
  // 4 x 4 x 4 gives the 64 bins that the change is divided by.
  CColorHistogram a(4, 4, 4), b(4, 4, 4);
  auto red = Solid(200, 100, 0, 0, 255);
  auto blue = Solid(200, 100, 255, 0, 0);
  a.AddRgbPixels(red->GetBits(), 200, 100, red->GetPitch(), 4);
  b.AddRgbPixels(blue->GetBits(), 200, 100, blue->GetPitch(), 4);
  // Every sample moved: 2 x 20,000 << 8 / (20,000 x 64) = 8.
  EXPECT_EQ(HistogramChange(a, b, 0, 8, 20000), 8);
  // Four more bits of shift multiply the result by 16: 40,000 x 4096 / 1,280,000 = 128.
  EXPECT_EQ(HistogramChange(a, b, 0, 12, 20000), 128);
  EXPECT_EQ(HistogramChange(a, a, 0, 8, 20000), 0);
  // Without samples the result is 0 before anything is divided.
  EXPECT_EQ(HistogramChange(a, b, 0, 8, 0), 0);
}

}  // namespace
