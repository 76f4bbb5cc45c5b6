// The first look at a disc before the DVD reader parses it: the test disc's
// folder is read, and copies whose information files have damaged tables
// are refused with their reason rather than handed to the reader; with the
// damaged file's BUP copy whole, the disc is played from the copy.

#include "components/dvd/dvd_source_kind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "components/dvd/tests/dvd_test_disc.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::TestDvdDisc;
using Bytes = std::vector<unsigned char>;

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t Word(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

std::uint16_t Half(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

void PutWord(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Title set 1's first title program chain (three programs, three cells).
std::size_t FirstTitleChain(const Bytes& b) {
  const std::size_t table = std::size_t{Word(b, 0xCC)} * 2048;
  return table + Word(b, table + 8 + 4);
}

struct Damage {
  const char* name;
  const char* file;
  void (*damage)(Bytes&);
  const char* reason;
};

// Each damage alone makes the navigation read out of bounds, allocate
// gigabytes, free twice or stop the program on an assertion.
const Damage kDamages[] = {
    // An end address of 0xFFFFFFFF: the reader would allocate 4 GB.
    {"end address past the file", "VIDEO_TS.IFO",
     [](Bytes& b) { PutWord(b, std::size_t{Word(b, 0xC4)} * 2048 + 4, 0xFFFFFFFF); },
     "VIDEO_TS.IFO: a table's end lies outside the file"},
    {"more titles than the table holds", "VIDEO_TS.IFO",
     [](Bytes& b) {
       const std::size_t t = std::size_t{Word(b, 0xC4)} * 2048;
       b[t] = 0x7F;
       b[t + 1] = 0xFF;
     },
     "VIDEO_TS.IFO: the title table's count of titles does not fit it"},
    // The reader leaks what it read of the table when a record lies past the file.
    {"title set attributes past the file", "VIDEO_TS.IFO",
     [](Bytes& b) { PutWord(b, std::size_t{Word(b, 0xD0)} * 2048 + 8, 0x00FFFFFF); },
     "VIDEO_TS.IFO: a title set's attributes lie outside the file"},
    // The reader frees the first-play command table twice when its count is out of range.
    {"first-play commands out of range", "VIDEO_TS.IFO",
     [](Bytes& b) {
       const std::size_t chain = Word(b, 0x84);
       b[chain + 0xE4] = 0;
       b[chain + 0xE5] = 0xEC;
       const unsigned char counts[8] = {0x5D, 0x01, 0, 0, 0, 0, 0, 0x0F};
       for (int i = 0; i < 8; ++i) b[chain + 0xEC + i] = counts[i];
     },
     "VIDEO_TS.IFO: the command table of the first-play program chain holds 23809 commands, more than 255"},
    {"table sector past the file", "VIDEO_TS.IFO", [](Bytes& b) { PutWord(b, 0xC4, 0x00FFFFFF); },
     "VIDEO_TS.IFO: a table lies outside the file"},
    {"title in a title set that is not there", "VIDEO_TS.IFO",
     [](Bytes& b) { b[std::size_t{Word(b, 0xC4)} * 2048 + 8 + 6] = 7; },
     "VIDEO_TS.IFO: title 1 lies in a title set that is not there"},
    // The navigation plays the cell a program names without looking.
    {"program map past the cells", "VTS_01_0.IFO",
     [](Bytes& b) {
       const std::size_t chain = FirstTitleChain(b);
       b[chain + Half(b, chain + 0xE6) + 2] = 9;
     },
     "VTS_01_0.IFO: the program map of program chain 1 of the titles names cell 9 for program 3"},
    {"part of a title in a chain that is not there", "VTS_01_0.IFO",
     [](Bytes& b) {
       const std::size_t parts = std::size_t{Word(b, 0xC8)} * 2048;
       b[parts + Word(b, parts + 8) + 1] = 5;
     },
     "VTS_01_0.IFO: title 1 of the part-of-title table names a program that is not there"},
    // A jump to a title is allowed from the manager only.
    {"jump to a title from a title", "VTS_01_0.IFO",
     [](Bytes& b) {
       const std::size_t chain = FirstTitleChain(b);
       const std::size_t command = chain + Half(b, chain + 0xE4) + 8;
       const unsigned char jump[8] = {0x30, 0x02, 0, 0, 0, 0x01, 0, 0};
       for (int i = 0; i < 8; ++i) b[command + i] = jump[i];
     },
     "VTS_01_0.IFO: titles, program chain 1: post-command 1 jumps to a title from outside the manager"},
    // The chapter menu's chain (no cells) links to itself: the navigation
    // would go round it for ever inside a block read.
    {"menu chain linking to itself", "VTS_01_0.IFO",
     [](Bytes& b) {
       const std::size_t units = std::size_t{Word(b, 0xD0)} * 2048;
       const std::size_t chains = units + Word(b, units + 8 + 4);
       const std::size_t chain = chains + Word(b, chains + 8 + 8 + 4);
       b[chain + Half(b, chain + 0xE4) + 8 + 7] = 2;
     },
     "VTS_01_0.IFO: menu language 1: program chain 2 goes round chains without cells for ever"},
    {"cell in an angle block that did not start", "VTS_01_0.IFO",
     [](Bytes& b) {
       const std::size_t chain = FirstTitleChain(b);
       b[chain + Half(b, chain + 0xE8)] = 0x90;
     },
     "VTS_01_0.IFO: cell 1 of program chain 1 of the titles lies in an angle block that did not start"},
    {"display aspect of neither 4:3 nor 16:9", "VTS_01_0.IFO", [](Bytes& b) { b[0x200] = static_cast<unsigned char>(b[0x200] | 0x04); },
     "VTS_01_0.IFO: the titles' video has a display aspect that is neither 4:3 nor 16:9"},
    // An end address before the table's own header: the reader allocates
    // (size_t) -1 bytes.
    {"VOBU address map ending before its header", "VTS_01_0.IFO",
     [](Bytes& b) { PutWord(b, std::size_t{Word(b, 0xE4)} * 2048, 2); },
     "VTS_01_0.IFO: a table's end lies outside the file"},
};

class DvdSourceKind : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestDvdDisc().Made()) GTEST_SKIP() << TestDvdDisc().why;
    work = corvala::testing::MakeTempDir("dvd_kind");
  }
  // A copy of the test disc's folder with `file` damaged; without its BUP
  // copy unless `keepBackup`.
  fs::path DamagedCopy(const Damage& d, bool keepBackup) {
    const fs::path root = work / (std::string(d.name) + (keepBackup ? " with backup" : ""));
    fs::create_directories(root);
    fs::copy(TestDvdDisc().folder / "VIDEO_TS", root / "VIDEO_TS", fs::copy_options::recursive);
    Bytes bytes = ReadAll(root / "VIDEO_TS" / d.file);
    d.damage(bytes);
    WriteAll(root / "VIDEO_TS" / d.file, bytes);
    if (!keepBackup) fs::remove(root / "VIDEO_TS" / (std::string(d.file).substr(0, 8) + ".BUP"));
    return root;
  }
  fs::path work;
};

