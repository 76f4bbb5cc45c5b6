/*
 * Runs the drive model against a made-up mount table and a small imitation of the sysfs block
 * folder, so the expected letters do not depend on the machine. The fixture writes both before
 * each of its tests, and the test then builds its models from the two paths. The parser is tested
 * on strings alone, and the last test reads the running system. Free-space figures come from real
 * file systems, so they are compared with each other instead of with fixed sizes.
 */
#include "platform/win/drive_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// A mount table as a desktop system shows it, with the entries that are no
// drives mixed in.
constexpr const char* kMounts =
    "sysfs /sys sysfs rw,nosuid 0 0\n"
    "proc /proc proc rw 0 0\n"
    "udev /dev devtmpfs rw 0 0\n"
    "tmpfs /run tmpfs rw 0 0\n"
    "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
    "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
    "/dev/loop3 /snap/core/100 squashfs ro 0 0\n"
    "tmpfs /tmp tmpfs rw 0 0\n"
    "/dev/sda1 /home ext4 rw 0 0\n"
    "/dev/sda1 /srv/bind ext4 rw 0 0\n"                      // the same device again
    "/dev/sdb1 /mnt/My\\040Stick vfat rw 0 0\n"              // removable by sysfs, escaped space
    "/dev/sdc1 /run/media/u/CAMERA exfat rw 0 0\n"           // removable by its place
    "/dev/sr0 /mnt/disc iso9660 ro 0 0\n"
    "server:/export /net/share nfs4 rw 0 0\n"
    "//nas/photos /mnt/nas cifs rw 0 0\n"
    "/dev/sdd1 /data xfs rw 0 0\n"
    "malformed line\n"
    "/dev/sde1 relative ext4 rw 0 0\n";

class DriveModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dir = corvala::testing::MakeTempDir("drives");
    mounts_ = (dir / "mounts").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a model reads it.
    std::ofstream(mounts_) << kMounts;
    // sysfs: sdb is removable, and sdb1 (a partition) links into its disk.
    sys_ = dir / "block";
    fs::create_directories(sys_ / "sdb" / "sdb1");
    std::ofstream(sys_ / "sdb" / "removable") << "1\n";
    // sdb1 has no "removable" file of its own. The flag lies in the parent of the folder the link
    // leads to, so it is found only by following the link first.
    fs::create_directory_symlink(sys_ / "sdb" / "sdb1", sys_ / "sdb1");
    fs::create_directories(sys_ / "sda" / "sda1");
    // The counter-case: a disk with the flag present but 0 must leave /home a fixed drive.
    std::ofstream(sys_ / "sda" / "removable") << "0\n";
    fs::create_directory_symlink(sys_ / "sda" / "sda1", sys_ / "sda1");
  }
  std::string mounts_;
  fs::path sys_;
};

// Letters follow the order of the table, starting with "/" at C:. The second mount of /dev/sda1
// gets none, so /srv/bind does not appear and E: goes to the stick.
TEST_F(DriveModelTest, LettersGoToTheDataFileSystems) {
  CDriveModel model(mounts_, sys_.string());
  const struct {
    char letter;
    const char* mountPoint;
    UINT type;
  } expected[] = {
      {'C', "/", DRIVE_FIXED},
      {'D', "/home", DRIVE_FIXED},
      {'E', "/mnt/My Stick", DRIVE_REMOVABLE},
      {'F', "/run/media/u/CAMERA", DRIVE_REMOVABLE},
      {'G', "/mnt/disc", DRIVE_CDROM},
      {'H', "/net/share", DRIVE_REMOTE},
      {'I', "/mnt/nas", DRIVE_REMOTE},
      {'J', "/data", DRIVE_FIXED},
  };
  const auto& drives = model.GetDrives();
  // Must stop the test on a mismatch, since the loop indexes `expected` by the position in
  // `drives`.
  ASSERT_EQ(drives.size(), std::size(expected));
  for (std::size_t i = 0; i < drives.size(); ++i) {
    EXPECT_EQ(drives[i].letter, expected[i].letter) << i;
    EXPECT_EQ(drives[i].root, std::string(1, expected[i].letter) + ":\\") << i;
    EXPECT_EQ(drives[i].mountPoint, expected[i].mountPoint) << i;
    EXPECT_EQ(drives[i].type, expected[i].type) << drives[i].mountPoint;
  }
  EXPECT_EQ(drives[0].device, "/dev/nvme0n1p2");
  EXPECT_EQ(drives[0].fileSystem, "ext4");
  // Each root ends in a NUL and one more NUL ends the list: 8 * 4 + 1 = 33 characters. The s
  // suffix keeps the embedded NULs in the expected string.
  EXPECT_EQ(model.GetLogicalDriveStrings(), "C:\\\0D:\\\0E:\\\0F:\\\0G:\\\0H:\\\0I:\\\0J:\\\0\0"s);
}

