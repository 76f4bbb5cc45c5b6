// Re-addressing: NAV packs patched through a domain's sector map, the
// recording of written sectors with the end of the domain, the cell, VOBU
// and source-range translations, and a whole cycle on a title set made by
// dvdauthor (a chapter dropped, every VOBU written two sectors shorter)
// read back by libdvdread with its real NAV packs patched.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include "dvdformat/ifo/sector_domain.h"
#include "dvdformat/ifo/tests/dvdread_view.h"
#include "dvdformat/ifo/tests/ifo_test_disc.h"
#include "dvdformat/ifo/tests/ifo_test_tables.h"
#include "dvdformat/ifo/vmg_ifo.h"
#include "dvdformat/ifo/vts_ifo.h"
#include "dvdformat/streams/nav_packets.h"
#include "dvdformat/streams/ps_fields.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace corvala::testing::ifo;
using corvala::testing::IfoMenuDisc;
using corvala::testing::LinkVobs;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;

// A NAV pack at logical block `lbn` whose search entries are given
// (forward[0..20], backward[0..20]) and the rest of the DSI as built.
Bytes NavPack(std::uint32_t lbn, const std::vector<std::uint32_t>& forward, const std::vector<std::uint32_t>& backward) {
  Bytes pack(2048, 0);
  std::uint8_t* p = pack.data();
  PsStreamEntry none{};
  int n = PsWriteDvdPackHeader(p, 1, &none, 0, 0);
  PsWriteScr(p + 4, 0, 0);
  PsNavSource source;
  source.navPackLbn = lbn;
  n += PsWriteDvdPesHeader(p + n, p + n + 986, 0xBF, 0, 0, 0, 0, 0, nullptr);
  n += PsBuildPci(p + n, &source);
  n += PsWriteDvdPesHeader(p + n, p + 2048, 0xBF, 0, 0, 0, 0, 1, nullptr);
  PsBuildDsi(p + n, &source);
  for (std::size_t i = 0; i < 21; ++i) {
    IfoPut32(p + 1265 + 4 * i, i < forward.size() ? forward[i] : 0x3FFFFFFFu);
    IfoPut32(p + 1349 + 4 * i, i < backward.size() ? backward[i] : 0x3FFFFFFFu);
  }
  for (int i = 0; i < 9; ++i) IfoPut32(p + 105 + 4 * i, 0x7FFFFFFFu);
  for (int i = 0; i < 9; ++i) IfoPut32(p + 1211 + 6 * i, 0x7FFFFFFFu);
  for (int i = 0; i < 32; ++i) IfoPut32(p + 1449 + 4 * i, 0x7FFFFFFFu);
  return pack;
}

TEST(NavPackPatch, EntriesFollowTheWrittenVobus) {
  const Bytes source = NavPack(1000, {0x80000000u | 50, 0x40000000u | 10}, {0xC0000000u | 20});
  // Identity: nothing changes.
  CSectorDomain identity;
  Bytes pack = source;
  EXPECT_TRUE(identity.PatchNavPack(pack.data()));
  EXPECT_EQ(pack, source);

  CSectorDomain domain;
  domain.sectors = {{980, 990}, {1000, 1000}, {1010, 1008}, {1050, 1040}};
  pack = source;
  ASSERT_TRUE(domain.PatchNavPack(pack.data()));
  EXPECT_EQ(IfoGet32(pack.data() + 1265), 0x80000000u | 40);  // 50 ahead, written 40 ahead, flags kept
  EXPECT_EQ(IfoGet32(pack.data() + 1269), 0x40000000u | 8);
  EXPECT_EQ(IfoGet32(pack.data() + 1273), 0x3FFFFFFFu);       // none stays none
  EXPECT_EQ(IfoGet32(pack.data() + 1349), 0xC0000000u | 10);  // 20 back, written 10 back
  EXPECT_EQ(IfoGet32(pack.data() + 105), 0x7FFFFFFFu);
  EXPECT_EQ(IfoGet32(pack.data() + 1211), 0x7FFFFFFFu);
  EXPECT_EQ(IfoGet32(pack.data() + 1449), 0x7FFFFFFFu);
  EXPECT_EQ(IfoGet32(pack.data() + 45), 1000u);
  // A pack that moves: both block numbers follow.
  CSectorDomain moved;
  moved.sectors = {{1000, 900}, {1050, 945}};
  pack = source;
  moved.PatchNavPack(pack.data());
  EXPECT_EQ(IfoGet32(pack.data() + 45), 900u);
  EXPECT_EQ(IfoGet32(pack.data() + 1035), 900u);
  EXPECT_EQ(IfoGet32(pack.data() + 1265), 0x80000000u | 45);
  // Interleaved unit and angle fields.
  pack = source;
  IfoPut32(pack.data() + 1065, 49);          // ILVU end: 1049
  IfoPut32(pack.data() + 1069, 50);          // next ILVU at 1050, 10 sectors
  IfoPut16(pack.data() + 1073, 10);
  IfoPut32(pack.data() + 105, 0x80000000u | 20);  // non-seamless angle 20 back
  IfoPut32(pack.data() + 1211, 50);          // seamless angle at 1050, 10 sectors
  IfoPut16(pack.data() + 1215, 10);
  domain.sectors[1060] = 1047;
  domain.PatchNavPack(pack.data());
  EXPECT_EQ(IfoGet32(pack.data() + 1065), 39u);
  EXPECT_EQ(IfoGet32(pack.data() + 1069), 40u);
  EXPECT_EQ(IfoGet16(pack.data() + 1073), 7u);
  EXPECT_EQ(IfoGet32(pack.data() + 105), 0x80000000u | 10);
  EXPECT_EQ(IfoGet32(pack.data() + 1211), 40u);
  EXPECT_EQ(IfoGet16(pack.data() + 1215), 7u);

  // Each of the six checks refuses a pack that fails it.
  for (std::size_t at : {std::size_t{3}, std::size_t{17}, std::size_t{41}, std::size_t{43}, std::size_t{1027},
                         std::size_t{1029}}) {
    Bytes bad = source;
    bad[at] ^= 0x01;
    const Bytes before = bad;
    EXPECT_FALSE(domain.PatchNavPack(bad.data())) << at;
    EXPECT_EQ(bad, before) << at;
  }
}

