// CMpegFileReader on program streams and elementary streams made by ffmpeg:
// opening and measuring, the audio format, playback of audio and video
// together, seeks, stepping back, picture skips, and damaged files.

#include "mpeg/readers/mpeg_file_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "mpeg/demux/mpeg_demuxer.h"
#include "mpeg/readers/tests/reader_test_files.h"
#include "mpeg/video/mpeg_video_decoder.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

class FileReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!corvala::testing::HaveTool("ffmpeg")) return;
    s_program = new fs::path(readertest::MakeStream("program.vob", 176, 144, 4.0));
    s_videoOnly = new fs::path(readertest::MakeStream("video.m2v", 176, 144, 2.0, true, true));
  }
  static void TearDownTestSuite() {
    delete s_program;
    delete s_videoOnly;
    s_program = s_videoOnly = nullptr;
  }
  void SetUp() override {
    if (s_program == nullptr || s_program->empty()) GTEST_SKIP() << "no ffmpeg";
  }
  static fs::path* s_program;
  static fs::path* s_videoOnly;
};

fs::path* FileReaderTest::s_program = nullptr;
fs::path* FileReaderTest::s_videoOnly = nullptr;

TEST_F(FileReaderTest, OpensMeasuresAndProbes) {
  CMpegFileReader reader;
  ASSERT_EQ(reader.Open(s_program->string()), S_OK);
  // 100 pictures at 25 frames/s: 4,000 ms.
  EXPECT_EQ(reader.DurationMs(), 4000);
  EXPECT_EQ(reader.FrameCount(), 100);
  int width = 0, height = 0;
  EXPECT_EQ(reader.GetVideoSize(width, height), S_OK);
  EXPECT_EQ(width, 176);
  EXPECT_EQ(height, 144);
  int kind = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
  EXPECT_EQ(reader.GetAudioFormat(kind, rate, layer, bitRate, channels), S_OK);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(layer, 2);
  EXPECT_EQ(bitRate, 192);
  EXPECT_EQ(channels, 2);
  double fps = 0;
  reader.GetFrameRate(fps);
  EXPECT_DOUBLE_EQ(fps, 25.0);
  int flag = 0, code = 0;
  reader.IsMpeg2(flag);
  EXPECT_EQ(flag, 1);
  reader.GetAspectRatioCode(&code);
  EXPECT_GE(code, 1);
  reader.GetAspectRatioCode(nullptr);
  EXPECT_EQ(reader.Demuxer()->pesAware, 1);

  // A video-only elementary stream opens and has no audio.
  CMpegFileReader video;
  ASSERT_EQ(video.Open(s_videoOnly->string()), S_OK);
  EXPECT_EQ(video.DurationMs(), 2000);
  EXPECT_EQ(video.GetAudioFormat(kind, rate, layer, bitRate, channels), E_FAIL);
  EXPECT_EQ(video.SetOutputScale(0, 3, 0), S_OK);
  EXPECT_EQ(video.DecodeFirstIFrame(), S_OK);
  EXPECT_EQ(video.Decoder()->picture_coding_type, 2);  // standing at the next reference picture

  CMpegFileReader missing;
  EXPECT_EQ(missing.Open((s_program->parent_path() / "nothing.mpg").string()), 1);
  EXPECT_EQ(missing.SeekTo(100, true), E_FAIL);
  EXPECT_EQ(missing.GetVideoSize(width, height), E_FAIL);
}

TEST_F(FileReaderTest, PlaysAudioAndVideoTogether) {
  CMpegFileReader reader;
  ASSERT_EQ(reader.Open(s_program->string()), S_OK);
  int kind = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
  ASSERT_EQ(reader.GetAudioFormat(kind, rate, layer, bitRate, channels), S_OK);
  ASSERT_EQ(reader.SetOutputScale(1, 0, 0), S_OK);
  // One block per picture: 2 x trunc(48000 / 25) samples.
  const int block = 2 * (48000 / 25);
  reader.SetAudioLayout(block, 4);
  ASSERT_EQ(reader.DecodeFirstIFrame(), S_OK);
  CImageBuffer image(88, 72, 32);
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(block));
  int pictures = 0;
  int blocks = 0;
  int end = 0;
  double energy = 0;
  for (int i = 0; i < 200 && !end; ++i) {
    int decoded = 0;
    if (reader.DecodeAudioVideo(&decoded, &image, pcm.data(), CMpegFileReader::kAudioAndVideo, &end) != S_OK) break;
    ++blocks;
    for (std::int16_t v : pcm) energy += static_cast<double>(v) * v;
    if (decoded) ++pictures;
  }
  // 4 s of audio give about 100 blocks (the encoder's delay and the last
  // partial frame aside); the pictures keep pace with them.
  EXPECT_GE(blocks, 95);
  EXPECT_LE(blocks, 101);
  EXPECT_GT(energy / (blocks * block), 1e5);  // the sine, not silence
  EXPECT_EQ(end, 1);
}

