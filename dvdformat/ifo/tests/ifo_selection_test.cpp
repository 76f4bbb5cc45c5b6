// Selection on a hand-built title set: a chapter dropped through the
// overlap match of the cell table, what a dropped cell counts, the stream
// ids of dropped streams, the refusals of images whose tables leave the
// image or whose rebuilt file would not fit, and garbled addresses that
// must rebuild to the same bytes every time.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "dvdformat/ifo/tests/ifo_test_tables.h"
#include "dvdformat/ifo/vts_ifo.h"

namespace {

using namespace corvala::testing::ifo;

TEST(VtsSelection, ChapterDropTakesItsCellsAndTheirInterleavedOverlaps) {
  VtsImage v;
  // Cells 3-5 (program 2) and an interleaved entry overlapping cell 5; the
  // last entry overlaps nothing.
  v.cells = {{1, 1, 0, 99}, {1, 2, 100, 199}, {1, 3, 200, 299}, {1, 4, 300, 399},
             {1, 5, 400, 499}, {3, 1, 450, 520}, {4, 1, 600, 699}};
  const Bytes image = MakeVtsImage(v);
  CVtsIfo vts;
  ASSERT_TRUE(vts.Parse(image.data(), image.size(), false));
  EXPECT_EQ(vts.GetTitleVobSectorCount(), 700u);
  EXPECT_EQ(vts.GetChapterDuration(1, 2), 6000u);
  EXPECT_EQ(vts.GetChapterSectorCount(1, 2), 300u);
  EXPECT_EQ(vts.GetChapterFirstSector(1, 2), 200u);
  ASSERT_TRUE(vts.SetChapterDropped(1, 2, true));
  const CCellAdt& cells = vts.Domain(false).cells;
  const int dropped[] = {0, 0, 1, 1, 1, 1, 0};
  for (std::size_t i = 1; i <= 7; ++i) EXPECT_EQ(cells.IsDropped(i), dropped[i - 1]) << i;
  EXPECT_EQ(vts.GetTitleVobSectorCount(), 700u - 90 - 90 - 90 - 61);
  // A dropped cell counts one frame (25 frames/s: 40 ms) and 10 sectors.
  EXPECT_EQ(vts.GetChapterDuration(1, 2), 3u * 40);
  EXPECT_EQ(vts.GetChapterSectorCount(1, 2), 30u);
  EXPECT_EQ(vts.GetTitleDuration(1), 4000u + 120);
  EXPECT_TRUE(vts.HasKeptChapter());
  EXPECT_TRUE(vts.IsTitleKept(1));
  vts.SetChapterDropped(1, 1, true);
  EXPECT_FALSE(vts.HasKeptChapter());
  // Restored: the cells regain their places.
  vts.SetTitleDropped(1, false);
  for (std::size_t i = 1; i <= 7; ++i) EXPECT_EQ(cells.GetWorkingFirst(i), cells.GetSourceFirst(i)) << i;

  // At 30 frames per second a dropped cell counts 33 ms.
  v.chain = Chain(2, 5, 2, 0xC0);
  const Bytes ntsc = MakeVtsImage(v);
  CVtsIfo vts30;
  ASSERT_TRUE(vts30.Parse(ntsc.data(), ntsc.size(), false));
  vts30.SetChapterDropped(1, 2, true);
  EXPECT_EQ(vts30.GetChapterDuration(1, 2), 3u * 33);
}

TEST(VtsSelection, DroppedStreamIds) {
  struct Expect {
    std::uint8_t id, sub, letterbox, panScan;
  };
  struct Case {
    const char* name;
    std::uint8_t video;  // byte 0x200
    std::vector<Expect> expected;
  };
  const Case cases[] = {
      {"4:3", 0x00, {{0xBD, 0x81, 0xFF, 0xFF}, {0xC2, 0, 0xFF, 0xFF}, {0xBD, 0x21, 0xFF, 0xFF}}},
      {"16:9 both", 0x0C, {{0xBD, 0x81, 0xFF, 0xFF}, {0xC2, 0, 0xFF, 0xFF}, {0xBD, 0x22, 0x23, 0x24}}},
      {"16:9 pan-scan", 0x0D, {{0xBD, 0x81, 0xFF, 0xFF}, {0xC2, 0, 0xFF, 0xFF}, {0xBD, 0x22, 0xFF, 0x24}}},
      {"16:9 letterbox", 0x0E, {{0xBD, 0x81, 0xFF, 0xFF}, {0xC2, 0, 0xFF, 0xFF}, {0xBD, 0x22, 0x23, 0xFF}}},
  };
  for (const Case& c : cases) {
    VtsImage v;
    v.videoAttributes = c.video;
    v.audioModes = {0, 2, 5};  // AC-3, MPEG-1, a mode with no stream id
    v.chain[12] = 0x81;
    v.chain[14] = 0x82;
    v.chain[16] = 0x83;
    v.chain[28] = 0x81, v.chain[29] = 0x02, v.chain[30] = 0x03, v.chain[31] = 0x04;
    const Bytes image = MakeVtsImage(v);
    CVtsIfo vts;
    ASSERT_TRUE(vts.Parse(image.data(), image.size(), false));
    EXPECT_TRUE(vts.IsAudioStreamPresent(1, 3));
    EXPECT_FALSE(vts.IsAudioStreamPresent(1, 4));
    EXPECT_TRUE(vts.IsSubpictureStreamPresent(1, 1));
    EXPECT_TRUE(vts.SetAudioStreamDropped(1, 1, true));
    EXPECT_TRUE(vts.SetAudioStreamDropped(1, 2, true));
    EXPECT_TRUE(vts.SetSubpictureStreamDropped(1, 1, true));
    EXPECT_FALSE(vts.SetAudioStreamDropped(1, 9, true));
    EXPECT_FALSE(vts.SetAudioStreamDropped(1, 4, true));  // the set has 3
    EXPECT_FALSE(vts.SetSubpictureStreamDropped(1, 2, true));
    EXPECT_FALSE(vts.SetAudioStreamDropped(2, 1, true));  // no such title
    EXPECT_EQ(vts.GetDroppedStreamCount(false, 1), 3) << c.name;
    EXPECT_EQ(vts.GetDroppedStreamCount(true, 1), 0) << c.name;
    for (int k = 1; k <= 3; ++k) {
      std::uint8_t id = 1, sub = 1, lb = 1, ps = 1;
      EXPECT_TRUE(vts.GetDroppedStreamId(false, 1, k, &id, &sub, &lb, &ps)) << c.name << " " << k;
      const Expect& e = c.expected[k - 1];
      EXPECT_EQ(id, e.id) << c.name << " " << k;
      EXPECT_EQ(sub, e.sub) << c.name << " " << k;
      EXPECT_EQ(lb, e.letterbox) << c.name << " " << k;
      EXPECT_EQ(ps, e.panScan) << c.name << " " << k;
    }
    std::uint8_t id = 1, sub = 1, lb = 1, ps = 1;
    EXPECT_FALSE(vts.GetDroppedStreamId(false, 1, 4, &id, &sub, &lb, &ps));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(lb, 0xFF);
    // A stream whose coding mode has no stream id answers false.
    vts.SetAudioStreamDropped(1, 3, true);
    EXPECT_FALSE(vts.GetDroppedStreamId(false, 1, 3, &id, &sub, &lb, &ps));
    // The written chain has the streams switched off.
    std::vector<std::uint8_t> built(kIfoBuildSize);
    const std::size_t n = vts.Build(built.data());
    ASSERT_GT(n, 3u * 2048);
    const std::uint8_t* pgc = built.data() + 2 * 2048 + 16;
    EXPECT_EQ(Hex(pgc + 12, 6), "00 00 00 00 00 00") << c.name;
    EXPECT_EQ(Hex(pgc + 28, 4), "00 00 00 00") << c.name;
    EXPECT_EQ(Hex(image.data() + 2 * 2048 + 16 + 12, 6), "81 00 82 00 83 00") << c.name;
  }
}

TEST(VtsParse, RefusesTablesOutsideTheImageAndLeavesTheModel) {
  VtsImage v;
  const Bytes good = MakeVtsImage(v);
  CVtsIfo vts;
  ASSERT_TRUE(vts.Parse(good.data(), good.size(), false));
  struct Damage {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  };
  const Damage damages[] = {
      {"chapter table pointer past the end", 0x0CB, 0x40},
      {"PGCIT pointer past the end", 0x0CF, 0x09},
      {"cell table end address past the end", 3 * 2048 + 6, 0x7F},
      {"VOBU map end address past the end", 4 * 2048 + 2, 0x7F},
      {"PGC offset past the end", 2 * 2048 + 12 + 1, 0xFF},
      {"command count too large", 2 * 2048 + 16 + 236, 0x02},
      {"chapter offset past the end", 2048 + 8 + 2, 0x33},
  };
  for (const Damage& d : damages) {
    Bytes bad = good;
    bad[d.offset] = d.value;
    EXPECT_FALSE(vts.Parse(bad.data(), bad.size(), false)) << d.name;
    EXPECT_EQ(vts.GetTitleCount(), 1) << d.name;
    EXPECT_EQ(vts.GetTitleVobSectorCount(), 500u) << d.name;
  }
  // A short image, another identifier, a lower-case identifier.
  EXPECT_FALSE(vts.Parse(good.data(), 1000, false));
  EXPECT_FALSE(vts.Parse(nullptr, 0, false));
  Bytes vmg = good;
  vmg[11] = 'G', vmg[10] = 'M', vmg[9] = 'V';
  EXPECT_FALSE(vts.Parse(vmg.data(), vmg.size(), false));
  Bytes lower = good;
  for (int i = 0; i < 12; ++i) lower[i] = static_cast<std::uint8_t>(std::tolower(lower[i]));
  EXPECT_TRUE(vts.Parse(lower.data(), lower.size(), false));
}

TEST(VtsBuild, AnswersZeroWhenTheFileWouldNotFit) {
  VtsImage v;
  v.vobus.clear();
  for (std::uint32_t i = 0; i < 140000; ++i) v.vobus.push_back(i);
  v.cells = {{1, 1, 0, 139999}};
  const Bytes image = MakeVtsImage(v);
  CVtsIfo vts;
  ASSERT_TRUE(vts.Parse(image.data(), image.size(), false));
  std::vector<std::uint8_t> built(kIfoBuildSize, 0xEE);
  EXPECT_EQ(vts.Build(built.data()), 0u);
  EXPECT_EQ(vts.ReadBuilt(0, 100, built.data()), 0u);
  EXPECT_EQ(vts.GetSectorCount(true), 0u);
  EXPECT_EQ(built[0], 0xEE);
}

// A built file parsed and built again gives the same bytes, also when the
// source holds addresses that name nothing: VOBU map entries of 0xFFFFFFFF
// (never written back, so they must not take a place in the list) and a
// cell whose first sector and first ILVU end are garbage.
TEST(VtsBuild, GarbledAddressesRebuildToTheSameBytes) {
  constexpr std::uint32_t kNoVobu = 0xFFFFFFFFu;
  auto vobuMap = [](const std::vector<std::uint8_t>& built) {
    const std::uint8_t* t = built.data() + 2048 * IfoGet32(built.data() + 0x0E4);
    std::vector<std::uint32_t> entries;
    for (std::uint32_t i = 0; i < (IfoGet32(t) - 3) / 4; ++i) entries.push_back(IfoGet32(t + 4 + 4 * i));
    return entries;
  };
  // The first cell's playback entry in the built PGCIT (one title).
  auto firstCell = [](std::vector<std::uint8_t>& built) {
    std::uint8_t* pgc = built.data() + 2048 * IfoGet32(built.data() + 0x0CC) + IfoGet32(built.data() + 2048 * 2 + 12);
    return pgc + IfoGet16(pgc + 0xE8);
  };
  struct Case {
    const char* name;
    std::function<void(VtsImage&)> garble;
    std::function<void(std::vector<std::uint8_t>&)> expect;
  };
  const Case cases[] = {
      {"a VOBU map entry naming no VOBU",
       [&](VtsImage& v) { v.vobus.insert(v.vobus.begin() + 2, kNoVobu); },
       [&](std::vector<std::uint8_t>& built) {
         EXPECT_EQ(vobuMap(built), (std::vector<std::uint32_t>{0, 50, 100, 150, 200, 250, 300, 350, 400, 450}));
       }},
      {"every VOBU map entry naming no VOBU",
       [&](VtsImage& v) { v.vobus = {kNoVobu, kNoVobu, kNoVobu}; },
       [&](std::vector<std::uint8_t>& built) {
         ASSERT_NE(IfoGet32(built.data() + 0x0E4), 0u) << "the title set keeps its VOBU map";
         EXPECT_TRUE(vobuMap(built).empty());
       }},
      {"a cell's first sector and first ILVU end garbled",
       [&](VtsImage& v) {
         std::uint8_t* cell = v.chain.data() + IfoGet16(v.chain.data() + 0xE8);
         IfoPut32(cell + 8, kNoVobu);
         IfoPut32(cell + 12, 0xFFFF0E56u);
       },
       [&](std::vector<std::uint8_t>& built) { EXPECT_EQ(IfoGet32(firstCell(built) + 12), 0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtsImage v;
    c.garble(v);
    const Bytes image = MakeVtsImage(v);
    CVtsIfo vts;
    ASSERT_TRUE(vts.Parse(image.data(), image.size(), false));
    std::vector<std::uint8_t> built(kIfoBuildSize);
    const std::size_t n = vts.Build(built.data());
    ASSERT_NE(n, 0u);
    c.expect(built);
    CVtsIfo again;
    ASSERT_TRUE(again.Parse(built.data(), n, false));
    std::vector<std::uint8_t> rebuilt(kIfoBuildSize);
    ASSERT_EQ(again.Build(rebuilt.data()), n);
    EXPECT_EQ(Hex(rebuilt.data(), n), Hex(built.data(), n));
  }
}

}  // namespace
