// The pixel work of the colour key, blur, brightness and monochrome
// effects on small pictures, against hand-worked values and OpenCV.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "libs/overlay/effects/box_blur.h"
#include "libs/overlay/effects/color_key.h"
#include "libs/overlay/effects/wyv_filter_blur.h"
#include "libs/overlay/effects/wyv_filter_brightness.h"
#include "libs/overlay/effects/wyv_filter_monochrome.h"

namespace overlay {
namespace {

struct Picture {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Picture(int w, int h, std::uint32_t fill = 0) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // View and Target hold pointers into pixels with the width as stride; refilling at the same size
  // keeps them valid, while growing the vector would not.
  ArgbView View() const { return {pixels.data(), width, height, width}; }
  ArgbTarget Target() { return {pixels.data(), width, height, width}; }
};

// The generator's sequence is fixed by the standard, so a seed gives the same picture on every
// run. Alpha is random too, so colour bytes may exceed it.
Picture Noise(int w, int h, unsigned seed) {
  Picture p(w, h);
  std::mt19937 random(seed);
  for (auto& s : p.pixels) s = random();
  return p;
}

// --- colour key -----------------------------------------------------------

struct ColorKeyCase {
  // One case sets the properties, paints the input, and computes each expected output sample from
  // its position and input sample.
  std::string name;
  std::int32_t br, shape, automatic;
  std::uint32_t color;
  std::function<void(Picture&)> paint;
  std::function<std::uint32_t(int x, int y, std::uint32_t in)> expected;
};

// Matches the key 0x302010, whose low byte is red. The alpha of 0x80 plays no part in the match.
constexpr std::uint32_t kGrey = 0x80102030;  // r 0x10, g 0x20, b 0x30

TEST(ColorKeyPixels, KeysByToleranceShapeAndKeyColour) {
  // Keyed pixels become 0 and kept ones pass through unchanged unless shape is set. In the first
  // case red 0x11 against 0x10 is enough to survive at BR 0.
  const std::vector<ColorKeyCase> cases = {
      {"exact key at BR 0", 0, 0, 0, 0x302010,
       [](Picture& p) { p.pixels.assign(p.pixels.size(), kGrey); p.at(1, 1) = 0x80112030; },
       [](int x, int y, std::uint32_t in) { return (x == 1 && y == 1) ? in : 0u; }},
      {"distances 99 and 100 at BR 100", 100, 0, 0, 0x646464,
       [](Picture& p) {
         p.pixels.assign(p.pixels.size(), 0xFF646464);
         p.at(0, 0) = 0xFFC76464;  // red 199: distance 99
         // The two neighbours pin the limit at BR 100: a distance of 99 is still keyed, 100 is
         // kept.
         p.at(1, 0) = 0xFFC86464;  // red 200: distance 100
         p.at(2, 0) = 0xFF644B7C;  // green -25, blue +24: 49 + ... = 49
       },
       [](int x, int y, std::uint32_t in) { return (x == 1 && y == 0) ? in : 0u; }},
      {"shape makes the kept pixels opaque white", 100, 1, 0, 0x646464,
       [](Picture& p) { p.pixels.assign(p.pixels.size(), 0xFF646464); p.at(1, 0) = 0x20C86464; },
       [](int x, int y, std::uint32_t) { return (x == 1 && y == 0) ? 0xFFFFFFFFu : 0u; }},
      {"manual 0x0000FF keys pure red", 0, 0, 0, 0x0000FF,
       [](Picture& p) {
         // Odd columns are red and even ones blue in sample order. A key read in sample order
         // would remove the blue columns instead.
         for (int y = 0; y < p.height; ++y)
           for (int x = 0; x < p.width; ++x) p.at(x, y) = (x % 2) ? 0xFFFF0000 : 0xFF0000FF;
       },
       [](int x, int, std::uint32_t in) { return (x % 2) ? 0u : in; }},
      {"automatic key of a uniform picture", 0, 0, 1, 0,
       [](Picture& p) { p.pixels.assign(p.pixels.size(), 0xFF336699); },
       [](int, int, std::uint32_t) { return 0u; }},
      {"a frequent colour off the sampling grid is not the key", 10, 0, 1, 0,
       [](Picture& p) {
         // On the 9 x 9 picture green fills only 9 pixels, at columns and rows 0, 4 and 8, against
         // 72 blue ones. Green still becomes the key, because only those grid positions are
         // sampled.
         for (int y = 0; y < p.height; ++y)
           for (int x = 0; x < p.width; ++x) p.at(x, y) = (x % 4 == 0 && y % 4 == 0) ? 0xFF00FF00 : 0xFF0000FF;
       },
       [](int x, int y, std::uint32_t in) { return (x % 4 == 0 && y % 4 == 0) ? 0u : in; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CColorKey key;
    ASSERT_EQ(key.put_BR(c.br), S_OK);
    key.put_Shape(c.shape);
    key.put_Default(c.automatic);
    key.put_Color(c.color);
    Picture in(9, 9);
    c.paint(in);
    // The filler is not an expected value in these cases, so a pixel that Work skipped would fail.
    Picture out(9, 9, 0xDEADBEEF);
    key.Setup(9, 9);
    ASSERT_EQ(key.Work(in.View(), out.Target()), S_OK);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) ASSERT_EQ(out.at(x, y), c.expected(x, y, in.at(x, y))) << x << "," << y;
  }
}

TEST(ColorKeyPixels, ClearedContinueFlagKeepsTheLastResultAndStillWritesIt) {
  CColorKey key;
  key.Setup(5, 3);
  Picture uniform(5, 3, 0xFF808080);
  Picture out(5, 3, 0x12345678);
  ASSERT_EQ(key.Work(uniform.View(), out.Target()), S_OK);
  EXPECT_EQ(out.pixels, std::vector<std::uint32_t>(15, 0u));

  // The flag means "continue", so 0 asks Work to stop. The noise is then not evaluated, and the
  // zeros from the first call are written over the filler in out2.
  const std::atomic<int> stop{0};
  Picture other = Noise(5, 3, 7);
  Picture out2(5, 3, 0x12345678);
  ASSERT_EQ(key.Work(other.View(), out2.Target(), &stop), S_OK);
  EXPECT_EQ(out2.pixels, std::vector<std::uint32_t>(15, 0u));
}

TEST(ColorKeyProperties, RangesAndNullPointers) {
  CColorKey key;
  EXPECT_EQ(key.put_BR(101), E_INVALIDARG);
  EXPECT_EQ(key.put_BR(-1), E_INVALIDARG);
  // Reads the default of 60, which also shows that the two refused puts changed nothing.
  std::int32_t br = 0;
  EXPECT_EQ(key.get_BR(&br), S_OK);
  EXPECT_EQ(br, 60);
  EXPECT_EQ(key.get_BR(nullptr), E_POINTER);
  EXPECT_EQ(key.get_Color(nullptr), E_POINTER);
  const auto& p = key.properties();
  EXPECT_EQ((std::vector<std::int32_t>{p.br, p.erode, p.shape, p.blur, p.dilate, p.automatic,
                                       static_cast<std::int32_t>(p.color)}),
            (std::vector<std::int32_t>{60, 0, 0, 1, 0, 1, 0}));
}

// --- blur -----------------------------------------------------------------

TEST(BlurPixels, BoxSizeFollowsTheBlurValueAndLoadedValuesAreBounded) {
  // The pairs sit on both edges of each step: 12 to 22 give 4, 23 to 33 give 5, and 100 alone
  // gives 12. Values outside 0 to 100 behave like the nearest end. The smallest integer is written
  // as a subtraction because 2147483648 does not fit an int.
  const std::vector<std::pair<std::int32_t, int>> table = {
      {0, 3},  {11, 3}, {12, 4},  {22, 4},  {23, 5},  {33, 5},  {34, 6},      {44, 6},  {45, 7}, {55, 7},
      {56, 8}, {66, 8}, {67, 9},  {77, 9},  {78, 10}, {88, 10}, {89, 11},     {99, 11}, {100, 12},
      {-5, 3}, {1000000000, 12}, {-2147483647 - 1, 3}};
  for (const auto& [blur, n] : table) EXPECT_EQ(BlurBoxSize(blur), n) << blur;
}

TEST(BlurPixels, MatchesAReplicatedBorderBoxFilterForEveryBoxSize) {
  // One blur value for each box size from 3 to 12, in order.
  const int blurFor[] = {0, 12, 23, 34, 45, 56, 67, 78, 89, 100};
  // Widths 720 to 723 cover each remainder modulo 4. Pictures such as 5 x 3 and 2 x 1 are smaller
  // than most boxes, so replicated border samples dominate the sums.
  const std::vector<std::pair<int, int>> sizes = {{720, 7}, {721, 5}, {722, 13}, {723, 4}, {723, 1}, {5, 3}, {2, 1}};
  for (int blur : blurFor) {
    for (const auto& [w, h] : sizes) {
      SCOPED_TRACE(std::to_string(blur) + " at " + std::to_string(w) + "x" + std::to_string(h));
      const Picture in = Noise(w, h, static_cast<unsigned>(blur * 1000 + w + h));
      Picture out(w, h, 0xA5A5A5A5);
      CWyvFilterBlur effect;
      ASSERT_EQ(effect.put_Blur(blur), S_OK);
      effect.Setup(w, h);
      ASSERT_EQ(effect.Work(in.View(), out.Target()), S_OK);
      const int n = effect.BoxSize();
      ASSERT_EQ(n, BlurBoxSize(blur));

      // The matrix wraps the picture's memory without copying. The const_cast only satisfies the
      // constructor, as the filter just reads src.
      cv::Mat src(h, w, CV_8UC4, const_cast<std::uint32_t*>(in.pixels.data()));
      cv::Mat ref;
      // An anchor of -1 means the centre, which for an even size is n / 2: a box of 4 takes two
      // samples before the pixel and one after it.
      cv::blur(src, ref, cv::Size(n, n), cv::Point(-1, -1), cv::BORDER_REPLICATE);
      const auto* ours = reinterpret_cast<const std::uint8_t*>(out.pixels.data());
      int worst = 0;
      for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h * 4; ++i) {
        const int d = ours[i] - ref.data[i];
        // The result may fall up to two below OpenCV's rounded mean but never above it, so a
        // change that rounds upward fails here.
        ASSERT_GE(d, -2) << "byte " << i << " n " << n;
        ASSERT_LE(d, 0) << "byte " << i << " n " << n;
        worst = std::min(worst, d);
      }
    }
  }
}

TEST(BlurPixels, ClearedContinueFlagOrNoSetupWritesNothing) {
  const Picture in = Noise(8, 8, 3);
  Picture out(8, 8, 0x11111111);
  CWyvFilterBlur effect;
  // No Setup has run yet, so this call must succeed without writing. The call after Setup tests
  // the cleared flag by itself.
  EXPECT_EQ(effect.Work(in.View(), out.Target()), S_OK);
  effect.Setup(8, 8);
  const std::atomic<int> stop{0};
  EXPECT_EQ(effect.Work(in.View(), out.Target(), &stop), S_OK);
  EXPECT_EQ(out.pixels, std::vector<std::uint32_t>(64, 0x11111111));
}

// The four values fit blur * second argument / 2000 with a floor of 1: 50 * 720 / 2000 = 18, while
// 1 * 720 / 2000 would be 0 and becomes 1.
TEST(BlurPixels, FastPathRadius) {
  EXPECT_EQ(CWyvFilterBlur::FastRadius(50, 720), 18);
  EXPECT_EQ(CWyvFilterBlur::FastRadius(100, 1920), 96);
  EXPECT_EQ(CWyvFilterBlur::FastRadius(1, 720), 1);
  EXPECT_EQ(CWyvFilterBlur::FastRadius(50, 9), 1);
}

// --- brightness -----------------------------------------------------------

TEST(BrightnessPixels, BlendsTowardBlackOrWhiteKeepingAlpha) {
  struct Row {
    std::int32_t br;
    std::uint8_t in, out;
  };
  // Hand-worked: BR 0 → S(c, 1); BR 50 → S(c, 253); BR 100 → S(c, 1) + 254.
  const std::vector<Row> rows = {{0, 0, 0},    {0, 128, 1},    {0, 255, 1},    {50, 0, 0},
                                 {50, 100, 99}, {50, 255, 253}, {100, 0, 254}, {100, 255, 255}};
  for (const Row& r : rows) {
    CWyvFilterBrightness effect;
    ASSERT_EQ(effect.put_BR(r.br), S_OK);
    effect.Setup(2, 1);
    // Multiplying by 0x010101 repeats the byte in red, green and blue, so 100 becomes 0x646464.
    Picture in(2, 1, 0x7F000000u | r.in * 0x010101u);
    // Alpha 0 with nonzero colour shows that the colour bytes are changed without regard to alpha.
    in.at(1, 0) = 0x00000000u | r.in * 0x010101u;
    Picture out(2, 1);
    ASSERT_EQ(effect.Work(in.View(), out.Target()), S_OK);
    EXPECT_EQ(out.at(0, 0), 0x7F000000u | r.out * 0x010101u) << "BR " << r.br << " in " << int(r.in);
    EXPECT_EQ(out.at(1, 0), r.out * 0x010101u) << "BR " << r.br << " in " << int(r.in);
  }
}

// Every colour byte at every value, in rows wide enough for the
// eight-sample path and its tail, against the table of the value.
TEST(BrightnessPixels, EveryByteFollowsTheTableOfEveryValue) {
  // A width of 67 is eight groups of 8 and a tail of 3. Four rows give 268 samples, enough for c
  // to take all 256 values.
  constexpr int kW = 67;
  constexpr int kH = 4;
  Picture in(kW, kH);
  for (int i = 0; i < kW * kH; ++i) {
    const auto c = static_cast<std::uint32_t>(i % 256);
    // Multiplying by the odd 7 modulo 256 repeats no value, so green, like blue and the reversed
    // red, runs through every byte value.
    in.pixels[static_cast<std::size_t>(i)] =
        c | ((c * 7 + 3) & 0xFF) << 8 | ((255 - c) << 16) | static_cast<std::uint32_t>((i * 37) & 0xFF) << 24;
  }
  for (std::int32_t br = 0; br <= 100; ++br) {
    CWyvFilterBrightness effect;
    ASSERT_EQ(effect.put_BR(br), S_OK);
    effect.Setup(kW, kH);
    Picture out(kW, kH);
    ASSERT_EQ(effect.Work(in.View(), out.Target()), S_OK);
    // This compares Work with the effect's own table, so an error inside BlendTable shows only in
    // the hand-worked rows of the test before.
    const auto table = CWyvFilterBrightness::BlendTable(br);
    for (std::size_t i = 0; i < in.pixels.size(); ++i) {
      const std::uint32_t s = in.pixels[i];
      const std::uint32_t expected = table[s & 0xFF] | table[(s >> 8) & 0xFF] << 8 |
                                     static_cast<std::uint32_t>(table[(s >> 16) & 0xFF]) << 16 | (s & 0xFF000000u);
      ASSERT_EQ(out.pixels[i], expected) << "BR " << br << " sample " << i;
    }
  }
}

TEST(BrightnessPixels, FastPathMovesLumaAndCopiesChroma) {
  struct Row {
    std::int32_t br;
    std::uint8_t y16, y100, y235;
  };
  // With h = 2 * BR - 100, BR 25 gives -50: luma 235 becomes 235 - 219 * 50 / 100 = 126, and 100
  // becomes 58.
  const std::vector<Row> rows = {
      {0, 16, 16, 16}, {25, 16, 58, 126}, {50, 16, 100, 235}, {75, 125, 167, 235}, {100, 235, 235, 235}};
  for (const Row& r : rows) {
    CWyvFilterBrightness effect;
    ASSERT_EQ(effect.put_BR(r.br), S_OK);
    // Four luma bytes come first, then the interleaved chroma pair; the next statement makes the
    // fourth luma 100.
    std::vector<std::uint8_t> in = {16, 100, 235, 16, 0x40, 0xC0};  // 2 x 2 luma, one chroma pair
    in[3] = 100;
    std::vector<std::uint8_t> out(6, 0);
    ASSERT_EQ(effect.WorkPlanar({in.data(), 2, 2}, {out.data(), 2, 2}), S_OK);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{r.y16, r.y100, r.y235, r.y100, 0x40, 0xC0})) << "BR " << r.br;
  }
}

