// The audio CD window's texts and names: track and duration texts (the
// seconds field is the length mod 60), names from disc text as path parts,
// the rip's size estimate and the dated rip folders.

#include "capture/audiocd/audio_cd_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Checks the helper functions behind the audio CD window with fixed inputs and expected results,
// without a window, a disc or a host. The functions do not depend on one another's state, so the
// tests can run in any order. Only the free space test asks the real file system; the dated folder
// test supplies its own existence check.
TEST(AudioCdNames, TrackAndDurationTexts) {
  EXPECT_EQ(AudioCdTrackText(3), "[ 03 ]");
  EXPECT_EQ(AudioCdTrackText(12), "[ 12 ]");
  EXPECT_EQ(AudioCdTrackNumber("[ 03 ]"), 3);
  EXPECT_EQ(AudioCdTrackNumber("[ 12 ]"), 12);
  EXPECT_EQ(AudioCdTrackNumber(""), 0);
  EXPECT_EQ(AudioCdTrackNumber("[ xx ]"), 0);
  EXPECT_EQ(AudioCdDefaultTitle(7), "Track07");
  struct Row {
    long sectors;
    const char* text;
  };
  // Part seconds are dropped, so 74 sectors give 0:00. Minutes wrap at 60 and no hour is shown:
  // 3725 seconds are 1 h 2 min 5 s and give 2:05.
  const Row rows[] = {
      {0, "0:00"},          {74, "0:00"},          {75, "0:01"},           {59 * 75, "0:59"},
      {60 * 75, "1:00"},    {61 * 75 + 74, "1:01"}, {3599 * 75, "59:59"},  {3600 * 75, "0:00"},
      {3725 * 75, "2:05"},
  };
  for (const Row& row : rows) EXPECT_EQ(AudioCdDurationText(row.sectors), row.text) << row.sectors;
}

TEST(AudioCdNames, DiscTitlesAndPathParts) {
  EXPECT_EQ(AudioCdDiscTitle("A/B: C"), "A-B- C");
  struct Row {
    std::string name;
    std::string part;
  };
  // "." and ".." would name the folder itself or its parent, so their dots are replaced, while
  // "..." is an ordinary name and stays. The string with a NUL needs its explicit length, or it
  // would end after "a".
  const Row rows[] = {
      {"Plain Name", "Plain Name"},
      {"AC/DC", "AC-DC"},
      {std::string("a\0b", 3), "a-b"},
      {"tab\there\n", "tab-here-"},
      {".", "_"},
      {"..", "__"},
      {"...", "..."},
      {"", "Fallback"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
  };
  for (const Row& row : rows) EXPECT_EQ(AudioCdPathPart(row.name, "Fallback"), row.part) << row.name;
  // Cut at 255 bytes, back to the start of a two-byte character.
  const std::string longName = std::string(254, 'x') + "\xC3\xA9" + "tail";
  // The two-byte character fills bytes 255 and 256; a plain cut at 255 would leave half of it, so
  // 254 remain.
  const std::string cut = AudioCdPathPart(longName, "F");
  EXPECT_EQ(cut, std::string(254, 'x'));
  EXPECT_EQ(AudioCdPathPart(std::string(300, 'y'), "F").size(), 255u);
}

TEST(AudioCdNames, SizeEstimateAndExtensions) {
  // 173 KB a second for format 2 and 16 for formats 0 and 1, times 60; an unknown format gives 0.
  EXPECT_EQ(EstimateAudioFileSizeKB(2, 60), 10380);
  EXPECT_EQ(EstimateAudioFileSizeKB(0, 60), 960);
  EXPECT_EQ(EstimateAudioFileSizeKB(1, 60), 960);
  EXPECT_EQ(EstimateAudioFileSizeKB(7, 60), 0);
  EXPECT_STREQ(AudioCdRipExtension(0), ".mp3");
  EXPECT_STREQ(AudioCdRipExtension(1), ".wma");
  EXPECT_STREQ(AudioCdRipExtension(2), ".wav");
  EXPECT_STREQ(AudioCdRipExtension(3), "");
}

TEST(AudioCdNames, DatedFoldersCountUpWhileTheNameExists) {
  std::set<std::string> made;
  // Captures the set by reference, so each folder inserted later counts as existing.
  const auto exists = [&](const std::string& path) { return made.count(path) != 0; };
  const std::string first = AudioCdDatedFolder("/music", 2024, 3, 5, exists);
  EXPECT_EQ(first, "/music/2024-03-05");
  made.insert(first);
  // The trailing slash must not be doubled. The counter follows the day directly, so 05 and 2 read
  // 052.
  const std::string second = AudioCdDatedFolder("/music/", 2024, 3, 5, exists);
  EXPECT_EQ(second, "/music/2024-03-052");
  made.insert(second);
  EXPECT_EQ(AudioCdDatedFolder("/music", 2024, 3, 5, exists), "/music/2024-03-053");
}

TEST(AudioCdNames, FreeSpaceOfAFolderNotMadeYetIsItsParentsFileSystem) {
  EXPECT_GE(AudioCdFreeKilobytes("/tmp"), 0);
  // None of these three levels exists, so the answer has to come from /tmp above them.
  EXPECT_GE(AudioCdFreeKilobytes("/tmp/corvala-not-made/a/b"), 0);
}

}  // namespace
