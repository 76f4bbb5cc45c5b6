// The IFO tables on small hand-built tables: the worked examples of cell
// dropping, VOBU runs, program chain writing, chapter tables and time maps,
// the round trips of the other tables, and the limits (grown arrays,
// refused chains, tables outside the image).

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dvdformat/ifo/cell_adt.h"
#include "dvdformat/ifo/ifo_file.h"
#include "dvdformat/ifo/info_tables.h"
#include "dvdformat/ifo/pgc.h"
#include "dvdformat/ifo/pgcit.h"
#include "dvdformat/ifo/title_tables.h"
#include "dvdformat/ifo/vobu_admap.h"
#include "dvdformat/ifo/tests/ifo_test_tables.h"

namespace {

using namespace corvala::testing::ifo;

TEST(CellAdt, DroppingShrinksToTenSectorsAndRestoringMovesBack) {
  CCellAdt table;
  ASSERT_TRUE(table.Parse(Span(CellTable({{1, 1, 0, 4999}, {1, 2, 5000, 6999}, {1, 3, 7000, 7999}, {2, 1, 8000, 9999}}, 2))));
  table.SetDropped(2, 1);
  const std::pair<std::uint32_t, std::uint32_t> dropped[] = {{0, 4999}, {5000, 5009}, {5010, 6009}, {6010, 8009}};
  for (std::size_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(table.GetWorkingFirst(i), dropped[i - 1].first) << i;
    EXPECT_EQ(table.GetWorkingLast(i), dropped[i - 1].second) << i;
  }
  EXPECT_EQ(table.IsDropped(2), 1);
  EXPECT_EQ(table.GetWorkingSectorCount(), 8010u);
  table.SetDropped(2, 0);
  for (std::size_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(table.GetWorkingFirst(i), table.GetSourceFirst(i));
    EXPECT_EQ(table.GetWorkingLast(i), table.GetSourceLast(i));
  }
  // Angle cells share their first sector and are dropped together.
  CCellAdt angles;
  ASSERT_TRUE(angles.Parse(Span(CellTable({{1, 1, 0, 99}, {1, 2, 100, 299}, {2, 2, 100, 299}, {1, 3, 300, 399}}, 2))));
  angles.SetDropped(2, 1);
  EXPECT_EQ(angles.IsDropped(3), 1);
  EXPECT_EQ(angles.GetWorkingLast(3), 109u);
  EXPECT_EQ(angles.GetWorkingFirst(4), 110u);
  // The written table carries the working entries.
  IfoBytes out;
  EXPECT_EQ(angles.Write(out), 56u);
  EXPECT_EQ(Hex(out.data(), 8), "00 02 00 00 00 00 00 37");
  EXPECT_EQ(Hex(out.data() + 8 + 12 * 3, 12), "00 01 03 00 00 00 00 6E 00 00 00 D1");
  // Lookups.
  EXPECT_EQ(table.FindEntry(1, 3, 0), 3u);
  EXPECT_EQ(table.FindEntry(1, 3, 100), 4u);  // not there: the count
  EXPECT_EQ(table.FindEntry(2, 1, 8500), 4u);
  EXPECT_EQ(table.FindEntry(2, 1, 7500), 4u);  // the sector's entry has other ids
  EXPECT_EQ(angles.FindEntry(2, 2, 150), 3u);  // overlapping entries
  EXPECT_EQ(angles.FindEntry(1, 2, 150), 2u);
  // Ids that repeat: without a sector the first entry answers; an entry
  // added later is found.
  CCellAdt repeated;
  ASSERT_TRUE(repeated.Parse(Span(CellTable({{1, 1, 0, 99}, {1, 1, 100, 199}, {1, 2, 200, 299}}, 1))));
  EXPECT_EQ(repeated.FindEntry(1, 1, 0), 1u);
  EXPECT_EQ(repeated.FindEntry(1, 1, 150), 2u);
  EXPECT_EQ(repeated.FindEntry(3, 1, 0), 3u);
  ASSERT_TRUE(repeated.AddEntry(3, 1, 300, 399, 0));
  EXPECT_EQ(repeated.FindEntry(3, 1, 0), 4u);
  EXPECT_EQ(table.FindSourceEntry(7500), 3u);
  EXPECT_EQ(table.FindVobIdAt(8000), 2);
  EXPECT_EQ(table.FindVobIdAt(20000), 0xFFFF);
  EXPECT_EQ(table.IsDropped(0), 1);
  EXPECT_EQ(table.GetSourceFirst(9), 0u);
  // An empty table or one that leaves the image is refused unchanged.
  Bytes shortTable = CellTable({{1, 1, 0, 9}}, 1);
  shortTable.resize(15);
  EXPECT_FALSE(table.Parse(Span(shortTable)));
  EXPECT_FALSE(table.Parse(Span(CellTable({}, 0))));
  EXPECT_EQ(table.GetCount(), 4);
}

// The sizes the tables were once fixed at: adding past them grows the arrays.
constexpr std::uint32_t kCellsOnce = 8192;
constexpr std::uint32_t kVobusOnce = 131072;

TEST(CellAdt, AddingPastThePresizedEntriesGrows) {
  CCellAdt table;
  for (std::uint32_t i = 0; i < kCellsOnce + 10; ++i) {
    ASSERT_TRUE(table.AddEntry(static_cast<std::uint16_t>(i / 200 + 1), static_cast<std::uint8_t>(i % 200 + 1), i * 10,
                               i * 10 + 9, 0));
  }
  EXPECT_EQ(table.GetCount(), kCellsOnce + 10);
  EXPECT_EQ(table.GetSourceLast(kCellsOnce + 10), (kCellsOnce + 9) * 10 + 9);
  IfoBytes out;
  EXPECT_EQ(table.WriteAdded(out), 12 * (kCellsOnce + 10) + 8);
  EXPECT_EQ(table.GetVobIdCount(), (kCellsOnce + 9) / 200 + 1);
}

TEST(VobuAdmap, DroppedRunKeepsItsFirstVobu) {
  CVobuAdmap map;
  ASSERT_TRUE(map.Parse(Span(VobuTable({0, 10, 20, 30, 40}))));
  map.MarkRange(10, 20, true);
  map.Rebuild();
  std::vector<std::uint32_t> rebuilt;
  for (std::size_t i = 1; i <= map.GetNewCount(); ++i) rebuilt.push_back(map.GetNew(i));
  EXPECT_EQ(rebuilt, (std::vector<std::uint32_t>{0, 10, 20, 30}));
  IfoBytes out;
  EXPECT_EQ(map.WriteMerged(out), 20u);
  EXPECT_EQ(Hex(out.data(), 20), "00 00 00 13 00 00 00 00 00 00 00 0A 00 00 00 14 00 00 00 1E");
  EXPECT_EQ(map.FindSource(30), 4u);
  EXPECT_EQ(map.FindSource(31), 6u);
  EXPECT_EQ(map.FindNew(20), 3u);
  EXPECT_EQ(map.SetNewEntry(5, 1), 0xFFFFFFFFu);
  EXPECT_EQ(map.SetNewEntry(2, 12), 10u);
  EXPECT_EQ(map.FindLastVobuStart(0, 29), 20u);  // from the new list: 0, 12, 20, 30
  EXPECT_EQ(map.FindLastVobuStart(5, 9), 40u);   // no new entry inside, none at 5: the source's last
}

TEST(VobuAdmap, LookupsAnswerTheFirstEqualEntryInAnyOrderOfQueries) {
  // Ascending with repeats and gaps, then the same values out of order.
  std::vector<std::uint32_t> ascending;
  for (std::uint32_t i = 0; i < 400; ++i) ascending.push_back(i * 7 / 3);
  std::vector<std::uint32_t> shuffled = ascending;
  std::swap(shuffled[10], shuffled[300]);
  for (const auto* list : {&ascending, &shuffled}) {
    CVobuAdmap map;
    ASSERT_TRUE(map.Parse(Span(VobuTable(*list))));
    auto reference = [&](std::uint32_t s) {
      for (std::size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i] == s) return i + 1;
      }
      return list->size() + 1;
    };
    std::vector<std::uint32_t> queries;
    for (std::uint32_t s = 0; s < 940; ++s) queries.push_back(s);
    for (std::uint32_t s = 940; s-- > 0;) queries.push_back(s);
    for (std::uint32_t k = 0; k < 2000; ++k) queries.push_back((k * 7919u) % 950u);
    for (std::uint32_t s : queries) ASSERT_EQ(map.FindSource(s), reference(s)) << s;
  }
}

