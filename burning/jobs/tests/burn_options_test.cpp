/*
 * Checks how CBurnOptions keeps its settings: a work folder comes back ending in a slash or
 * backslash, an empty one throws and leaves the earlier folder in place, and write flags and speed
 * start at zero and return as set.
 */
#include "burning/jobs/burn_options.h"

#include <gtest/gtest.h>

namespace {

TEST(BurnOptions, WorkFolderGetsOneTrailingSeparator) {
  const struct {
    const char* given;
    const char* kept;
  } cases[] = {{"C:\\Temp", "C:\\Temp/"}, {"C:\\Temp\\", "C:\\Temp\\"}, {"C:/Temp/", "C:/Temp/"}, {"/tmp/w", "/tmp/w/"}};
  for (const auto& c : cases) {
    CBurnOptions options;
    options.SetWorkFolder(c.given);
    EXPECT_EQ(options.GetWorkFolder(), c.kept) << c.given;
  }
}

TEST(BurnOptions, EmptyWorkFolderThrowsInvalidArgAndKeepsTheOldOne) {
  CBurnOptions options;
  options.SetWorkFolder("/w/");
  try {
    options.SetWorkFolder("");
    FAIL() << "no exception";
  } catch (const CBurnOptionsError& error) {
    // HRESULT is signed, so it is cast before the comparison with the unsigned code.
    EXPECT_EQ(static_cast<std::uint32_t>(error.hr), 0x80070057u);
  }
  EXPECT_EQ(options.GetWorkFolder(), "/w/");
}

TEST(BurnOptions, DefaultsAndSimulatedTrackAtOnceFinalizeFlags) {
  CBurnOptions options;
  EXPECT_EQ(options.GetWriteFlags(), 0u);
  EXPECT_EQ(options.GetWriteSpeed(), 0u);
  EXPECT_TRUE(options.GetWorkFolder().empty());
  options.SetWriteFlags(512 + 1 + 8);
  options.SetWriteSpeed(16);
  EXPECT_EQ(options.GetWriteFlags(), 521u);
  EXPECT_EQ(options.GetWriteSpeed(), 16u);
}

}  // namespace
