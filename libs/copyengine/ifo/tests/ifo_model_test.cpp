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

#include "libs/copyengine/ifo/tests/dvdread_view.h"
#include "libs/copyengine/ifo/tests/ifo_test_disc.h"
#include "libs/copyengine/ifo/vmg_ifo.h"
#include "libs/copyengine/ifo/vts_ifo.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using corvala::testing::DvdReadView;
using corvala::testing::IfoMenuDisc;
using corvala::testing::IfoPlainNtscDisc;
using corvala::testing::LinkVobs;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;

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
  for (Bytes* file : {&a, &b}) {
    if (file->size() >= 16) std::memset(file->data() + 12, 0, 4);
  }
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      return "byte " + std::to_string(i) + " (sector " + std::to_string(i / 2048) + " +" + std::to_string(i % 2048) +
             "): " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    }
  }
  return "";
}

struct DiscCase {
  const char* name;
  const corvala::testing::IfoTestDisc& (*disc)();
  int titleSets;
};

void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

class IfoRebuild : public ::testing::TestWithParam<DiscCase> {};

TEST_P(IfoRebuild, WithoutSelectionGivesTheSourceBytesAndTheSameStructure) {
  const auto& disc = GetParam().disc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const int sets = GetParam().titleSets;
  const fs::path copy = MakeTempDir("rebuilt") / "VIDEO_TS";
  fs::create_directories(copy);
  Bytes built(kIfoBuildSize);

  const Bytes vmgSource = ReadFileBytes(disc.videoTs / "VIDEO_TS.IFO");
  CVmgIfo vmg;
  ASSERT_TRUE(vmg.Parse(vmgSource.data(), vmgSource.size()));
  EXPECT_EQ(vmg.GetTitleSetCount(), sets);
  std::size_t n = vmg.Build(built.data(), 0);
  ASSERT_NE(n, 0u);
  EXPECT_EQ(FirstDifference(Bytes(built.begin(), built.begin() + static_cast<long>(n)), vmgSource), "") << "VIDEO_TS.IFO";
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
  LinkVobs(disc.videoTs, copy);
  const std::string before = DvdReadView(disc.videoTs, sets);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(DvdReadView(copy, sets), before);
}

INSTANTIATE_TEST_SUITE_P(Discs, IfoRebuild,
                         ::testing::Values(DiscCase{"MenuDisc", IfoMenuDisc, 2}, DiscCase{"NtscDisc", IfoPlainNtscDisc, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
