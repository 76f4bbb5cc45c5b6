// The flash-disk back end over a fake machine (mount table, sysfs, udev's
// data): which drives are USB flash disks, the picture walk, the preview,
// copies and moves with their notices, failures, stopping and deleting an
// original.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "idl/messages.h"
#include "import/devices/flash_disk_source.h"
#include "import/devices/tests/flash_disk_fixture.h"
#include "platform/ui/window/window.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;
using flash_test::FakeFlashMachine;
using flash_test::WriteText;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;

struct FlashNotice {
  std::string path;
  int index;
  int total;
  LPARAM kind;
};

// The owner window: records the notices and the end; a hook runs inside
// each notice.
class FlashOwnerWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DEVICE_NOTIFY) {
      // The record is borrowed: it is read through a const pointer and not freed here, so whatever
      // a test needs later is copied into notices. In a flash-disk notice the value field holds
      // the number of pictures found.
      const auto* record = reinterpret_cast<const DeviceFileNotify*>(wParam);
      notices.push_back({record->path, record->index, record->value, lParam});
      // The hook runs before the handler returns, and the next picture waits for it, so a hook can
      // change the drive or the state between two files. It gets a reference into notices and must
      // not add to or clear that vector.
      if (onNotice) onNotice(notices.back());
      return 0;
    }
    if (message == WM_DEVICE_IMPORTED) {
      imported.push_back({static_cast<int>(wParam), lParam});
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<FlashNotice> notices;
  std::vector<std::pair<int, LPARAM>> imported;
  std::function<void(const FlashNotice&)> onNotice;
};

class FlashDiskSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeTempDir("flash");
    machine = std::make_unique<FakeFlashMachine>(root);
    source = std::make_unique<CFlashDiskSource>(machine->Paths());
    ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    folder = root / "out";
    fs::create_directories(folder);
  }
  void TearDown() override {
    // The window goes while the machine and the source still exist; the pump then empties the
    // queue, so that no message of this test is left for the next one.
    owner.DestroyWindow();
    PumpPending();
  }
  // The stick D: with pictures in nested folders and other files.
  void FillStick() {
    // Four of the six files are pictures, with mixed-case extensions and at different depths; the
    // movie and the text file must be passed over. Calling it again puts back files that a move
    // has taken away, which the failure test relies on.
    const fs::path d = machine->Drive("D");
    WriteText(d / "DCIM" / "100TEST" / "IMG_0001.JPG", "first");
    WriteText(d / "DCIM" / "100TEST" / "IMG_0002.jpeg", "second");
    WriteText(d / "DCIM" / "100TEST" / "MOV_0003.AVI", "movie");
    WriteText(d / "DCIM" / "101TEST" / "deep" / "scan.TiF", "third");
    WriteText(d / "notes.txt", "text");
    WriteText(d / "z.png", "fourth");
  }
  ImportDeviceInfo Stick() const {
    ImportDeviceInfo record;
    record.name = "D:\\(FLASHDISK)";
    record.kind = kDeviceKindFlashDisk;
    return record;
  }
  void Copy(bool move) {
    ASSERT_EQ(source->CopyPictures(&state, owner.GetSafeHwnd(), Stick(), folder.string(), move), S_OK);
    PumpPending();
  }
  // The notice's path is that of the new file and not of the original, which is why a second copy
  // into the same folder shows names such as IMG_0001_1.JPG here.
  std::vector<std::string> NoticeNames() const {
    std::vector<std::string> names;
    for (const FlashNotice& notice : owner.notices) names.push_back(fs::path(notice.path).filename().string());
    return names;
  }

  fs::path root;
  fs::path folder;
  std::unique_ptr<FakeFlashMachine> machine;
  std::unique_ptr<CFlashDiskSource> source;
  DeviceImportState state;
  FlashOwnerWindow owner;
};

