// The disc size rows, the CD capacity mapping, the table recorders and the
// space bar's scale.

#include <gtest/gtest.h>

#include "burning/disc_size_table.h"
#include "burning/space_bar.h"
#include "burning/table_burn_services.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// The cases sit on both sides of each edge: 209 and 210, 649 and 650, 701 and 702. Sizes far above
// the last edge stay in row 3.
TEST(DiscSizeTableTest, CapacityIndexFollowsTheCdSizeEdges) {
  struct Case {
    std::uint32_t mb;
    int row;
  };
  const Case cases[] = {{0, 0},   {185, 0}, {209, 0}, {210, 1}, {649, 1}, {650, 2},
                        {701, 2}, {702, 3}, {703, 3}, {9000, 3}};
  for (const Case& c : cases) EXPECT_EQ(CapacityIndexFromMB(c.mb), c.row) << c.mb;
  EXPECT_EQ(DiscSizeTable[3].capacityMb, 703u);
  EXPECT_EQ(DiscSizeTable[5].comboTextId, 13068u);
  EXPECT_EQ(DiscSizeTable[2].audioMinutes, 74);
}

TEST(TableBurnServicesTest, TheImageRecorderAloneIsNoWriter) {
  CTableBurnServices services;
  IBurnDeviceManager& devices = services.GetDeviceManager();
  ASSERT_EQ(devices.GetRecorderCount(), 1);
  EXPECT_FALSE(devices.IsWriter(0));
  EXPECT_FALSE(devices.HasDriveLetter(0));
  EXPECT_EQ(devices.GetCurrentRecorder(), kImageRecorder);
  RecorderInfo info;
  EXPECT_TRUE(devices.GetRecorderInfo(0, &info));
  EXPECT_FALSE(devices.GetRecorderInfo(1, &info));
  EXPECT_FALSE(devices.GetDiscInfo(0, nullptr));
  // The table has one entry, so index 5 is refused and the selection stays. Ejecting the image
  // recorder is not counted either.
  devices.SelectRecorder(5);
  EXPECT_EQ(devices.GetCurrentRecorder(), kImageRecorder);
  devices.EjectDisc(true);
  EXPECT_EQ(services.GetEjectCount(), 0);
  EXPECT_EQ(services.GetProject(), nullptr);
  services.SetProjectType(37);
  ASSERT_NE(services.GetProject(), nullptr);
  EXPECT_EQ(services.GetProject()->GetKind(), kBurnKindData);
  // A blank project starts with content -1, which reads as nothing to write.
  EXPECT_LT(services.GetProject()->CheckContent(), 0);
  // 64 is not among the mapped project types, so the project made above is removed.
  services.SetProjectType(64);
  EXPECT_EQ(services.GetProject(), nullptr);
}

// Both CD bits together do not pass as CD media, while one writable DVD or BD bit is enough for
// the DVD class, even next to a CD bit. DVD-ROM does not count.
TEST(TableBurnServicesTest, MediaClasses) {
  EXPECT_TRUE(IsCdMedia(kMediaCdR));
  EXPECT_FALSE(IsCdMedia(kMediaDvdR));
  EXPECT_FALSE(IsCdMedia(kMediaCdR | kMediaCdRw));
  EXPECT_TRUE(IsDvdClassMedia(kMediaCdR | kMediaDvdPlusR));
  EXPECT_TRUE(IsDvdClassMedia(kMediaBdR));
  EXPECT_FALSE(IsDvdClassMedia(kMediaCdR | kMediaCdRw | kMediaDvdRom));
}

TEST(SpaceBarTest, ScaleFollowsTheOverburnFlagAndTextsAreKept) {
  CSpaceBar bar;
  bar.SetOverburn(true);
  bar.SetCapacity(700);
  EXPECT_EQ(bar.GetScale(), 735);
  bar.SetOverburn(false);
  // The capacity is set again because the flag alone leaves the scale unchanged.
  bar.SetCapacity(700);
  EXPECT_EQ(bar.GetScale(), 714);
  // SetTexts keeps nothing without a window, so one is created first.
  ASSERT_TRUE(bar.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 16}, kSpaceBarId));
  bar.SetUsedSize(900);
  bar.SetTexts("", "Free space :   0.0MB", 700);
  EXPECT_EQ(bar.GetText(), "Free space :   0.0MB");
  EXPECT_FLOAT_EQ(bar.GetLastDiscSize(), 700);
  EXPECT_EQ(bar.IsEmpty(), 0);
}

}  // namespace
