// Active.abm, Collection.cfg and Age.cfg: hand-made files byte for byte,
// round trips and damaged files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/storage/age_list.h"
#include "library/storage/album_list.h"
#include "library/storage/collection_config.h"
#include "library/storage/tests/storage_test_support.h"
#include "testing/test_support.h"

using storage_test::Bytes;
namespace fs = std::filesystem;

namespace {

// The binary flag keeps newline bytes as given, and opening truncates an earlier file, so a loop
// of cases can reuse one name. The stream closes on return, so the bytes are on disk before a
// caller loads them.
std::string WriteCompanionFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// Members not set here stay zero, the day of week included. Whole-structure comparisons and
// written bytes therefore have known values.
SYSTEMTIME BirthDate(int y, int m, int d) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  return t;
}

}  // namespace

TEST(AlbumList, WritesTheDocumentedBytes) {
  const fs::path folder = corvala::testing::MakeTempDir("album");
  CAlbumList list((folder / kAlbumListFileName).string());
  list.SetState({{5, 12}, {264, 3}}, 7, 9, 2);
  ASSERT_TRUE(list.Save());
  Bytes expected;
  // Nine 32-bit integers: one entry, two pairs in its key, the pairs 5/12 and 264/3, then the
  // three state values 7, 9 and 2.
  for (int v : {1, 2, 5, 12, 264, 3, 7, 9, 2}) expected.I32(v);
  EXPECT_EQ(corvala::testing::ReadFileBytes(folder / kAlbumListFileName), expected.data);

  // Saving into a folder names the file there.
  const fs::path other = corvala::testing::MakeTempDir("album2");
  ASSERT_TRUE(list.Save(other.string()));
  EXPECT_EQ(corvala::testing::ReadFileBytes(other / kAlbumListFileName), expected.data);
}

TEST(AlbumList, LoadsStatesAndStopsAtDamage) {
  const fs::path folder = corvala::testing::MakeTempDir("albumload");
  Bytes good;
  good.I32(2);
  // Key numbers are cut to their low 16 bits: 0x10005 becomes 5 and 0xFFFF0007 becomes 7, so this
  // entry is found under {5, 7}. Its state values are 1, 2 and 3.
  good.I32(1).I32(0x10005).I32(0xFFFF0007).I32(1).I32(2).I32(3);  // high bits ignored
  good.I32(2).I32(1).I32(1).I32(2).I32(2).I32(4).I32(5).I32(-1);
  CAlbumList list(WriteCompanionFile(folder / "a.abm", good));
  ASSERT_TRUE(list.Load());
  std::int32_t v1 = 0, v2 = 0, layout = 0;
  ASSERT_TRUE(list.GetState({{5, 7}}, &v1, &v2, &layout));
  EXPECT_EQ(v1, 1);
  EXPECT_EQ(layout, 3);
  ASSERT_TRUE(list.GetState({{1, 1}, {2, 2}}, &v1, &v2, &layout));
  EXPECT_EQ(layout, -1);
  v1 = 77;
  // {1, 1} is just the first pair of a stored key. A key must match whole, and a miss leaves the
  // caller's outputs as they were.
  EXPECT_FALSE(list.GetState({{1, 1}}, &v1, nullptr, nullptr));
  EXPECT_EQ(v1, 77);

  struct Case {
    const char* name;
    Bytes bytes;
    int entriesKept;
  };
  std::vector<Case> cases;
  // A negative count, like a count that cannot be read, is refused before the old entries are
  // dropped, so both entries set beforehand remain. Once a count is accepted the old ones go, and
  // entries read before the damage stay.
  cases.push_back({"negative count", Bytes().I32(-1), 2});
  cases.push_back({"count past the data", Bytes().I32(1000000).I32(1), 0});
  // Two entries are announced. The first is whole: one pair 1/1 and three zeros. The second has a
  // key of length 0, which stops the load with one entry kept.
  Bytes empty = Bytes().I32(2).I32(1).I32(1).I32(1).I32(0).I32(0).I32(0).I32(0);
  cases.push_back({"empty key", empty, 1});
  Bytes huge = Bytes().I32(1).I32(0x7FFFFFFF).I32(1).I32(1).I32(0).I32(0).I32(0);
  cases.push_back({"key length past the data", huge, 0});
  Bytes cut = good;
  // Two bytes less leave the last state value of the second entry incomplete, so just the first
  // entry survives.
  cut.data.resize(cut.size() - 2);
  cases.push_back({"cut short", cut, 1});
  cases.push_back({"empty file", Bytes(), 2});
  for (const auto& c : cases) {
    CAlbumList damaged(WriteCompanionFile(folder / "d.abm", c.bytes));
    // Two entries with different keys are put in before loading, so a final count of 2 shows an
    // untouched list and 0 a cleared one.
    damaged.SetState({{9, 9}}, 0, 0, 0);
    damaged.SetState({{8, 8}}, 0, 0, 0);
    EXPECT_FALSE(damaged.Load()) << c.name;
    EXPECT_EQ(damaged.GetCount(), c.entriesKept) << c.name;
  }
  CAlbumList missing((folder / "none.abm").string());
  EXPECT_FALSE(missing.Load());
}

