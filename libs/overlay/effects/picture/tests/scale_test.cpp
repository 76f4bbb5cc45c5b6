// The scale effect's own work: the corner points its values give, the
// perspective warp against OpenCV's warpPerspective (INTER_LINEAR,
// BORDER_TRANSPARENT), the frame warped on the platform's surfaces, the
// "Scale" stream byte for byte and its record class.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "components/dxtransform/dx_surface.h"
#include "libs/overlay/effects/picture/perspective_warp.h"
#include "libs/overlay/effects/picture/scale_key_track.h"
#include "libs/overlay/effects/picture/wyv_filter_scale.h"
#include "libs/overlay/effects/tests/stream_bytes.h"

namespace overlay {
namespace {

using testing::Concat;
using testing::Le32;
using testing::StreamOf;

// The expected numbers are four x, y pairs in the order of the source picture's corners: top left,
// top right, bottom right, bottom left. A flip therefore swaps numbers between the pairs and does
// not reorder them.
struct CornerCase {
  const char* what;
  int width, height;
  ScaleBlock block;
  int expected[8];
};

// The arguments stand in the order of ScaleBlock's fields, which the aggregate initialisation
// relies on. The horizontal perspective comes before the vertical one here, while the stream
// stores them the other way round.
ScaleBlock Block(int sw, int sh, int mx, int my, int fr, int angle, int skew, int ph, int pv) {
  return ScaleBlock{sw, sh, mx, my, fr, angle, skew, ph, pv};
}

// The points are whole pixels and may lie outside the frame or be negative. They are compared
// exactly, so a change in rounding or in the order of scale, move, flip and turn shows up here.
TEST(ScaleCorners, FollowTheValuesWithIntegerMarginsFlipsAndFlooredTurns) {
  // In the odd size case 33 percent of 721 is 237, which leaves a margin of 242 on either side and
  // so the points 242 and 479. A quarter turn of the first corner would be (648, -72) exactly; the
  // sine and cosine land just below, and flooring gives (647, -73). With flipRot 3 the angle of 77
  // has no effect. Skew 40 and perspective 60 put the top edge at 0 + 40 - 60 = -20 and 720 + 40 +
  // 60 = 820.
  const CornerCase cases[] = {
      {"defaults", 720, 576, ScaleBlock{}, {0, 0, 720, 0, 720, 576, 0, 576}},
      {"ScaleW 50", 720, 576, Block(50, 100, 0, 0, 5, 0, 0, 0, 0), {180, 0, 540, 0, 540, 576, 180, 576}},
      {"ScaleW 0 collapses to the centre", 720, 576, Block(0, 100, 0, 0, 5, 0, 0, 0, 0),
       {360, 0, 360, 0, 360, 576, 360, 576}},
      {"odd size, integer divisions", 721, 577, Block(33, 33, 0, 0, 5, 0, 0, 0, 0),
       {242, 193, 479, 193, 479, 384, 242, 384}},
      {"flip horizontally after the move", 720, 576, Block(50, 50, 10, -20, 0, 0, 0, 0, 0),
       {550, 124, 190, 124, 190, 412, 550, 412}},
      {"flip vertically with perspective", 720, 576, Block(100, 100, 0, 0, 1, 0, 0, 0, 30),
       {0, 576, 720, 546, 720, 30, 0, 0}},
      {"180 degrees, floored", 720, 576, Block(100, 100, 0, 0, 3, 77, 0, 0, 0), {720, 575, 0, 576, -1, 0, 719, -1}},
      {"90 degrees", 720, 576, Block(100, 100, 0, 0, 2, 0, 0, 0, 0), {647, -73, 648, 647, 72, 648, 71, -72}},
      {"30 degrees clockwise", 720, 576, Block(100, 100, 0, 0, 5, 30, 0, 0, 0), {192, -142, 815, 218, 527, 717, -96, 357}},
      {"skew and horizontal perspective", 720, 576, Block(100, 100, 0, 0, 5, 0, 40, 60, 0),
       {-20, 0, 820, 0, 720, 576, 0, 576}},
      {"enlarged and turned back", 720, 576, Block(150, 200, 0, 0, 5, -10, 0, 0, 0),
       {-272, -186, 791, -374, 991, 761, -72, 949}},
  };
  for (const CornerCase& c : cases) {
    CWyvFilterScale scale;
    // The block is written directly, past the put rules, into a fresh effect for each case so that
    // no value carries over.
    scale.block() = c.block;
    const WarpQuad q = scale.Corners(c.width, c.height);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(q.p[i].x, c.expected[2 * i]) << c.what << " point " << i;
      EXPECT_EQ(q.p[i].y, c.expected[2 * i + 1]) << c.what << " point " << i;
    }
  }
}

// Both ends of the range, 0 and 10000, are accepted. After the refused 10001 the width scale still
// holds the 10000 put before it, and the height scale still holds its default of 100.
TEST(ScaleProperties, ScalesAreBoundedAndARefusedPutChangesNothing) {
  CWyvFilterScale scale;
  EXPECT_EQ(scale.put_ScaleW(0), S_OK);
  EXPECT_EQ(scale.put_ScaleW(10000), S_OK);
  EXPECT_EQ(scale.put_ScaleW(10001), E_INVALIDARG);
  EXPECT_EQ(scale.put_ScaleH(-1), E_INVALIDARG);
  EXPECT_EQ(scale.block().scaleW, 10000);
  EXPECT_EQ(scale.block().scaleH, 100);
}

// ---- the warp against OpenCV

// Smooth waves in each channel with a little noise: bilinear samples of
// it differ little between sub-pixel positions, as the comparison needs
// (OpenCV places its samples on a 1/32 pixel grid).
std::vector<std::uint32_t> RandomPicture(int w, int h, unsigned seed) {
  // The generator's sequence is fixed by the C++ standard, so a seed gives the same noise on each
  // run. The seed also shifts the waves, which makes pictures of different seeds differ clearly.
  std::mt19937 random(seed);
  std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t sample = 0;
      for (int c = 0; c < 4; ++c) {
        // The wave stays between 20 and 220 and the noise adds at most 3, so the sum fits in a
        // byte and never carries into the next channel. Each channel has its own frequencies, so
        // mixed up channels would show.
        const double wave = 120 + 100 * std::sin(x * (0.21 + 0.05 * c) + y * (0.17 - 0.03 * c) + seed + c);
        sample |= static_cast<std::uint32_t>(wave + static_cast<double>(random() % 4)) << (8 * c);
      }
      p[static_cast<std::size_t>(y) * w + x] = sample;
    }
  }
  return p;
}

