// The framework's playback sources over the frame-number pattern: an MP4
// read with FFmpeg and a program stream of the program's own encoder read
// with its MPEG readers give their pictures in order from any seek point,
// and their sound is the pattern's 1 kHz tone.

#include "components/media/video_playback_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "components/media/tests/video_pattern_files.h"
#include "testing/test_support.h"

namespace {

using namespace corvala::testing;

struct PatternSourceCase {
  const char* name;
  bool mpeg;
};

// The extension is added here, so both cases can share a base name without sharing a file.
std::string PatternFile(const PatternSourceCase& c, int frames) {
  return c.mpeg ? MakeFrameNumberMpeg(std::string(c.name) + ".mpg", frames)
                : MakeFrameNumberMp4(std::string(c.name) + ".mp4", frames);
}

// Zero crossings of the left channel per second.
double CrossingsPerSecond(const std::vector<std::uint8_t>& pcm, int rate) {
  // Two bytes make one 16-bit sample, with left and right alternating; the loop compares each left
  // sample with the one before it, two places back.
  std::vector<std::int16_t> samples(pcm.size() / 2);
  std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
  int crossings = 0;
  for (std::size_t i = 2; i < samples.size(); i += 2) {
    if ((samples[i - 2] < 0) != (samples[i] < 0)) ++crossings;
  }
  // Half the samples are left ones, so this divides by the stereo frame count. Half a second at 48
  // kHz holds 24000 frames; 1000 crossings in it give 1000 * 48000 / 24000 = 2000.
  return crossings * static_cast<double>(rate) / (samples.size() / 2.0);
}

TEST(VideoPlaybackSource, PatternPicturesComeInOrderFromEverySeekPointWithTheirTone) {
  const PatternSourceCase cases[] = {{"source-pattern", false}, {"source-pattern", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mpeg ? "program stream" : "MP4");
    const std::string path = PatternFile(c, 50);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(IsProgramStreamPath(path), c.mpeg);
    auto source = OpenVideoPlaybackSource(path);
    ASSERT_NE(source, nullptr);
    const VideoPlaybackInfo& info = source->GetInfo();
    EXPECT_EQ(info.width, kPatternWidth);
    EXPECT_EQ(info.height, kPatternHeight);
    EXPECT_EQ(info.averageFrameTime, 400000);
    // 50 frames of 400000 make 2 s; the tolerance is 60 ms, one and a half frames.
    EXPECT_NEAR(static_cast<double>(info.duration), 20000000.0, 600000.0);
    EXPECT_EQ(info.audioRate, 48000);
    EXPECT_EQ(info.audioChannels, 2);

    // Seeks go forward and back. The MP4 has a key picture at least every 12 frames, so targets
    // such as 17 can fall between two of them.
    for (const int from : {0, 17, 30, 3}) {
      SCOPED_TRACE(from);
      ASSERT_TRUE(source->Seek(from * 400000LL));
      for (int k = 0; k < 5; ++k) {
        std::vector<std::uint8_t> pixels;
        std::int64_t time = -1;
        ASSERT_TRUE(source->NextPicture(pixels, &time));
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kPatternWidth * kPatternHeight * 4));
        EXPECT_EQ(ReadFrameNumber(pixels.data(), kPatternWidth * 4), from + k);
        EXPECT_EQ(time, (from + k) * 400000LL);
      }
      // Half a second of stereo 16-bit sound is 96000 bytes. It is read after the five pictures,
      // so reading pictures must not use up the sound.
      std::vector<std::uint8_t> pcm;
      while (pcm.size() < 48000 * 4 / 2) ASSERT_TRUE(source->NextSound(pcm));
      EXPECT_NEAR(CrossingsPerSecond(pcm, 48000), 2000.0, 60.0);
    }
    // The pictures end with the file.
    ASSERT_TRUE(source->Seek(48 * 400000LL));
    // Seeking to 48 of 50 frames leaves 48 and 49. The limit of 10 stops the loop if a source
    // fails to end, and the null time pointer shows that the time is optional.
    std::vector<std::uint8_t> pixels;
    int read = 0;
    while (source->NextPicture(pixels, nullptr) && read < 10) ++read;
    EXPECT_EQ(read, 2);
  }
}

TEST(VideoPlaybackSource, ProgramStreamSeeksFarBothWaysLandOnTheirPictureAndSound) {
  const std::string path = MakeFrameNumberMpeg("source-long.mpg", 250);
  ASSERT_FALSE(path.empty());
  auto source = OpenVideoPlaybackSource(path);
  ASSERT_NE(source, nullptr);
  // Targets are far apart in a 10 s file, in both directions, and include its first and last
  // picture.
  for (const int to : {200, 40, 249, 130, 5, 248, 90, 0, 175}) {
    SCOPED_TRACE(to);
    ASSERT_TRUE(source->Seek(to * 400000LL));
    std::vector<std::uint8_t> pixels;
    std::int64_t time = -1;
    // From 249 only one picture remains, so the second read is left out.
    for (int k = 0; k < 2 && to + k < 250; ++k) {
      ASSERT_TRUE(source->NextPicture(pixels, &time));
      EXPECT_EQ(ReadFrameNumber(pixels.data(), kPatternWidth * 4), (to + k) % 256);
      EXPECT_EQ(time, (to + k) * 400000LL);
    }
    std::vector<std::uint8_t> pcm;
    // A quarter of a second is read for the tone check. Only 80 ms remain after 248 and 40 ms
    // after 249, so these skip it.
    if (to < 240) {
      while (pcm.size() < 48000 * 4 / 4) ASSERT_TRUE(source->NextSound(pcm));
      EXPECT_NEAR(CrossingsPerSecond(pcm, 48000), 2000.0, 80.0);
    }
  }
}

TEST(VideoPlaybackSource, FilesWithoutVideoGiveNoSource) {
  // The same plain text goes in under both kinds of extension, so a misleading name is tried for
  // each.
  EXPECT_EQ(OpenVideoPlaybackSource(WriteTempFile("not-video.mp4", "plain text").string()), nullptr);
  EXPECT_EQ(OpenVideoPlaybackSource(WriteTempFile("not-video.mpg", "plain text").string()), nullptr);
  EXPECT_EQ(OpenVideoPlaybackSource((TestRoot() / "missing.avi").string()), nullptr);
}

TEST(VideoPlaybackSource, ProgramStreamsAreKnownByTheirExtensionInAnyCase) {
  const struct {
    const char* path;
    bool stream;
  } cases[] = {{"a.mpg", true},  {"b.MPEG", true}, {"c.Dat", true},     {"d.vob", true},
               {"e.mp4", false}, {"f.mpg.avi", false}, {"dir.mpg/g", false}, {"noext", false}};
  // Only the end of the file name counts: neither "f.mpg.avi" nor a folder called "dir.mpg" makes
  // a program stream.
  for (const auto& c : cases) EXPECT_EQ(IsProgramStreamPath(c.path), c.stream) << c.path;
}

}  // namespace
