// Floppy images and drives: mkfs.fat floppies of 1.44 and 2.88 MB and a
// 360 KB file as the floppies in A: and B:, their types, a byte-exact copy,
// a floppy another program holds, the default boot image of the build.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "burning/jobs/boot_image.h"
#include "burning/jobs/floppy_drives.h"
#include "burning/jobs/floppy_image.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file unformatted; one that cannot be opened gives an empty string.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FloppyTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = corvala::testing::MakeTempDir("floppy"); }
  void TearDown() override { ::unsetenv("CORVALA_EXTRA_FLOPPIES"); }
  // Makes a FAT12 image of kb blocks of 1024 bytes, so 1440 gives 1474560 bytes. The -C switch
  // creates the file itself, so the name should be new in the folder.
  fs::path Fat(const std::string& name, int kb) {
    const fs::path path = dir / name;
    const std::string command = "mkfs.fat -C -F 12 " + path.string() + " " + std::to_string(kb) + " >/dev/null 2>&1";
    // mkfs.fat often sits in an sbin folder that is not on a user's path.
    EXPECT_EQ(std::system(("PATH=$PATH:/usr/sbin:/sbin " + command).c_str()), 0);
    return path;
  }
  // Fills both drives at once and replaces whatever was in them before.
  void Insert(const fs::path& a, const fs::path& b) {
    ::setenv("CORVALA_EXTRA_FLOPPIES", ("A=" + a.string() + ";B=" + b.string()).c_str(), 1);
  }
  fs::path dir;
};

TEST_F(FloppyTest, TypesOfTheFloppiesInTheDrives) {
  const fs::path f144 = Fat("a.img", 1440);
  const fs::path f288 = Fat("b.img", 2880);
  const fs::path f360 = dir / "c.img";
  std::ofstream(f360).close();
  // 360 * 1024 bytes of zeros with no file system, so the type expected below can only come from
  // the size.
  fs::resize_file(f360, 368640);
  Insert(f144, f288);
  EXPECT_EQ(GetFloppyType(1), 5);
  EXPECT_EQ(GetFloppyType(2), 6);
  // Drives count from 1 for A:, and 3 has no floppy behind it.
  EXPECT_EQ(GetFloppyType(3), -1);
  Insert(f360, dir / "none.img");
  EXPECT_EQ(GetFloppyType(1), 1);
  EXPECT_EQ(GetFloppyType(2), -1);  // no medium
  const std::string strings = FloppyLogicalDriveStrings();
  // The explicit length 8 keeps the embedded NULs; without it the literal would end after the
  // first drive.
  EXPECT_EQ(strings.substr(0, 8), std::string("A:\\\0B:\\\0", 8));
  const struct {
    std::uint64_t bytes;
    int type;
  } sizes[] = {{1228800, 0}, {368640, 1}, {327680, 2}, {184320, 3}, {163840, 4},
               {1474560, 5}, {2949120, 6}, {737280, 8}, {1000000, -1}};
  for (const auto& s : sizes) EXPECT_EQ(FloppyTypeOfSize(s.bytes), s.type) << s.bytes;
}

TEST_F(FloppyTest, ImageEqualsTheFloppy) {
  const fs::path f144 = Fat("a.img", 1440);
  const fs::path f288 = Fat("b.img", 2880);
  // Something on the floppy besides the file system.
  std::fstream(f144, std::ios::in | std::ios::out | std::ios::binary).seekp(700000) << "payload";
  Insert(f144, f288);
  CFloppyImage image;
  // A missing source or target is refused, and the refused call leaves no file behind.
  EXPECT_FALSE(image.CreateImage("", (dir / "x.img").string()));
  EXPECT_FALSE(image.CreateImage("A:", ""));
  EXPECT_FALSE(fs::exists(dir / "x.img"));
  ASSERT_TRUE(image.CreateImage("A:", (dir / "BOOT.img").string()));
  EXPECT_EQ(Bytes(dir / "BOOT.img"), Bytes(f144));
  // Writes over the smaller image of A:, so the target must end up with exactly the contents of
  // B:.
  ASSERT_TRUE(image.CreateImage("B:", (dir / "BOOT.img").string()));
  EXPECT_EQ(Bytes(dir / "BOOT.img"), Bytes(f288));
  EXPECT_EQ(BootEmulationOfImage((dir / "BOOT.img").string()), kBootFloppy288);
}

TEST_F(FloppyTest, FloppyHeldByAnotherProgramFails) {
  const fs::path f144 = Fat("a.img", 1440);
  Insert(f144, f144);
  const int holder = ::open(f144.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // A flock lock belongs to the open file, not the process, so this second descriptor stands in
  // for another program.
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  CFloppyImage image;
  EXPECT_FALSE(image.CreateImage("A:", (dir / "BOOT.img").string()));
  ::close(holder);
  // Closing the holder dropped its lock, and the same call now succeeds.
  EXPECT_TRUE(image.CreateImage("A:", (dir / "BOOT.img").string()));
}

TEST_F(FloppyTest, DefaultBootImageOfTheBuild) {
  // The image is looked for relative to the test program: two folders up, then bin/BootImg.
  const fs::path boot = corvala::testing::SelfExecutable().parent_path().parent_path() / "bin" / "BootImg" / "boot.img";
  ASSERT_TRUE(fs::exists(boot)) << boot;
  EXPECT_EQ(fs::file_size(boot), 1474560u);
  EXPECT_EQ(BootEmulationOfImage(boot.string()), kBootFloppy144);
  const std::string bytes = Bytes(boot);
  // The message must lie within the first 512 bytes, the boot sector.
  EXPECT_NE(bytes.substr(0, 512).find("not a bootable disk"), std::string::npos);
}

}  // namespace