cv::Mat Matrix(const Homography& h) {
  cv::Mat m(3, 3, CV_64F);
  // The nine values are stored row by row: m[5], for example, goes to row 1, column 2.
  for (int i = 0; i < 9; ++i) m.at<double>(i / 3, i % 3) = h.m[i];
  return m;
}

// A twisted or folded quadrilateral has no one right picture to compare.
bool Convex(const WarpQuad& q) {
  int positive = 0;
  for (int i = 0; i < 4; ++i) {
    const WarpPoint& a = q.p[i];
    const WarpPoint& b = q.p[(i + 1) % 4];
    const WarpPoint& c = q.p[(i + 2) % 4];
    // This adds 1 when the turn at corner b is positive. The plain frame gives 4 and its mirror
    // image gives 0, and both count as convex. A fold gives something in between. A turn of zero
    // counts as not positive, so one straight corner among three positive ones gives 3 and the
    // quadrilateral is skipped.
    positive += (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) > 0;
  }
  return positive == 0 || positive == 4;
}

// Widths below eight take the one-pixel path only, wider ones the
// eight-pixel path with one-pixel tails.
void ExpectLikeOpenCv(const int kW, const int kH) {
  // The fifth value picks a flip or a fixed turn, and 5 lets the angle apply. The list mixes
  // turns, both flips, skew and both perspectives, with pictures smaller and larger than the
  // frame.
  const ScaleBlock blocks[] = {
      Block(100, 100, 0, 0, 5, 10, 0, 20, 0),   Block(60, 80, 5, -3, 5, 0, 7, 0, 9),
      Block(150, 120, 0, 0, 5, -25, 0, 0, 0),   Block(100, 100, 0, 0, 0, 0, 0, 12, 0),
      Block(70, 70, 0, 0, 1, 0, -10, 0, 15),    Block(100, 100, 3, 2, 5, 0, 0, 0, 0),
      Block(40, 90, 0, 0, 2, 0, 0, 0, 0),       Block(100, 100, 0, 0, 5, 33, 11, -8, 6),
  };
  // The source and the background come from different seeds, so a pixel written where the
  // background should have stayed can be told apart.
  const std::vector<std::uint32_t> source = RandomPicture(kW, kH, 3);
  const std::vector<std::uint32_t> background = RandomPicture(kW, kH, 5);
  // Blocks whose quadrilateral is not convex are skipped, so the rest are counted. Without the
  // check at the end the test could pass having compared nothing.
  int convex = 0;
  for (const ScaleBlock& b : blocks) {
    CWyvFilterScale scale;
    scale.block() = b;
    const WarpQuad quad = scale.Corners(kW, kH);
    if (!Convex(quad)) continue;
    ++convex;
    // Both warps start from a copy of the same background, because both leave the pixels outside
    // the quadrilateral as they were.
    std::vector<std::uint32_t> ours = background;
    ASSERT_TRUE(WarpPerspective({source.data(), kW, kH, kW}, {ours.data(), kW, kH, kW}, quad));

    const auto fw = static_cast<float>(kW);
    const auto fh = static_cast<float>(kH);
    // The source corners lie at the full width and height, not at the last pixel's index. With
    // corners at kW - 1 the two warps would use slightly different mappings, and the samples would
    // drift apart across the picture.
    cv::Point2f from[4] = {{0, 0}, {fw, 0}, {fw, fh}, {0, fh}};
    cv::Point2f to[4];
    for (int i = 0; i < 4; ++i) to[i] = cv::Point2f(static_cast<float>(quad.p[i].x), static_cast<float>(quad.p[i].y));
    const cv::Mat m = cv::getPerspectiveTransform(from, to);
    std::vector<std::uint32_t> theirs = background;
    // The two matrices wrap the vectors' memory without copying it. The constructor takes a
    // pointer to non-const data, hence the cast; the source is only read.
    cv::Mat src(kH, kW, CV_8UC4, const_cast<std::uint32_t*>(source.data()));
    cv::Mat ref(kH, kW, CV_8UC4, theirs.data());
    // The matrix maps source to target. Without the WARP_INVERSE_MAP flag OpenCV inverts it itself
    // before sampling.
    cv::warpPerspective(src, ref, m, ref.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    // OpenCV reallocates a destination whose size or type does not fit. The result would then be
    // in other memory and `theirs` would still hold the background, so the pointer is checked.
    ASSERT_EQ(ref.data, reinterpret_cast<uchar*>(theirs.data())) << kW;

    // Only the inverse is used below. It takes each target pixel back to its place (u, v) in the
    // source, which decides what can be expected of that pixel.
    Homography forward, inverse;
    ASSERT_TRUE(QuadHomography(kW, kH, quad, &forward, &inverse));
    const cv::Mat back = Matrix(inverse);
    int compared = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const cv::Mat p = back * (cv::Mat_<double>(3, 1) << x, y, 1);
        // The product is in homogeneous coordinates, so the third component must be divided out to
        // get source pixels.
        const double u = p.at<double>(0) / p.at<double>(2);
        const double v = p.at<double>(1) / p.at<double>(2);
        const std::size_t i = static_cast<std::size_t>(y) * kW + x;
        // Pixels clearly outside must keep the background exactly. The margin of 0.01 absorbs
        // rounding, and pixels between this limit and the inner one below are not checked, since
        // the two warps may treat the edge differently.
        if (u < -0.01 || v < -0.01 || u > kW + 0.01 || v > kH + 0.01) {
          ASSERT_EQ(ours[i], background[i]) << "outside the quad at " << x << "," << y;
        } else if (u > 0.05 && v > 0.05 && u < kW - 1.05 && v < kH - 1.05) {
          // Here all four neighbours of a bilinear sample lie within the source. For a width of
          // 97, u stays below 95.95, so the right neighbour is at most column 96, the last one.
          ++compared;
          for (int shift = 0; shift < 32; shift += 8) {
            const int a = static_cast<int>((ours[i] >> shift) & 0xFF);
            const int t = static_cast<int>((theirs[i] >> shift) & 0xFF);
            // The bytes may differ by up to 2, as the two sides round their sample positions
            // differently.
            ASSERT_LE(std::abs(a - t), 2) << "at " << x << "," << y << " byte " << shift / 8;
          }
        }
      }
    }
    // A quadrilateral that left no inner pixel would pass without a comparison, so that counts as
    // a failure.
    EXPECT_GT(compared, 0) << kW;
  }
  EXPECT_GE(convex, 3) << kW;
}

