/*
 * Checks the arithmetic and file naming behind a TV recording. A progress record yields the
 * elapsed time, a bit rate and a duration yield a size estimate, and that estimate drives the
 * counter that decides when to split the file. Only the naming test touches the disk, in a
 * temporary folder.
 */
#include "capture/tv/tv_recording_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "testing/test_support.h"

namespace {

TEST(TvRecordingRules, ElapsedSecondsAndTheirText) {
  const struct {
    int format;
    // AVI divides the milliseconds by 1000. MPEG ignores them and divides pictures by the rate,
    // which is held times 100: 2500 * 100 / 2500 = 100 s. A zero rate or an unknown format gives
    // 0.
    TvProgress progress;
    std::uint32_t seconds;
  } cases[] = {
      {kTvFormatAvi, {3725400, 0, 0}, 3725},   {kTvFormatMpeg, {0, 2500, 2500}, 100},
      {kTvFormatMpeg, {9000, 0, 2500}, 0},     {kTvFormatMpeg, {9000, 250, 0}, 0},
      {2, {9000, 250, 2500}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TvElapsedSeconds(c.format, c.progress), c.seconds) << c.format;
  const struct {
    std::uint32_t seconds;
    const char* text;
  } texts[] = {{3725, "01:02:05"}, {36000, "10:00:00"}, {59, "00:00:59"}, {0, "00:00:00"}, {360000, "100:00:00"}};
  for (const auto& t : texts) EXPECT_EQ(TvElapsedText(t.seconds), t.text) << t.seconds;
  // Fields are little-endian: 0x10, 0x27 reads as 0x2710. A record one byte short of 56 is
  // refused.
  std::vector<std::uint8_t> record(56, 0);
  record[12] = 0x10;
  record[13] = 0x27;  // 10,000 ms
  record[44] = 250;
  record[52] = 0xC4;
  record[53] = 0x09;  // 2,500
  TvProgress progress;
  ASSERT_TRUE(ReadTvProgress(record, &progress));
  EXPECT_EQ(progress.elapsedMs, 10000u);
  EXPECT_EQ(progress.pictures, 250u);
  EXPECT_EQ(progress.rateTimes100, 2500u);
  record.resize(55);
  EXPECT_FALSE(ReadTvProgress(record, &progress));
}

TEST(TvRecordingRules, EstimatesAndTheSplitCounter) {
  // AVI at 4,000,000 reaches the limit at 750 s.
  EXPECT_EQ(TvSizeEstimate(kTvFormatAvi, 4000000, 749999), 2996000u);
  // AVI counts whole seconds: 749,999 ms is 749 * 4,000 = 2,996,000, and one millisecond more
  // makes it 750 * 4,000.
  EXPECT_EQ(TvSizeEstimate(kTvFormatAvi, 4000000, 750000), 3000000u);
  // MPEG takes an eighth of the rate per second: 8,000,000 / 8 * 1 s.
  EXPECT_EQ(TvSizeEstimate(kTvFormatMpeg, 8000000, 1000), 1000000u);
  EXPECT_EQ(TvSizeEstimate(5, 8000000, 1000), 0u);
  // Past what 32 bits hold.
  EXPECT_EQ(TvSizeEstimate(kTvFormatMpeg, 4000000000u, 4000000000u), 500000000ull * 4000000ull);
  // The counter grows while the estimate is at or over the limit (3,000,000 for AVI, 1,000,000 for
  // MPEG) and drops to 0 below it. A split is due only at 1, so staying over the limit does not
  // split again. Format 7 leaves the counter alone.
  const struct {
    int counter;
    int format;
    std::uint64_t estimate;
    int next;
    bool split;
  } steps[] = {
      {0, kTvFormatAvi, 3000000, 1, true},  {1, kTvFormatAvi, 3000000, 2, false},
      {2, kTvFormatAvi, 2999999, 0, false}, {0, kTvFormatMpeg, 999999, 0, false},
      {0, kTvFormatMpeg, 1000000, 1, true}, {4, 7, 99999999, 4, false},
  };
  for (const auto& s : steps) {
    // TvSplitDue takes the counter already advanced, not the old one.
    const int next = TvNextSplitCounter(s.counter, s.format, s.estimate);
    EXPECT_EQ(next, s.next) << s.counter << " " << s.estimate;
    EXPECT_EQ(TvSplitDue(next, s.format, s.estimate), s.split) << s.counter << " " << s.estimate;
  }
}

TEST(TvRecordingRules, FreeSpaceLimit) {
  const struct {
    // A result of exactly 100 still counts as low, so 113 is the first value here that passes.
    std::uint64_t megabytes;
    bool low;
  } cases[] = {{0, true}, {111, true}, {112, true}, {113, false}, {1000, false}};
  // 9/10 of 112 MiB is 100 (integer), of 113 MiB 101.
  for (const auto& c : cases) EXPECT_EQ(TvDiskTooLow(c.megabytes << 20), c.low) << c.megabytes;
}

TEST(TvRecordingRules, NamesAtASecondWithTheNextFreeOne) {
  const std::filesystem::path folder = corvala::testing::MakeTempDir("tv_names");
  std::tm time{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is the 03 in the names.
  time.tm_year = 2006 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 4;
  time.tm_hour = 5;
  time.tm_min = 6;
  time.tm_sec = 7;
  const std::string base = folder.string();
  EXPECT_EQ(TvRecordingName(base, time, kTvFormatAvi), base + "/AV20060304_050607.avi");
  EXPECT_EQ(TvRecordingName(base, time, kTvFormatMpeg), base + "/AV20060304_050607.mpg");
  EXPECT_EQ(TvRecordingName(base, time, 3), "");
  EXPECT_EQ(TvSnapshotName(base, time), base + "/20060304_050607.bmp");
  // With the plain name taken on disk, the next one gets _2, which keeps two files of the same
  // second apart.
  std::ofstream(base + "/20060304_050607.bmp") << "x";
  EXPECT_EQ(TvSnapshotName(base, time), base + "/20060304_050607_2.bmp");
  std::ofstream(base + "/AV20060304_050607.mpg") << "x";
  EXPECT_EQ(TvRecordingName(base, time, kTvFormatMpeg), base + "/AV20060304_050607_2.mpg");
}

}  // namespace
