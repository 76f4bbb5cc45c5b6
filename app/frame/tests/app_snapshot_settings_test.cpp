// The video pages' snapshot settings over the application's settings: read
// from CapturePicPath and ShowSnapUI, written back and kept by the saved
// profile.

#include "app/frame/app_snapshot_settings.h"

#include <gtest/gtest.h>

#include "app/app_settings.h"
#include "testing/test_support.h"

namespace {

TEST(AppSnapshotSettingsTest, TheSettingsAreReadWrittenAndKept) {
  const std::string data = corvala::testing::MakeTempDir("snapshot_settings").string();
  CAppSettings settings(data);
  settings.CapturePicPath = data + "/Picture";
  settings.ShowSnapUI = 1;
  CAppSnapshotSettings store(&settings);
  const CSnapshotSettings read = store.ReadSnapshotSettings();
  EXPECT_EQ(read.folder, data + "/Picture");
  EXPECT_TRUE(read.showDialog);

  store.WriteSnapshotSettings(CSnapshotSettings{data + "/Shots", false});
  EXPECT_EQ(settings.CapturePicPath, data + "/Shots");
  EXPECT_EQ(settings.ShowSnapUI, 0);
  CAppSettings again(data);
  again.Load();
  EXPECT_EQ(again.CapturePicPath, data + "/Shots");
  EXPECT_EQ(again.ShowSnapUI, 0);

  // Without settings: the defaults, nothing kept.
  CAppSnapshotSettings none(nullptr);
  EXPECT_TRUE(none.ReadSnapshotSettings().showDialog);
  EXPECT_TRUE(none.ReadSnapshotSettings().folder.empty());
  none.WriteSnapshotSettings(CSnapshotSettings{"x", false});
}

}  // namespace