TEST(PerspectiveWarp, MatchesOpenCvInsideTheQuadAndLeavesTheRestUntouched) {
  // A full row of 97 is twelve groups of eight and a tail of one, 7 is less than one group, and 16
  // is two groups without a tail.
  for (const auto& [w, h] : {std::pair{97, 61}, std::pair{7, 9}, std::pair{16, 12}}) ExpectLikeOpenCv(w, h);
}

TEST(PerspectiveWarp, DegenerateQuadsWarpNothing) {
  constexpr int kW = 32;
  constexpr int kH = 20;
  const std::vector<std::uint32_t> source = RandomPicture(kW, kH, 7);
  const std::vector<std::uint32_t> background = RandomPicture(kW, kH, 8);
  CWyvFilterScale zeroWidth;
  // A width scale of 0 puts the left and right edges both at x = 16, half of 32. The quadrilateral
  // has no area, so no inverse mapping exists.
  zeroWidth.block().scaleW = 0;
  CWyvFilterScale zeroBoth;
  zeroBoth.block().scaleW = 0;
  zeroBoth.block().scaleH = 0;
  const WarpQuad quads[] = {
      zeroWidth.Corners(kW, kH),
      zeroBoth.Corners(kW, kH),
      WarpQuad{{{0, 0}, {10, 10}, {20, 20}, {0, 20}}},  // three corners on one line
      WarpQuad{{{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
  };
  for (const WarpQuad& q : quads) {
    std::vector<std::uint32_t> out = background;
    // False must also mean that the target was not touched, hence the comparison of the whole
    // buffer on the next line.
    EXPECT_FALSE(WarpPerspective({source.data(), kW, kH, kW}, {out.data(), kW, kH, kW}, q));
    EXPECT_EQ(out, background);
  }
}

// ---- the frame on the platform's surfaces

CComPtr<IDXSurface> Surface(const std::vector<std::uint32_t>& samples, int w, int h) {
  CComPtr<IDXSurface> s;
  // Storing into p adds no reference, so s takes over the one that Create hands out.
  s.p = dxtransform::CDXSurface::Create(w, h, DXFORMAT_PMARGB32);
  CComPtr<IDXARGBReadWritePtr> rw;
  // There is no unlock call. The lock lasts as long as rw is held and ends when this function
  // returns, after which the surface can be locked again.
  s->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr, reinterpret_cast<void**>(&rw.p), nullptr);
  for (int y = 0; y < h; ++y) {
    rw->MoveToRow(static_cast<ULONG>(y));
    // The words are read as samples byte by byte, blue in the lowest byte and alpha in the
    // highest. They are taken as already premultiplied, so no conversion changes them on the way
    // in.
    rw->PackPremultAndMove(reinterpret_cast<const DXPMSAMPLE*>(samples.data() + static_cast<std::size_t>(y) * w),
                           static_cast<ULONG>(w));
  }
  return s;
}

std::vector<std::uint32_t> Samples(IDXSurface* s, int w, int h) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
  CComPtr<IDXARGBReadPtr> r;
  s->LockSurface(nullptr, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, reinterpret_cast<void**>(&r.p), nullptr);
  for (int y = 0; y < h; ++y) {
    r->MoveToRow(static_cast<ULONG>(y));
    // MoveToRow positions the pointer for each row, so the read does not need to advance it.
    r->UnpackPremult(reinterpret_cast<DXPMSAMPLE*>(out.data() + static_cast<std::size_t>(y) * w),
                     static_cast<ULONG>(w), FALSE);
  }
  return out;
}

TEST(ScaleFrame, DefaultsCopyTheFrameAndAHalfWidthKeepsTheOutputBesideIt) {
  constexpr int kW = 40;
  constexpr int kH = 16;
  std::vector<std::uint32_t> picture = RandomPicture(kW, kH, 11);
  // With an alpha of 255 the straight and the premultiplied samples are equal, so converting
  // between them loses nothing and the default values must give back the picture bit for bit.
  for (auto& s : picture) s |= 0xFF000000u;
  const std::vector<std::uint32_t> under(static_cast<std::size_t>(kW) * kH, 0xFF102030u);
  CComPtr<IDXSurface> input = Surface(picture, kW, kH);

  CWyvFilterScale scale;
  CComPtr<IDXSurface> output = Surface(under, kW, kH);
  ASSERT_EQ(scale.WarpSurfaces(input, output, kW, kH), S_OK);
  EXPECT_EQ(Samples(output, kW, kH), picture);
  // The buffer holds one 4-byte sample for each pixel, here 40 * 16 * 4 = 2560 bytes.
  EXPECT_EQ(scale.BufferBytes(), static_cast<std::size_t>(kW) * kH * 4);

  // Half of 40 is 20, which leaves a margin of 10 on each side: columns 10 to 29 show the picture
  // and the others keep the output.
  scale.block().scaleW = 50;
  CComPtr<IDXSurface> half = Surface(under, kW, kH);
  ASSERT_EQ(scale.WarpSurfaces(input, half, kW, kH), S_OK);
  // A target column x reads source column 2 * (x - 10), so column 12 reads column 4.
  const std::vector<std::uint32_t> got = Samples(half, kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t s = got[static_cast<std::size_t>(y) * kW + x];
      if (x < 10 || x >= 30) {
        EXPECT_EQ(s, 0xFF102030u) << x << "," << y;
      } else {
        EXPECT_EQ(s >> 24, 0xFFu) << x << "," << y;
      }
    }
  }
  // Every second source column lands on a target column exactly.
  EXPECT_EQ(got[12], picture[4]);

  // A picture without width is no error for the caller: the call succeeds and the output stays as
  // it was.
  scale.block().scaleW = 0;
  CComPtr<IDXSurface> none = Surface(under, kW, kH);
  ASSERT_EQ(scale.WarpSurfaces(input, none, kW, kH), S_OK);
  EXPECT_EQ(Samples(none, kW, kH), under);
}