TEST(FlashDiskNamesTest, PictureExtensionsInAnyCase) {
  struct Case {
    const char* extension;
    bool picture;
  } cases[] = {{".JPG", true},  {".jpg", true},  {".Jpeg", true}, {".bmp", true},  {".TIF", true},
               {".tiff", true}, {".GIF", true},  {".png", true},  {".tga", true},  {".PCX", true},
               {".AVI", false}, {".txt", false}, {"", false},     {".jp", false},  {".jpgx", false},
               {"JPG", false}};
  // The whole extension with its dot is compared, in any case: .jp and .jpgx differ from .jpg by
  // one letter and are refused, and so is JPG without the dot.
  for (const Case& c : cases) EXPECT_EQ(IsPictureExtension(c.extension), c.picture) << c.extension;
}

TEST(FlashDiskNamesTest, UniqueCopyNamesCountFromOne) {
  const fs::path dir = MakeTempDir("names");
  EXPECT_EQ(MakeUniqueCopyName(dir.string(), "/x/IMG.jpg"), (dir / "IMG.jpg").string());
  WriteText(dir / "IMG.jpg", "a");
  // Only the file name of the source path counts, so /y/IMG.jpg meets the IMG.jpg written above
  // and gets _1 before its extension. The test then writes IMG_1.jpg itself, so that the next free
  // number is 2.
  EXPECT_EQ(MakeUniqueCopyName(dir.string(), "/y/IMG.jpg"), (dir / "IMG_1.jpg").string());
  WriteText(dir / "IMG_1.jpg", "b");
  EXPECT_EQ(MakeUniqueCopyName(dir.string(), "/y/IMG.jpg"), (dir / "IMG_2.jpg").string());
  EXPECT_EQ(MakeUniqueCopyName(dir.string(), "/y/noext"), (dir / "noext").string());
}

TEST_F(FlashDiskSourceTest, OnlyRemovableUsbDrivesAreListed) {
  FillStick();
  WriteText(machine->Drive("F") / "a.gif", "x");
  WriteText(machine->Drive("E") / "card.jpg", "x");
  WriteText(machine->Drive("G") / "disk.jpg", "x");
  ASSERT_EQ(source->EnumDrives(), S_OK);
  const std::vector<ImportDeviceInfo>& drives = source->GetDrives();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].name, "D:\\(FLASHDISK)");  // USB by its sysfs device
  EXPECT_EQ(drives[0].kind, kDeviceKindFlashDisk);
  EXPECT_EQ(drives[0].pictureCount, 4);
  EXPECT_EQ(drives[1].name, "F:\\(FLASHDISK)");  // USB by udev's record
  EXPECT_EQ(drives[1].pictureCount, 1);
  const FlashDiskPaths paths = machine->Paths();
  struct Case {
    char letter;
    bool usb;
  } cases[] = {{'D', true}, {'d', true}, {'E', false}, {'F', true}, {'G', false}, {'C', false}, {'Q', false}};
  for (const Case& c : cases) EXPECT_EQ(IsUsbFlashDrive(c.letter, paths), c.usb) << c.letter;
}

