// The decoder against FFmpeg on streams made by the ffmpeg command: every
// picture, in display order, must come within 0.5 dB of FFmpeg's own decode
// (PSNR against the source pictures). Skipped when ffmpeg is not installed.
#include <gtest/gtest.h>

#include <cstdio>

#include "mpeg/video/tests/mpeg_video_test_support.h"
#include "testing/test_support.h"

namespace {

using mpegtest::SFrame;

// One encoder run: the size and number of source pictures, and the options that shape the stream.
// The width and height of every case are multiples of 16, so pictures fill whole macroblocks.
struct SFfmpegCase {
  const char* name;
  int width;
  int height;
  int frames;
  // Placed after the input and just before the output path, so ffmpeg applies them to the output.
  // They must name both the codec and the container format.
  std::vector<std::string> encoderArgs;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const SFfmpegCase& c, std::ostream* os) { *os << c.name; }

class MpegVideoFfmpegTest : public ::testing::TestWithParam<SFfmpegCase> {};

TEST_P(MpegVideoFfmpegTest, DecodesWithinHalfDecibelOfFfmpeg) {
  if (!corvala::testing::HaveTool("ffmpeg")) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const SFfmpegCase& c = GetParam();
  const auto dir = corvala::testing::MakeTempDir("ffmpeg");
  const auto source = dir / "source.yuv";
  const auto stream = dir / "stream.mpv";
  const auto reference = dir / "reference.yuv";
  ASSERT_TRUE(mpegtest::MakeSource(source, c.width, c.height, c.frames));
  // Raw video has no header, so the pixel format, size and rate must stand before -i, where they
  // describe the input.
  std::vector<std::string> encode = {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                                     std::to_string(c.width) + "x" + std::to_string(c.height), "-r", "25", "-i",
                                     source.string()};
  encode.insert(encode.end(), c.encoderArgs.begin(), c.encoderArgs.end());
  encode.push_back(stream.string());
  ASSERT_TRUE(mpegtest::RunFfmpeg(encode));
  // With passthrough, ffmpeg neither repeats nor drops pictures to fit timestamps, so picture i of
  // the reference matches picture i of the source.
  ASSERT_TRUE(mpegtest::RunFfmpeg({"-i", stream.string(), "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt",
                                   "yuv420p", reference.string()}));

  const auto sourceFrames = mpegtest::ReadRawFrames(source, c.width, c.height);
  const auto ffmpegFrames = mpegtest::ReadRawFrames(reference, c.width, c.height);
  const auto bytes = mpegtest::ReadBytes(stream);
  for (int level : {0, 1}) {
    int faults = 0;
    const auto ours = mpegtest::DecodeStream(bytes, c.width, c.height, level, 0, &faults);
    EXPECT_EQ(faults, 0);
    // Both sizes are asserted before the loop because it indexes all three lists with i. A
    // mismatch ends the test, so level 1 is not tried after a mismatch at level 0.
    ASSERT_EQ(ours.size(), ffmpegFrames.size()) << "level " << level;
    ASSERT_EQ(ours.size(), sourceFrames.size());
    double oursSum = 0;
    double ffmpegSum = 0;
    // Starts far below zero so that negative gaps are recorded too: 40.2 dB against FFmpeg's 40.0
    // dB is a gap of -0.2.
    double worstGap = -100;
    int worstDifference = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const double oursPsnr = mpegtest::Psnr(ours[i], sourceFrames[i]);
      const double ffmpegPsnr = mpegtest::Psnr(ffmpegFrames[i], sourceFrames[i]);
      oursSum += oursPsnr;
      ffmpegSum += ffmpegPsnr;
      worstGap = std::max(worstGap, ffmpegPsnr - oursPsnr);
      // Only printed, never checked; the pass criterion is the PSNR below.
      worstDifference = std::max(worstDifference, mpegtest::MaxDifference(ours[i], ffmpegFrames[i]));
      // If FFmpeg reaches 38.0 dB, 37.5 dB still passes. Being an EXPECT, it reports every failing
      // picture and lets the summary print.
      EXPECT_GE(oursPsnr, ffmpegPsnr - 0.5) << "picture " << i << " level " << level;
    }
    std::printf("[%s level %d] %zu pictures, mean PSNR ours %.3f dB, FFmpeg %.3f dB, worst gap %.3f dB, "
                "largest sample difference to FFmpeg %d\n",
                c.name, level, ours.size(), oursSum / ours.size(), ffmpegSum / ours.size(), worstGap,
                worstDifference);
  }
}

const std::vector<std::string> kMpeg2Common = {"-c:v", "mpeg2video", "-f", "mpeg2video"};

// Takes base by value, so the shared kMpeg2Common stays unchanged from case to case.
std::vector<std::string> With(std::vector<std::string> base, std::initializer_list<const char*> more) {
  for (const char* arg : more) {
    base.emplace_back(arg);
  }
  return base;
}

// The case name becomes the test's suffix, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Streams, MpegVideoFfmpegTest,
    ::testing::Values(
        SFfmpegCase{"mpeg1_bframes", 176, 144, 30,
                    {"-c:v", "mpeg1video", "-b:v", "300k", "-bf", "2", "-g", "12", "-f", "mpeg1video"}},
        SFfmpegCase{"mpeg1_fine_quant", 176, 144, 12,
                    {"-c:v", "mpeg1video", "-q:v", "1", "-bf", "2", "-g", "6", "-f", "mpeg1video"}},
        SFfmpegCase{"mpeg2_progressive", 352, 288, 30, With(kMpeg2Common, {"-b:v", "1500k", "-bf", "2", "-g", "12"})},
        SFfmpegCase{"mpeg2_intra_vlc_nonlinear", 352, 288, 18,
                    With(kMpeg2Common, {"-q:v", "3", "-qmax", "28", "-bf", "2", "-g", "9", "-intra_vlc", "1", "-non_linear_quant",
                                        "1", "-dc", "10", "-alternate_scan", "1"})},
        SFfmpegCase{"mpeg2_interlaced", 352, 576, 24,
                    With(kMpeg2Common, {"-b:v", "3000k", "-bf", "2", "-g", "12", "-flags", "+ilme+ildct", "-top",
                                        "1", "-alternate_scan", "1"})},
        SFfmpegCase{"mpeg2_interlaced_bottom_first", 352, 576, 16,
                    With(kMpeg2Common, {"-b:v", "2500k", "-bf", "3", "-g", "15", "-flags", "+ilme+ildct", "-top",
                                        "0"})}),
    [](const ::testing::TestParamInfo<SFfmpegCase>& info) { return std::string(info.param.name); });

}  // namespace