// Every luma in the wide lanes and again in the bytes after the last whole
// group of 32 (258 x 2 luma bytes), the chroma copied.
TEST(BrightnessPixels, FastPathFollowsTheLumaFormulaForEveryLumaAndValue) {
  constexpr int kLuma = 258 * 2;
  std::vector<std::uint8_t> in(kLuma + kLuma / 2);  // luma, then chroma
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i & 0xFF);
  std::vector<std::uint8_t> out(in.size());
  for (std::int32_t br = 0; br <= 100; ++br) {
    CWyvFilterBrightness effect;
    ASSERT_EQ(effect.put_BR(br), S_OK);
    ASSERT_EQ(effect.WorkPlanar({in.data(), 258, 2}, {out.data(), 258, 2}), S_OK);
    const int h = 2 * br - 100;
    for (int i = 0; i < kLuma; ++i) {
      const int y = i & 0xFF;
      // Luma outside 16 to 235 is pulled inward: at BR 0 a luma of 0 gives 0 + 16 = 16, and at BR
      // 100 a luma of 255 gives 255 - 20 = 235. The division truncates toward zero, which the
      // effect has to match for negative products too.
      const int expected = h >= 0 ? y + ((235 - y) * h) / 100 : y + ((y - 16) * h) / 100;
      ASSERT_EQ(out[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(expected)) << "BR " << br << " at " << i;
    }
    EXPECT_TRUE(std::equal(in.begin() + kLuma, in.end(), out.begin() + kLuma)) << "BR " << br;
  }
}

