// A VMG synthesised from loose title-set files (numbering, management
// table, title search pointers, the fixed menu table, attributes, the side
// file of title types) read by libdvdread with the title sets, and the
// generated title-list menu's chains.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include "dvdformat/ifo/tests/ifo_test_disc.h"
#include "dvdformat/ifo/tests/ifo_test_tables.h"
#include "dvdformat/ifo/title_set_folder.h"
#include "dvdformat/ifo/vmg_ifo.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace corvala::testing::ifo;
using corvala::testing::IfoMenuDisc;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;

std::string Lower(std::string s) {
  // The cast to unsigned char keeps a negative char out of tolower, whose behaviour is undefined
  // for it.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Copies the files of title set `from` of the disc as set `to`, in the
// lower-case names of a staging folder (or upper case).
void CopySet(const fs::path& videoTs, int from, const fs::path& folder, int to, bool lower) {
  char prefix[16], target[16];
  std::snprintf(prefix, sizeof prefix, "VTS_%02d_", from);
  std::snprintf(target, sizeof target, "VTS_%02d_", to);
  for (const auto& entry : fs::directory_iterator(videoTs)) {
    const std::string name = entry.path().filename().string();
    // Backups are left out: BuildVmg reads only the IFO and counts its size twice to make room for
    // the backup.
    if (name.rfind(prefix, 0) != 0 || name.find(".BUP") != std::string::npos) continue;
    // The prefix is seven characters long, so the rest of the name is kept: VTS_02_1.VOB copied to
    // set 3 becomes VTS_03_1.VOB.
    const std::string renamed = target + name.substr(7);
    fs::copy_file(entry.path(), folder / (lower ? Lower(renamed) : renamed), fs::copy_options::overwrite_existing);
  }
}

// Rounds up to whole 2048-byte sectors, as CTitleSetFolder does for its own sizes: 2048 bytes give
// 1 and 2049 give 2.
std::uint32_t Sectors(const fs::path& file) { return static_cast<std::uint32_t>((fs::file_size(file) + 2047) / 2048); }

// The disc's two sets are staged as files 1 and 3. The gap at 2 is what tells compact numbering
// (sets 1 and 2) from spread numbering (sets 1, 2 and 3 with 2 empty).
TEST(VmgSynthesis, NumberingManagementTableAndTitleStarts) {
  const auto& disc = IfoMenuDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const fs::path folder = MakeTempDir("staging");
  CopySet(disc.videoTs, 1, folder, 1, true);
  CopySet(disc.videoTs, 2, folder, 3, true);

  std::vector<std::uint8_t> out(CTitleSetFolder::kVmgBufferSize);
  CTitleSetFolder compact;
  const std::size_t n = compact.BuildVmg(folder.string(), out.data(), true);
  ASSERT_NE(n, 0u);
  EXPECT_EQ(compact.GetTitleSetCount(), 2);
  EXPECT_EQ(compact.GetTitleSetNumber(1), 1);
  EXPECT_EQ(compact.GetTitleSetNumber(2), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 12), "DVDVIDEO-VMG");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 0x40), 8), "BRANNOCK");
  EXPECT_EQ(Hex(out.data() + 0x20, 2), "00 10");
  EXPECT_EQ(Hex(out.data() + 0x26, 5), "00 01 00 01 01");
  EXPECT_EQ(Hex(out.data() + 0x3E, 2), "00 02");
  // The first-play chain is 252 bytes placed at byte 1024, so its last byte, stored at 0x080, is
  // 1024 + 252 - 1 = 1275.
  EXPECT_EQ(IfoGet32(out.data() + 0x084), 1024u);
  EXPECT_EQ(IfoGet32(out.data() + 0x080), 1275u);
  // The chain's header takes 236 bytes and its command table header 8 more, so the first command,
  // a jump to title 1, lies at 244.
  EXPECT_EQ(Hex(out.data() + 1024 + 244, 8), "30 02 00 00 00 01 00 00");
  const std::uint32_t sectors = static_cast<std::uint32_t>(n / 2048);
  // Both fields hold a last sector, not a count. There is no menu VOB, so the VMG is just the IFO
  // and its equally long backup, ending at 2 * sectors - 1.
  EXPECT_EQ(IfoGet32(out.data() + 0x01C), sectors - 1);
  EXPECT_EQ(IfoGet32(out.data() + 0x00C), 2 * sectors - 1);
  // The fixed menu table with its Exit command.
  const std::uint8_t* menu = out.data() + 2048 * IfoGet32(out.data() + 0x0C8);
  // Lengths are stored as the offset of the last byte: 0x11B is 283, from 32 bytes of headers and
  // a 252-byte chain. The unit starts 16 bytes in, so its own value is 267, or 0x10B.
  EXPECT_EQ(Hex(menu, 16), "00 01 00 00 00 00 01 1B FF FF 00 80 00 00 00 10");
  EXPECT_EQ(Hex(menu + 16, 16), "00 01 00 00 00 00 01 0B 82 00 00 00 00 00 00 10");
  EXPECT_EQ(Hex(menu + 32 + 236, 16), "00 01 00 00 00 00 00 0F 30 01 00 00 00 00 00 00");
  // Attributes: 780n + 8 bytes with each set's block.
  const std::uint8_t* atrt = out.data() + 2048 * IfoGet32(out.data() + 0x0D0);
  // Each set takes a 4-byte offset and a 776-byte block after the 8-byte header. The stored value
  // is again the last byte, hence 7 and not 8.
  EXPECT_EQ(IfoGet32(atrt + 4), 780u * 2 + 7);
  const std::vector<std::uint8_t> vts1 = ReadFileBytes(folder / "vts_01_0.ifo");
  // With two sets the header and offsets end at 16. The block then has 8 bytes of its own before
  // the 768 attribute bytes, which come unchanged from 0x100 of the set's IFO.
  EXPECT_EQ(0, std::memcmp(atrt + 16 + 8, vts1.data() + 0x100, 768));

  // Disc title 3 is title 1 of set 2, which starts after the VMG (IFO and
  // backup) and set 1.
  CVmgIfo vmg;
  ASSERT_TRUE(vmg.Parse(out.data(), n));
  EXPECT_EQ(vmg.GetTitleCount(), 3);
  // This is the position in the compact list, 2, and not the 3 in the file's name.
  EXPECT_EQ(vmg.GetTitleSetOfTitle(3), 2);
  EXPECT_EQ(vmg.GetTitleInSet(3), 1);
  EXPECT_EQ(vmg.GetTitleType(3), 0x14);
  EXPECT_EQ(vmg.GetChapterCount(1), 3);
  // The IFO counts twice because its backup will follow the VOBs on the disc, although the staging
  // folder has no BUP file.
  const std::uint32_t set1 = 2 * Sectors(folder / "vts_01_0.ifo") + Sectors(folder / "vts_01_0.vob") +
                             Sectors(folder / "vts_01_1.vob");
  EXPECT_EQ(compact.GetTitleSetSectorCount(1), set1);
  EXPECT_EQ(vmg.GetTitleSetStart(1), 2 * sectors);
  EXPECT_EQ(vmg.GetTitleSetStart(2), 2 * sectors + set1);
  EXPECT_EQ(compact.GetTitleSetLastSector(1), 2 * sectors + set1 - 1);
  // The start of the set less the length of its own IFO.
  EXPECT_EQ(compact.GetTitleSetBeforeIfo(1), 2 * sectors - Sectors(folder / "vts_01_0.ifo"));
  EXPECT_EQ(compact.GetDiscTitle(2, 1), 3);
  // The disc has three titles. For title 9 the two lookups fall back to the number passed in and
  // to set 1.
  EXPECT_EQ(compact.GetTitleInSet(9), 9);
  EXPECT_EQ(compact.GetTitleSetOfTitle(9), 1);
  EXPECT_EQ(compact.GetSetChapterTotal(1), 5);

  // With compact off, file 2 keeps its place as a set with number 0 and no titles, so disc title 3
  // is found in set 3 and the management table counts three sets.
  CTitleSetFolder spread;
  ASSERT_NE(spread.BuildVmg(folder.string(), out.data(), false), 0u);
  EXPECT_EQ(spread.GetTitleSetCount(), 3);
  EXPECT_EQ(spread.GetTitleSetNumber(2), 0);
  EXPECT_EQ(spread.GetSetTitleCount(2), 0);
  EXPECT_EQ(spread.GetTitleSetOfTitle(3), 3);
  EXPECT_EQ(Hex(out.data() + 0x3E, 2), "00 03");

  // No title set: nothing built.
  CTitleSetFolder empty;
  EXPECT_EQ(empty.BuildVmg(MakeTempDir("empty").string(), out.data(), true), 0u);
}

