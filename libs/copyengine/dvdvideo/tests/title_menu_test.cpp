// The generated title-list menu: a collection folder of eight titles
// copied with its menu (NTSC and PAL), read back by libdvdnav (two pages,
// page 2's buttons play titles 7 and 8, the page buttons change the page),
// the highlight bytes, neighbours and padding of the written menu VOB, the
// lines' text, and the menu left out with option 0x08.

#include <dlfcn.h>
#include <dvdnav/dvdnav.h>
#include <dvdread/ifo_read.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "dvdformat/packs/dvd_packs.h"
#include "libs/copyengine/dvdvideo/tests/dvdvideo_fixture.h"
#include "libs/copyengine/dvdvideo/title_list_menu.h"
#include "libs/copyengine/dvdvideo/warning_clip.h"
#include "dvdformat/ifo/tests/ifo_test_disc.h"
#include "dvdformat/streams/ps_fields.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::FileText;
using corvala::testing::IfoPlainNtscDisc;
using corvala::testing::MakeTempDir;
using corvala::testing::NoticeLog;

void LoadMenuComposer() {
  static const bool loaded = LoadRegisteredServer(CORVALA_MENU_COMPOSER_SERVER) != nullptr;
  ASSERT_TRUE(loaded) << "menucomposer.so could not be loaded";
}

std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// What libdvdnav shows of the menu: the pages met (their NAV pack's
// sector) with their button counts, and the title that plays after the buttons are activated
// in turn, one on each new page.
struct MenuWalk {
  std::vector<std::pair<int, int>> pages;
  int title = 0;
};

MenuWalk WalkMenu(const fs::path& disc, const std::vector<int>& presses) {
  MenuWalk walk;
  dvdnav_t* nav = nullptr;
  if (dvdnav_open(&nav, disc.c_str()) != DVDNAV_STATUS_OK) return walk;
  dvdnav_menu_call(nav, DVD_MENU_Root);
  std::uint8_t block[DVD_VIDEO_LB_LEN];
  std::size_t pressed = 0;
  int lastPage = -1;
  for (int i = 0; i < 20000; ++i) {
    int event = 0, len = 0;
    if (dvdnav_get_next_block(nav, block, &event, &len) != DVDNAV_STATUS_OK || event == DVDNAV_STOP) break;
    if (event == DVDNAV_NAV_PACKET) {
      pci_t* pci = dvdnav_get_current_nav_pci(nav);
      int32_t title = 0, part = 0;
      dvdnav_current_title_info(nav, &title, &part);
      if (title > 0 && pressed == presses.size()) {
        walk.title = title;
        break;
      }
      if (pci && title == 0 && pci->hli.hl_gi.btn_ns > 0 && static_cast<int>(pci->pci_gi.nv_pck_lbn) != lastPage) {
        lastPage = static_cast<int>(pci->pci_gi.nv_pck_lbn);
        walk.pages.emplace_back(lastPage, pci->hli.hl_gi.btn_ns);
        if (pressed < presses.size()) dvdnav_button_select_and_activate(nav, pci, presses[pressed++]);
      }
    }
    if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
    if (event == DVDNAV_WAIT) dvdnav_wait_skip(nav);
  }
  dvdnav_close(nav);
  return walk;
}

class TitleMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    corvala::testing::LoadDeviceServers();
    if (!IfoPlainNtscDisc().Made()) return;
    shared = new fs::path(MakeTempDir("dvdvideo-title-menu"));
    fs::create_directories(*shared / "PLAIN");
    fs::copy(IfoPlainNtscDisc().videoTs, *shared / "PLAIN" / "VIDEO_TS", fs::copy_options::recursive);
    // Eight runs from the one-title disc: a collection of eight titles.
    for (int run = 0; run < 8; ++run) {
      NoticeLog log;
      auto engine = corvala::testing::MakeEngine(log);
      if (engine->SetSource(CComBSTR((*shared / "PLAIN").string())) != S_OK) return;
      engine->SetTarget(CComBSTR((*shared / "target").string()));
      engine->SetStagingDirectory(CComBSTR((*shared / "staging").string()));
      engine->SetOption(0x08, TRUE);
      if (engine->Start() != S_OK) return;
      const auto codes = log.WaitFinal();
      if (codes.empty() || codes.back() != 19) return;
    }
    collected = true;
  }
  static void TearDownTestSuite() {
    if (shared) fs::remove_all(*shared);
    delete shared;
    shared = nullptr;
  }

  void SetUp() override {
    corvala::testing::LoadDeviceServers();
    LoadMenuComposer();
    if (!IfoPlainNtscDisc().Made()) GTEST_SKIP() << IfoPlainNtscDisc().why;
    ASSERT_TRUE(collected) << "the collection of eight titles could not be made";
    SetWarningClipFolder(CORVALA_WARNING_CLIPS);
    dir = MakeTempDir("dvdvideo-menu-copy");
    source = dir / "MDVD";
    fs::copy(*shared / "target" / "MDVD", source, fs::copy_options::recursive);
    engine = corvala::testing::MakeEngine(log);
    ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
    ASSERT_EQ(engine->SetStagingDirectory(CComBSTR((dir / "staging").string())), S_OK);
  }
  void TearDown() override {
    engine.reset();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    SetWarningClipFolder("");
    if (!dir.empty()) fs::remove_all(dir);
  }

  static fs::path* shared;
  static bool collected;
  fs::path dir;
  fs::path source;
  NoticeLog log;
  std::unique_ptr<CDVDVideoCopyEngine> engine;
};