TEST_F(FlashDiskSourceTest, NestedPicturesFoundWithoutLinksOrOtherFiles) {
  FillStick();
  // A linked folder (here pointing out of the drive) is not walked.
  const fs::path outside = root / "outside";
  WriteText(outside / "elsewhere.jpg", "x");
  fs::create_directory_symlink(outside, machine->Drive("D") / "link");
  ImportDeviceInfo record = Stick();
  // CountPictures does two things: it puts the number in the record and leaves the paths for
  // GetFoundPictures, in the order of the walk. DCIM/100TEST comes before DCIM/101TEST/deep, and
  // z.png at the top comes last.
  ASSERT_EQ(source->CountPictures(&record), S_OK);
  EXPECT_EQ(record.pictureCount, 4);
  std::vector<std::string> names;
  for (const std::string& path : source->GetFoundPictures()) names.push_back(fs::path(path).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.jpeg", "scan.TiF", "z.png"}));
}

TEST_F(FlashDiskSourceTest, CopiesAreNotifiedFromOneAndCopyingTwiceNumbersTheNames) {
  FillStick();
  Copy(false);
  EXPECT_EQ(NoticeNames(), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.jpeg", "scan.TiF", "z.png"}));
  for (std::size_t i = 0; i < owner.notices.size(); ++i) {
    EXPECT_EQ(owner.notices[i].index, static_cast<int>(i) + 1);
    EXPECT_EQ(owner.notices[i].total, 4);
    EXPECT_EQ(owner.notices[i].kind, kDeviceKindFlashDisk);
  }
  ASSERT_EQ(owner.imported.size(), 1u);
  EXPECT_EQ(owner.imported[0], (std::pair<int, LPARAM>{4, kDeviceKindFlashDisk}));
  EXPECT_EQ(ReadFileBytes(folder / "scan.TiF"), ReadFileBytes(machine->Drive("D") / "DCIM/101TEST/deep/scan.TiF"));
  EXPECT_TRUE(fs::exists(machine->Drive("D") / "z.png"));  // a copy leaves the originals

  owner.notices.clear();
  Copy(false);
  EXPECT_EQ(NoticeNames(), (std::vector<std::string>{"IMG_0001_1.JPG", "IMG_0002_1.jpeg", "scan_1.TiF", "z_1.png"}));
  EXPECT_EQ(owner.notices[0].index, 1);
}

TEST_F(FlashDiskSourceTest, PreviewSourceIsSkippedByACopyAndMovedByAMove) {
  FillStick();
  // The first picture of the walk is copied to the temporary folder, and the state remembers both
  // that copy and its source. The next copy gets the same state and skips the source: the three
  // others are notified with indexes from 1, while the end still reports 4.
  ASSERT_EQ(source->PreparePreview(&state, Stick()), S_OK);
  EXPECT_EQ(state.previewPath, (root / "tmp" / "IMG_0001.JPG").string());
  EXPECT_EQ(state.previewSourcePath, (machine->Drive("D") / "DCIM/100TEST/IMG_0001.JPG").string());
  EXPECT_EQ(state.pictureCount.load(), 4);
  EXPECT_EQ(ReadFileBytes(state.previewPath), ReadFileBytes(state.previewSourcePath));

  Copy(false);
  EXPECT_EQ(NoticeNames(), (std::vector<std::string>{"IMG_0002.jpeg", "scan.TiF", "z.png"}));
  EXPECT_EQ(owner.notices[0].index, 1);
  EXPECT_EQ(owner.imported.at(0).first, 4);  // the number found

  // A move keeps no picture only in the temporary preview: the preview's
  // source is moved like the others, and the drive is empty of pictures.
  owner.notices.clear();
  const fs::path movedTo = root / "moved";
  fs::create_directories(movedTo);
  // CopyPictures is called directly because Copy writes to folder, where the earlier copies would
  // force numbered names. The notices are checked without pumping: they reach the owner while
  // CopyPictures runs.
  ASSERT_EQ(source->CopyPictures(&state, owner.GetSafeHwnd(), Stick(), movedTo.string(), true), S_OK);
  EXPECT_EQ(NoticeNames(), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.jpeg", "scan.TiF", "z.png"}));
  EXPECT_EQ(ReadFileBytes(movedTo / "IMG_0001.JPG"), std::vector<std::uint8_t>({'f', 'i', 'r', 's', 't'}));
  ImportDeviceInfo record = Stick();
  source->CountPictures(&record);
  EXPECT_EQ(record.pictureCount, 0);
  EXPECT_TRUE(fs::exists(machine->Drive("D") / "notes.txt"));

  // A new preview deletes the previous preview file; an empty drive fails.
  const std::string previous = state.previewPath;
  // The earlier preview file is deleted even though no new picture takes its place. Its path is
  // kept in previous first, because the call empties state.previewPath.
  EXPECT_EQ(source->PreparePreview(&state, Stick()), E_FAIL);
  EXPECT_FALSE(fs::exists(previous));
  EXPECT_TRUE(state.previewPath.empty());
}

TEST_F(FlashDiskSourceTest, AFailedCopyIsNotNotifiedAndItsOriginalIsKept) {
  FillStick();
  // While the first picture is notified, the second disappears from the
  // drive: the walk goes on over its own list, and the missing one is
  // neither notified nor counted.
  owner.onNotice = [&](const FlashNotice& notice) {
    // The index test makes the removal happen once, after the walk has made its list. The missing
    // file leaves no gap in the numbers: scan.TiF, the third picture found, is notified with index
    // 2.
    if (notice.index == 1) fs::remove(machine->Drive("D") / "DCIM/100TEST/IMG_0002.jpeg");
  };
  Copy(true);
  EXPECT_EQ(NoticeNames(), (std::vector<std::string>{"IMG_0001.JPG", "scan.TiF", "z.png"}));
  EXPECT_EQ(owner.notices[1].index, 2);
  EXPECT_FALSE(fs::exists(folder / "IMG_0002.jpeg"));

  // A destination that cannot take files: nothing notified, nothing moved.
  owner.notices.clear();
  owner.onNotice = nullptr;
  FillStick();
  const fs::path notAFolder = root / "file";
  WriteText(notAFolder, "x");
  // S_OK does not mean that files were copied: a file that fails is passed over and the call still
  // succeeds. FillStick ran again before this because the first move had emptied the drive.
  ASSERT_EQ(source->CopyPictures(&state, owner.GetSafeHwnd(), Stick(), notAFolder.string(), true), S_OK);
  EXPECT_TRUE(owner.notices.empty());
  EXPECT_TRUE(fs::exists(machine->Drive("D") / "DCIM/100TEST/IMG_0001.JPG"));
}

TEST_F(FlashDiskSourceTest, AStopValueEndsTheCopy) {
  FillStick();
  // Setting the state from inside the first notice stops the walk before the second picture. The
  // end is still reported, with the 4 pictures found and not the 1 copied.
  owner.onNotice = [&](const FlashNotice&) { state.transferControl = 5; };
  Copy(false);
  EXPECT_EQ(owner.notices.size(), 1u);
  ASSERT_EQ(owner.imported.size(), 1u);
  EXPECT_EQ(owner.imported[0].first, 4);
}

TEST_F(FlashDiskSourceTest, DeletingACopyDeletesExactlyItsOriginal) {
  const fs::path d = machine->Drive("D");
  WriteText(d / "a" / "IMG_1.jpg", "one");
  WriteText(d / "a" / "IMG_10.jpg", "ten");
  WriteText(d / "b" / "IMG_1.jpg", "other one");
  Copy(false);
  // The walk takes folder a before b, so b's IMG_1.jpg finds its name used and becomes
  // IMG_1_1.jpg. With these names, matching by the start of a name would hit the wrong file: IMG_1
  // also begins IMG_10 and IMG_1_1.
  EXPECT_EQ(NoticeNames(), (std::vector<std::string>{"IMG_1.jpg", "IMG_10.jpg", "IMG_1_1.jpg"}));
  // The copy of b's IMG_1 removes b's, not a's; a file this source did not
  // write removes nothing.
  EXPECT_TRUE(source->DeleteMatching((folder / "IMG_1_1.jpg").string()));
  EXPECT_TRUE(fs::exists(d / "a" / "IMG_1.jpg"));
  EXPECT_TRUE(fs::exists(d / "a" / "IMG_10.jpg"));
  EXPECT_FALSE(fs::exists(d / "b" / "IMG_1.jpg"));
  // The result is true also when nothing is deleted. The whole path of the copy decides: the same
  // file name in another folder, or a bare IMG_1, leaves both originals alone.
  EXPECT_TRUE(source->DeleteMatching((root / "elsewhere" / "IMG_10.jpg").string()));
  EXPECT_TRUE(source->DeleteMatching("IMG_1"));
  EXPECT_TRUE(fs::exists(d / "a" / "IMG_1.jpg"));
  EXPECT_TRUE(fs::exists(d / "a" / "IMG_10.jpg"));
}

TEST_F(FlashDiskSourceTest, DriveReadiness) {
  const FlashDiskPaths paths = machine->Paths();
  EXPECT_TRUE(IsFlashDriveReady('D', paths));
  EXPECT_TRUE(IsFlashDriveReady('f', paths));
  EXPECT_FALSE(IsFlashDriveReady('Q', paths));  // no such drive
  // The paths were taken before and the mount table is not changed here, so the missing folder
  // alone makes the drive not ready.
  fs::remove_all(machine->Drive("F"));
  EXPECT_FALSE(IsFlashDriveReady('F', paths));  // its mount point went away
}

}  // namespace
