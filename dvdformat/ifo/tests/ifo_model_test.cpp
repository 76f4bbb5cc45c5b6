// The IFO file models on discs made by dvdauthor: parsed and rebuilt
// without a selection they give the source's bytes back, and libdvdread
// reads the rebuilt files (also with the menus removed) to the same
// structure; the management fields, the first-play title, the built
// windows, the queries and the refusals of damaged images.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dvdformat/ifo/tests/dvdread_view.h"
#include "dvdformat/ifo/tests/ifo_test_disc.h"
#include "dvdformat/ifo/tests/ifo_test_tables.h"
#include "dvdformat/ifo/vmg_ifo.h"
#include "dvdformat/ifo/vts_ifo.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::ifo::Bytes;
using corvala::testing::DvdReadView;
using corvala::testing::IfoMenuDisc;
using corvala::testing::IfoPlainNtscDisc;
using corvala::testing::LinkVobs;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;
using corvala::testing::ifo::Hex;

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// disk before libdvdread opens it.
void WriteFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<long>(size));
}

std::string VtsName(int set, const char* ext) {
  char name[32];
  std::snprintf(name, sizeof name, "VTS_%02d_0.%s", set, ext);
  return name;
}

// The first byte where two files differ, for the failure message. The last
// sector of the set (0x00C) is the copy's own layout: dvdauthor may leave
// room after an IFO without menus that the rebuilt set does not keep.
std::string FirstDifference(Bytes a, Bytes b) {
  // Both files were taken by value, so clearing bytes 12 to 15 leaves the caller's data alone.
  for (Bytes* file : {&a, &b}) {
    if (file->size() >= 16) std::memset(file->data() + 12, 0, 4);
  }
  // Sizes are compared first, so the loop below can index both files with one bound.
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      // Byte 2058, for example, is reported as sector 1 +10.
      return "byte " + std::to_string(i) + " (sector " + std::to_string(i / 2048) + " +" + std::to_string(i % 2048) +
             "): " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    }
  }
  return "";
}

