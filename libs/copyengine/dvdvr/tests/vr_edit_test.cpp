// Editing a DVD-VR manager down to a selection: chapters marked, then the
// deletions applied and the written file parsed again.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "libs/copyengine/dvdvr/tests/vr_test_support.h"

namespace {

using vrfx::Volume;

vrfx::Cell Movie(std::uint16_t vob, std::uint32_t start, std::uint32_t end, std::vector<vrfx::Entry> entries = {}) {
  vrfx::Cell c;
  c.number = vob;
  c.start = start;
  c.end = end;
  c.entries = std::move(entries);
  return c;
}

vrfx::Program Program(const char* text, std::vector<vrfx::Cell> cells) {
  vrfx::Program p;
  p.text = text;
  p.cells = std::move(cells);
  return p;
}

// Three VOBs (the first alone on stream entry 2), three programs of one cell
// each, two playlists (the first only from VOB 1) and two cell references.
Volume EditVolume() {
  Volume v;
  v.movieStreams = {{0x4C00, 0}, {0x5100, 2}};
  vrfx::Vob a;
  a.stream = 2;
  a.vobus = {20, 20};
  vrfx::Vob b;
  b.stream = 1;
  b.vobus = {16, 16};
  vrfx::Vob c = b;
  c.vobus = {16};
  v.vobs = {a, b, c};
  v.stillTable = false;
  v.programs = {Program("One", {Movie(1, 0, 90000, {{0, 0, ""}})}),
                Program("Two", {Movie(2, 0, 270000, {{0, 0, ""}, {0, 90000, ""}, {0, 180000, ""}})}),
                Program("Three", {Movie(3, 0, 45000)})};
  v.programs[1].thumbnail = 2;
  vrfx::Playlist first;
  first.text = "First";
  first.programs = {Program("From one", {Movie(1, 0, 45000)})};
  vrfx::Playlist second;
  second.text = "Second";
  second.thumbnail = 2;
  second.programs = {Program("From two and three", {Movie(2, 0, 90000), Movie(3, 0, 45000)})};
  v.playlists = {first, second};
  v.firstReference = vrfx::Reference(0, 2, 2);
  v.secondReference = vrfx::Reference(0, 1, 1);
  return v;
}

struct ChapterStep {
  int p, c, e;
  int result;
  int entriesLeft;    // of the cell afterwards
  bool cellDeleted;
};

struct ChapterCase {
  const char* name;
  Volume (*make)();
  std::vector<ChapterStep> steps;
};

class DeleteChapter : public testing::TestWithParam<ChapterCase> {};

TEST_P(DeleteChapter, MarksCellsOrRemovesEntryPoints) {
  auto m = ParseVolume(GetParam().make());
  for (const ChapterStep& s : GetParam().steps) {
    EXPECT_EQ(m->DeleteChapter(s.p, s.c, s.e, 0), s.result) << s.p << "." << s.c << "." << s.e;
    EXPECT_EQ(m->GetEntryPointCount(s.p, s.c), s.entriesLeft) << s.p << "." << s.c << "." << s.e;
    const int n = m->CountKeptCells(0) + [&] {
      int before = 0;
      for (int p = 1; p < s.p; ++p) before += m->GetCellCount(p);
      return before + s.c;
    }();
    EXPECT_EQ(m->IsCellDeleted(n), s.cellDeleted) << s.p << "." << s.c << "." << s.e;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteChapter,
    testing::Values(
        // Chapters 3, 2, 1 of a three-entry cell whose first entry is at its start.
        ChapterCase{"ThreeEntriesBackwards", vrfx::MovieOnlyVolume, {{1, 1, 3, 1, 2, false}, {1, 1, 2, 1, 0, false}, {1, 1, 1, 1, 0, true}}},
        // Chapter 2 of a two-entry cell whose first entry is at the cell start.
        ChapterCase{"SecondOfTwoAtStart", vrfx::FullVolume, {{1, 1, 2, 1, 0, false}}},
        ChapterCase{"FirstOfSeveralKeepsAll", vrfx::FullVolume, {{1, 1, 1, 1, 2, false}}},
        ChapterCase{"OneEntryMarksTheCell", vrfx::FullVolume, {{3, 1, 1, 1, 1, true}}},
        ChapterCase{"NoEntryMarksTheCell", vrfx::FullVolume, {{1, 2, 0, 1, 0, true}}},
        ChapterCase{"StillCellEntries", vrfx::FullVolume, {{2, 1, 2, 1, 0, false}, {2, 1, 1, 1, 0, true}}},
        ChapterCase{"Refusals", vrfx::FullVolume, {{1, 1, 3, 0, 2, false}, {1, 3, 1, 0, 0, false}, {5, 1, 1, 0, 0, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeleteChapterMarks, MarkTheVobOrGroupOfTheCell) {
  auto m = ParseVolume(vrfx::FullVolume());
  ASSERT_EQ(m->DeleteChapter(3, 1, 1), 1);  // movie cell of VOB 3
  ASSERT_EQ(m->DeleteChapter(3, 2, 0), 1);  // still cell of group 2
  EXPECT_TRUE(m->IsVobDeleted(3));
  EXPECT_TRUE(m->IsGroupDeleted(2));
  EXPECT_FALSE(m->IsVobDeleted(2));
  EXPECT_EQ(m->MarkCellDeleted(4, 1), 0);  // already marked
  EXPECT_EQ(m->MarkCellDeleted(1999, 1), 0);
  EXPECT_EQ(m->CountKeptCells(6), 4);
}

std::time_t FixedClock() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 14;
  t.tm_hour = 21;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(ApplyDeletions, DroppedVobPacksRenumbersAndRepairsReferences) {
  auto m = ParseVolume(EditVolume());
  m->SetClock(FixedClock);
  ASSERT_EQ(m->DeleteChapter(1, 1, 1), 1);
  ASSERT_EQ(m->ApplyDeletions(1), 1);
  auto r = ReadBack(*m);
  // VOB 1 went: VOBs 2 and 3 are now 1 and 2, back to back from sector 0,
  // and stream entry 2, used by no VOB any more, went with it.
  ASSERT_EQ(r->GetMovieVobCount(), 2);
  VrVobInfo vob;
  ASSERT_TRUE(r->GetMovieVobInfo(1, &vob));
  EXPECT_EQ(vob.startSector, 0);
  EXPECT_EQ(vob.endSector, 32);
  EXPECT_EQ(vob.videoAttributes, 0x4C00);
  ASSERT_TRUE(r->GetMovieVobInfo(2, &vob));
  EXPECT_EQ(vob.startSector, 32);
  EXPECT_EQ(vob.endSector, 48);
  EXPECT_EQ(r->MovieFiles()->streams.size(), 1u);
  // The main chain: programs Two and Three, their cells naming VOBs 1 and 2.
  ASSERT_EQ(r->GetProgramCount(), 2);
  char text[65];
  ASSERT_EQ(r->GetProgramText(1, text, sizeof text), 1);
  EXPECT_STREQ(text, "Two");
  VrCellInfo cell;
  ASSERT_TRUE(r->GetCellInfoByNumber(1, &cell));
  EXPECT_EQ(cell.vobNumber, 1);
  EXPECT_EQ(cell.vobEndSector, 32);
  ASSERT_TRUE(r->GetCellInfoByNumber(2, &cell));
  EXPECT_EQ(cell.vobNumber, 2);
  EXPECT_EQ(r->GetEntryPointCount(1, 1), 3);
  EXPECT_EQ(VrGet16(r->MainChain()->programs[0].data() + 134), 1);  // thumbnail cell 2 is now cell 1
  // The first playlist held only VOB 1: it went with its search entry and
  // the second became the first.
  ASSERT_EQ(r->GetPlaylistCount(), 1);
  const auto& entry = r->PlaylistSearch()->entries[0];
  EXPECT_EQ(entry[2], 1);
  EXPECT_EQ(entry[1], 0);  // movie cells only
  EXPECT_EQ(std::memcmp(entry.data() + 8, "Second", 7), 0);
  ASSERT_EQ(r->GetCellCount(3), 2);
  ASSERT_TRUE(r->GetCellInfo(3, 2, &cell));
  EXPECT_EQ(cell.vobNumber, 2);
  // Cell references: (main, program 2, cell 2) names kept cell 1 now; the
  // one naming the deleted cell 1 is cleared.
  const auto& h = r->Header();
  EXPECT_EQ(h[0x44], 0);
  EXPECT_EQ(VrGet16(h.data() + 0x46), 1);
  EXPECT_TRUE(std::all_of(h.begin() + 0x53, h.begin() + 0x62, [](std::uint8_t b) { return b == 0xFF; }));
  // No manufacturer table: the provider entry with the moment it was made.
  ASSERT_NE(r->Manufacturer(), nullptr);
  ASSERT_EQ(r->Manufacturer()->entries.size(), 1u);
  const auto& maker = r->Manufacturer()->entries[0];
  EXPECT_STREQ(reinterpret_cast<const char*>(maker.name.data()), "Brannock DVD-VR Format");
  EXPECT_TRUE(std::all_of(maker.name.begin() + 22, maker.name.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(maker.dateTime, VrPackDateTime(2026, 12, 14, 21, 5, 9));
  EXPECT_TRUE(maker.data.empty());
  EXPECT_EQ(r->ComputeFileSize(), m->ComputeFileSize());
  r->Serialize();
  EXPECT_EQ(r->GetFileImage(), m->GetFileImage());
}

TEST(ApplyDeletions, StillGroupsPackAndAnExistingMakerTableStays) {
  auto m = ParseVolume(vrfx::FullVolume());
  ASSERT_EQ(m->DeleteChapter(2, 1, 2), 1);
  ASSERT_EQ(m->DeleteChapter(2, 1, 1), 1);  // group 1 goes
  ASSERT_EQ(m->ApplyDeletions(1), 1);
  auto r = ReadBack(*m);
  ASSERT_EQ(r->GetStillGroupCount(), 1);
  VrGroupInfo group;
  ASSERT_TRUE(r->GetStillGroupInfo(1, &group));
  EXPECT_EQ(group.startSector, 0);
  EXPECT_EQ(group.endSector, 4);
  EXPECT_EQ(r->StillFiles()->streams.size(), 1u);
  EXPECT_EQ(r->StillFiles()->groups[0].StreamNumber(), 1);
  EXPECT_EQ(r->GetProgramCount(), 3);
  EXPECT_EQ(r->GetProgramKind(2), 2);  // Mixed: VOB 3 and the still group, now group 1
  VrCellInfo cell;
  ASSERT_TRUE(r->GetCellInfo(2, 2, &cell));
  EXPECT_EQ(cell.vobNumber, 1);
  ASSERT_TRUE(r->GetCellInfo(4, 2, &cell));  // the first playlist's still cell follows its group
  EXPECT_EQ(cell.vobNumber, 1);
  EXPECT_EQ(r->PlaylistSearch()->entries[0][1], 32);  // movie and still cells
  EXPECT_EQ(r->PlaylistSearch()->entries[1][1], 0);
  // The recorder's manufacturer table is kept as it was.
  ASSERT_EQ(r->Manufacturer()->entries.size(), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(r->Manufacturer()->entries[0].name.data()), "Recorder maker");
  EXPECT_EQ(r->Manufacturer()->entries[0].data, (VrBytes{1, 2, 3, 4, 5, 6}));
  // References: main cell 2 stays cell 2; playlist 2 is still there.
  EXPECT_EQ(VrGet16(r->Header().data() + 0x46), 2);
  EXPECT_EQ(r->Header()[0x53], 2);
}

TEST(ApplyDeletions, NoStillsLeftDropsTheStillInformation) {
  auto m = ParseVolume(vrfx::FullVolume());
  ASSERT_EQ(m->DeleteChapter(3, 2, 0), 1);  // group 2
  ASSERT_EQ(m->DeleteChapter(2, 1, 2), 1);
  ASSERT_EQ(m->DeleteChapter(2, 1, 1), 1);  // group 1
  ASSERT_EQ(m->ApplyDeletions(1), 1);
  auto r = ReadBack(*m);
  EXPECT_FALSE(r->HasStills());
  const VrStillFileTable* still = r->StillFiles();
  EXPECT_EQ(still->Size(), 8u);
  EXPECT_TRUE(std::all_of(still->head.begin(), still->head.begin() + 4, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(r->GetCellCount(4), 1);  // the playlist lost its still cell
  EXPECT_EQ(r->PlaylistSearch()->entries[0][1], 0);
  for (int n = 1; n <= r->GetTotalCellCount(); ++n) {
    VrCellInfo cell;
    ASSERT_TRUE(r->GetCellInfoByNumber(n, &cell));
    EXPECT_EQ(cell.isStill, 0);
  }
}

TEST(ApplyDeletions, EveryPlaylistGoneEmptiesTheSearchTable) {
  auto m = ParseVolume(EditVolume());
  ASSERT_EQ(m->DeleteChapter(1, 1, 1), 1);
  ASSERT_EQ(m->DeleteChapter(3, 1, 0), 1);
  for (int e = 3; e >= 1; --e) ASSERT_EQ(m->DeleteChapter(2, 1, e), 1);
  ASSERT_EQ(m->ApplyDeletions(1), 1);
  auto r = ReadBack(*m);
  EXPECT_EQ(r->GetPlaylistCount(), 0);
  EXPECT_EQ(r->Playlists(), nullptr);
  EXPECT_EQ(r->GetProgramCount(), 0);
  EXPECT_EQ(r->GetTotalCellCount(), 0);
  EXPECT_EQ(r->GetMovieVobCount(), 0);
  EXPECT_EQ(VrGet32(r->Header().data() + 0x134), 0u);
}

TEST(ApplyDeletions, RefusesWithoutAChainOrPastTheEditingTables) {
  CVrManager empty;
  EXPECT_EQ(empty.ApplyDeletions(1), 0);
  Volume v;
  v.vobs.resize(1);
  v.vobs[0].vobus = {1};
  v.stillTable = false;
  std::vector<vrfx::Cell> cells(2000, Movie(1, 0, 100));
  v.programs = {Program("Many", cells)};
  auto m = ParseVolume(v);
  ASSERT_EQ(m->GetTotalCellCount(), 2000);
  EXPECT_EQ(m->DeleteChapter(1, 1999, 0), 0);
  EXPECT_EQ(m->DeleteChapter(1, 1998, 0), 1);
  EXPECT_EQ(m->ApplyDeletions(1), 0);
  EXPECT_EQ(m->GetTotalCellCount(), 2000);
}

}  // namespace
