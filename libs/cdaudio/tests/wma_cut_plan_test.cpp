// Fitting a WMA cut's parts to the file and naming them.

#include "libs/cdaudio/wma_cut_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/test_support.h"

namespace {

constexpr std::int64_t kSecond = 10000000;  // 100-nanosecond units

TEST(WmaCutPlan, CutsFitTheDuration) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> cuts;
    std::int64_t duration;
    std::vector<std::int64_t> expected;
  };
  // Only a list ending in 0 is fitted, and only when the duration is known. With {600, 600, 0} in
  // 900 seconds, the second cut shrinks to the 300 left and the 0 is dropped, as nothing remains
  // for it.
  const Case cases[] = {
      {"a final 0 is the rest", {600 * kSecond, 0}, 900 * kSecond, {600 * kSecond, 300 * kSecond}},
      {"the sum reaching the end ends the list", {600 * kSecond, 600 * kSecond, 0}, 900 * kSecond,
       {600 * kSecond, 300 * kSecond}},
      {"exactly the duration", {300 * kSecond, 600 * kSecond, 0}, 900 * kSecond, {300 * kSecond, 600 * kSecond}},
      {"one cut of 0 is the whole file", {0}, 900 * kSecond, {900 * kSecond}},
      {"no final 0: unchanged", {600 * kSecond, 600 * kSecond}, 900 * kSecond, {600 * kSecond, 600 * kSecond}},
      {"no duration: unchanged", {600 * kSecond, 0}, 0, {600 * kSecond, 0}},
      {"no cuts", {}, 900 * kSecond, {}},
  };
  for (const Case& c : cases) {
    // The cuts are changed in place, so each case works on a copy of its constant table row.
    std::vector<std::int64_t> cuts = c.cuts;
    NormaliseWmaCuts(cuts, c.duration);
    EXPECT_EQ(cuts, c.expected) << c.what;
  }
}

TEST(WmaCutPlan, OutputNamesTakeTheFirstFreeNumber) {
  const std::filesystem::path dir = corvala::testing::MakeTempDir("wma-names");
  const std::string source = (dir / "song.wma").string();
  EXPECT_EQ(NextWmaOutputName(source), (dir / "song_1.wma").string());
  // An empty file is enough to occupy the name, since what counts is that it exists.
  std::ofstream(dir / "song_1.wma").flush();
  EXPECT_EQ(NextWmaOutputName(source), (dir / "song_2.wma").string());
  std::filesystem::create_directories(dir / "a.b");
  // The dot in the folder's name must not be taken for the start of an extension. The file itself
  // has none, so ".wma" is supplied.
  EXPECT_EQ(NextWmaOutputName((dir / "a.b" / "tune").string()), (dir / "a.b" / "tune_1.wma").string());
  std::filesystem::remove_all(dir);
}

TEST(WmaCutPlan, RefusedSources) {
  EXPECT_TRUE(IsRefusedWmaSource(nullptr));
  EXPECT_TRUE(IsRefusedWmaSource(""));
  EXPECT_TRUE(IsRefusedWmaSource("http://host/a.wma"));
  // Capitals show that the scheme is compared without regard to case.
  EXPECT_TRUE(IsRefusedWmaSource("HTTPS://host/a.wma"));
  EXPECT_FALSE(IsRefusedWmaSource("/music/a.wma"));
}

}  // namespace