fs::path* TitleMenuTest::shared = nullptr;
bool TitleMenuTest::collected = false;

TEST(TitleListLineTest, LinesShowNumberNameAndDuration) {
  EXPECT_EQ(TitleListLine(3, "PLAIN T01", 3725000), "  03. PLAIN T01  (01:02:05)");
  EXPECT_EQ(TitleListLine(12, "", 59999), "  12.   (00:00:59)");
}

TEST(MenuNeighboursTest, NearestCentreWhollyBeyondEachEdgeElseItself) {
  // Two lines over the two page buttons (the NTSC places).
  const std::vector<MenuButton> buttons = {{3, {103, 286, 623, 315}},
                                           {3, {103, 331, 623, 360}},
                                           {kMenuItemPreviousPage, {102, 385, 173, 414}},
                                           {kMenuItemNextPage, {554, 385, 624, 414}}};
  const struct {
    int k;
    int up, down, left, right;
  } cases[] = {
      {1, 1, 2, 1, 1},  // nothing above, nothing wholly left or right
      {2, 1, 3, 2, 2},  // both page buttons equally near below: the first wins
      {3, 2, 3, 3, 4},
      {4, 2, 4, 3, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    int n[4];
    MenuButtonNeighbours(buttons, c.k, n);
    EXPECT_EQ(n[0], c.up);
    EXPECT_EQ(n[1], c.down);
    EXPECT_EQ(n[2], c.left);
    EXPECT_EQ(n[3], c.right);
  }
}

TEST_F(TitleMenuTest, EightTitlesGiveTwoPagesThatPlayTheirTitles) {
  for (const ULONG tv : {0u, 1u}) {
    SCOPED_TRACE(tv == 0 ? "NTSC" : "PAL");
    log.Clear();
    ASSERT_EQ(engine->SetMenuTVSystem(tv), S_OK);
    const fs::path target = dir / (tv == 0 ? "ntsc" : "pal");
    ASSERT_EQ(engine->SetTarget(CComBSTR(target.string())), S_OK);
    ASSERT_EQ(engine->Start(), S_OK);
    const auto codes = log.WaitFinal();
    ASSERT_FALSE(codes.empty());
    ASSERT_EQ(codes.back(), 19u);
    // The menu lived in the source folder for the copy only.
    EXPECT_FALSE(fs::exists(source / "VIDEO_TS" / "VIDEO_TS.VOB"));
    EXPECT_FALSE(engine->GeneratedMenu());
    const fs::path copy = target / "MDVD" / "VIDEO_TS";
    const std::string vob = FileText(copy / "VIDEO_TS.VOB");
    ASSERT_FALSE(vob.empty());

    // Each page a whole number of groups of 32 packs, its NAV pack first.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(vob.data());
    const std::size_t packs = vob.size() / kDvdSector;
    ASSERT_EQ(vob.size() % (32 * kDvdSector), 0u);
    std::vector<std::size_t> navs;
    for (std::size_t i = 0; i < packs; ++i) {
      if (IsFullNavPack(bytes + i * kDvdSector)) navs.push_back(i);
    }
    ASSERT_EQ(navs.size(), 2u);
    EXPECT_EQ(navs[0], 0u);
    EXPECT_EQ(navs[1] % 32, 0u);
    for (std::size_t page = 0; page < 2; ++page) {
      SCOPED_TRACE(page);
      const std::uint8_t* nav = bytes + navs[page] * kDvdSector;
      const std::size_t end = page == 0 ? navs[1] : packs;
      EXPECT_EQ(Get32(nav + kDsiNavPackLbn), navs[page]);
      EXPECT_EQ(Get32(nav + kPciNavPackLbn), navs[page]);
      EXPECT_EQ(Get32(nav + kDsiVobuEnd), end - navs[page] - 1);  // the real last sector
      EXPECT_EQ(nav[kDsiVobId + 1], page + 1);
      const std::uint8_t* h = nav + 141;
      EXPECT_EQ(h[1] & 3, 1);
      EXPECT_EQ(Get32(h + 2), Get32(nav + 57));
      EXPECT_EQ(Get32(h + 6), 0xFFFFFFFFu);
      EXPECT_EQ(Get32(h + 10), 0xFFFFFFFFu);
      EXPECT_EQ(h[14], 0x10);
      const int n = page == 0 ? 8 : 4;
      EXPECT_EQ(h[17], n);
      EXPECT_EQ(h[18], n - 2);
      EXPECT_EQ(Get32(h + 22), 0x02010F0Fu);
      EXPECT_EQ(Get32(h + 26), 0x02000F0Fu);
      const std::uint32_t frame = tv == 0 ? 3003 : 3600;
      EXPECT_EQ(Get32(nav + 61), Get32(nav + 57) + 12 * frame);
      // The first title button: the first line's place, a jump to its title.
      const std::uint8_t* b = h + 46;
      const int x0 = (b[0] & 0x3F) << 4 | b[1] >> 4, x1 = (b[1] & 3) << 8 | b[2];
      const int y0 = (b[3] & 0x3F) << 4 | b[4] >> 4;
      EXPECT_EQ(b[0] >> 6, 1);
      EXPECT_EQ(x0, 103);
      EXPECT_EQ(x1, 623);
      EXPECT_EQ(y0, tv == 0 ? 108 : 128);
      const std::uint8_t jump[8] = {0x30, 0x02, 0, 0, 0, static_cast<std::uint8_t>(6 * page + 1), 0, 0};
      EXPECT_EQ(std::memcmp(b + 10, jump, 8), 0);
      const std::uint8_t next[8] = {0x20, 0x01, 0, 0, 0, 0, 0x04, 0x06};
      const std::uint8_t previous[8] = {0x20, 0x01, 0, 0, 0, 0, 0x04, 0x07};
      EXPECT_EQ(std::memcmp(h + 46 + (n - 1) * 18 + 10, next, 8), 0);
      EXPECT_EQ(std::memcmp(h + 46 + (n - 2) * 18 + 10, previous, 8), 0);
      // The subpicture follows the NAV pack: private stream 1, substream
      // 0x20, its time stamp on a frame.
      const std::uint8_t* pes = nav + kDvdSector + 14;
      ASSERT_EQ(pes[3], 0xBD);
      EXPECT_EQ(pes[9 + pes[8]], 0x20);
      ASSERT_NE(pes[7] & 0x80, 0);
      EXPECT_EQ(pes[9] >> 4, 2);
      std::uint64_t pts = 0;
      PsReadTimeStamp(pes + 9, &pts);
      EXPECT_EQ(pts % frame, 0u);
      // Each subpicture pack 147 ticks after the one before, from the NAV
      // pack's clock; the page ends in padding packs.
      const auto scr = [&](std::size_t index) {
        std::uint64_t base = 0;
        std::uint32_t extension = 0;
        PsReadScr(bytes + index * kDvdSector + 4, &base, &extension);
        return base;
      };
      EXPECT_EQ(scr(navs[page] + 1), scr(navs[page]) + 147);
      const std::uint8_t* last = bytes + (end - 1) * kDvdSector;
      EXPECT_EQ(last[17], 0xBE);
      EXPECT_EQ(scr(end - 1), scr(end - 2) + 147);
    }

    // libdvdread reads the menu's cells and VOBU map from the whole IFO.
    {
      const std::string ifo = FileText(copy / "VIDEO_TS.IFO");
      ASSERT_GE(ifo.size(), 2048u);
      EXPECT_EQ(ifo.size(), (Get32(reinterpret_cast<const std::uint8_t*>(ifo.data()) + 0x1C) + 1) * 2048);
      dvd_reader_t* dvd = DVDOpen(copy.parent_path().c_str());
      ASSERT_NE(dvd, nullptr);
      ifo_handle_t* vmg = ifoOpen(dvd, 0);
      ASSERT_NE(vmg, nullptr);
      ASSERT_NE(vmg->menu_c_adt, nullptr);
      EXPECT_EQ(vmg->menu_c_adt->nr_of_vobs, 2);
      ASSERT_NE(vmg->menu_vobu_admap, nullptr);
      EXPECT_EQ((vmg->menu_vobu_admap->last_byte + 1 - 4) / 4, 2u);
      EXPECT_EQ(vmg->menu_vobu_admap->vobu_start_sectors[1], navs[1]);
      ifoClose(vmg);
      DVDClose(dvd);
    }

    // FFmpeg reads the menu VOB: the stills and the button subpictures.
    if (corvala::testing::HaveTool("ffprobe")) {
      const std::string streams = corvala::testing::CommandOutput(
          "ffprobe -v error -show_entries stream=codec_name,id -of compact '" + (copy / "VIDEO_TS.VOB").string() + "'");
      EXPECT_NE(streams.find("codec_name=mpeg2video"), std::string::npos) << streams;
      EXPECT_NE(streams.find("codec_name=dvd_subtitle|id=0x20"), std::string::npos) << streams;
    }

    // libdvdnav: page 1 has eight buttons; "next" shows page 2 with four,
    // whose title buttons play titles 7 and 8; "previous" goes back.
    const MenuWalk toSeven = WalkMenu(copy.parent_path(), {8, 1});
    ASSERT_EQ(toSeven.pages.size(), 2u);
    EXPECT_EQ(toSeven.pages[0], std::make_pair(0, 8));
    EXPECT_EQ(toSeven.pages[1], std::make_pair(static_cast<int>(navs[1]), 4));
    EXPECT_EQ(toSeven.title, 7);
    EXPECT_EQ(WalkMenu(copy.parent_path(), {8, 2}).title, 8);
    EXPECT_EQ(WalkMenu(copy.parent_path(), {2}).title, 2);
    const MenuWalk back = WalkMenu(copy.parent_path(), {8, 3, 5});
    ASSERT_EQ(back.pages.size(), 3u);
    EXPECT_EQ(back.pages[2].first, 0);
    EXPECT_EQ(back.title, 5);
  }
}

TEST_F(TitleMenuTest, ADiscCopyCarriesTheMenuToo) {
  const fs::path image = dir / "disc.img";
  std::ofstream(image).close();
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD-R=" + image.string()).c_str(), 1);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  const auto codes = log.WaitFinal();
  ::unsetenv("CORVALA_EXTRA_RECORDERS");
  ASSERT_FALSE(codes.empty());
  ASSERT_EQ(codes.back(), 19u);
  EXPECT_FALSE(fs::exists(source / "VIDEO_TS" / "VIDEO_TS.VOB"));
  const MenuWalk walk = WalkMenu(image, {8, 2});
  ASSERT_EQ(walk.pages.size(), 2u);
  EXPECT_EQ(walk.pages[1].second, 4);
  EXPECT_EQ(walk.title, 8);
}

TEST_F(TitleMenuTest, BuildDeleteARefusedStartAndNoMenuForACollectionRun) {
  ASSERT_EQ(engine->BuildTitleListMenu(), S_OK);
  EXPECT_TRUE(engine->GeneratedMenu());
  EXPECT_TRUE(fs::exists(source / "VIDEO_TS" / "VIDEO_TS.VOB"));
  EXPECT_FALSE(fs::exists(source / "VIDEO_TS" / "_VIDEO_TS.VOB"));  // the page file is gone
  EXPECT_GT(engine->Vmg()->GetMenuVobSectorCount(), 0u);
  ASSERT_EQ(engine->DeleteTitleListMenu(), S_OK);
  EXPECT_FALSE(fs::exists(source / "VIDEO_TS" / "VIDEO_TS.VOB"));
  EXPECT_FALSE(engine->GeneratedMenu());
  EXPECT_EQ(engine->Vmg()->GetMenuVobSectorCount(), 0u);
  // A start refused after the menu was made takes it away again.
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);  // no disc there
  EXPECT_EQ(engine->Start(), E_FAIL);
  EXPECT_FALSE(fs::exists(source / "VIDEO_TS" / "VIDEO_TS.VOB"));
  EXPECT_FALSE(engine->GeneratedMenu());
  ASSERT_EQ(engine->SetOption(0x08, TRUE), S_OK);
  EXPECT_EQ(engine->BuildTitleListMenu(), E_COPY_BAD_INDEX);
  EXPECT_FALSE(fs::exists(source / "VIDEO_TS" / "VIDEO_TS.VOB"));
}

}  // namespace