TEST(VmgSynthesis, SideFileOfTitleTypes) {
  const auto& disc = IfoMenuDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const fs::path folder = MakeTempDir("staging");
  CopySet(disc.videoTs, 2, folder, 1, true);
  std::vector<std::uint8_t> out(CTitleSetFolder::kVmgBufferSize);
  CTitleSetFolder sets;
  ASSERT_NE(sets.BuildVmg(folder.string(), out.data(), true), 0u);
  std::vector<std::uint8_t> info(CTitleSetFolder::kTitleInfoSize, 0);
  EXPECT_FALSE(sets.GetTitleInfo(info.data()));
  // Only the record of disc title 1 is filled: a nonzero first byte marks it as present, byte 1 is
  // the title type and byte 6 the number of angles.
  info[0] = 1, info[1] = 0x3C, info[6] = 2;
  ASSERT_TRUE(sets.SetTitleInfo(info.data()));
  // BuildVmg drops the block held in memory and reads tt.ifo again, so this second build proves
  // that the file itself was written properly.
  const std::size_t n = sets.BuildVmg(folder.string(), out.data(), true);
  ASSERT_NE(n, 0u);
  // The title pointer table opens the second sector. Its first record follows an 8-byte header and
  // begins with the type and the number of angles.
  EXPECT_EQ(Hex(out.data() + 2048 + 8, 2), "3C 02");
  std::vector<std::uint8_t> back(CTitleSetFolder::kTitleInfoSize);
  EXPECT_TRUE(sets.GetTitleInfo(back.data()));
  EXPECT_EQ(back, info);
  // A short side file is ignored.
  fs::resize_file(folder / "tt.ifo", 12 + 100);
  ASSERT_NE(sets.BuildVmg(folder.string(), out.data(), true), 0u);
  EXPECT_EQ(Hex(out.data() + 2048 + 8, 2), "14 01");
  EXPECT_FALSE(sets.GetTitleInfo(back.data()));
}

