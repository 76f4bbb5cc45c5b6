// The Data module's start-up wiring: the drive model's drives as the
// namespace's drives (kinds kept, a table without drives giving C: alone),
// the paste into the table burn services' project (sizes of files and
// folders added as sectors, content 0), and the host's installation and
// removal with the folder watch stopped.

#include "app/frame/data_module_wiring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "burning/table_burn_services.h"
#include "import/datamodule/folder_change_watcher.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;

TEST(DataModuleWiringTest, TheDriveModelsDrivesKeepTheirKinds) {
  const fs::path dir = corvala::testing::MakeTempDir("wiringdrives");
  std::ofstream(dir / "mounts") << "/dev/sda1 / ext4 rw 0 0\n"
                                   "/dev/sdb1 /run/media/u/STICK vfat rw 0 0\n"
                                   "/dev/sr0 /mnt/disc iso9660 ro 0 0\n"
                                   "server:/export /net/share nfs4 rw 0 0\n";
  fs::create_directories(dir / "block");
  const std::vector<ShellDrive> drives = MakeDriveModelSource((dir / "mounts").string(), (dir / "block").string())();
  ASSERT_EQ(drives.size(), 4u);
  const struct {
    char letter;
    const char* mount;
    UINT type;
  } expected[] = {{'C', "/", kShellDriveFixed},
                  {'D', "/run/media/u/STICK", kShellDriveRemovable},
                  {'E', "/mnt/disc", kShellDriveCdrom},
                  {'F', "/net/share", kShellDriveRemote}};
  for (std::size_t i = 0; i < drives.size(); ++i) {
    // The root folder's drive is named as the system names it; the others
    // by their kind.
    EXPECT_EQ(drives[i].label, i == 0 ? "File System" : "") << i;
    EXPECT_EQ(drives[i].letter, expected[i].letter);
    EXPECT_EQ(drives[i].mountPoint, expected[i].mount);
    EXPECT_EQ(drives[i].type, expected[i].type);
  }
  // A table that cannot be read: the root drive alone.
  const std::vector<ShellDrive> none = MakeDriveModelSource((dir / "missing").string(), (dir / "block").string())();
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].letter, 'C');
  EXPECT_EQ(none[0].mountPoint, "/");
  EXPECT_EQ(none[0].label, "File System");
  fs::remove_all(dir);
}

TEST(DataModuleWiringTest, ThePasteAddsTheFilesSizesToTheTableProject) {
  const fs::path dir = corvala::testing::MakeTempDir("wiringpaste");
  std::ofstream(dir / "a.bin") << std::string(5000, 'a');         // 3 sectors
  fs::create_directories(dir / "folder/deeper");
  std::ofstream(dir / "folder/b.bin") << std::string(2048, 'b');  // 1
  std::ofstream(dir / "folder/deeper/c.bin") << "c";              // 1
  std::ofstream(dir / "folder/empty.bin");                        // 0
  CTableBurnServices burn;
  burn.GetTableProject().content = 5;
  CAppDataModuleHost host([] { return kProjectDataDisc; }, [] { return HWND(nullptr); }, burn);
  EXPECT_EQ(host.GetCurrentProjectType(), kProjectDataDisc);

  auto source = std::make_unique<COleDataSource>();
  source->CacheGlobalData(CF_HDROP, BuildDropFiles({(dir / "a.bin").string(), (dir / "folder").string(),
                                                    (dir / "gone.bin").string()}));
  COleDataSource::SetClipboard(std::move(source));
  host.GetDiscProjectPaste()->PasteFromClipboard(kDiscPasteDataView);
  EXPECT_EQ(burn.GetTableProject().sectors, 5);
  EXPECT_EQ(burn.GetTableProject().content, 0);
  // An empty clipboard adds nothing.
  COleDataSource::SetClipboard(std::make_unique<COleDataSource>());
  host.GetDiscProjectPaste()->PasteFromClipboard(kDiscPasteMpvView);
  EXPECT_EQ(burn.GetTableProject().sectors, 5);
  fs::remove_all(dir);
}

TEST(DataModuleWiringTest, StartInstallsTheHostAndStopEndsTheWatch) {
  CTableBurnServices burn;
  CAppDataModuleHost host(nullptr, nullptr, burn);
  EXPECT_EQ(host.GetCurrentProjectType(), kNoProject);
  IDataModuleHost* before = GetDataModuleHost();
  StartDataModule(&host);
  EXPECT_EQ(GetDataModuleHost(), &host);
  EXPECT_FALSE(GetShellDrives().empty());
  const fs::path dir = corvala::testing::MakeTempDir("wiringwatch");
  CWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  ASSERT_TRUE(StartFolderWatch(window.GetSafeHwnd(), dir.string()));
  StopDataModule(&host);
  EXPECT_FALSE(IsFolderWatchRunning());
  EXPECT_EQ(GetDataModuleHost(), nullptr);
  SetDataModuleHost(before);
  SetShellDriveSource(nullptr);
  window.DestroyWindow();
  fs::remove_all(dir);
}

}  // namespace
