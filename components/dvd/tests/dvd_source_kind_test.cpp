// The first look at a disc before the DVD reader parses it: the test disc's
// folder is read, and copies whose video manager has a damaged title table
// are refused with their reason rather than handed to the reader.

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

std::vector<unsigned char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t Word(const std::vector<unsigned char>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void PutWord(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

TEST(DvdSourceKind, TablesOutsideTheManagerFileAreRefusedWithTheirReason) {
  const auto& disc = TestDvdDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  std::string reason = "unset";
  EXPECT_TRUE(IsReadableDvdVideo(disc.folder.string(), &reason));
  EXPECT_EQ(reason, "");

  const std::vector<unsigned char> good = ReadAll(disc.folder / "VIDEO_TS" / "VIDEO_TS.IFO");
  ASSERT_GE(good.size(), 4096u);
  const std::size_t table = std::size_t{Word(good, 0xC4)} * 2048;  // the title table
  ASSERT_GT(table, 0u);
  ASSERT_LT(table + 8, good.size());
  ASSERT_GT(Word(good, 0xD0), 0u);  // the title sets' attribute table
  ASSERT_GT(Word(good, 0x84), 0u);  // the first-play program chain
  ASSERT_LT(std::size_t{Word(good, 0x84)} + 0xEC + 8, good.size());
  ASSERT_LT(std::size_t{Word(good, 0xD0)} * 2048 + 12, good.size());
  const struct {
    const char* name;
    void (*damage)(std::vector<unsigned char>&, std::size_t);
    const char* reason;
  } cases[] = {
      // An end address of 0xFFFFFFFF: the reader would allocate 4 GB.
      {"end address past the file", [](std::vector<unsigned char>& b, std::size_t t) { PutWord(b, t + 4, 0xFFFFFFFF); },
       "VIDEO_TS.IFO: a table's end lies outside the file"},
      {"more titles than the table holds",
       [](std::vector<unsigned char>& b, std::size_t t) {
         b[t] = 0x7F;
         b[t + 1] = 0xFF;
       },
       "VIDEO_TS.IFO: the title table's count of titles does not fit it"},
      // The reader leaks what it read of the table when a record lies past the file.
      {"title set attributes past the file",
       [](std::vector<unsigned char>& b, std::size_t) { PutWord(b, std::size_t{Word(b, 0xD0)} * 2048 + 8, 0x00FFFFFF); },
       "VIDEO_TS.IFO: a title set's attributes lie outside the file"},
      // The reader frees the first-play command table twice when its count is out of range.
      {"first-play commands out of range",
       [](std::vector<unsigned char>& b, std::size_t) {
         const std::size_t chain = Word(b, 0x84);
         b[chain + 0xE4] = 0;
         b[chain + 0xE5] = 0xEC;
         const unsigned char counts[8] = {0x5D, 0x01, 0, 0, 0, 0, 0, 0x0F};
         for (int i = 0; i < 8; ++i) b[chain + 0xEC + i] = counts[i];
       },
       "VIDEO_TS.IFO: the first-play command table holds 23809 commands, more than 255 or past the file"},
      {"table sector past the file", [](std::vector<unsigned char>& b, std::size_t) { PutWord(b, 0xC4, 0x00FFFFFF); },
       "VIDEO_TS.IFO: a table lies outside the file"},
  };
  const fs::path work = corvala::testing::MakeTempDir("dvd_kind");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = work / c.name;
    fs::create_directories(root);
    fs::copy(disc.folder / "VIDEO_TS", root / "VIDEO_TS", fs::copy_options::recursive);
    std::vector<unsigned char> bad = good;
    c.damage(bad, table);
    WriteAll(root / "VIDEO_TS" / "VIDEO_TS.IFO", bad);
    reason.clear();
    EXPECT_FALSE(IsReadableDvdVideo(root.string(), &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(ClassifyDvdPath(root.string(), work.string(), nullptr), kDvdSourceNone);
  }
}

}  // namespace