DXPMSAMPLE SampleOf(std::uint32_t word) {
  return {static_cast<BYTE>(word), static_cast<BYTE>(word >> 8), static_cast<BYTE>(word >> 16),
          static_cast<BYTE>(word >> 24)};
}

std::uint32_t WordOf(const DXPMSAMPLE& s) {
  // Alpha is made unsigned before the shift, because 255 shifted left by 24 does not fit in a
  // signed int. The other three channels do fit.
  return s.Blue | s.Green << 8 | s.Red << 16 | static_cast<std::uint32_t>(s.Alpha) << 24;
}

// The frame as the surfaces' straight samples warped over the output's
// straight samples and packed back, worked out on plain arrays.
std::vector<std::uint32_t> StraightWarp(const std::vector<std::uint32_t>& input,
                                        const std::vector<std::uint32_t>& output, int w, int h, const WarpQuad& quad) {
  const auto convert = [](const std::vector<std::uint32_t>& samples, bool premultiply) {
    std::vector<std::uint32_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const DXPMSAMPLE s = SampleOf(samples[i]);
      out[i] = WordOf(premultiply ? dxtransform::Premultiply(s) : dxtransform::Unpremultiply(s));
    }
    return out;
  };
  // Both pictures are made straight before the warp and the whole target is packed again after it.
  // Pixels outside the quadrilateral take this round trip too.
  const std::vector<std::uint32_t> source = convert(input, false);
  std::vector<std::uint32_t> target = convert(output, false);
  WarpPerspective({source.data(), w, h, w}, {target.data(), w, h, w}, quad);
  return convert(target, true);
}