TEST_F(FileReaderTest, SeeksStepsBackAndSkips) {
  CMpegFileReader reader;
  ASSERT_EQ(reader.Open(s_program->string()), S_OK);
  ASSERT_EQ(reader.SetOutputScale(0, 3, 0), S_OK);
  int ms = -1;
  // Approximate seek to the start: the first I picture.
  EXPECT_EQ(reader.SeekTo(0, false), S_OK);
  reader.GetCurrentTimeMs(ms);
  EXPECT_EQ(ms, 0);
  // Exact seeks land in the GOP of the target.
  for (int target : {1000, 2500, 3500}) {
    EXPECT_EQ(reader.SeekTo(target, false), S_OK) << target;
    reader.GetCurrentTimeMs(ms);
    EXPECT_LE(std::abs(ms - target), 520) << target;
  }
  EXPECT_EQ(reader.SeekTo(reader.DurationMs() + 1, false), E_FAIL);
  // Seek by GOP time code.
  EXPECT_EQ(reader.SeekToTime(2000), S_OK);
  reader.GetCurrentTimeMs(ms);
  EXPECT_LE(std::abs(ms - 2000), 480);
  // Beyond the end: the target becomes the duration (4 s), and no GOP
  // starts at or after it.
  EXPECT_EQ(reader.SeekToTime(100000), 1);
  EXPECT_EQ(reader.SeekToTime(2880), S_OK);  // a GOP starts there
  reader.GetCurrentTimeMs(ms);
  EXPECT_EQ(ms, 2880);
  // Approximate seek, then step back.
  EXPECT_EQ(reader.SeekTo(3000, true), S_OK);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(reader.DecodeAudioVideo(nullptr, nullptr, nullptr, CMpegFileReader::kVideoOnly, nullptr), S_OK);
  }
  EXPECT_EQ(reader.StepBack(), S_OK);
  std::int64_t gop = -1;
  reader.GetGopPosition(gop);
  EXPECT_GT(gop, 0);
  // Picture skips to the end.
  EXPECT_EQ(reader.SeekToByte(0), S_OK);
  int found = 0;
  HRESULT result = S_OK;
  while ((result = reader.SkipToPicture(1)) == S_OK && found < 50) ++found;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(found, 9);  // one I picture per GOP of 12 in 100 pictures
  // DC-only pictures from the start.
  EXPECT_EQ(reader.SeekToByte(0), S_OK);
  std::vector<std::int16_t> y(22 * 18), cb(11 * 9), cr(11 * 9);
  ASSERT_EQ(reader.SkipToPicture(1), S_OK);
  EXPECT_EQ(reader.DecodeDcImage(y.data(), cb.data(), cr.data()), S_OK);
  std::uint8_t* planes[3] = {};
  EXPECT_EQ(reader.GetFrameBuffers(&planes[0], &planes[1], &planes[2], false), S_OK);
  EXPECT_NE(planes[0], nullptr);
}