TEST(CollectionConfig, ReadsCollectionsAndSkipsTooManyLevels) {
  const fs::path folder = corvala::testing::MakeTempDir("collection");
  const fs::path path = folder / "Collection.cfg";
  std::ofstream(path) << "[Default]\nCollectionNumber=4\n"
                         "[Collection0]\nLevels=2\nName=By year\nField1=2\nField2=264\nUserDefine=1\n"
                         "[Collection1]\nLevels=8\nName=Too deep\n"
                         "[Collection2]\nLevels=7\nField7=5\n"
                         "[Collection3]\nLevels=-3\n";
  CCollectionConfig config;
  config.Load(path.string(), nullptr, nullptr);
  // Sections with 8 and -3 levels are dropped and 7 is accepted. Kept ones are numbered without
  // gaps, so Collection2 is found at index 1.
  ASSERT_EQ(config.GetCount(), 2);
  const CCollectionRecord* first = config.GetCollection(0);
  EXPECT_EQ(first->m_name, "By year");
  EXPECT_EQ(first->m_levelCount, 2);
  EXPECT_EQ(first->m_fields[1], 264);
  EXPECT_EQ(first->m_userDefined, 1);
  const CCollectionRecord* second = config.GetCollection(1);
  // A section without a Name gets this default. Field numbers in the file start at 1, so Field7 is
  // stored in m_fields[6].
  EXPECT_EQ(second->m_name, "Collection");
  EXPECT_EQ(second->m_fields[6], 5);
  EXPECT_EQ(config.GetCollection(2), nullptr);
}

TEST(CollectionConfig, AHugeCountReadsAtMostTheCollectionLimit) {
  const fs::path folder = corvala::testing::MakeTempDir("collection");
  const fs::path path = folder / "Collection.cfg";
  std::ofstream(path) << "[Default]\nCollectionNumber=2000000000\n[Collection0]\nLevels=1\nField1=3\n";
  CCollectionConfig config;
  config.Load(path.string(), nullptr, nullptr);
  // Just one section exists, yet the count reaches the limit: absent sections still give records,
  // and the cap alone ends the reading.
  EXPECT_EQ(config.GetCount(), kMaxCollections);
  EXPECT_EQ(config.GetCollection(0)->m_fields[0], 3);
}

TEST(AgeList, EmptyListIsFourZeroBytesAndPersonsRoundTrip) {
  const fs::path folder = corvala::testing::MakeTempDir("age");
  const std::string path = (folder / "Age.cfg").string();
  CAgeList list(path);
  ASSERT_TRUE(list.Save());
  EXPECT_EQ(corvala::testing::ReadFileBytes(path), (std::vector<std::uint8_t>{0, 0, 0, 0}));

  SYSTEMTIME birth = BirthDate(2004, 1, 31);
  birth.wDayOfWeek = 6;
  list.Add("Ann", birth);
  ASSERT_TRUE(list.Save());
  Bytes expected;
  expected.I32(1).Counted("Ann");
  // The date is stored as eight 16-bit words in SYSTEMTIME order, so the day of week (6, a
  // Saturday) comes before the day of the month.
  for (int v : {2004, 1, 6, 31, 0, 0, 0, 0}) expected.U16(v);
  EXPECT_EQ(corvala::testing::ReadFileBytes(path), expected.data);

  CAgeList back(path);
  ASSERT_EQ(back.Load(), 1);
  EXPECT_EQ(back.GetEntry(0)->m_name, "Ann");
  EXPECT_EQ(back.GetBirthDate(0), birth);
  EXPECT_EQ(back.GetBirthDate(5), SYSTEMTIME{});
}

// A damaged file empties the list, even of an entry added before the load. A file that is not
// there also returns 0 but leaves the list alone, so the return value cannot tell the two apart.
TEST(AgeList, DamagedFilesGiveAnEmptyList) {
  const fs::path folder = corvala::testing::MakeTempDir("agedamage");
  Bytes good;
  good.I32(1).Counted("Bob").Zeros(16);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"negative count", Bytes().I32(-2)});
  cases.push_back({"count past the data", Bytes().I32(100000).Counted("x").Zeros(16)});
  Bytes cut = good;
  cut.data.resize(cut.size() - 3);
  cases.push_back({"date cut short", cut});
  // The name claims 500 bytes while 20 follow.
  Bytes longName = Bytes().I32(1).U16(500).Zeros(20);
  cases.push_back({"name past the data", longName});
  for (const auto& c : cases) {
    CAgeList list(WriteCompanionFile(folder / "Age.cfg", c.bytes));
    list.Add("kept?", BirthDate(2000, 1, 1));
    EXPECT_EQ(list.Load(), 0) << c.name;
    EXPECT_EQ(list.GetCount(), 0) << c.name;
  }
  CAgeList missing((folder / "none.cfg").string());
  missing.Add("kept", BirthDate(2000, 1, 1));
  EXPECT_EQ(missing.Load(), 0);
  EXPECT_EQ(missing.GetCount(), 1);
}