// Premultiplied samples of a picture whose alpha is `alpha` everywhere, or
// varies when it is negative.
std::vector<std::uint32_t> PremultipliedPicture(int w, int h, unsigned seed, int alpha) {
  std::vector<std::uint32_t> p = RandomPicture(w, h, seed);
  for (std::size_t i = 0; i < p.size(); ++i) {
    DXPMSAMPLE s = SampleOf(p[i]);
    // The varying alpha runs from 40 to 255 and then wraps: sample 0 has 40, sample 30 has 210,
    // and sample 31 has 41. It is set before premultiplying, so the colours are scaled by the
    // alpha they are stored with.
    s.Alpha = static_cast<BYTE>(alpha >= 0 ? alpha : 40 + (i * 7) % 216);
    p[i] = WordOf(dxtransform::Premultiply(s));
  }
  return p;
}

TEST(ScaleFrame, TheWarpOnSurfacesIsTheStraightWarpPackedBack) {
  struct Case {
    const char* what;
    int inputAlpha;   // -1: varying
    int outputAlpha;  // -1: varying
    bool sameSurface;
  };
  const Case cases[] = {
      {"opaque input over an opaque output", 255, 255, false},
      {"opaque input over a translucent output", 255, -1, false},
      {"translucent input over an opaque output", 128, 255, false},
      {"varying input over a varying output", -1, -1, false},
      {"an opaque picture onto itself", 255, 255, true},
  };
  for (const auto& [w, h] : {std::pair{45, 23}, std::pair{7, 5}}) {
    for (const Case& c : cases) {
      const std::vector<std::uint32_t> inputSamples = PremultipliedPicture(w, h, 21, c.inputAlpha);
      const std::vector<std::uint32_t> outputSamples =
          c.sameSurface ? inputSamples : PremultipliedPicture(w, h, 22, c.outputAlpha);
      CWyvFilterScale scale;
      // All nine fields differ from one another, and flipRot 5 lets the angle apply, so every step
      // of the corner computation takes part.
      scale.block() = Block(80, 90, 2, -1, 5, 12, 3, 4, 2);
      CComPtr<IDXSurface> input = Surface(inputSamples, w, h);
      // In the last case both names refer to one surface. The expected frame comes from the saved
      // arrays, so it shows the warp reading the picture as it was before any of its pixels were
      // overwritten.
      CComPtr<IDXSurface> output = c.sameSurface ? input : Surface(outputSamples, w, h);
      ASSERT_EQ(scale.WarpSurfaces(input, output, w, h), S_OK) << c.what;
      const std::vector<std::uint32_t> expected = StraightWarp(inputSamples, outputSamples, w, h, scale.Corners(w, h));
      EXPECT_EQ(Samples(output, w, h), expected) << c.what << " at " << w << " x " << h;
    }
  }
}

