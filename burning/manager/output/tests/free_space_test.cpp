// The free space of the next disc: audio minutes, data spread over discs,
// decimal megabytes on DVD types, imported sessions, and the bar fed from it.

#include <gtest/gtest.h>

#include "burning/manager/output/free_space.h"
#include "burning/space_bar.h"
#include "burning/table_burn_services.h"
#include "testing/ui/gui_test_environment.h"

namespace {

TEST(FreeSpaceTest, AudioProjectsCountMinutesAndSecondsLeft) {
  struct Case {
    int typeIndex;
    std::int64_t seconds;
    const char* text;
    int used;
    int capacity;
  };
  const Case cases[] = {
      {3, 79 * 60 + 30, "Free space : 0:30m:s", 79, 80},
      {3, 80 * 60 + 10, "Free space : 0:00m:s", 80, 80},
      {3, 0, "Free space : 80:00m:s", 0, 80},
      {3, 10 * 60 + 1, "Free space : 69:59m:s", 10, 80},
      {2, 70 * 60, "Free space : 4:00m:s", 70, 74},
      {0, 21 * 60 + 1, "Free space : 0:00m:s", 21, 21},
      {4, 60, "Free space : 79:00m:s", 1, 80},
  };
  for (const Case& c : cases) {
    CTableBurnProject project;
    project.kind = kBurnKindAudioCd;
    project.sectors = c.seconds * 75;
    const FreeSpace space = ComputeFreeSpace(project, nullptr, c.typeIndex);
    EXPECT_EQ(space.text, c.text) << c.seconds;
    EXPECT_EQ(space.usedSize, c.used) << c.seconds;
    EXPECT_EQ(space.capacity, c.capacity) << c.seconds;
    EXPECT_TRUE(space.overburn);
    EXPECT_EQ(space.discCount, 1u);
    EXPECT_TRUE(project.splits.empty());
  }
}

TEST(FreeSpaceTest, MegabyteProjects) {
  struct Case {
    int kind;
    int typeIndex;
    std::int64_t sectors;
    int imported;
    std::uint32_t discCapacity;  // sectors of the disc in the recorder, 0 none
    std::uint32_t discUsed;
    const char* text;
    int used;
    int capacity;
    unsigned discs;
    int perDisc;
    float lastDisc;
    bool overburn;
  };
  const Case cases[] = {
      // 750 MB of data on 703 MB discs: two discs, 656 MB free on the second.
      {kBurnKindData, 3, 750 * 512, 0, 0, 0, "Free space : 656.0MB", 750, 1406, 2, 703, 47, false},
      {kBurnKindData, 3, 100 * 512, 0, 0, 0, "Free space : 603.0MB", 100, 703, 1, 0, 100, false},
      // The blank 650 MB disc in the recorder decides over the chosen type.
      {kBurnKindData, 3, 100 * 512, 0, 332800, 0, "Free space : 550.0MB", 100, 650, 1, 0, 100, false},
      // Continuing a session: what is on the disc counts, never split.
      {kBurnKindData, 3, 100 * 512, 1, 0, 200 * 512, "Free space : 403.0MB", 300, 703, 1, 0, 300, false},
      {kBurnKindData, 3, 900 * 512, 1, 0, 0, "Free space :   0.0MB", 900, 703, 1, 0, 900, false},
      // DVD types count decimal megabytes above 378,880 sectors.
      {kBurnKindMp3, 4, 378881, 0, 0, 0, "Free space : 3943.0MB", 757, 4700, 1, 0, 0, true},
      {kBurnKindMp3, 4, 378880, 0, 0, 0, "Free space : 3960.0MB", 740, 4700, 1, 0, 0, true},
      {kBurnKindMp3, 3, 378881, 0, 0, 0, "Free space :   0.0MB", 740, 703, 1, 0, 0, true},
      {kBurnKindBootable, 5, 1024, 0, 0, 0, "Free space : 8498.0MB", 2, 8500, 1, 0, 0, true},
  };
  for (const Case& c : cases) {
    CTableBurnProject project;
    project.kind = c.kind;
    project.sectors = c.sectors;
    project.importedSession = c.imported;
    DiscInfo disc;
    disc.capacitySectors = c.discCapacity;
    disc.usedSectors = c.discUsed;
    const FreeSpace space = ComputeFreeSpace(project, &disc, c.typeIndex);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(space.text, c.text);
    EXPECT_EQ(space.usedSize, c.used);
    EXPECT_EQ(space.capacity, c.capacity);
    EXPECT_EQ(space.discCount, c.discs);
    EXPECT_EQ(space.discCapacity, c.perDisc);
    EXPECT_FLOAT_EQ(space.lastDiscSize, c.lastDisc);
    EXPECT_EQ(space.overburn, c.overburn);
    // Only data projects that do not continue a session are spread.
    EXPECT_EQ(project.splits.size(), c.kind == kBurnKindData && !c.imported ? 1u : 0u);
  }
}

TEST(FreeSpaceTest, TheBarGetsTheFiguresAndTheOverburnFlagBeforeTheCapacity) {
  CTableBurnProject project;
  project.sectors = 750 * 512;
  CSpaceBar bar;
  ASSERT_TRUE(bar.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 16}, kSpaceBarId));
  bar.SetOverburn(true);
  ShowFreeSpace(bar, ComputeFreeSpace(project, nullptr, 3));
  EXPECT_EQ(bar.GetUsedSize(), 750);
  EXPECT_EQ(bar.GetDiscCount(), 2u);
  EXPECT_EQ(bar.GetDiscCapacity(), 703);
  EXPECT_EQ(bar.GetCapacity(), 1406);
  EXPECT_FALSE(bar.GetOverburn());
  EXPECT_EQ(bar.GetScale(), 1434);  // x 1.02: the flag was cleared first
  EXPECT_EQ(bar.GetText(), "Free space : 656.0MB");
  EXPECT_FLOAT_EQ(bar.GetLastDiscSize(), 47);
}

}  // namespace
