// The video file reader and the QuickTime movie on files made with ffmpeg.

#include <gtest/gtest.h>

#include <cstring>

#include "components/media/quicktime_movie.h"
#include "components/media/tests/media_test_files.h"
#include "components/media/video_file_reader.h"
#include "testing/test_support.h"

using corvala::testing::MakeTestMedia;

namespace {

// The test sources run without end, so "-t 2" sets the length, giving 50 pictures. The audio
// options follow the sine input because ffmpeg applies them to the output; an empty `audio` makes
// a silent file.
std::string Video(const std::string& name, const std::string& codec, const std::string& audio = "") {
  return MakeTestMedia(name, "-f lavfi -i testsrc2=size=96x64:rate=25 " +
                                 (audio.empty() ? std::string("-an") : "-f lavfi -i sine=sample_rate=44100 " + audio) +
                                 " -t 2 " + codec);
}

}  // namespace

TEST(VideoFileReader, InformationOfAviMp4AndWmv) {
  struct Case {
    std::string path;
    bool audio;
  } cases[] = {
      {Video("v.avi", "-c:v mpeg4", "-c:a pcm_s16le -ac 2"), true},
      {Video("v.mp4", "-c:v mpeg4"), false},
      {Video("v.wmv", "-c:v wmv2", "-c:a wmav2 -ac 2"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_FALSE(c.path.empty());
    CVideoFileReader reader;
    // Before a file is open there is no information to hand out.
    EXPECT_EQ(reader.GetVideoInfo(), nullptr);
    ASSERT_EQ(reader.OpenFile(c.path), S_OK);
    const CVideoFileInfo* info = reader.GetVideoInfo();
    ASSERT_NE(info, nullptr);
    // Durations are in 100 ns, so dividing by 10000 gives milliseconds; 100 ms of slack allows for
    // what the containers add.
    EXPECT_NEAR(info->duration / 10000, 2000, 100);
    EXPECT_EQ(info->averageFrameTime, 400000);
    EXPECT_EQ(info->width, 96);
    EXPECT_EQ(info->height, 64);
    EXPECT_EQ(info->audioFlag > 0, c.audio);
    std::vector<std::uint8_t> pixels;
    ASSERT_EQ(reader.GetFrameBottomUp(10, 32, pixels), S_OK);
    EXPECT_EQ(pixels.size(), 96u * 64u * 4u);
    if (c.audio) {
      EXPECT_EQ(info->audio.nSamplesPerSec, 44100u);
      std::vector<std::uint8_t> pcm(4096);
      int got = 0;
      EXPECT_EQ(reader.ReadAudio(44100, 4096, pcm.data(), &got), S_OK);
      EXPECT_EQ(got, 4096);
      // Two seconds at 44100 Hz are 88200 sample frames, so position 89200 lies past the end and
      // the read must fail.
      EXPECT_EQ(reader.ReadAudio(2 * 44100 + 1000, 4096, pcm.data(), &got), E_FAIL);
    }
  }
  CVideoFileReader bad;
  // Any failing HRESULT will do here, hence the test for a negative value.
  EXPECT_LT(bad.OpenFile(corvala::testing::WriteTempFile("bad.avi", std::string(4000, 'q')).string()), 0);
  EXPECT_LT(bad.OpenFile("/nonexistent.avi"), 0);
}

TEST(QuickTimeMovie, ChoosesTheVideoTrackWithMostSamples) {
  const std::string shortTrack = MakeTestMedia("short.mov", "-f lavfi -i testsrc2=size=64x48:rate=25 -t 1 -c:v mpeg4");
  const std::string longTrack = MakeTestMedia("long.mov", "-f lavfi -i testsrc=size=80x60:rate=25 -t 2 -c:v mpeg4");
  // The short track comes first, so a reader that simply took the first video track would fail the
  // checks below: the second has 2 s * 25 = 50 samples against 25. Copying the streams keeps both
  // sample counts.
  const std::string both = MakeTestMedia("two.mov", "-i '" + shortTrack + "' -i '" + longTrack +
                                                        "' -map 0:v -map 1:v -c copy");
  ASSERT_FALSE(both.empty());
  CQuickTimeMovie movie;
  ASSERT_EQ(movie.Open(both), S_OK);
  EXPECT_EQ(movie.GetTrackIndex(), 1);
  EXPECT_EQ(movie.GetSampleCount(), 50);
  EXPECT_EQ(movie.GetWidth(), 80);
  EXPECT_EQ(movie.GetHeight(), 60);
  EXPECT_FALSE(movie.HasSound());

  // The same frame from the video reader comes bottom-up.
  CQuickTimeMovie single;
  ASSERT_EQ(single.Open(shortTrack), S_OK);
  std::vector<std::uint8_t> topDown, bottomUp;
  ASSERT_EQ(single.GetFrameAt(0, 24, topDown), S_OK);
  CVideoFileReader reader;
  ASSERT_EQ(reader.OpenFile(shortTrack), S_OK);
  ASSERT_EQ(reader.GetFrameBottomUp(0, 24, bottomUp), S_OK);
  ASSERT_EQ(topDown.size(), bottomUp.size());
  // 64 pixels of 3 bytes are 192 bytes, already a multiple of four, so rows padded to four bytes
  // have the same length.
  const std::size_t row = 64 * 3;
  // The first row from the movie must equal row 47, the last of 48, in the reader's buffer.
  EXPECT_EQ(0, std::memcmp(topDown.data(), bottomUp.data() + 47 * row, row));

  CQuickTimeMovie none;
  EXPECT_EQ(none.Open("/nonexistent/a.mov"), E_FAIL);
  // A file with sound but no video track is refused like a missing one.
  EXPECT_EQ(none.Open(MakeTestMedia("a.wav", "-f lavfi -i sine -t 0.2")), E_FAIL);
}

TEST(QuickTimeMovie, SoundIsStereo16BitPcm) {
  const std::string path = MakeTestMedia(
      "sound.mov", "-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=sample_rate=22050 -t 1 -c:v mpeg4 "
                   "-c:a aac -ac 2");
  ASSERT_FALSE(path.empty());
  CQuickTimeMovie movie;
  ASSERT_EQ(movie.Open(path), S_OK);
  ASSERT_TRUE(movie.HasSound());
  EXPECT_EQ(movie.GetSoundFormat().nSamplesPerSec, 22050u);
  EXPECT_EQ(movie.GetSoundFormat().nChannels, 2);
  // 8192 bytes are 2048 stereo frames, about 93 ms at 22050 Hz, so the one-second track can fill
  // the whole buffer.
  std::vector<std::uint8_t> pcm(8192);
  EXPECT_EQ(movie.ReadSound(pcm.data(), 8192), 8192);
}