// --- monochrome -----------------------------------------------------------

TEST(MonochromePixels, GreyWithinOneOfOpenCvWhiteStaysAndAlphaIsKept) {
  Picture in = Noise(67, 13, 11);
  // White must stay exactly 255 even though other greys may differ from OpenCV by one. The low
  // alpha shows that it neither scales the colour nor changes.
  in.at(0, 0) = 0x40FFFFFF;
  Picture out(67, 13);
  CWyvFilterMonochrome effect;
  effect.Setup(67, 13);
  ASSERT_EQ(effect.Work(in.View(), out.Target()), S_OK);
  EXPECT_EQ(out.at(0, 0), 0x40FFFFFFu);
  cv::Mat src(13, 67, CV_8UC4, in.pixels.data());
  cv::Mat grey;
  // On a little-endian machine an ARGB sample lies in memory as blue, green, red, alpha, which is
  // the BGRA order named here.
  cv::cvtColor(src, grey, cv::COLOR_BGRA2GRAY);
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 67; ++x) {
      const std::uint32_t s = out.at(x, y);
      // Blue serves as the reference: red and green must equal it before the grey is compared with
      // OpenCV.
      const int g = static_cast<int>(s & 0xFF);
      ASSERT_EQ(SampleGreen(s), static_cast<std::uint32_t>(g));
      ASSERT_EQ(SampleRed(s), static_cast<std::uint32_t>(g));
      ASSERT_EQ(SampleAlpha(s), SampleAlpha(in.at(x, y)));
      ASSERT_LE(std::abs(g - grey.at<std::uint8_t>(y, x)), 1) << x << "," << y;
    }
  }
}

TEST(MonochromePixels, FastPathCopiesLumaAndGreysChroma) {
  // Sixteen luma bytes for the 4 x 4 picture, then eight chroma bytes.
  std::vector<std::uint8_t> in = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  std::vector<std::uint8_t> out(in.size(), 0);
  CWyvFilterMonochrome effect;
  ASSERT_EQ(effect.WorkPlanar({in.data(), 4, 4}, {out.data(), 4, 4}), S_OK);
  std::vector<std::uint8_t> expected(in.begin(), in.begin() + 16);
  // Growing from 16 to 24 bytes fills the chroma part with 128, the neutral value that carries no
  // colour.
  expected.resize(24, 128);
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace overlay