// The disc is held as a function, not a reference, so it is requested when a test runs and not
// while the parameters are registered.
struct DiscCase {
  const char* name;
  const corvala::testing::IfoTestDisc& (*disc)();
  int titleSets;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would show the struct
// as raw bytes.
void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

class IfoRebuild : public ::testing::TestWithParam<DiscCase> {};

TEST_P(IfoRebuild, WithoutSelectionGivesTheSourceBytesAndTheSameStructure) {
  const auto& disc = GetParam().disc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const int sets = GetParam().titleSets;
  const fs::path copy = MakeTempDir("rebuilt") / "VIDEO_TS";
  fs::create_directories(copy);
  // Build is given no capacity, so the buffer must have the full kIfoBuildSize; n then says how
  // much of it is the file.
  Bytes built(kIfoBuildSize);

  const Bytes vmgSource = ReadFileBytes(disc.videoTs / "VIDEO_TS.IFO");
  CVmgIfo vmg;
  ASSERT_TRUE(vmg.Parse(vmgSource.data(), vmgSource.size()));
  EXPECT_EQ(vmg.GetTitleSetCount(), sets);
  std::size_t n = vmg.Build(built.data(), 0);
  ASSERT_NE(n, 0u);
  EXPECT_EQ(FirstDifference(Bytes(built.begin(), built.begin() + static_cast<long>(n)), vmgSource), "") << "VIDEO_TS.IFO";
  // The flag chooses the file that is measured: false the parsed source, true the one Build would
  // write.
  EXPECT_EQ(vmg.GetSectorCount(false, 0), vmgSource.size() / 2048);
  EXPECT_EQ(vmg.GetSectorCount(true, 0), n / 2048);
  WriteFile(copy / "VIDEO_TS.IFO", built.data(), n);
  WriteFile(copy / "VIDEO_TS.BUP", built.data(), n);

  for (int set = 1; set <= sets; ++set) {
    const Bytes source = ReadFileBytes(disc.videoTs / VtsName(set, "IFO"));
    CVtsIfo vts;
    ASSERT_TRUE(vts.Parse(source.data(), source.size(), false));
    n = vts.Build(built.data());
    ASSERT_NE(n, 0u);
    EXPECT_EQ(FirstDifference(Bytes(built.begin(), built.begin() + static_cast<long>(n)), source), "") << VtsName(set, "IFO");
    WriteFile(copy / VtsName(set, "IFO"), built.data(), n);
    WriteFile(copy / VtsName(set, "BUP"), built.data(), n);
  }
  // This has to follow the writes above, because LinkVobs fills in just the names that are still
  // missing.
  LinkVobs(disc.videoTs, copy);
  const std::string before = DvdReadView(disc.videoTs, sets);
  // Two folders that both fail to open would give equal empty texts, so the source's view must
  // hold something before it is compared.
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(DvdReadView(copy, sets), before);
}

INSTANTIATE_TEST_SUITE_P(Discs, IfoRebuild,
                         ::testing::Values(DiscCase{"MenuDisc", IfoMenuDisc, 2}, DiscCase{"NtscDisc", IfoPlainNtscDisc, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The range is not checked: from + n must not pass the end of b.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t n) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

TEST(VmgModel, ManagementFieldsQueriesFirstPlayTitleAndWindows) {
  const auto& disc = IfoMenuDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const Bytes source = ReadFileBytes(disc.videoTs / "VIDEO_TS.IFO");
  CVmgIfo vmg;
  // Before the first Parse the model answers zero to queries and Build refuses with 0.
  EXPECT_EQ(vmg.GetTitleCount(), 0);
  EXPECT_EQ(vmg.GetSectorCount(false, 0), 0u);
  Bytes built(kIfoBuildSize);
  EXPECT_EQ(vmg.Build(built.data(), 0), 0u);
  ASSERT_TRUE(vmg.Parse(source.data(), source.size()));
  EXPECT_EQ(vmg.GetTitleSetCount(), 2);
  EXPECT_EQ(vmg.GetTitleCount(), 3);
  EXPECT_EQ(vmg.GetVolumeCount(), 1);
  EXPECT_EQ(vmg.GetVolumeNumber(), 1);
  // The two bytes are joined low byte first, unlike the big-endian numbers of an IFO: 00 11 is
  // expected as 0x1100.
  EXPECT_EQ(vmg.GetVersion(), source[0x20] | (source[0x21] << 8));
  // Index t - 1 describes title t: title 2 is the second title of set 1 and has 2 chapters.
  const int sets[] = {1, 1, 2}, inSet[] = {1, 2, 1}, chapters[] = {3, 2, 2};
  for (int t = 1; t <= 3; ++t) {
    EXPECT_EQ(vmg.GetTitleSetOfTitle(t), sets[t - 1]) << t;
    EXPECT_EQ(vmg.GetTitleInSet(t), inSet[t - 1]) << t;
    EXPECT_EQ(vmg.GetChapterCount(t), chapters[t - 1]) << t;
    EXPECT_EQ(vmg.GetAngleCount(t), 1) << t;
    EXPECT_EQ(vmg.FindTitle(sets[t - 1], inSet[t - 1]), t);
  }
  // The disc has 3 titles and 2 sets, so these numbers name nothing; the queries then answer fixed
  // defaults, and FindTitle answers 0.
  EXPECT_EQ(vmg.GetTitleType(4), 0x15);
  EXPECT_EQ(vmg.GetAngleCount(4), 1);
  EXPECT_EQ(vmg.GetChapterCount(0), 0);
  EXPECT_EQ(vmg.FindTitle(3, 1), 0);
  EXPECT_EQ(vmg.FindTitle(0, 1), 0);
  const std::uint32_t start2 = vmg.GetTitleSetStart(2);
  EXPECT_GT(start2, vmg.GetTitleSetStart(1));
  EXPECT_EQ(vmg.GetTvSystem(), 1);  // PAL
  EXPECT_GT(vmg.GetMenuVobSectorCount(), 0u);
  vmg.SetTitleSetStart(2, start2 + 100);
  EXPECT_EQ(vmg.GetTitleSetStart(2), start2 + 100);
  // The old start is put back so that the files built below are not affected.
  vmg.SetTitleSetStart(2, start2);
  EXPECT_FALSE(vmg.ClearTitleSetMenuAttributes(3));
  EXPECT_FALSE(vmg.ClearTitleSetMenuAttributes(0));

  // First-play title 3: the JumpTT chain at 1,024.
  const std::size_t n = vmg.Build(built.data(), 3);
  ASSERT_GT(n, 2048u);
  EXPECT_EQ(IfoGet32(built.data() + 0x084), 1024u);
  // The end address counts from 0: the command table starts at 236 in the chain, its header takes
  // 8 bytes and the one command 8 more, so the last byte is 1024 + 251 = 1275.
  EXPECT_EQ(IfoGet32(built.data() + 0x080), 1275u);
  // The sixth byte of the command is the title number passed to Build.
  EXPECT_EQ(Hex(built.data() + 1024 + 244, 8), "30 02 00 00 00 03 00 00");
  EXPECT_EQ(Hex(built.data() + 1024 + 0xE4, 2), "00 EC");
  // One pre command, no post or cell commands, and an end address of 15 for the 16 bytes of the
  // table.
  EXPECT_EQ(Hex(built.data() + 1024 + 0xEC, 8), "00 01 00 00 00 00 00 0F");
  EXPECT_EQ(built[1024 + 7], 0xC0);
  EXPECT_EQ(IfoGet32(built.data() + 0x01C) + 1, n / 2048);

  // Windows of the built file.
  const Bytes whole(built.begin(), built.begin() + static_cast<long>(n));
  Bytes window(4096, 0xEE);
  // The last argument is the first-play title again; it must match the Build call for the windows
  // to equal its bytes.
  EXPECT_EQ(vmg.ReadBuilt(1000, 100, window.data(), 3), 100u);
  EXPECT_EQ(Slice(window, 0, 100), Slice(whole, 1000, 100));
  // A window that runs past the end is cut short: 10 of the 100 bytes are left here, and none when
  // it starts at n.
  EXPECT_EQ(vmg.ReadBuilt(n - 10, 100, window.data(), 3), 10u);
  EXPECT_EQ(Slice(window, 0, 10), Slice(whole, n - 10, 10));
  EXPECT_EQ(vmg.ReadBuilt(n, 100, window.data(), 3), 0u);
  EXPECT_EQ(vmg.GetSectorCount(true, 3), n / 2048);

  // Another identifier or a damaged image: refused, the model kept.
  Bytes vts = ReadFileBytes(disc.videoTs / "VTS_01_0.IFO");
  EXPECT_FALSE(vmg.Parse(vts.data(), vts.size()));
  Bytes lower = source;
  // The 12-byte identifier is matched without regard to case. A second model parses it, so vmg
  // still holds the source for the checks below.
  for (int i = 0; i < 12; ++i) lower[i] = static_cast<std::uint8_t>(std::tolower(lower[i]));
  CVmgIfo other;
  EXPECT_TRUE(other.Parse(lower.data(), lower.size()));
  struct Damage {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  };
  // Each entry changes one byte of a big-endian field. 0x0C7 is the low byte of the sector pointer
  // at 0x0C4, 0x085 raises the first-play offset to at least 7,340,032, and 0x7F in the high byte
  // of the title count claims at least 32,512 titles.
  const Damage damages[] = {
      {"title table pointer", 0x0C7, 0x60},
      {"first-play offset", 0x085, 0x70},
      {"attribute table pointer", 0x0D3, 0x77},
      {"title count", 2048 * IfoGet32(source.data() + 0x0C4), 0x7F},
  };
  for (const Damage& d : damages) {
    Bytes bad = source;
    bad[d.offset] = d.value;
    EXPECT_FALSE(vmg.Parse(bad.data(), bad.size())) << d.name;
    EXPECT_EQ(vmg.GetTitleCount(), 3) << d.name;
  }
  // 1,000 bytes are less than one 2,048-byte sector.
  EXPECT_FALSE(vmg.Parse(source.data(), 1000));
}

TEST(RemoveMenus, TitlesReadAlikeWithoutTheMenus) {
  const auto& disc = IfoMenuDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const fs::path copy = MakeTempDir("nomenus") / "VIDEO_TS";
  fs::create_directories(copy);
  Bytes built(kIfoBuildSize);
  const Bytes vmgSource = ReadFileBytes(disc.videoTs / "VIDEO_TS.IFO");
  CVmgIfo vmg;
  ASSERT_TRUE(vmg.Parse(vmgSource.data(), vmgSource.size()));
  ASSERT_TRUE(vmg.RemoveMenus());
  EXPECT_EQ(vmg.GetMenuVobStart(), 0u);
  EXPECT_EQ(vmg.GetMenuVobSectorCount(), 0u);
  // The result says whether there was something to remove, so the second call answers false.
  EXPECT_FALSE(vmg.RemoveMenus());
  // The first-play chain made for title 1 differs from the source's, which the views compared
  // below leave out along with the menus.
  std::size_t n = vmg.Build(built.data(), 1);
  ASSERT_NE(n, 0u);
  // These are the pointers to the menu program chains, menu cell table, menu VOBU map and menu
  // VOB; 0 means absent. The range from 0x100 holds the menu's video and audio attributes.
  for (std::size_t at : {0x0C8, 0x0D8, 0x0DC, 0x0C0}) EXPECT_EQ(IfoGet32(built.data() + at), 0u) << at;
  for (std::size_t at = 0x100; at < 0x10C; ++at) EXPECT_EQ(built[at], 0) << at;
  // Without a menu VOB the set is the IFO and its BUP: with n = 4096 that is 4 sectors, so the
  // last one is 3.
  EXPECT_EQ(IfoGet32(built.data() + 0x00C), 2 * n / 2048 - 1);
  WriteFile(copy / "VIDEO_TS.IFO", built.data(), n);
  WriteFile(copy / "VIDEO_TS.BUP", built.data(), n);
  for (int set = 1; set <= 2; ++set) {
    const Bytes source = ReadFileBytes(disc.videoTs / VtsName(set, "IFO"));
    CVtsIfo vts;
    ASSERT_TRUE(vts.Parse(source.data(), source.size(), false));
    // Only set 1 of this disc has menus, but the menu pointers must be 0 in both built files.
    EXPECT_EQ(vts.RemoveMenus(), set == 1) << set;
    n = vts.Build(built.data());
    ASSERT_NE(n, 0u);
    EXPECT_EQ(IfoGet32(built.data() + 0x0D0), 0u);
    EXPECT_EQ(IfoGet32(built.data() + 0x0D8), 0u);
    WriteFile(copy / VtsName(set, "IFO"), built.data(), n);
    WriteFile(copy / VtsName(set, "BUP"), built.data(), n);
  }
  LinkVobs(disc.videoTs, copy);
  const std::string before = DvdReadView(disc.videoTs, 2, false);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(DvdReadView(copy, 2, false), before);
  // With menus asked for, the view would print lines starting with "menu" for units, cells and
  // VOBUs. An empty view would pass here too, but the comparison above covers a copy that cannot
  // be opened.
  EXPECT_EQ(DvdReadView(copy, 2, true).find("menu"), std::string::npos);
}

TEST(RemoveMenus, RefusedWithoutMenus) {
  const auto& disc = IfoPlainNtscDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const Bytes source = ReadFileBytes(disc.videoTs / "VIDEO_TS.IFO");
  CVmgIfo vmg;
  ASSERT_TRUE(vmg.Parse(source.data(), source.size()));
  // Nothing is removed on a disc without menus, and the model still builds afterwards.
  EXPECT_FALSE(vmg.RemoveMenus());
  Bytes built(kIfoBuildSize);
  const std::size_t n = vmg.Build(built.data(), 0);
  ASSERT_NE(n, 0u);
  for (std::size_t at : {0x0C8, 0x0D8, 0x0DC}) EXPECT_EQ(IfoGet32(built.data() + at), 0u) << at;
  EXPECT_EQ(vmg.GetTvSystem(), 0);
}

}  // namespace