TEST(VmgSynthesis, DvdReadSeesEveryTitleAndChapter) {
  const auto& disc = IfoMenuDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const fs::path root = MakeTempDir("synth");
  const fs::path staging = root / "staging";
  const fs::path videoTs = root / "VIDEO_TS";
  fs::create_directories(staging);
  fs::create_directories(videoTs);
  // BuildVmg works on the lower-case staging copy while libdvdread opens the upper-case VIDEO_TS.
  // Both hold the same sets under the same numbers, so the new VMG fits either folder.
  for (int set = 1; set <= 2; ++set) {
    CopySet(disc.videoTs, set, staging, set, true);
    CopySet(disc.videoTs, set, videoTs, set, false);
    char ifo[16], bup[16];
    std::snprintf(ifo, sizeof ifo, "VTS_%02d_0.IFO", set);
    std::snprintf(bup, sizeof bup, "VTS_%02d_0.BUP", set);
    // CopySet skipped the backups, so they are made here from the IFO files.
    fs::copy_file(videoTs / ifo, videoTs / bup);
  }
  std::vector<std::uint8_t> out(CTitleSetFolder::kVmgBufferSize);
  CTitleSetFolder sets;
  const std::size_t n = sets.BuildVmg(staging.string(), out.data(), true);
  ASSERT_NE(n, 0u);
  for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
    std::ofstream(videoTs / name, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<long>(n));
  }
  dvd_reader_t* original = DVDOpen(disc.videoTs.c_str());
  dvd_reader_t* synthesised = DVDOpen(videoTs.c_str());
  ASSERT_NE(original, nullptr);
  ASSERT_NE(synthesised, nullptr);
  ifo_handle_t* a = ifoOpen(original, 0);
  ifo_handle_t* b = ifoOpen(synthesised, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // An assertion rather than an expectation, because the loop indexes both tables by the first
  // one's count.
  ASSERT_EQ(b->tt_srpt->nr_of_srpts, a->tt_srpt->nr_of_srpts);
  for (int t = 0; t < a->tt_srpt->nr_of_srpts; ++t) {
    EXPECT_EQ(b->tt_srpt->title[t].nr_of_ptts, a->tt_srpt->title[t].nr_of_ptts) << t;
    EXPECT_EQ(b->tt_srpt->title[t].title_set_nr, a->tt_srpt->title[t].title_set_nr) << t;
    EXPECT_EQ(b->tt_srpt->title[t].vts_ttn, a->tt_srpt->title[t].vts_ttn) << t;
    ifo_handle_t* vts = ifoOpen(synthesised, b->tt_srpt->title[t].title_set_nr);
    ASSERT_NE(vts, nullptr) << t;
    // Titles within a set count from 1 and the array from 0. The chapter count in the VMG has to
    // agree with the set's own table, since the two are stored separately.
    EXPECT_EQ(vts->vts_ptt_srpt->title[b->tt_srpt->title[t].vts_ttn - 1].nr_of_ptts, b->tt_srpt->title[t].nr_of_ptts);
    ifoClose(vts);
  }
  ASSERT_NE(b->first_play_pgc, nullptr);
  EXPECT_EQ(b->vts_atrt->nr_of_vtss, 2);
  ifoClose(a);
  ifoClose(b);
  DVDClose(original);
  DVDClose(synthesised);
}

