// End-to-end checks of the video encoder: the streams decode with our
// decoder and with ffmpeg, the encoder's reconstruction equals what the
// decoder produces within the precision of the inverse DCT, and the stream
// keeps the VBV buffer bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "mpeg/encoder/tests/encoder_test_support.h"
#include "testing/test_support.h"

namespace {

using enctest::Encode;
using enctest::SmallSettings;
using enctest::TestSequence;

struct SE2eCase {
  const char* name;
  int mpegVersion;
  int progressive;
  int fieldPictures;
  int M;
  double bitRate;
  int framePredFrameDct;
  int qScaleType;
  int width = 176;
  int height = 144;
  int vbvBufferSize = 0;  // 0: the default of SmallSettings
};

// Share of samples that differ by more than 1, and the largest difference.
void CompareFrames(const mpegtest::SFrame& a, const mpegtest::SFrame& b, double* share, int* largest) {
  long over = 0, total = 0;
  *largest = 0;
  const auto plane = [&](const std::vector<std::uint8_t>& x, const std::vector<std::uint8_t>& y) {
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
      const int d = std::abs(x[i] - y[i]);
      over += d > 1;
      *largest = std::max(*largest, d);
      ++total;
    }
  };
  plane(a.y, b.y);
  plane(a.cb, b.cb);
  plane(a.cr, b.cr);
  *share = total ? static_cast<double>(over) / static_cast<double>(total) : 1.0;
}

class VideoEncoderEndToEnd : public ::testing::TestWithParam<SE2eCase> {};

TEST_P(VideoEncoderEndToEnd, DecodesMatchesReconstructionAndKeepsVbv) {
  const SE2eCase& c = GetParam();
  const int width = c.width, height = c.height, frames = 30;
  const auto& source = TestSequence(width, height, frames);
  ASSERT_EQ(static_cast<int>(source.size()), frames);
  SVideoEncoderSettings s = SmallSettings(c.mpegVersion, width, height, c.bitRate);
  s.progressiveSequence = c.progressive;
  s.progressiveFrame = c.progressive;
  if (c.vbvBufferSize != 0) {
    s.vbvBufferSize = c.vbvBufferSize;
  }
  s.fieldPictures = c.fieldPictures;
  s.referenceDistance = c.M;
  s.framePredFrameDct = {c.framePredFrameDct, c.framePredFrameDct, c.framePredFrameDct};
  s.qScaleType = {c.qScaleType, c.qScaleType, c.qScaleType};
  // The non-linear case also takes the other intra table and scan.
  s.intraVlcFormat = {c.qScaleType, c.qScaleType, c.qScaleType};
  s.alternateScan = {c.qScaleType, c.qScaleType, c.qScaleType};
  const auto encoded = Encode(s, source);
  ASSERT_EQ(encoded.status, 1);
  ASSERT_EQ(static_cast<int>(encoded.units.size()), frames);

  // Our decoder: every picture decodes without a fault, and equals the
  // encoder's reconstruction within the inverse DCT's precision (intra
  // pictures to 1; predicted pictures inherit the rounding of their
  // references).
  int faults = 0;
  const auto decoded = mpegtest::DecodeStream(encoded.stream, width, height, 0, 0, &faults);
  EXPECT_EQ(faults, 0);
  ASSERT_EQ(static_cast<int>(decoded.size()), frames);
  double worst = 99;
  for (int i = 0; i < frames; ++i) {
    const auto& dec = decoded[static_cast<std::size_t>(i)];
    worst = std::min(worst, mpegtest::Psnr(dec, source[static_cast<std::size_t>(i)]));
    ASSERT_TRUE(encoded.reconstructions.count(i));
    double share = 0;
    int largest = 0;
    CompareFrames(dec, encoded.reconstructions.at(i), &share, &largest);
    if (i % s.gopSize == 0 && !c.fieldPictures) {
      EXPECT_LE(largest, 1) << "intra frame " << i;
    }
    EXPECT_LE(largest, 8) << "frame " << i;
    // Rounding differences of the two inverse transforms build up along
    // the chain of predictions since the last intra frame.
    const int depth = (i % s.gopSize) * (c.fieldPictures ? 2 : 1);
    EXPECT_LT(share, 0.005 * (1 + depth)) << "frame " << i;
  }
  EXPECT_GT(worst, 28.0);

  // ffmpeg decodes the same pictures.
  if (corvala::testing::HaveTool("ffmpeg")) {
    const auto dir = corvala::testing::MakeTempDir("ffdecode");
    const auto input = corvala::testing::WriteTempFile(std::string(c.name) + ".m2v", encoded.stream);
    const auto output = dir / "out.yuv";
    ASSERT_TRUE(mpegtest::RunFfmpeg({"-f", "mpegvideo", "-i", input.string(), "-fps_mode", "passthrough", "-f",
                                     "rawvideo", "-pix_fmt", "yuv420p", output.string()}));
    const auto theirs = mpegtest::ReadRawFrames(output, width, height);
    ASSERT_EQ(static_cast<int>(theirs.size()), frames);
    for (int i = 0; i < frames; ++i) {
      EXPECT_GT(mpegtest::Psnr(theirs[static_cast<std::size_t>(i)], decoded[static_cast<std::size_t>(i)]), 40.0)
          << "frame " << i;
    }
  }

  // The VBV buffer replayed from the stream neither underflows nor overflows.
  const auto pictures = enctest::ListPictures(encoded.stream);
  const auto replay = enctest::ReplayVbv(pictures, s.bitRate, 1.0 / s.frameRate);
  EXPECT_GE(replay.lowestMargin, 0.0);
  EXPECT_LE(replay.highestFullness, s.vbvBufferSize * 16384.0);
  const double seconds = frames / s.frameRate;
  const double rate = static_cast<double>(encoded.stream.size()) * 8 / seconds;
  EXPECT_LT(std::fabs(rate - s.bitRate) / s.bitRate, 0.25) << rate;
  std::printf("%s: %.0f bit/s, worst PSNR %.2f, VBV margin %.0f, highest %.0f of %.0f\n", c.name, rate, worst,
              replay.lowestMargin, replay.highestFullness, s.vbvBufferSize * 16384.0);
}

INSTANTIATE_TEST_SUITE_P(Streams, VideoEncoderEndToEnd,
                         ::testing::Values(SE2eCase{"mpeg1", 1, 1, 0, 3, 1150000, 1, 0},
                                           SE2eCase{"mpeg2_progressive", 2, 1, 0, 3, 2000000, 1, 0},
                                           SE2eCase{"mpeg2_interlaced", 2, 0, 0, 3, 2000000, 0, 0},
                                           SE2eCase{"mpeg2_nonlinear", 2, 0, 0, 3, 1500000, 0, 1},
                                           SE2eCase{"mpeg2_fields", 2, 0, 1, 3, 2000000, 0, 0},
                                           SE2eCase{"mpeg2_dual_prime", 2, 0, 0, 1, 2000000, 0, 0},
                                           SE2eCase{"mpeg2_fields_dual_prime", 2, 0, 1, 1, 2000000, 0, 0},
                                           // Video CD and DVD sizes and rates.
                                           SE2eCase{"mpeg1_vcd", 1, 1, 0, 3, 1150000, 1, 0, 352, 288, 20},
                                           SE2eCase{"mpeg2_dvd_interlaced", 2, 0, 0, 3, 6000000, 0, 0, 720, 576, 112}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