TEST(VobuAdmap, NewListGrowsPastThePresizedEntries) {
  CVobuAdmap map;
  for (std::uint32_t i = 0; i < kVobusOnce + 5; ++i) map.AddNewEntry(i * 3);
  EXPECT_EQ(map.GetNewCount(), kVobusOnce + 5);
  IfoBytes out;
  EXPECT_EQ(map.WriteMerged(out), 4 * (kVobusOnce + 5) + 4);
  EXPECT_EQ(map.GetNew(kVobusOnce + 5), (kVobusOnce + 4) * 3);
}

// A file side that drops the cells given by VOB id and cell id and maps
// VOBU sectors inside them to none.
class FakeFile : public CIfoFile {
 public:
  std::set<std::pair<int, int>> dropped;
  std::set<std::uint32_t> droppedVobus;
  bool clear = false;
  bool IsCellDropped(bool, std::uint16_t v, std::uint8_t c) override { return dropped.count({v, c}) != 0; }
  std::uint32_t MapCellFirstSector(bool, std::uint16_t, std::uint8_t, std::uint32_t s) override { return s + 1000; }
  std::uint32_t MapCellLastVobuStart(bool, std::uint16_t, std::uint8_t, std::uint32_t s) override { return s + 1000; }
  std::uint32_t MapCellLastSector(bool, std::uint16_t, std::uint8_t, std::uint32_t s) override { return s + 1000; }
  std::uint32_t MapCellFirstIlvuEnd(bool, std::uint16_t, std::uint8_t, std::uint32_t) override { return 0; }
  void AddSectorMapping(bool, std::uint32_t, std::uint32_t) override {}
  std::uint32_t MapVobuSector(bool, std::uint32_t s) override { return droppedVobus.count(s) ? 0xFFFFFFFFu : s + 1; }
  bool ClearsCommands() override { return clear; }
  int GetDroppedStreamCount(bool, int) override { return 0; }
  bool GetDroppedStreamId(bool, int, int, std::uint8_t*, std::uint8_t*, std::uint8_t*, std::uint8_t*) override {
    return false;
  }
};