TEST(SectorRemap, RecordingTranslationsAndCellRemap) {
  VtsImage v;  // cells of 100 sectors, VOBUs every 50
  const Bytes image = MakeVtsImage(v);
  CVtsIfo vts;
  ASSERT_TRUE(vts.Parse(image.data(), image.size(), false));
  // Identity: every translation gives its input back.
  for (std::uint32_t s : {0u, 50u, 100u, 250u, 450u}) {
    EXPECT_EQ(vts.MapVobuSector(false, s), s);
  }
  EXPECT_EQ(vts.MapCellFirstSector(false, 1, 2, 100), 100u);
  EXPECT_EQ(vts.MapCellLastVobuStart(false, 1, 2, 150), 150u);
  EXPECT_EQ(vts.MapCellLastSector(false, 1, 2, 199), 199u);
  EXPECT_EQ(vts.MapCellLastSector(false, 1, 5, 499), 499u);
  EXPECT_EQ(vts.MapCellFirstIlvuEnd(false, 1, 2, 0), 0u);

  // Cell 2 dropped: its VOBUs collapse to one 10-sector placeholder.
  vts.SetChapterDropped(1, 1, false);
  vts.Domain(false).cells.SetDropped(2, 1);
  vts.MarkDroppedVobus();
  EXPECT_TRUE(vts.IsCellDropped(false, 1, 2));
  EXPECT_FALSE(vts.IsCellDropped(false, 1, 3));
  EXPECT_FALSE(vts.IsCellDropped(true, 1, 2));
  EXPECT_FALSE(vts.IsCellDropped(false, 7, 7));
  EXPECT_EQ(vts.GetSectorCount(true), 5u);
  const CVobuAdmap& vobus = vts.Domain(false).vobus;
  std::vector<std::uint32_t> planned;
  for (std::size_t i = 1; i <= vobus.GetNewCount(); ++i) planned.push_back(vobus.GetNew(i));
  EXPECT_EQ(planned, (std::vector<std::uint32_t>{0, 50, 100, 110, 160, 210, 260, 310, 360}));
  EXPECT_EQ(vts.MapVobuSector(false, 150), 0xFFFFFFFFu);
  EXPECT_EQ(vts.MapVobuSector(false, 250), 160u);
  EXPECT_EQ(vts.MapCellFirstSector(false, 1, 2, 100), 100u);
  EXPECT_EQ(vts.MapCellLastSector(false, 1, 2, 199), 109u);
  EXPECT_EQ(vts.MapCellFirstSector(false, 1, 3, 200), 110u);
  // The engine reads the source for a target range.
  std::uint32_t first = 115, last = 400;
  std::uint16_t vob = 0;
  std::uint8_t cell = 0;
  ASSERT_TRUE(vts.MapSourceRange(&first, &last, &vob, &cell));
  EXPECT_EQ(first, 205u);
  EXPECT_EQ(last, 299u);
  EXPECT_EQ(vob, 1);
  EXPECT_EQ(cell, 3);

  // Recording: every VOBU written 5 sectors after its planned place, then
  // the written end under 0xFFFFFFFF.
  for (std::size_t i = 0; i < planned.size(); ++i) vts.AddSectorMapping(false, static_cast<std::uint32_t>(i + 1), planned[i] + 5);
  vts.AddSectorMapping(false, static_cast<std::uint32_t>(planned.size() + 1), 420);
  EXPECT_EQ(vts.Domain(false).sectors.at(0xFFFFFFFFu), 420u);
  EXPECT_EQ(vts.Domain(false).MapSector(110), 115u);
  EXPECT_EQ(vts.Domain(false).MapLastSector(109), 114u);
  EXPECT_EQ(vts.Domain(false).MapSector(111), 111u);  // not a VOBU start: kept
  vts.RemapCells(true);
  const CCellAdt& cells = vts.Domain(false).cells;
  EXPECT_EQ(cells.GetWorkingFirst(1), 5u);
  EXPECT_EQ(cells.GetWorkingLast(1), 104u);
  EXPECT_EQ(cells.GetWorkingFirst(2), 105u);
  EXPECT_EQ(cells.GetWorkingLast(2), 114u);
  EXPECT_EQ(cells.GetWorkingLast(5), 419u);  // the last cell ends at the written end - 1
  EXPECT_EQ(vts.MapVobuSector(false, 250), 165u);
  EXPECT_EQ(vts.GetTitleVobSectorCount(), 420u);
}