// ---- the "Scale" stream

std::vector<std::uint8_t> Header(std::uint16_t version, std::uint16_t second) {
  // The header is 12 bytes long with the low byte first: two 32-bit words, then the version in
  // bytes 8 and 9 and the second word in bytes 10 and 11.
  return Concat(Le32({0x3D41991Au, 12u}), {static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8),
                                           static_cast<std::uint8_t>(second), static_cast<std::uint8_t>(second >> 8)});
}

TEST(ScaleStream, SavesTheHeaderAndPerspVBeforePerspH) {
  CWyvFilterScale scale;
  // The two perspective values differ, so a swap would show: the block holds 11 and then 13, and
  // the stream must hold 13 and then 11.
  scale.block() = Block(50, 60, -3, 4, 2, 33, 7, 11, 13);
  // The cast turns -3 into 0xFFFFFFFD, the same bit pattern that the signed value has in the
  // stream.
  const auto golden = Concat(Header(1, 1), Le32({50, 60, static_cast<std::uint32_t>(-3), 4, 2, 33, 7, 13, 11}));
  EXPECT_EQ(testing::SavedBytes(scale), golden);

  CWyvFilterScale loaded;
  ASSERT_EQ(loaded.Load(StreamOf(golden)), S_OK);
  EXPECT_EQ(loaded.block().perspV, 13);
  EXPECT_EQ(loaded.block().perspH, 11);
  EXPECT_EQ(loaded.block().moveX, -3);
  EXPECT_EQ(loaded.block().rotAngle, 33);
}

