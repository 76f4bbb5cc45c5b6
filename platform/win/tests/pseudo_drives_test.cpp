// The pseudo-drives of CORVALA_EXTRA_RECORDERS: the list's syntax, the
// letters it gives, and the drive model listing them beside the mounts.

#include "platform/win/pseudo_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/drive_model.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;
using corvala::testing::CScopedEnv;
using namespace std::string_literals;

namespace {

TEST(PseudoRecorderSpecs, ParseMediaCapacitiesAndSkipMalformedEntries) {
  const auto specs = ParsePseudoRecorders(
      "CD-R=/p/a.img; DVD+RW:20000=/p/b.img;bogus=/p/c.img;DVD-R:abc=/p/d.img;CD-RW=relative;"
      "BD-R=/p/e.img;DVD+R DL=/p/f.img;=;CD-R=image: /p/g.cue;DVD+R:9000=imagewriter:/p/out;DVD-R=image:rel");
  ASSERT_EQ(specs.size(), 6u);
  EXPECT_EQ(specs[0].medium.bit, 0x2u);
  EXPECT_EQ(specs[0].capacity, 359847);
  EXPECT_EQ(specs[0].path, "/p/a.img");
  EXPECT_EQ(specs[1].medium.bit, 0x40u);
  EXPECT_EQ(specs[1].capacity, 20000);
  EXPECT_EQ(specs[2].capacity, 12219392);
  EXPECT_EQ(specs[3].medium.layers, 2);
  EXPECT_EQ(specs[3].capacity, 4173824);
  EXPECT_EQ(specs[3].kind, PseudoRecorderKind::kStdio);
  EXPECT_EQ(specs[4].kind, PseudoRecorderKind::kImage);
  EXPECT_EQ(specs[4].path, "/p/g.cue");
  EXPECT_EQ(specs[5].kind, PseudoRecorderKind::kImageWriter);
  EXPECT_EQ(specs[5].path, "/p/out");
  EXPECT_EQ(specs[5].capacity, 9000);
}

// The valid entries take Z:, Y:, ... in order, from the variable or from the
// file it names (read again at every call); a malformed entry takes none.
TEST(PseudoDriveLetters, ValidEntriesTakeLettersFromZDown) {
  const fs::path list = corvala::testing::MakeTempDir("pseudo_list") / "recorders.txt";
  std::ofstream(list) << "CD-R=image:/p/a.cue\nbogus=/p/x\nDVD+RW=/p/b.img\n";
  const struct {
    std::string value;
    std::vector<std::pair<char, std::string>> drives;
  } cases[] = {
      {"CD-R=image:/p/a.cue;bogus=/p/x;DVD+RW=/p/b.img;DVD-R=imagewriter:/p/out",
       {{'Z', "/p/a.cue"}, {'Y', "/p/b.img"}, {'X', "/p/out"}}},
      {"@" + list.string(), {{'Z', "/p/a.cue"}, {'Y', "/p/b.img"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const CScopedEnv env("CORVALA_EXTRA_RECORDERS", c.value.c_str());
    const std::vector<PseudoDrive> drives = PseudoDrivesOfEnvironment();
    ASSERT_EQ(drives.size(), c.drives.size()) << c.value;
    for (std::size_t i = 0; i < drives.size(); ++i) {
      EXPECT_EQ(drives[i].letter, c.drives[i].first) << c.value;
      EXPECT_EQ(drives[i].spec.path, c.drives[i].second) << c.value;
      const std::optional<PseudoDrive> found = FindPseudoDrive(static_cast<char>(c.drives[i].first + 'a' - 'A'));
      ASSERT_TRUE(found.has_value()) << c.value;
      EXPECT_EQ(found->spec.path, c.drives[i].second);
    }
    EXPECT_FALSE(FindPseudoDrive('C').has_value());
  }
  // The file is read again: a rewritten list gives other discs.
  const CScopedEnv env("CORVALA_EXTRA_RECORDERS", ("@" + list.string()).c_str());
  std::ofstream(list) << "DVD-R=image:/p/c.iso\n";
  ASSERT_TRUE(FindPseudoDrive('Z').has_value());
  EXPECT_EQ(FindPseudoDrive('Z')->spec.path, "/p/c.iso");
  EXPECT_FALSE(FindPseudoDrive('Y').has_value());
  // Letters run out at D:.
  std::string many;
  for (int i = 0; i < 30; ++i) many += "CD-R=/p/" + std::to_string(i) + ".img;";
  const std::vector<PseudoDrive> lettered = LetterPseudoDrives(ParsePseudoRecorders(many));
  ASSERT_EQ(lettered.size(), 23u);
  EXPECT_EQ(lettered.back().letter, 'D');
  EXPECT_EQ(lettered.back().spec.path, "/p/22.img");
}

class PseudoDriveModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = corvala::testing::MakeTempDir("pseudo_drives");
    mounts_ = (dir_ / "mounts").string();
    fs::create_directories(dir_ / "data");
    std::ofstream(mounts_) << "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " + (dir_ / "data").string() + " ext4 rw 0 0\n";
  }
  fs::path dir_;
  std::string mounts_;
};

// The drive model lists each pseudo-drive under its letter with its kind and
// file, as an optical drive with no native path on it; the files lie on the
// drive that holds them.
TEST_F(PseudoDriveModelTest, TheModelListsPseudoDrivesUnderTheirLetters) {
  const std::string image = (dir_ / "data" / "disc.cue").string();
  const std::string file = (dir_ / "data" / "dvd.img").string();
  const std::string folder = (dir_ / "out").string();
  const std::string list = "CD-R=image:" + image + ";bogus=/p;DVD+RW=" + file + ";DVD-R=imagewriter:" + folder;
  const CScopedEnv env("CORVALA_EXTRA_RECORDERS", list.c_str());
  const CDriveModel model(mounts_, "/nonexistent");
  const struct {
    char letter;
    std::string device;
    UINT type;
    std::optional<PseudoRecorderKind> kind;
  } expected[] = {
      {'C', "/dev/sda1", DRIVE_FIXED, std::nullopt},
      {'D', "/dev/sdb1", DRIVE_FIXED, std::nullopt},
      {'X', folder, DRIVE_CDROM, PseudoRecorderKind::kImageWriter},
      {'Y', file, DRIVE_CDROM, PseudoRecorderKind::kStdio},
      {'Z', image, DRIVE_CDROM, PseudoRecorderKind::kImage},
  };
  const std::vector<DriveInfo>& drives = model.GetDrives();
  ASSERT_EQ(drives.size(), std::size(expected));
  for (std::size_t i = 0; i < drives.size(); ++i) {
    EXPECT_EQ(drives[i].letter, expected[i].letter) << i;
    EXPECT_EQ(drives[i].root, std::string(1, expected[i].letter) + ":\\") << i;
    EXPECT_EQ(drives[i].device, expected[i].device) << i;
    EXPECT_EQ(drives[i].type, expected[i].type) << i;
    EXPECT_EQ(drives[i].pseudoKind, expected[i].kind) << i;
    EXPECT_EQ(model.GetDriveType(std::string(1, expected[i].letter) + ":"), expected[i].type) << i;
  }
  EXPECT_EQ(model.GetLogicalDriveStrings(), "C:\\\0D:\\\0X:\\\0Y:\\\0Z:\\\0\0"s);
  // The image file lies on D:, not on the drive it is the disc of.
  EXPECT_EQ(model.GetDriveRootOfPath(image), "D:\\");
  EXPECT_EQ(model.GetDriveType(image), DRIVE_FIXED);
  EXPECT_EQ(model.MapDrivePath("Z:\\a.txt"), "");
  EXPECT_EQ(model.MapDrivePath("D:\\a.txt"), (dir_ / "data" / "a.txt").string());
  const CDriveList list2(model);
  ULONGLONG freeBytes = 1;
  EXPECT_FALSE(list2.GetDiskFreeSpace64("Z:\\", &freeBytes, nullptr));
  EXPECT_EQ(freeBytes, 0u);
  EXPECT_EQ(list2.GetFixedDrives(), (std::vector<std::string>{"C:\\", "D:\\"}));
}

// Mounts go from D: up around the pseudo-drives' letters and stop at Z:.
TEST_F(PseudoDriveModelTest, MountsLeaveThePseudoDrivesTheirLetters) {
  std::string table = "/dev/sda1 / ext4 rw 0 0\n";
  for (int i = 0; i < 30; ++i) {
    const fs::path point = dir_ / ("m" + std::to_string(i));
    fs::create_directories(point);
    table += "/dev/sdx" + std::to_string(i) + " " + point.string() + " ext4 rw 0 0\n";
  }
  std::ofstream(mounts_) << table;
  const CScopedEnv env("CORVALA_EXTRA_RECORDERS", "CD-R=image:/p/a.cue;DVD-R=/p/b.img");
  const CDriveModel model(mounts_, "/nonexistent");
  ASSERT_EQ(model.GetDrives().size(), 24u);  // C:, D: ... X: for 21 mounts, Y:, Z:
  EXPECT_EQ(model.FindDrive('X')->device, "/dev/sdx20");
  EXPECT_EQ(model.FindDrive('Y')->device, "/p/b.img");
  EXPECT_EQ(model.FindDrive('Z')->device, "/p/a.cue");
  for (const DriveInfo& drive : model.GetDrives()) EXPECT_EQ(model.FindDrive(drive.letter), &drive);
}

}  // namespace