TEST(Pgc, WrittenWithDroppedCellsStreamsAndClearedCommands) {
  struct Case {
    const char* name;
    std::set<std::pair<int, int>> dropped;
    const char* appended;  // last pre-command, or nullptr for none
    const char* time;      // header playback time
  };
  const Case cases[] = {
      {"nothing dropped", {}, nullptr, "00 00 10 40"},
      {"two leading dropped", {{1, 1}, {1, 2}}, "20 07 00 00 00 00 00 03", "00 00 06 42"},
      {"all dropped", {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}, "20 01 00 00 00 00 00 0D", "00 00 00 45"},
      {"middle dropped", {{1, 3}}, nullptr, "00 00 08 41"},
  };
  CPgc pgc;
  ASSERT_TRUE(pgc.Parse(Span(Chain(3, 5))));
  for (const Case& c : cases) {
    FakeFile file;
    file.dropped = c.dropped;
    IfoBytes out;
    const std::size_t size = pgc.Write(out, &file, false);
    ASSERT_EQ(size, out.size()) << c.name;
    EXPECT_EQ(Hex(out.data() + 4, 4), c.time) << c.name;
    const std::size_t commands = (out[0xE4] << 8) | out[0xE5];
    ASSERT_EQ(commands, 0xECu) << c.name;
    const int pre = (out[commands] << 8) | out[commands + 1];
    EXPECT_EQ(pre, c.appended ? 2 : 1) << c.name;
    if (c.appended) {
      EXPECT_EQ(Hex(out.data() + commands + 8 + 8, 8), c.appended) << c.name;
    }
    // Three programs: the map is followed by one zero byte.
    const std::size_t map = (out[0xE6] << 8) | out[0xE7];
    const std::size_t playback = (out[0xE8] << 8) | out[0xE9];
    EXPECT_EQ(playback - map, 4u) << c.name;
    EXPECT_EQ(out[map + 3], 0) << c.name;
    // A dropped cell: one frame, no still, restriction set, not seamless;
    // the cell after it is not seamless either; addresses go through the file.
    for (int cell = 1; cell <= 5; ++cell) {
      const std::uint8_t* e = out.data() + playback + 24 * (cell - 1);
      const bool d = c.dropped.count({1, cell}) != 0;
      const bool p = c.dropped.count({1, cell - 1}) != 0;
      EXPECT_EQ(e[0], d || p ? 0x00 : 0x08) << c.name << " cell " << cell;
      EXPECT_EQ(e[1], d ? 0x20 : 0x40) << c.name << " cell " << cell;
      EXPECT_EQ(e[2], d ? 0 : 5) << c.name << " cell " << cell;
      EXPECT_EQ(Hex(e + 4, 4), d ? "00 00 00 41" : "00 00 02 40") << c.name << " cell " << cell;
      EXPECT_EQ(((e[8] << 24) | (e[9] << 16) | (e[10] << 8) | e[11]), 100 * (cell - 1) + 1000) << c.name;
    }
  }
  // Durations and sizes of a program count a dropped cell as one frame and 10 sectors.
  FakeFile file;
  file.dropped = {{1, 2}};
  EXPECT_EQ(pgc.GetProgramDuration(2, &file, false), 2000u + 40u);
  EXPECT_EQ(pgc.GetProgramSectorCount(2, &file, false), 110u);
  EXPECT_EQ(pgc.GetProgramDuration(1, &file, false), 2000u);
  EXPECT_EQ(pgc.GetProgramLastCell(3), 5);
  EXPECT_EQ(pgc.GetProgramEntryCell(4), 0);

  // Dropped streams and cleared commands.
  pgc.SetAudioDropped(1, true);
  pgc.SetSubpictureDropped(1, true);
  file.clear = true;
  IfoBytes out;
  pgc.Write(out, &file, false);
  EXPECT_EQ(out[12], 0x00);
  EXPECT_EQ(Hex(out.data() + 28, 4), "00 20 20 20");
  EXPECT_EQ(Hex(out.data() + 0xEC + 8, 16), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(Pgc, RefusesMoreThan128CommandsAndTablesOutsideTheImage) {
  CPgc pgc;
  EXPECT_TRUE(pgc.Parse(Span(Chain(1, 1, 128))));
  EXPECT_FALSE(pgc.Parse(Span(Chain(1, 1, 129))));
  Bytes cut = Chain(2, 4);
  cut.resize(cut.size() - 3);
  EXPECT_FALSE(pgc.Parse(Span(cut)));
  EXPECT_EQ(pgc.GetCellCount(), 1);  // the chain parsed before
}

TEST(PttSrpt, WrittenWithTheTitlesThatKeepAChapter) {
  CPttSrpt table;
  ASSERT_TRUE(table.Parse(Span(ChapterTable({3, 2}))));
  EXPECT_EQ(table.GetChapterCount(1), 3);
  EXPECT_EQ(table.GetPgcNumber(2, 2), 2);
  EXPECT_EQ(table.GetProgramNumber(2, 2), 2);
  EXPECT_EQ(table.GetProgramNumber(3, 1), 0);
  for (int c = 1; c <= 3; ++c) table.SetDropped(1, c, true);
  IfoBytes out;
  EXPECT_EQ(table.Write(out), 20u);
  EXPECT_EQ(Hex(out.data(), 20), "00 01 00 00 00 00 00 13 00 00 00 0C 00 02 00 01 00 02 00 02");
  table.SetDropped(2, 1, true);
  table.SetDropped(2, 2, true);
  out.clear();
  EXPECT_EQ(table.Write(out), 16u);
  EXPECT_EQ(Hex(out.data(), 16), "00 01 00 00 00 00 00 0F 00 00 00 0C 00 01 00 01");
  // Chapters 1 and 3 dropped: every entry of the title is kept.
  table.SetDropped(1, 2, false);
  out.clear();
  EXPECT_EQ(table.Write(out), 24u);
  // Offsets that leave the table are refused.
  Bytes bad = ChapterTable({3, 2});
  bad[15] = 0xF0;
  EXPECT_FALSE(table.Parse(Span(bad)));
}

TEST(InfoTables, RoundTripsAndTimeMapsWithoutDroppedVobus) {
  // VTS_ATRT of two sets.
  Bytes atrt;
  Put16(atrt, 2), Put16(atrt, 0), Put32(atrt, 780 * 2 + 7), Put32(atrt, 16), Put32(atrt, 16 + 776);
  for (int r = 0; r < 2; ++r) {
    Put32(atrt, 775);
    for (int i = 4; i < 776; ++i) atrt.push_back(std::uint8_t(i + r));
  }
  CVtsAtrt attributes;
  ASSERT_TRUE(attributes.Parse(Span(atrt)));
  IfoBytes out;
  EXPECT_EQ(attributes.Write(out), 780u * 2 + 8);
  EXPECT_EQ(Bytes(out.begin(), out.end()), atrt);
  EXPECT_FALSE(attributes.ClearMenuAttributes(3));
  EXPECT_TRUE(attributes.ClearMenuAttributes(2));
  EXPECT_EQ(Hex(attributes.Record(2) + 8, 12), "00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(attributes.Record(2)[20], 21);
  EXPECT_EQ(Hex(attributes.Record(2) + 92, 8), "00 00 00 00 00 00 00 00");

  // PTL_MAIT of one country and one title set.
  Bytes ptl;
  Put16(ptl, 1), Put16(ptl, 1), Put32(ptl, 8 + 8 + 32 - 1);
  Put16(ptl, 0x5553), Put16(ptl, 0), Put16(ptl, 16), Put16(ptl, 0);
  for (int i = 0; i < 32; ++i) ptl.push_back(std::uint8_t(i));
  CPtlMait parental;
  ASSERT_TRUE(parental.Parse(Span(ptl)));
  out.clear();
  parental.Write(out);
  EXPECT_EQ(Bytes(out.begin(), out.end()), ptl);
  Bytes none = ptl;
  none[1] = 0;
  CPtlMait empty;
  EXPECT_FALSE(empty.Parse(Span(none)));
  out.clear();
  EXPECT_EQ(empty.Write(out), 0u);
  // Countries that share one block of masks in the source are written a
  // block each, found by 16-bit offsets: with 254 title sets (4,080 bytes a
  // block) 17 countries still fit and read back to what was written, 18
  // would not and are not taken.
  for (const std::size_t countries : {std::size_t{17}, std::size_t{18}}) {
    SCOPED_TRACE(countries);
    const std::size_t shared = 8 + 8 * countries;
    Bytes many;
    Put16(many, static_cast<std::uint32_t>(countries)), Put16(many, 254), Put32(many, static_cast<std::uint32_t>(shared + 4080 - 1));
    for (std::size_t c = 0; c < countries; ++c) {
      Put16(many, static_cast<std::uint32_t>(0x4141 + c)), Put16(many, 0), Put16(many, static_cast<std::uint32_t>(shared)), Put16(many, 0);
    }
    for (int i = 0; i < 4080; ++i) many.push_back(std::uint8_t(i * 7));
    CPtlMait table;
    if (countries == 18) {
      EXPECT_FALSE(table.Parse(Span(many)));
      continue;
    }
    ASSERT_TRUE(table.Parse(Span(many)));
    out.clear();
    table.Write(out);
    const Bytes written(out.begin(), out.end());
    EXPECT_EQ(IfoGet16(written.data() + 8 + 8 * 16 + 4), shared + 16 * 4080);
    CPtlMait again;
    ASSERT_TRUE(again.Parse(Span(written)));
    out.clear();
    again.Write(out);
    EXPECT_EQ(Bytes(out.begin(), out.end()), written);
  }

  // TXTDT_MGI as its block; its end address is checked.
  Bytes text(40, 0x41);
  text[16] = 0, text[17] = 0, text[18] = 0, text[19] = 39;
  CTxtdtMgi txt;
  ASSERT_TRUE(txt.Parse(Span(text)));
  text[19] = 40;
  EXPECT_FALSE(txt.Parse(Span(text)));

  // A time map whose entries point into a dropped cell loses them.
  Bytes tmapti;
  Put16(tmapti, 1), Put16(tmapti, 0), Put32(tmapti, 12 + 4 + 16 - 1), Put32(tmapti, 12);
  tmapti.push_back(1), tmapti.push_back(0), Put16(tmapti, 4);
  for (std::uint32_t s : {10u, 20u, 0x80000030u, 40u}) Put32(tmapti, s);
  CTmapti maps;
  ASSERT_TRUE(maps.Parse(Span(tmapti)));
  FakeFile file;
  file.droppedVobus = {20};
  out.clear();
  EXPECT_EQ(maps.Write(out, &file), 28u);
  EXPECT_EQ(Hex(out.data(), 28), "00 01 00 00 00 00 00 1B 00 00 00 0C 01 00 00 03 00 00 00 0B 80 00 00 31 00 00 00 29");
  out.clear();
  maps.Write(out, nullptr);
  EXPECT_EQ(Bytes(out.begin(), out.end()), tmapti);
}

}  // namespace
