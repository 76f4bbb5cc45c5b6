// The DV window's names, profile and frame size choices and volume steps.

#include "capture/camera/dv_recording_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/test_support.h"

namespace {

// std::tm counts years from 1900 and months from 0, so tm_mon 2 is March. Month, day, hour, minute
// and second are all single digits, which makes the expected 20240305 and 070809 prove the zero
// padding.
std::tm DvNamesTime() {
  std::tm time{};
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 5;
  time.tm_hour = 7;
  time.tm_min = 8;
  time.tm_sec = 9;
  return time;
}

TEST(DvRecordingNames, RecordingAndSnapshotNamesCarryTheSecond) {
  EXPECT_EQ(DvRecordingBaseName("/v", DvNamesTime(), 0), "/v/AV20240305_070809.avi");
  EXPECT_EQ(DvRecordingBaseName("/v", DvNamesTime(), 1), "/v/AV20240305_070809.mpg");
  EXPECT_EQ(DvSnapshotBaseName("/p", DvNamesTime()), "/p/20240305_070809.bmp");
}

// The names depend on what is on disk, so each file is created before the next call. The suffix
// goes before the extension and starts at _2.
TEST(DvRecordingNames, ATakenNameGetsTheFirstFreeSuffix) {
  const std::filesystem::path dir = corvala::testing::MakeTempDir("dv_names");
  const std::string base = (dir / "AV20240305_070809.mpg").string();
  EXPECT_EQ(DvFreeFileName(base), base);
  std::ofstream(base) << "x";
  EXPECT_EQ(DvFreeFileName(base), (dir / "AV20240305_070809_2.mpg").string());
  std::ofstream(dir / "AV20240305_070809_2.mpg") << "x";
  EXPECT_EQ(DvFreeFileName(base), (dir / "AV20240305_070809_3.mpg").string());
}

TEST(DvRecordingNames, ProfileOfARecording) {
  struct Case {
    int profileId, videoFormat, kind;
    bool mpeg;
    int expected;
  } cases[] = {
      {16, 1, kDvKindCamcorder, false, 16},  // MPEG keeps the chosen profile
      {16, 0, kDvKindCamcorder, false, 1},   // AVI on a camcorder: DV-AVI
      {16, 0, kDvKindUsbCapture, false, 0},  // AVI on a USB device: AVI
      {16, 0, kDvKindCamcorder, true, 7},    // an MPEG device moves 1 to 7
      {1, 1, kDvKindCamcorder, true, 7},
      {2, 1, kDvKindCamcorder, true, 2},
  };
  // Row four passes through two rules: AVI on a camcorder gives 1, then the MPEG device turns 1
  // into 7. The last row shows that a 2 is left alone.
  for (const Case& c : cases) {
    EXPECT_EQ(DvRecordingProfileId(c.profileId, c.videoFormat, c.kind, c.mpeg), c.expected)
        << c.profileId << " " << c.videoFormat << " " << c.kind << " " << c.mpeg;
  }
}

TEST(DvRecordingNames, FrameSizeByQualityIndex) {
  // Width sits in the high 16 bits and height in the low 16. An index outside 0 to 4 falls back to
  // 320x240.
  const int expected[][2] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(DvRecordFrameSize(i), (expected[i][0] << 16) | expected[i][1]) << i;
  EXPECT_EQ(DvRecordFrameSize(-1), (320 << 16) | 240);
  EXPECT_EQ(DvRecordFrameSize(5), (320 << 16) | 240);
}

TEST(DvRecordingNames, VolumeStepsStayWithinThePercentRange) {
  // The step is 5 and the result is clamped: 96 up gives 100, not 101, and even 250 comes back to
  // 100.
  struct Case {
    int volume;
    bool up;
    int expected;
  } cases[] = {{50, true, 55}, {96, true, 100}, {100, true, 100}, {250, true, 100},
               {50, false, 45}, {6, false, 1}, {5, false, 0}, {0, false, 0}};
  for (const Case& c : cases) EXPECT_EQ(DvSteppedVolume(c.volume, c.up), c.expected) << c.volume << " " << c.up;
}

}  // namespace