TEST(ScaleStream, HeaderlessVersionsAndCuts) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    HRESULT hr;
    ScaleBlock expected;
  };
  const ScaleBlock defaults;
  // A stream without the magic still has bytes 8 and 9 checked as a version, so it loads only when
  // they hold 1. Another version gives S_OK and leaves the defaults. A cut stream gives an error
  // but keeps what was read: 1, 2 and 3 are in place, while flipRot still has its default of 5.
  const Case cases[] = {
      // No magic: read again from the start; bytes 8-9 (MoveX's low half) hold 1.
      {"headerless", Le32({70, 80, 1, 2, 3, 4, 5, 6, 7}), S_OK, Block(70, 80, 1, 2, 3, 4, 5, 7, 6)},
      {"headerless, bytes 8-9 not 1", Le32({70, 80, 2, 2, 3, 4, 5, 6, 7}), S_OK, defaults},
      {"version 2", Concat(Header(2, 1), Le32({1, 2, 3, 4, 5, 6, 7, 8, 9})), S_OK, defaults},
      {"version 1, second word 0", Concat(Header(1, 0), Le32({1, 2, 3, 4, 5, 6, 7, 8, 9})), S_OK,
       Block(1, 2, 3, 4, 5, 6, 7, 9, 8)},
      {"short header", {0x1A, 0x99, 0x41, 0x3D, 12, 0, 0}, static_cast<HRESULT>(0x80041F4Cu), defaults},
      {"cut after three values", Concat(Header(1, 1), Le32({1, 2, 3})), static_cast<HRESULT>(0x80041F4Cu),
       Block(1, 2, 3, 0, 5, 0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    CWyvFilterScale scale;
    EXPECT_EQ(scale.Load(StreamOf(c.bytes)), c.hr) << c.what;
    const ScaleBlock& b = scale.block();
    const ScaleBlock& e = c.expected;
    EXPECT_TRUE(b.scaleW == e.scaleW && b.scaleH == e.scaleH && b.moveX == e.moveX && b.moveY == e.moveY &&
                b.flipRot == e.flipRot && b.rotAngle == e.rotAngle && b.skew == e.skew && b.perspH == e.perspH &&
                b.perspV == e.perspV)
        << c.what;
  }
  // A cut at every byte of a whole stream is short, never more.
  const auto whole = Concat(Header(1, 1), Le32({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The whole stream is 12 + 36 = 48 bytes, so the lengths tried run from 0, an empty stream, to
  // 47.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    CWyvFilterScale scale;
    EXPECT_EQ(scale.Load(StreamOf({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)})),
              static_cast<HRESULT>(0x80041F4Cu))
        << n;
  }
}

// ---- the record class

TEST(ScaleKeys, NumbersBlendTruncatedAndTheChoiceIsNeverBlended) {
  ScaleBlock block;
  // The track sees the block as a plain run of 32-bit integers, so ScaleBlock must hold nothing
  // else and have no padding.
  CScaleKeyTrack track(reinterpret_cast<std::int32_t*>(&block));
  const ScaleBlock earlier = Block(100, 100, 0, 0, 0, 0, 0, 0, 0);
  const ScaleBlock later = Block(200, 51, -9, 10, 3, 90, 0, 0, 0);
  struct Row {
    float w;
    int scaleW, scaleH, moveX, flipRot;
  };
  // The weight belongs to the earlier record. At 0.75 the height scale is 75 + 12.75 = 87.75, cut
  // to 87, and MoveX is -2.25, cut towards zero to -2 and not floored to -3. FlipRot is still the
  // earlier value at exactly 0.5 and the later one at 0.25.
  const Row rows[] = {{1.0f, 100, 100, 0, 0}, {0.75f, 125, 87, -2, 0}, {0.5f, 150, 75, -4, 0},
                      {0.25f, 175, 63, -6, 3}, {0.0f, 200, 51, -9, 3}};
  for (const Row& r : rows) {
    ScaleBlock out;
    track.Interpolate(&out, &earlier, &later, r.w);
    EXPECT_EQ(out.scaleW, r.scaleW) << r.w;
    EXPECT_EQ(out.scaleH, r.scaleH) << r.w;
    EXPECT_EQ(out.moveX, r.moveX) << r.w;
    EXPECT_EQ(out.flipRot, r.flipRot) << r.w;
  }
  ScaleBlock a, b;
  // Equal records compare as 0. A difference in MoveX alone gives 2, so the result is more than a
  // yes or no.
  EXPECT_EQ(track.CompareRecords(&a, &b), 0);
  b.moveX = 1;
  EXPECT_EQ(track.CompareRecords(&a, &b), 2);
}

}  // namespace
}  // namespace overlay
