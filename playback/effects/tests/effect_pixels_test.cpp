// The row helpers, the blends and their vector forms, the colour rules and
// ZoomRectInto.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "imaging/model/image_buffer.h"
#include "playback/effects/pixels/blend_rows.h"
#include "playback/effects/pixels/blend_toward.h"
#include "playback/effects/pixels/colour_rows.h"
#include "playback/effects/pixels/effect_rows.h"
#include "playback/effects/pixels/zoom_rect.h"
#include "playback/effects/tests/effect_pictures.h"
#include "testing/lcg.h"

namespace effects_test {
namespace {

// The bytes depend only on the count and the seed; the tests below rely on this to start several
// buffers from identical noise.
std::vector<BYTE> RandomBytes(std::size_t count, std::uint32_t seed) {
  corvala::testing::Lcg lcg(seed);
  std::vector<BYTE> bytes(count);
  for (BYTE& b : bytes) b = static_cast<BYTE>(lcg.Next());
  return bytes;
}

TEST(BlendRowsTest, PlainRuleAtTheEnds) {
  // p = 0 leaves the destination; 0xFFFF moves each byte to within one
  // step of the other picture, never past it.
  for (int bits : {24, 32}) {
    const int bytes = bits / 8;
    std::vector<BYTE> d = RandomBytes(static_cast<std::size_t>(7 * bytes), 1);
    const std::vector<BYTE> s = RandomBytes(d.size(), 2);
    const std::vector<BYTE> original = d;
    // With a height of 1 there is no second row to step to, so both pitches can be 0.
    BlendRows(d.data(), 0, s.data(), 0, 7, 1, bits, 0);
    EXPECT_EQ(d, original);
    BlendRows(d.data(), 0, s.data(), 0, 7, 1, bits, 0xFFFF);
    for (std::size_t i = 0; i < d.size(); ++i) {
      if (bytes == 4 && i % 4 == 3) {
        EXPECT_EQ(d[i], original[i]) << "fourth byte";
        continue;
      }
      EXPECT_LE(std::abs(int{d[i]} - int{s[i]}), 1) << i;
      // The shift rounds down, so the two directions end differently: 10 toward 200 adds 189.997
      // cut to 189 and stops at 199, while 200 toward 10 adds -189.997 rounded to -190 and lands
      // on 10.
      EXPECT_EQ(d[i], original[i] + ((0xFFFF * (s[i] - original[i])) >> 16)) << i;
    }
  }
  // A negative difference rounds toward minus infinity: 100 toward 0 at
  // 0x8000 is 100 + (-3276800 >> 16) = 50, and 3 toward 0 is
  // 3 + (-98304 >> 16) = 1.
  BYTE d[3] = {100, 3, 255};
  const BYTE s[3] = {0, 0, 0};
  BlendRows(d, 0, s, 0, 1, 1, 24, 0x8000);
  EXPECT_EQ(d[0], 50);
  EXPECT_EQ(d[1], 1);
  // 255 toward 0 adds -127.5, rounded down to -128, which leaves 127.
  EXPECT_EQ(d[2], 127);
}

// Every level of every blend and colour routine gives the plain bytes, on
// widths that are and are not multiples of 4 and at weights on both sides
// of 0x8000.
TEST(BlendRowsTest, EveryCpuLevelGivesThePlainBytes) {
  const int weights[] = {0, 1, 0x3FFF, 0x7FFF, 0x8000, 0x8001, 0xC000, 0xFFFE, 0xFFFF};
  for (int bits : {24, 32}) {
    for (int width : {1, 3, 4, 5, 8, 15, 16, 17, 33, 64, 101}) {
      const int height = 3;
      // The five extra bytes give rows that do not follow one another directly, and for 32 bits a
      // pitch that is no multiple of the pixel size.
      const std::int64_t pitch = static_cast<std::int64_t>(width) * (bits / 8) + 5;  // padded
      const std::vector<BYTE> a = RandomBytes(static_cast<std::size_t>(pitch * height), 11 + width);
      const std::vector<BYTE> b = RandomBytes(a.size(), 12 + width);
      for (int weight : weights) {
        std::vector<BYTE> results[kCpuLevelCount];
        std::vector<BYTE> fourResults[kCpuLevelCount];
        std::vector<BYTE> threeResults[kCpuLevelCount];
        std::vector<BYTE> constantResults[kCpuLevelCount];
        for (int level = 0; level < kCpuLevelCount; ++level) {
          // The level holds for one pass of this loop, so the calls that pick a routine,
          // SelectRoutine among them, have to stay inside it.
          CScopedCpuLevel forced(level);
          results[level] = a;
          BlendRows(results[level].data(), pitch, b.data(), pitch, width, height, bits, weight);
          fourResults[level] = a;
          BlendRows4(fourResults[level].data(), pitch, b.data(), pitch, width, height, bits, weight);
          // Each level starts from the same noise. The comparison below takes whole buffers, so
          // the bytes a row routine does not write, such as the padding, must be equal beforehand.
          threeResults[level] = RandomBytes(a.size(), 99);
          for (int y = 0; y < height; ++y)
            SelectRoutine(kBlendRowTable)(threeResults[level].data() + y * pitch, a.data() + y * pitch,
                                          b.data() + y * pitch, width, bits / 8, weight);
          // The three rows cover three sets of arguments: row 0 passes 0 and false, row 1 passes
          // 255 and false, row 2 passes 0 and true.
          constantResults[level] = RandomBytes(a.size(), 98);
          for (int y = 0; y < height; ++y)
            SelectRoutine(kBlendConstantRowTable)(constantResults[level].data() + y * pitch, a.data() + y * pitch,
                                                  width, bits / 8, 255 * (y & 1), y == 2, weight);
        }
        // Level 0 is the plain form and serves as the reference, so the comparison starts at 1.
        for (int level = 1; level < kCpuLevelCount; ++level) {
          EXPECT_EQ(results[level], results[0]) << bits << " " << width << " " << weight << " level " << level;
          EXPECT_EQ(fourResults[level], fourResults[0]) << bits << " " << width << " " << weight;
          EXPECT_EQ(threeResults[level], threeResults[0]) << bits << " " << width << " " << weight;
          EXPECT_EQ(constantResults[level], constantResults[0]) << bits << " " << width << " " << weight;
        }
        // Comparing the two functions at level 0 is enough: the loop above has already tied the
        // other levels of each to its level 0.
        EXPECT_EQ(fourResults[0], results[0]);
      }
    }
  }
}

TEST(BlendRowsTest, FourPixelFormWalksUnpaddedRowsAsOneRun) {
  // A pitch of 8 * 4 = 32 bytes puts each row right behind the last, so the picture can be taken
  // as one run of 40 pixels. BlendRows on a copy of the same start gives the expected bytes.
  const int width = 8;
  const int height = 5;
  const std::vector<BYTE> b = RandomBytes(static_cast<std::size_t>(width * height * 4), 3);
  for (int level = 0; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    std::vector<BYTE> one = RandomBytes(b.size(), 4);
    std::vector<BYTE> rows = one;
    BlendRows4(one.data(), width * 4, b.data(), width * 4, width, height, 32, 0x9000);
    BlendRows(rows.data(), width * 4, b.data(), width * 4, width, height, 32, 0x9000);
    EXPECT_EQ(one, rows);
  }
}

TEST(ColourRulesTest, BytesOfEachRule) {
  struct Row {
    ColourRule rule;
    int c;
    int progress;
    int expected;
  };
  // The fade to black already takes a step at progress 0: 200 becomes 199, as 200 * 0xFFFF >> 16
  // does, whereas the fade from black reaches exactly 200 at 0x10000. The threshold pair 127 and
  // 128 marks the two sides of the cut.
  const Row rows[] = {
      {ColourRule::kBrighten, 200, 0, 239},          {ColourRule::kBrighten, 220, 0, 255},
      {ColourRule::kDarken, 255, 0, 203},            {ColourRule::kThreshold, 127, 0, 0},
      {ColourRule::kThreshold, 128, 0x8000, 255},    {ColourRule::kFadeInFromBlack, 200, 0, 0},
      {ColourRule::kFadeInFromBlack, 200, 0x8000, 100}, {ColourRule::kFadeInFromBlack, 200, 0x10000, 200},
      {ColourRule::kFadeInFromWhite, 0, 0, 255},     {ColourRule::kFadeInFromWhite, 0, 0x10000, 0},
      {ColourRule::kFadeOutToWhite, 0, 0x10000, 255}, {ColourRule::kFadeOutToWhite, 100, 0, 100},
      {ColourRule::kFadeOutToBlack, 200, 0, 199},    {ColourRule::kFadeOutToBlack, 200, 0x8000, 99},
      // The last frame of a fade to black is black, not 255.
      {ColourRule::kFadeOutToBlack, 200, 0x10000, 0}, {ColourRule::kFadeOutToBlack, 200, 0x20000, 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ColourRuleByte(row.rule, row.c, row.progress), row.expected)
        << static_cast<int>(row.rule) << " " << row.c << " " << row.progress;
}

TEST(ColourRulesTest, EveryCpuLevelGivesTheRuleOfEachByte) {
  // The list is kept by hand, so a new rule is tested here only once it is added.
  const ColourRule rules[] = {ColourRule::kDarken,          ColourRule::kBrighten,        ColourRule::kThreshold,
                              ColourRule::kFadeInFromBlack, ColourRule::kFadeInFromWhite, ColourRule::kFadeOutToBlack,
                              ColourRule::kFadeOutToWhite};
  for (int bits : {24, 32}) {
    for (int width : {1, 4, 6, 16, 37}) {
      const int bytes = bits / 8;
      const std::int64_t pitch = static_cast<std::int64_t>(width) * bytes + 3;
      const std::vector<BYTE> source = RandomBytes(static_cast<std::size_t>(pitch * 2), 21);
      for (ColourRule rule : rules)
        for (int p : {0, 1, 0x4000, 0x8000, 0xFFFF, 0x10000}) {
          for (int level = 0; level < kCpuLevelCount; ++level) {
            CScopedCpuLevel forced(level);
            // 0xEE marks bytes that were not written; the fourth byte of a 32-bit pixel must still
            // hold it afterwards.
            std::vector<BYTE> out(source.size(), 0xEE);
            ColourRows(rule, p, out.data(), pitch, source.data(), pitch, width, 2, bits);
            for (int y = 0; y < 2; ++y)
              for (int x = 0; x < width; ++x)
                for (int c = 0; c < bytes; ++c) {
                  const std::size_t i = static_cast<std::size_t>(y * pitch + x * bytes + c);
                  // ColourRuleByte supplies the expected value, and the table of the test above
                  // pins that function itself. So this loop shows that the row forms agree with
                  // it, not that the rule is right.
                  const int expected = c == 3 ? 0xEE : ColourRuleByte(rule, source[i], p);
                  ASSERT_EQ(out[i], expected) << static_cast<int>(rule) << " p " << p << " level " << level;
                }
          }
        }
    }
  }
}

TEST(BlendImageTowardTest, BlendsInPlaceAndCopiesAtTheEnd) {
  for (int bits : {24, 32}) {
    // The different extra widths give the two pictures different pitches, so using one pitch for
    // both would show up as wrong pixels.
    CPaddedPicture image(9, 4, bits, 2), target(9, 4, bits, 5);
    image.FillPattern(1);
    target.FillPattern(2);
    const std::vector<BYTE> original = image.Pixels();
    const std::vector<BYTE> goal = target.Pixels();
    BlendImageToward(&image.Image(), &target.Image(), 0x6000);
    std::vector<BYTE> blended = image.Pixels();
    for (std::size_t i = 0; i < blended.size(); ++i) {
      // 0x6000 is 3/8 of 65536: a byte 200 below its goal moves up by 75. The fourth byte keeps
      // its old value at this weight.
      const int expected =
          (bits == 32 && i % 4 == 3) ? original[i] : original[i] + ((0x6000 * (goal[i] - original[i])) >> 16);
      ASSERT_EQ(blended[i], expected) << i;
    }
    BlendImageToward(&image.Image(), &target.Image(), 0);
    EXPECT_EQ(image.Pixels(), blended);
    // At 0xFFFF the goal must be met exactly, fourth byte included, although the blend formula can
    // stop one short. This is the copy at the end; the fourth bytes of the two patterns differ, so
    // a blend that skipped them would fail.
    BlendImageToward(&image.Image(), &target.Image(), 0xFFFF);
    EXPECT_EQ(image.Pixels(), goal);
    // Nothing is compared after these two calls; they pass when a null picture on either side is
    // simply survived.
    BlendImageToward(nullptr, &target.Image(), 0x8000);
    BlendImageToward(&image.Image(), nullptr, 0x8000);
  }
  CImageBuffer small(4, 4, 32), large(5, 4, 32);
  std::memset(small.GetBits(), 1, static_cast<std::size_t>(small.GetImageSize()));
  std::memset(large.GetBits(), 200, static_cast<std::size_t>(large.GetImageSize()));
  // One weight for the blend and one for the copy. Had the blend gone ahead, byte 0 would be 1 +
  // (199 * 0x8000 >> 16) = 100; the copy would have made it 200.
  BlendImageToward(&small, &large, 0x8000);
  BlendImageToward(&small, &large, 0x10000);
  EXPECT_EQ(small.GetBits()[0], 1) << "pictures of different sizes are left alone";
}

TEST(RowHelpersTest, GreyMirrorFlipAndTurn) {
  // Grey of (blue 10, green 20, red 31) is 20 in all three bytes.
  BYTE grey[4] = {10, 20, 31, 99};
  BYTE out[4] = {0, 0, 0, 7};
  GrayRows(out, 4, grey, 4, 1, 1, 32);
  EXPECT_EQ(out[0], 20);
  EXPECT_EQ(out[1], 20);
  EXPECT_EQ(out[2], 20);
  EXPECT_EQ(out[3], 7);
  for (int bits : {24, 32}) {
    const int bytes = bits / 8;
    const int width = 7;
    const int height = 3;
    const std::int64_t pitch = width * bytes + 2;
    const std::vector<BYTE> source = RandomBytes(static_cast<std::size_t>(pitch * height), 5);
    std::vector<BYTE> once(source.size(), 0), twice(source.size(), 0), flipped(source.size(), 0);
    MirrorRows(once.data(), pitch, source.data(), pitch, width, height, bits);
    MirrorRows(twice.data(), pitch, once.data(), pitch, width, height, bits);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          const std::size_t i = static_cast<std::size_t>(y * pitch + x * bytes + c);
          EXPECT_EQ(twice[i], source[i]) << "mirror twice gives the source";
          EXPECT_EQ(once[i], source[static_cast<std::size_t>(y * pitch + (width - 1 - x) * bytes + c)]);
        }
    // Rotate 180 of one row equals its mirror.
    std::vector<BYTE> turned(source.size(), 0);
    // With one row the vertical half of the turn has no effect and only the mirror is left. Both
    // outputs start as zeros, and the comparison stops before the padding.
    Rotate180Rows(turned.data(), pitch, source.data(), pitch, width, 1, bits);
    EXPECT_TRUE(std::equal(turned.begin(), turned.begin() + width * bytes, once.begin()));
    FlipRows(flipped.data(), pitch, source.data(), pitch, width, height, bits);
    for (int y = 0; y < height; ++y)
      EXPECT_EQ(std::memcmp(flipped.data() + y * pitch, source.data() + (height - 1 - y) * pitch,
                            static_cast<std::size_t>(width * bytes)),
                0);
  }
}

// ZoomRectInto against the same positions worked in double precision: the
// two source pixels around a position mixed linearly when enlarging, the
// covered pixels averaged when reducing; within 1 of it.
double ZoomReference(const Picture& source, int channel, int outX, int outY, const RECT& rect, int outW, int outH) {
  // Fills taps with pairs of source index and weight for one output position. The weights of an
  // axis add up to 1, and the final sum multiplies those of x and y, so the order of the two
  // directions does not matter.
  auto axis = [](std::int64_t from, std::int64_t to, int outputs, int size, int i, std::vector<std::pair<int, double>>& taps) {
    // The integer division is kept on purpose in step with ZoomRectInto: 33 pixels into 37 outputs
    // give 2162688 / 37 = 58451, so output 1 sits at 0.892. An exact quotient would drift away
    // from the tested positions.
    const std::int64_t step = ((to - from) << 8) / outputs;
    const std::int64_t position = (from << 8) + i * step;
    taps.clear();
    // The span is cut to whole pixels first, so 33.9 pixels into 33 outputs count as 33 and are
    // averaged, not interpolated.
    if (((to - from) >> 8) < outputs) {
      const double f = static_cast<double>(position & 0xFFFF) / 65536.0;
      const int k = static_cast<int>(std::min<std::int64_t>(position >> 16, size - 1));
      taps.emplace_back(k, 1 - f);
      // At the last pixel both taps name the same index, which repeats the edge instead of reading
      // beyond it.
      taps.emplace_back(std::min(k + 1, size - 1), f);
      return;
    }
    const double a = position / 65536.0;
    const double b = (position + step) / 65536.0;
    // From 1.25 to 3.5 the loop visits pixels 1, 2 and 3, covered by 0.75, 1 and 0.5, each divided
    // by 2.25.
    for (int k = static_cast<int>(std::floor(a)); k < b; ++k) {
      const double covered = std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
      taps.emplace_back(std::min(k, size - 1), covered / (b - a));
    }
  };
  std::vector<std::pair<int, double>> xs, ys;
  axis(rect.left, rect.right, outW, source.width, outX, xs);
  axis(rect.top, rect.bottom, outH, source.height, outY, ys);
  double sum = 0;
  for (const auto& [y, wy] : ys)
    for (const auto& [x, wx] : xs) sum += wx * wy * source.At(x, y)[channel];
  return sum;
}

TEST(ZoomRectIntoTest, StaysWithinOneOfTheDoubleReference) {
  corvala::testing::Lcg lcg(77);
  for (int round = 0; round < 40; ++round) {
    // The two remainders combine to four kinds, 24 and 32 bits each enlarged and reduced, with ten
    // rounds of each.
    const int bits = round % 2 ? 32 : 24;
    const int sw = 8 + static_cast<int>(lcg.Next() % 90);
    const int sh = 8 + static_cast<int>(lcg.Next() % 70);
    // Half the rounds enlarge a small rectangle, half reduce a large one.
    const bool enlarge = round % 4 < 2;
    // The sides are at least 8, so sw - 4 is never a zero divisor, and a reduced side lies between
    // 4 and sw - 1.
    const int dw = enlarge ? sw + static_cast<int>(lcg.Next() % 60) : 4 + static_cast<int>(lcg.Next() % (sw - 4));
    const int dh = enlarge ? sh + static_cast<int>(lcg.Next() % 60) : 4 + static_cast<int>(lcg.Next() % (sh - 4));
    CPaddedPicture source(sw, sh, bits, 3), destination(dw, dh, bits, 1);
    // A smooth picture, so that a position error of 2^-16 pixel stays far
    // below one step.
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        for (int c = 0; c < bits / 8; ++c)
          source.Pixel(x, y)[c] = static_cast<BYTE>(128 + 100 * std::sin(0.05 * x * (c + 1) + 0.07 * y));
    // Units are 1/256 pixel, so sw * 64 keeps the left edge within the first quarter. An enlarged
    // span is at least one pixel and ends before sw * 160 + 256, which lies inside the source for
    // these sizes, so no clipping disturbs the comparison.
    const int left = static_cast<int>(lcg.Next() % static_cast<std::uint32_t>(sw * 64));
    const int top = static_cast<int>(lcg.Next() % static_cast<std::uint32_t>(sh * 64));
    const int right = enlarge ? left + 256 + static_cast<int>(lcg.Next() % static_cast<std::uint32_t>(sw * 96))
                              : sw * 256 - static_cast<int>(lcg.Next() % 200);
    const int bottom = enlarge ? top + 256 + static_cast<int>(lcg.Next() % static_cast<std::uint32_t>(sh * 96))
                               : sh * 256 - static_cast<int>(lcg.Next() % 200);
    const RECT rect{left, top, right, bottom};
    ZoomRectInto(destination.Image(), source.Image(), rect);
    const Picture input = PictureOf(source);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x)
        for (int c = 0; c < bits / 8; ++c) {
          // The reference picks its mode for each axis from the span, not from `enlarge`; a round
          // meant to reduce may still interpolate when the left edge cuts off enough.
          const double expected = ZoomReference(input, c, x, y, rect, dw, dh);
          ASSERT_LE(std::abs(destination.Pixel(x, y)[c] - expected), 1.0)
              << "round " << round << " at (" << x << ", " << y << ") channel " << c;
        }
  }
}

// Every CPU level gives the plain level's bytes: noisy pictures with runs of
// 0 and 255 (the ends of the rounding), odd sizes, rectangles that start on
// whole pixels (a fraction of 0) and between them, enlarging on both axes
// and on one while reducing on the other.
TEST(ZoomRectIntoTest, EveryCpuLevelGivesThePlainBytes) {
  struct Case {
    int sw, sh, dw, dh;
    RECT rect;
  };
  // The one-pixel case has no next column or row to mix in, so the edge pixel has to stand in for
  // both.
  const Case cases[] = {
      {33, 21, 37, 23, RECT{0, 0, 33 * 256, 21 * 256}},        // whole picture, a little larger
      {33, 21, 33, 21, RECT{256, 512, 31 * 256, 19 * 256}},    // whole-pixel start, enlarged
      {101, 67, 101, 67, RECT{101 * 16, 67 * 16, 101 * 240, 67 * 240}},  // the middle 7/8
      {101, 67, 101, 67, RECT{1234, 77, 1234 + 101 * 224, 77 + 67 * 224}},  // a pan step
      {17, 9, 64, 40, RECT{3, 5, 17 * 256 - 1, 9 * 256 - 3}},   // a large enlargement
      {40, 30, 41, 11, RECT{100, 300, 39 * 256, 29 * 256}},     // wider, shorter
      {40, 30, 13, 45, RECT{100, 300, 39 * 256, 29 * 256}},     // narrower, taller
      {1, 1, 5, 3, RECT{0, 0, 256, 256}},                       // one pixel
  };
  // One generator runs on through the cases, so inserting a case changes the noise of those after
  // it.
  corvala::testing::Lcg lcg(41);
  for (const Case& c : cases) {
    for (int bits : {24, 32}) {
      CPaddedPicture source(c.sw, c.sh, bits, 3);
      for (int y = 0; y < c.sh; ++y)
        for (int x = 0; x < c.sw; ++x)
          for (int k = 0; k < bits / 8; ++k) {
            // The low two bits choose between 0, 255 and noise; the noise comes from bits 8 to 15,
            // so the choice does not fix its low bits.
            const std::uint32_t r = lcg.Next();
            source.Pixel(x, y)[k] = static_cast<BYTE>(r % 4 == 0 ? 0 : r % 4 == 1 ? 255 : (r >> 8) & 0xFF);
          }
      std::vector<BYTE> plain;
      for (int level = 0; level < kCpuLevelCount; ++level) {
        CScopedCpuLevel forced(level);
        CPaddedPicture destination(c.dw, c.dh, bits, 1);
        // An output byte that one level misses keeps 0x5A and so differs from the plain result,
        // unless that happens to be 0x5A as well.
        destination.FillBytes(0x5A);
        ZoomRectInto(destination.Image(), source.Image(), c.rect);
        // Level 0 has to run first, since it fills the reference for the others.
        if (level == 0) plain = destination.Pixels();
        else
          EXPECT_EQ(destination.Pixels(), plain)
              << "level " << level << ", " << c.sw << " x " << c.sh << " into " << c.dw << " x " << c.dh << " x "
              << bits;
      }
    }
  }
}

TEST(ZoomRectIntoTest, TheWholePictureAtItsOwnSizeIsACopy) {
  for (int bits : {24, 32}) {
    CPaddedPicture source(33, 21, bits, 3), destination(33, 21, bits, 1);
    source.FillPattern(4);
    // The step is (33 * 256 << 8) / 33 = 65536, exactly one pixel. The comparison includes the
    // fourth byte, and the different parents mean the rows cannot be copied as one block.
    ZoomRectInto(destination.Image(), source.Image(), RECT{0, 0, 33 * 256, 21 * 256});
    EXPECT_EQ(destination.Pixels(), source.Pixels());
  }
}

}  // namespace
}  // namespace effects_test