TEST_F(DvdSourceKind, DamagedTablesAreRefusedWithTheirReason) {
  std::string reason = "unset";
  EXPECT_TRUE(IsReadableDvdVideo(TestDvdDisc().folder.string(), &reason));
  EXPECT_EQ(reason, "");
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    const fs::path root = DamagedCopy(d, false);
    reason.clear();
    EXPECT_FALSE(IsReadableDvdVideo(root.string(), &reason));
    EXPECT_EQ(reason, d.reason);
    EXPECT_EQ(ClassifyDvdPath(root.string(), work.string(), nullptr), kDvdSourceNone);
  }
}

TEST_F(DvdSourceKind, ADamagedFileWithAWholeBackupIsReadFromTheBackup) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    const fs::path root = DamagedCopy(d, true);
    std::string reason = "unset";
    EXPECT_TRUE(IsReadableDvdVideo(root.string(), &reason));
    EXPECT_EQ(reason, "");
    // The navigation is handed a folder whose damaged file is the copy's
    // bytes and whose other files are the disc's.
    std::string nav;
    ASSERT_EQ(ClassifyDvdPath(root.string(), work.string(), &nav), kDvdSourceParentFolder);
    ASSERT_NE(nav, root.string());
    const fs::path backup = root / "VIDEO_TS" / (std::string(d.file).substr(0, 8) + ".BUP");
    EXPECT_EQ(ReadAll(fs::path(nav) / "VIDEO_TS" / d.file), ReadAll(backup));
    EXPECT_NE(ReadAll(fs::path(nav) / "VIDEO_TS" / d.file), ReadAll(root / "VIDEO_TS" / d.file));
    EXPECT_EQ(ReadAll(fs::path(nav) / "VIDEO_TS" / backup.filename()), ReadAll(backup));
    for (const char* other : {"VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_02_1.VOB"}) {
      if (std::string(other) != d.file) {
        EXPECT_EQ(ReadAll(fs::path(nav) / "VIDEO_TS" / other), ReadAll(root / "VIDEO_TS" / other));
      }
    }
    // Checked again (as the windows do on every change), the folder and
    // its links stay as they were.
    const auto made = fs::last_write_time(fs::path(nav) / "VIDEO_TS");
    std::string again;
    EXPECT_EQ(ClassifyDvdPath(root.string(), work.string(), &again), kDvdSourceParentFolder);
    EXPECT_EQ(again, nav);
    EXPECT_EQ(fs::last_write_time(fs::path(nav) / "VIDEO_TS"), made);
    // With the copy damaged as well, the disc is refused.
    Bytes bytes = ReadAll(backup);
    d.damage(bytes);
    WriteAll(backup, bytes);
    reason.clear();
    EXPECT_FALSE(IsReadableDvdVideo(root.string(), &reason));
    EXPECT_EQ(reason, d.reason);
  }
}

// The reader takes a file's BUP copy on its own whenever it finds fault
// with the IFO: with the IFO whole and its copy damaged, the navigation is
// handed a folder in which both names hold the IFO's checked bytes.
TEST_F(DvdSourceKind, AWholeFileWithADamagedBackupIsReadUnderBothNames) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    const fs::path root = work / (std::string(d.name) + " backup damaged");
    fs::create_directories(root);
    fs::copy(TestDvdDisc().folder / "VIDEO_TS", root / "VIDEO_TS", fs::copy_options::recursive);
    const fs::path backup = root / "VIDEO_TS" / (std::string(d.file).substr(0, 8) + ".BUP");
    Bytes bytes = ReadAll(backup);
    d.damage(bytes);
    WriteAll(backup, bytes);
    std::string nav;
    ASSERT_EQ(ClassifyDvdPath(root.string(), work.string(), &nav), kDvdSourceParentFolder);
    ASSERT_NE(nav, root.string());
    const Bytes whole = ReadAll(root / "VIDEO_TS" / d.file);
    EXPECT_EQ(ReadAll(fs::path(nav) / "VIDEO_TS" / d.file), whole);
    EXPECT_EQ(ReadAll(fs::path(nav) / "VIDEO_TS" / backup.filename()), whole);
    EXPECT_EQ(ReadAll(fs::path(nav) / "VIDEO_TS" / "VTS_02_1.VOB"), ReadAll(root / "VIDEO_TS" / "VTS_02_1.VOB"));
  }
}

}  // namespace