// The NAV pack of the VOBU at `sector` of a title set's title VOBs.
Bytes ReadPack(const fs::path& videoTs, int set, std::uint32_t sector) {
  char name[32];
  std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", set);
  std::ifstream in(videoTs / name, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(sector) * 2048);
  Bytes pack(2048);
  in.read(reinterpret_cast<char*>(pack.data()), 2048);
  return pack;
}

struct DvdReadTitleSet {
  std::vector<std::uint32_t> vobus;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;  // first, last
  std::vector<std::uint32_t> lastVobus;
  std::vector<std::uint32_t> timeEntries;
  bool opened = false;
};

DvdReadTitleSet ReadTitleSet(const fs::path& videoTs, int set) {
  DvdReadTitleSet r;
  dvd_reader_t* dvd = DVDOpen(videoTs.c_str());
  if (dvd == nullptr) return r;
  if (ifo_handle_t* ifo = ifoOpen(dvd, set)) {
    r.opened = true;
    const int n = (ifo->vts_vobu_admap->last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
    r.vobus.assign(ifo->vts_vobu_admap->vobu_start_sectors, ifo->vts_vobu_admap->vobu_start_sectors + n);
    for (int p = 0; p < ifo->vts_pgcit->nr_of_pgci_srp; ++p) {
      const pgc_t* pgc = ifo->vts_pgcit->pgci_srp[p].pgc;
      for (int c = 0; c < pgc->nr_of_cells; ++c) {
        const std::uint32_t first = pgc->cell_playback[c].first_sector, last = pgc->cell_playback[c].last_sector;
        r.cells.emplace_back(first, last);
        r.lastVobus.push_back(pgc->cell_playback[c].last_vobu_start_sector);
      }
    }
    for (int m = 0; m < ifo->vts_tmapt->nr_of_tmaps; ++m) {
      for (int e = 0; e < ifo->vts_tmapt->tmap[m].nr_of_entries; ++e) {
        r.timeEntries.push_back(ifo->vts_tmapt->tmap[m].map_ent[e] & 0x7FFFFFFFu);
      }
    }
    ifoClose(ifo);
  }
  DVDClose(dvd);
  return r;
}

TEST(SectorRemap, ChapterDroppedAndEveryVobuMovedOnADvdauthorTitleSet) {
  const auto& disc = IfoMenuDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const Bytes source = ReadFileBytes(disc.videoTs / "VTS_01_0.IFO");
  CVtsIfo vts;
  ASSERT_TRUE(vts.Parse(source.data(), source.size(), false));
  const std::uint32_t droppedFirst = vts.GetChapterFirstSector(1, 2);
  ASSERT_TRUE(vts.SetChapterDropped(1, 2, true));
  vts.MarkDroppedVobus();
  ASSERT_NE(vts.GetSectorCount(true), 0u);  // the planning pass

  // The copy writes each VOBU two sectors shorter than planned.
  const CVobuAdmap& vobus = vts.Domain(false).vobus;
  std::vector<std::uint32_t> planned, written;
  for (std::size_t i = 1; i <= vobus.GetNewCount(); ++i) planned.push_back(vobus.GetNew(i));
  for (std::size_t i = 0; i < planned.size(); ++i) written.push_back(planned[i] - 2 * static_cast<std::uint32_t>(i));
  const std::uint32_t writtenEnd = vts.GetTitleVobSectorCount() - 2 * static_cast<std::uint32_t>(planned.size());

  // Source VOBU -> planned place (the placeholder of the dropped cell
  // stands for its first VOBU only).
  std::vector<std::uint32_t> sourceOfPlanned(planned.size(), 0xFFFFFFFFu);
  for (std::size_t s = 1; s <= vobus.GetSourceCount(); ++s) {
    const std::uint32_t p = vts.MapVobuSector(false, vobus.GetSource(s));
    if (p == 0xFFFFFFFFu) continue;
    const auto at = std::find(planned.begin(), planned.end(), p);
    ASSERT_NE(at, planned.end());
    sourceOfPlanned[static_cast<std::size_t>(at - planned.begin())] = vobus.GetSource(s);
  }
  // Record, patching each kept VOBU's real NAV pack as the copy writes it
  // (its block numbers set to the planned place first).
  std::vector<Bytes> packs(planned.size());
  for (std::size_t i = 0; i < planned.size(); ++i) {
    vts.AddSectorMapping(false, static_cast<std::uint32_t>(i + 1), written[i]);
  }
  vts.AddSectorMapping(false, static_cast<std::uint32_t>(planned.size() + 1), writtenEnd);
  int patched = 0;
  for (std::size_t i = 0; i + 1 < planned.size(); ++i) {
    if (sourceOfPlanned[i] == 0xFFFFFFFFu || sourceOfPlanned[i + 1] == 0xFFFFFFFFu) continue;
    // Only neighbours whose planned distance is their source distance.
    if (planned[i + 1] - planned[i] != sourceOfPlanned[i + 1] - sourceOfPlanned[i]) continue;
    Bytes pack = ReadPack(disc.videoTs, 1, sourceOfPlanned[i]);
    ASSERT_EQ(IfoGet32(pack.data() + 45), sourceOfPlanned[i]);
    const std::uint32_t sourceNext = IfoGet32(pack.data() + 1345);
    IfoPut32(pack.data() + 45, planned[i]);
    IfoPut32(pack.data() + 1035, planned[i]);
    ASSERT_TRUE(vts.PatchNavPack(false, pack.data())) << i;
    EXPECT_EQ(IfoGet32(pack.data() + 45), written[i]);
    EXPECT_EQ(IfoGet32(pack.data() + 1035), written[i]);
    const std::uint32_t nextVobu = IfoGet32(pack.data() + 1345);
    if ((sourceNext & 0x3FFFFFFFu) == 0x3FFFFFFFu) {
      EXPECT_EQ(nextVobu, sourceNext) << i;  // the last VOBU of its cell: none stays none
    } else {
      EXPECT_EQ(nextVobu & 0x3FFFFFFFu, written[i + 1] - written[i]) << i;
      EXPECT_EQ(nextVobu & 0xC0000000u, sourceNext & 0xC0000000u) << i;
    }
    ++patched;
  }
  EXPECT_GT(patched, 10);
  vts.RemapCells(false);

  Bytes built(kIfoBuildSize);
  const std::size_t n = vts.Build(built.data());
  ASSERT_NE(n, 0u);
  const fs::path copy = MakeTempDir("remapped") / "VIDEO_TS";
  fs::create_directories(copy);
  for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
    std::ofstream(copy / name, std::ios::binary).write(reinterpret_cast<const char*>(built.data()), static_cast<long>(n));
  }
  LinkVobs(disc.videoTs, copy);
  const DvdReadTitleSet r = ReadTitleSet(copy, 1);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.vobus, written);
  const std::set<std::uint32_t> starts(written.begin(), written.end());
  for (std::size_t c = 0; c < r.cells.size(); ++c) {
    EXPECT_TRUE(starts.count(r.cells[c].first)) << "cell " << c << " first " << r.cells[c].first;
    EXPECT_TRUE(starts.count(r.cells[c].second + 1) || r.cells[c].second + 1 == writtenEnd) << "cell " << c;
    EXPECT_TRUE(starts.count(r.lastVobus[c])) << "cell " << c;
  }
  EXPECT_EQ(r.cells.back().second, writtenEnd - 1);
  ASSERT_FALSE(r.timeEntries.empty());
  for (std::uint32_t e : r.timeEntries) EXPECT_TRUE(starts.count(e)) << e;
  // The dropped chapter's cell is a 10-sector placeholder at its planned place.
  const std::uint32_t placeholder = vts.MapCellFirstSector(false, 1, 2, droppedFirst);
  EXPECT_TRUE(starts.count(placeholder));
}

}  // namespace