TEST_F(FileReaderTest, DamagedFilesGiveResultsNotCrashes) {
  const std::vector<std::uint8_t> good = corvala::testing::ReadFileBytes(*s_program);
  std::mt19937 random(9);
  struct Damage {
    const char* name;
    std::size_t keep;  // bytes kept (0: all)
    int flips;
  };
  const Damage damages[] = {{"empty", 1, 0},      {"header_only", 200, 0}, {"half", good.size() / 2, 0},
                            {"flipped_10", 0, 10}, {"flipped_300", 0, 300}, {"flipped_half", good.size() / 2, 100}};
  for (const Damage& damage : damages) {
    std::vector<std::uint8_t> bytes = good;
    if (damage.keep) bytes.resize(damage.keep);
    for (int i = 0; i < damage.flips; ++i) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    auto stream = std::make_unique<CMemoryStream>(nullptr, static_cast<std::int64_t>(bytes.size()));
    stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream->Seek(0, 0);
    CMpegFileReader reader;
    const HRESULT opened = reader.Open(std::move(stream));
    EXPECT_TRUE(opened == S_OK || opened == E_FAIL) << damage.name;
    if (opened != S_OK) continue;
    int kind = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
    reader.GetAudioFormat(kind, rate, layer, bitRate, channels);
    reader.SetOutputScale(2, 0, 0);
    reader.SetAudioLayout(3840, 4);
    reader.DecodeFirstIFrame();
    std::vector<std::int16_t> pcm(3840);
    int end = 0;
    for (int i = 0; i < 30 && !end; ++i) {
      int decoded = 0;
      reader.DecodeAudioVideo(&decoded, nullptr, pcm.data(), CMpegFileReader::kAudioAndVideo, &end);
    }
    reader.SeekTo(1500, false);
    reader.SeekTo(2500, true);
    reader.StepBack();
    reader.SeekToTime(1000);
  }
}

// The aspect code of streams made by ffmpeg, as the media items read it to
// shape the picture: MPEG-2 headers give the display shape, MPEG-1 headers
// the pels' shape (a 4:3 Video CD: code 8 at 352 x 288, 12 at 352 x 240),
// which the reader gives as the display shape it makes.
TEST(FileReaderAspectTest, DisplayShapeOfMpeg1AndMpeg2Headers) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  struct Case {
    const char* codec;
    int width, height;
    const char* aspect;
    int headerCode;   // what ffmpeg writes
    int displayCode;  // 1 square pels, 2 4:3, 3 16:9, 4 2.21:1
  };
  const Case cases[] = {
      {"mpeg1video", 352, 288, "4:3", 8, 2},     {"mpeg1video", 352, 240, "4:3", 12, 2},
      {"mpeg1video", 352, 288, "11:9", 1, 1},    {"mpeg1video", 352, 288, "16:9", 2, 3},
      {"mpeg1video", 352, 240, "16:9", 6, 3},    {"mpeg2video", 720, 576, "4:3", 2, 2},
      {"mpeg2video", 720, 480, "16:9", 3, 3},    {"mpeg2video", 720, 576, "2.21", 4, 4},
      {"mpeg2video", 720, 576, "5:4", 1, 1},
  };
  const fs::path folder = corvala::testing::MakeTempDir("aspect");
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::string name = std::string(c.codec) + "_" + size + "_" + c.aspect;
    const fs::path path = folder / (name + ".mpg");
    ASSERT_EQ(corvala::testing::RunProcess(
                  "/usr/bin/ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                      "testsrc2=size=" + size + ":rate=25", "-t", "0.5", "-c:v", c.codec, "-aspect",
                                      c.aspect, "-g", "6", "-f", "mpeg", path.string()}),
              0)
        << name;
    // The header carries what the case says.
    const std::vector<std::uint8_t> bytes = corvala::testing::ReadFileBytes(path);
    const std::uint8_t start[4] = {0, 0, 1, 0xB3};
    const auto header = std::search(bytes.begin(), bytes.end(), start, start + 4);
    ASSERT_LT(header + 7, bytes.end()) << name;
    ASSERT_EQ(header[7] >> 4, c.headerCode) << name;
    CMpegFileReader reader;
    ASSERT_EQ(reader.Open(path.string()), S_OK) << name;
    ASSERT_EQ(reader.SetOutputScale(0, 3, 0), S_OK);
    ASSERT_EQ(reader.DecodeFirstIFrame(), S_OK) << name;
    int mpeg2 = -1, code = -1;
    reader.IsMpeg2(mpeg2);
    EXPECT_EQ(mpeg2, std::string(c.codec) == "mpeg2video" ? 1 : 0) << name;
    reader.GetAspectRatioCode(&code);
    EXPECT_EQ(code, c.displayCode) << name;
  }
}

}  // namespace