TEST_F(DriveModelTest, MapsDrivePathsBothWays) {
  CDriveModel model(mounts_, sys_.string());
  const struct {
    const char* stored;
    const char* native;
  } cases[] = {
      {"C:\\Windows\\x.ini", "/Windows/x.ini"},
      {"d:\\u\\Pictures\\a.jpg", "/home/u/Pictures/a.jpg"},
      {"E:\\DCIM\\img.jpg", "/mnt/My Stick/DCIM/img.jpg"},
      {"E:", "/mnt/My Stick"},
      {"J:/", "/data"},
      {"Z:\\nothing", ""},
      {"/already/native", "/already/native"},
  };
  // The letter matches in either case, and the mount point replaces it without doubling the slash:
  // C: is "/", so C:\Windows\x.ini gives /Windows/x.ini. An unknown letter gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(model.MapDrivePath(c.stored), c.native) << c.stored;

  // Both "/" and "/home" contain this path; the longer mount point must win.
  EXPECT_EQ(model.GetDriveRootOfPath("/home/u/a.jpg"), "D:\\");
  EXPECT_EQ(model.GetDriveRootOfPath("/homework/a"), "C:\\");  // not below /home
  EXPECT_EQ(model.GetDriveRootOfPath("/mnt/My Stick"), "E:\\");
  EXPECT_EQ(model.GetDriveRootOfPath("relative"), "");

  EXPECT_EQ(model.GetDriveType("G:\\"), DRIVE_CDROM);
  EXPECT_EQ(model.GetDriveType("g:"), DRIVE_CDROM);
  EXPECT_EQ(model.GetDriveType("Q:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(model.GetDriveType("/net/share/x"), DRIVE_REMOTE);
  EXPECT_EQ(model.GetDriveType(""), DRIVE_NO_ROOT_DIR);
}

TEST_F(DriveModelTest, DriveListHoldsTheFixedDrives) {
  CDriveList list(CDriveModel(mounts_, sys_.string()));
  // E: to I: are removable, optical or remote, so they drop out while J: keeps its letter.
  EXPECT_EQ(list.GetFixedDrives(), (std::vector<std::string>{"C:\\", "D:\\", "J:\\"}));

  ULONGLONG freeBytes = 1;
  ULONGLONG totalBytes = 1;
  EXPECT_TRUE(list.GetDiskFreeSpace64("C:\\", &freeBytes, &totalBytes));  // C: is "/"
  EXPECT_GT(totalBytes, 0u);
  EXPECT_LE(freeBytes, totalBytes);
  const std::string native = corvala::testing::TestRoot().string();
  EXPECT_TRUE(list.GetDiskFreeSpace64(native.c_str(), &freeBytes, &totalBytes));
  // A failed query must zero both outputs, not leave the figures of the successful call before it.
  EXPECT_FALSE(list.GetDiskFreeSpace64("Q:\\", &freeBytes, &totalBytes));
  EXPECT_EQ(freeBytes, 0u);
  EXPECT_EQ(totalBytes, 0u);
  EXPECT_FALSE(list.GetDiskFreeSpace64(nullptr, &freeBytes, &totalBytes));
}

TEST_F(DriveModelTest, UnreadableOrHostileTablesLeaveTheRootDrive) {
  CDriveModel missing((fs::path(mounts_).parent_path() / "none").string(), sys_.string());
  ASSERT_EQ(missing.GetDrives().size(), 1u);
  EXPECT_EQ(missing.GetDrives()[0].root, "C:\\");
  EXPECT_EQ(missing.GetDrives()[0].mountPoint, "/");

  // Garbage, cut escapes and more drives than letters.
  std::string table = "\\\\\\ \\0 \\7\n/dev/x /a\\04 ext4\n\n \n";
  // The table has no "/" entry, yet C: still goes to the root. D: goes to /a\04, which leaves 22
  // letters for these 40 disks.
  for (int i = 0; i < 40; ++i) table += "/dev/disk" + std::to_string(i) + " /d" + std::to_string(i) + " ext4 rw 0 0\n";
  std::ofstream(mounts_, std::ios::trunc) << table;
  CDriveModel many(mounts_, sys_.string());
  ASSERT_EQ(many.GetDrives().size(), 24u);  // C: to Z:
  EXPECT_EQ(many.GetDrives()[1].mountPoint, "/a\\04");
  EXPECT_EQ(many.GetDrives().back().letter, 'Z');
}

TEST(MountTableParse, FieldsEscapesAndSkippedLines) {
  struct Case {
    // A std::string because one text contains a NUL byte, which would cut a C string short.
    std::string text;
    std::vector<MountEntry> entries;
  };
  const Case cases[] = {
      {"/dev/sda1 / ext4 rw 0 0\n", {{"/dev/sda1", "/", "ext4"}}},
      // Tabs between fields, no final newline, a carriage return as space.
      {"/dev/sdb1\t/mnt/a\tvfat\r", {{"/dev/sdb1", "/mnt/a", "vfat"}}},
      // Escapes up to \377 decode; a cut or out-of-range escape stays as it is.
      {"a\\040b /m\\011n \\134x\n", {{"a b", "/m\tn", "\\x"}}},
      {"d /x\\04 t\nd /y\\400 t\n", {{"d", "/x\\04", "t"}, {"d", "/y\\400", "t"}}},
      // An escaped NUL and a NUL byte are kept.
      {"d /n\\000 t\nd\0 /z t\n"s, {{"d", "/n\0"s, "t"}, {"d\0"s, "/z", "t"}}},
      // Fewer than three fields, a relative or escaped-relative mount point.
      {"only two\n\n   \nd rel t\nd \\057abs t\n", {{"d", "/abs", "t"}}},
      {"", {}},
  };
  // Decoding comes before the test for an absolute mount point: \057abs becomes /abs and is kept,
  // while "rel" is dropped.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseMountTable(c.text), c.entries) << c.text;
  }
}

TEST(DriveModelSystem, TheRunningSystemHasADriveC) {
  CDriveList list;
  // Has to stop the test when the list is empty, because front() on an empty vector is undefined.
  ASSERT_FALSE(list.GetFixedDrives().empty());
  EXPECT_EQ(list.GetFixedDrives().front(), "C:\\");
}

}  // namespace