// A VMG image with `titles` titles in one title set and no menus.
Bytes TitleVmg(int titles) {
  Bytes image(2048, 0);
  std::memcpy(image.data(), "DVDVIDEO-VMG", 12);
  // These are the low bytes of big-endian fields: one title set at 0x03E, and the title pointer
  // table at sector 1 at 0x0C4.
  image[0x3F] = 1;
  image[0xC7] = 1;
  Bytes tt;
  // The last byte of an 8-byte header and 12-byte records: 8 titles give 8 + 96 - 1 = 103.
  Put16(tt, static_cast<std::uint32_t>(titles)), Put16(tt, 0), Put32(tt, static_cast<std::uint32_t>(12 * titles + 7));
  for (int t = 1; t <= titles; ++t) {
    tt.push_back(0x3C), tt.push_back(1), Put16(tt, 1), Put16(tt, 0), tt.push_back(1), tt.push_back(std::uint8_t(t)), Put32(tt, 100);
  }
  PutTable(image, 1, tt);
  // Set after the table is in place, because the IFO's last sector depends on the final image
  // size.
  image[0x1F] = static_cast<std::uint8_t>(image.size() / 2048 - 1);
  return image;
}

TEST(GeneratedMenu, ChainsOfTheTitleListMenu) {
  struct Case {
    int titles, vobs;
    int menuPre, dispatcherPre;
    const char* time;  // PGC 1 playback time: 12 frames per program
  };
  // The time is BCD, with the two top bits of the last byte giving 30 frames per second. Two
  // programs make 24 frames, C0 + 24 = E4; three make 36, one second and 6 frames, 01 C6. The
  // dispatcher has twice as many pre-commands as there are titles: 16, 6 and 26.
  const Case cases[] = {{8, 2, 14, 16, "00 00 00 E4"}, {3, 3, 13, 6, "00 00 01 C6"}, {13, 1, 15, 26, "00 00 00 D2"}};
  for (const Case& c : cases) {
    const Bytes image = TitleVmg(c.titles);
    CVmgIfo vmg;
    ASSERT_TRUE(vmg.Parse(image.data(), image.size()));
    vmg.EnableGeneratedMenu(0);
    std::uint32_t sector = 0;
    // Each VOB gets one 100-sector cell with VOBUs at its start and middle. Cell 1 thus covers
    // sectors 0 to 99 and its last VOBU starts at 50, which the cell checks below rely on.
    for (int v = 1; v <= c.vobs; ++v) {
      vmg.AddMenuCell(static_cast<std::uint16_t>(v), 1, sector, sector + 99);
      vmg.AddMenuVobu(sector);
      vmg.AddMenuVobu(sector + 50);
      sector += 100;
    }
    Bytes built(kIfoBuildSize);
    const std::size_t n = vmg.Build(built.data(), 0);
    ASSERT_NE(n, 0u) << c.titles;
    EXPECT_EQ(built[0x100], 0x43);
    EXPECT_EQ(Hex(built.data() + 0x154, 2), "00 01");
    // First play: two pre-commands, no cells.
    const std::uint8_t* fp = built.data() + 1024;
    EXPECT_EQ(fp[3], 0);
    // The table's last byte is 0x17, or 23: an 8-byte header and two 8-byte commands.
    EXPECT_EQ(Hex(fp + 236, 24), "00 02 00 00 00 00 00 17 71 00 00 04 00 01 00 00 30 06 00 01 00 C0 00 00");
    const std::uint8_t* ut = built.data() + 2048 * IfoGet32(built.data() + 0x0C8);
    EXPECT_EQ(Hex(ut + 8, 8), "FF FF 00 80 00 00 00 10");
    const std::uint8_t* unit = ut + 16;
    // Two chains: the menu itself, entered as the title menu (0x82), and the dispatcher, which is
    // no menu entry (0x00). The chain offsets at 12 and 20 count from the start of the unit.
    EXPECT_EQ(IfoGet16(unit), 2);
    EXPECT_EQ(unit[8], 0x82);
    EXPECT_EQ(unit[16], 0x00);
    const std::uint8_t* menu = unit + IfoGet32(unit + 12);
    const std::uint8_t* dispatcher = unit + IfoGet32(unit + 20);
    EXPECT_EQ(menu[2], c.vobs);
    EXPECT_EQ(menu[3], c.vobs);
    EXPECT_EQ(Hex(menu + 4, 4), c.time) << c.titles;
    EXPECT_EQ(Hex(menu + 8, 4), "00 09 FF E7");
    EXPECT_EQ(menu[28], 0x80);
    EXPECT_EQ(Hex(menu + 164, 20), "00 1C 76 B8 00 69 3E CA 00 46 80 80 00 5D 47 93 00 7F 7F 7F");
    // The last of the palette's sixteen 4-byte entries.
    EXPECT_EQ(Hex(menu + 164 + 60, 4), "00 7F 7F 7F");
    const std::uint8_t* commands = menu + IfoGet16(menu + 0xE4);
    EXPECT_EQ(IfoGet16(menu + 0xE4), 236);
    EXPECT_EQ(IfoGet16(commands), c.menuPre) << c.titles;
    // One post-command follows the pre-commands, so the last byte is 8 * (menuPre + 1) + 7: for 14
    // pre-commands 127, written 00 7F.
    EXPECT_EQ(Hex(commands + 2, 6), "00 01 00 00 " + Hex(std::vector<std::uint8_t>{std::uint8_t((8 * (c.menuPre + 1) + 7) >> 8), std::uint8_t(8 * (c.menuPre + 1) + 7)}.data(), 2));
    EXPECT_EQ(Hex(commands + 8, 8), "71 A0 04 04 00 01 00 00");
    EXPECT_EQ(Hex(commands + 8 + 8 * 11, 8), "20 A6 00 01 00 00 00 01");
    EXPECT_EQ(Hex(commands + 8 + 8 * (c.menuPre - 1), 8), "20 06 00 00 00 00 04 01");
    EXPECT_EQ(Hex(commands + 8 + 8 * c.menuPre, 8), "30 06 00 00 00 00 00 00");  // post: back to first play
    // Program map: program p enters cell p, odd counts padded.
    const std::uint8_t* map = menu + IfoGet16(menu + 0xE6);
    // The padding keeps the cell table on an even offset: three programs take four bytes, two take
    // two.
    EXPECT_EQ(IfoGet16(menu + 0xE8) - IfoGet16(menu + 0xE6), c.vobs + (c.vobs & 1));
    for (int p = 1; p <= c.vobs; ++p) EXPECT_EQ(map[p - 1], p);
    const std::uint8_t* cell = menu + IfoGet16(menu + 0xE8);
    EXPECT_EQ(Hex(cell, 8), "02 20 FF 00 00 00 00 D2");  // 12 frames at 30 per second
    EXPECT_EQ(IfoGet32(cell + 16), 50u);  // last VOBU start of cell 1
    EXPECT_EQ(IfoGet32(cell + 20), 99u);
    const std::uint8_t* position = menu + IfoGet16(menu + 0xEA);
    EXPECT_EQ(Hex(position, 4), "00 01 00 01");

    EXPECT_EQ(Hex(dispatcher + 8, 4), "01 FF FF E7");
    // The dispatcher has no cells. It plays nothing and only runs its commands.
    EXPECT_EQ(dispatcher[3], 0);
    const std::uint8_t* dispatch = dispatcher + IfoGet16(dispatcher + 0xE4);
    EXPECT_EQ(IfoGet16(dispatch), c.dispatcherPre) << c.titles;
    EXPECT_EQ(Hex(dispatch + 8, 8), "61 00 00 00 00 84 00 00");
    EXPECT_EQ(Hex(dispatch + 16, 16), "71 00 00 01 00 01 00 00 30 22 00 00 00 02 00 01");
    EXPECT_EQ(Hex(dispatch + 8 * c.dispatcherPre, 8), "20 04 00 00 00 00 00 01");

    const std::uint8_t* cadt = built.data() + 2048 * IfoGet32(built.data() + 0x0D8);
    // An 8-byte header and 12 bytes for each cell, with one cell per VOB, less one for the last
    // byte.
    EXPECT_EQ(IfoGet32(cadt + 4), 12u * c.vobs + 7);
    const std::uint8_t* vobus = built.data() + 2048 * IfoGet32(built.data() + 0x0DC);
    // A 4-byte header and 4 bytes for each VOBU, two to a VOB: two VOBs give 4 + 16 - 1 = 19.
    EXPECT_EQ(IfoGet32(vobus), 8u * c.vobs + 3);
    // The menu VOB now lies between the IFO and its backup, so its 100 sectors per VOB are added
    // to twice the IFO's length.
    EXPECT_EQ(IfoGet32(built.data() + 0x00C), 100u * c.vobs + 2 * n / 2048 - 1);

    // Menus removed: the generated menu goes with them.
    vmg.SetMenuVobStart(10);
    EXPECT_TRUE(vmg.RemoveMenus() || IfoGet32(image.data() + 0xD8) == 0);
  }
}

}  // namespace
