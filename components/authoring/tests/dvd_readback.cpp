/*
 * Reads a DVD back through libdvdread and libdvdnav and reports what a player would find on it.
 * The disc's tables give titles, chapter starts and menu pages; everything about buttons, jumps
 * and NAV packs comes from a libdvdnav session that pulls blocks one by one and reacts to the
 * events among them. The functions share no state: each opens the path itself and closes its
 * handles before returning. Failure shows in the result, as fields left at their defaults or as an
 * error text. Every playback loop has an upper bound on blocks, so a disc that loops forever still
 * ends the call.
 */
#include "components/authoring/tests/dvd_readback.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include <set>
#include <vector>

namespace {

// Each hex digit is one decimal digit: 0x25 gives 2 * 10 + 5 = 25.
int FromBcd(int value) { return (value >> 4) * 10 + (value & 0xF); }

// The top two bits of frame_u hold the rate and the low six the BCD frame count, so the mask is
// needed before decoding. For 01:02:03 with frame_u 0x52, the rate bits are 1 (25 fps) and the
// count is 12, giving 3723 + 12 / 25 = 3723.48.
double Seconds(const dvd_time_t& t) {
  const int rateBits = (t.frame_u >> 6) & 3;
  const double rate = rateBits == 3 ? 30000.0 / 1001 : 25.0;
  return FromBcd(t.hour) * 3600.0 + FromBcd(t.minute) * 60.0 + FromBcd(t.second) + FromBcd(t.frame_u & 0x3F) / rate;
}

double Rate(const dvd_time_t& t) { return ((t.frame_u >> 6) & 3) == 3 ? 30000.0 / 1001 : 25.0; }

}  // namespace

// A disc that can't be opened, or has no title table, comes back with opened still false. Once
// opened is true, a title set that fails to load costs only that title's details, not the call.
SReadDisc ReadDvd(const std::string& path) {
  SReadDisc disc;
  dvd_reader_t* dvd = DVDOpen(path.c_str());
  if (!dvd) return disc;
  ifo_handle_t* vmg = ifoOpen(dvd, 0);
  if (!vmg || !vmg->tt_srpt) {
    if (vmg) ifoClose(vmg);
    DVDClose(dvd);
    return disc;
  }
  disc.opened = true;
  // The menu's pages: its chains with cells (chains of commands alone are
  // what buttons start).
  if (vmg->pgci_ut && vmg->pgci_ut->nr_of_lus > 0) {
    // Only the first language unit is counted, so a menu repeated for other languages does not add
    // pages.
    const pgcit_t* pgcit = vmg->pgci_ut->lu[0].pgcit;
    for (int i = 0; i < pgcit->nr_of_pgci_srp; ++i) {
      if (pgcit->pgci_srp[i].pgc && pgcit->pgci_srp[i].pgc->nr_of_cells > 0) ++disc.menuPages;
    }
  }
  for (int t = 0; t < vmg->tt_srpt->nr_of_srpts; ++t) {
    const title_info_t& info = vmg->tt_srpt->title[t];
    SReadTitle title;
    title.chapters = info.nr_of_ptts;
    ifo_handle_t* vts = ifoOpen(dvd, info.title_set_nr);
    if (vts && vts->vts_ptt_srpt && vts->vts_pgcit) {
      const ttu_t& ttu = vts->vts_ptt_srpt->title[info.vts_ttn - 1];
      for (int c = 0; c < ttu.nr_of_ptts; ++c) {
        // Chain, program and cell numbers on the disc start at 1, the arrays at 0, hence the - 1
        // at each lookup.
        const int pgcn = ttu.ptt[c].pgcn, pgn = ttu.ptt[c].pgn;
        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
        const int firstCell = pgc->program_map[pgn - 1];
        double start = 0;
        // A chapter starts where the cells before its first one end. If the program map names cell
        // 3, the start is the sum of cells 1 and 2; for cell 1 it is 0. The time counts from the
        // start of the chapter's own chain.
        for (int cell = 1; cell < firstCell; ++cell) start += Seconds(pgc->cell_playback[cell - 1].playback_time);
        title.chapterStartsSeconds.push_back(start);
        // Length and rate are those of the chain holding the first chapter.
        if (c == 0) {
          title.durationSeconds = Seconds(pgc->playback_time);
          title.frameRate = Rate(pgc->playback_time);
        }
      }
    }
    if (vts) ifoClose(vts);
    // Added even when its title set did not load, so the position in titles keeps matching the
    // disc's title number.
    disc.titles.push_back(title);
  }
  ifoClose(vmg);
  DVDClose(dvd);

  if (disc.menuPages > 0) {
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, path.c_str()) == DVDNAV_STATUS_OK) {
      dvdnav_menu_call(nav, DVD_MENU_Root);
      std::uint8_t block[DVD_VIDEO_LB_LEN];
      // Ends at the first NAV packet that carries buttons; later pages are not looked at.
      for (int i = 0; i < 2000 && disc.firstPageButtons.empty(); ++i) {
        int event = 0, len = 0;
        if (dvdnav_get_next_block(nav, block, &event, &len) != DVDNAV_STATUS_OK) break;
        if (event == DVDNAV_STOP) break;
        if (event == DVDNAV_NAV_PACKET) {
          pci_t* pci = dvdnav_get_current_nav_pci(nav);
          if (pci && pci->hli.hl_gi.btn_ns > 0) {
            for (int b = 0; b < pci->hli.hl_gi.btn_ns; ++b) {
              const btni_t& btn = pci->hli.btnit[b];
              // The values are matched to the fields by position, so this order must follow the
              // struct's declaration.
              disc.firstPageButtons.push_back({static_cast<int>(btn.x_start), static_cast<int>(btn.y_start),
                                               static_cast<int>(btn.x_end), static_cast<int>(btn.y_end),
                                               static_cast<int>(btn.up), static_cast<int>(btn.down),
                                               static_cast<int>(btn.left), static_cast<int>(btn.right)});
            }
          }
        }
        // libdvdnav keeps returning the still event until it is skipped, which would use up the
        // loop.
        if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
      }
      dvdnav_close(nav);
    }
  }
  return disc;
}

// Presses one button on the first menu page that shows any, then plays on until a title starts.
// The result keeps its defaults if none does. Buttons are numbered from 1.
SPlayPosition ActivateMenuButton(const std::string& path, int button) {
  SPlayPosition where;
  dvdnav_t* nav = nullptr;
  if (dvdnav_open(&nav, path.c_str()) != DVDNAV_STATUS_OK) return where;
  dvdnav_menu_call(nav, DVD_MENU_Root);
  std::uint8_t block[DVD_VIDEO_LB_LEN];
  bool activated = false;
  for (int i = 0; i < 20000; ++i) {
    int event = 0, len = 0;
    if (dvdnav_get_next_block(nav, block, &event, &len) != DVDNAV_STATUS_OK || event == DVDNAV_STOP) break;
    if (event == DVDNAV_NAV_PACKET && !activated) {
      pci_t* pci = dvdnav_get_current_nav_pci(nav);
      if (pci && pci->hli.hl_gi.btn_ns > 0) {
        dvdnav_button_select_and_activate(nav, pci, button);
        activated = true;
      }
    }
    if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
    if (event == DVDNAV_WAIT) dvdnav_wait_skip(nav);
    // Cell changes before the press are ignored, and title 0 means playback is still in a menu.
    if (activated && event == DVDNAV_CELL_CHANGE) {
      int32_t title = 0, part = 0;
      if (dvdnav_current_title_info(nav, &title, &part) == DVDNAV_STATUS_OK && title > 0) {
        where = {title, part};
        break;
      }
    }
  }
  dvdnav_close(nav);
  return where;
}

// Plays a title from its start and checks the navigation data of each VOBU met. The walk goes on
// after a bad VOBU, so navPacks still counts the rest.
SNavWalk WalkTitleNavPacks(const std::string& path, int title) {
  SNavWalk walk;
  dvd_reader_t* dvd = DVDOpen(path.c_str());
  if (!dvd) {
    walk.error = "libdvdread does not open the disc";
    return walk;
  }
  if (ifo_handle_t* vts = ifoOpen(dvd, 1)) {
    // The table is a 4-byte last_byte field followed by 4-byte entries. With last_byte 43 it is 44
    // bytes long, so (44 - 4) / 4 = 10 VOBUs.
    if (vts->vts_vobu_admap) walk.mapVobus = static_cast<int>((vts->vts_vobu_admap->last_byte + 1 - 4) / 4);
    ifoClose(vts);
  }
  DVDClose(dvd);
  dvdnav_t* nav = nullptr;
  if (dvdnav_open(&nav, path.c_str()) != DVDNAV_STATUS_OK) {
    walk.error = "libdvdnav does not open the disc";
    return walk;
  }
  if (dvdnav_title_play(nav, title) != DVDNAV_STATUS_OK) {
    walk.error = std::string("title play: ") + dvdnav_err_to_string(nav);
    dvdnav_close(nav);
    return walk;
  }
  std::uint8_t block[DVD_VIDEO_LB_LEN];
  std::uint32_t lastLbn = 0;
  std::set<std::uint32_t> seen;
  std::vector<std::uint32_t> linked;
  // Keeps the first fault only, as later ones often follow from it.
  const auto fault = [&walk](const std::string& text) {
    if (walk.error.empty()) walk.error = text;
  };
  for (int i = 0; i < 4000000; ++i) {
    int event = 0, len = 0;
    if (dvdnav_get_next_block(nav, block, &event, &len) != DVDNAV_STATUS_OK) {
      fault(std::string("read: ") + dvdnav_err_to_string(nav));
      break;
    }
    if (event == DVDNAV_STOP) break;
    if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
    if (event == DVDNAV_WAIT) dvdnav_wait_skip(nav);
    if (event == DVDNAV_CELL_CHANGE) {
      int32_t now = 0, part = 0;
      // Playback has moved to another title or a menu, whose packs must not be counted here.
      if (dvdnav_current_title_info(nav, &now, &part) == DVDNAV_STATUS_OK && now != title) break;
    }
    if (event != DVDNAV_NAV_PACKET) continue;
    const pci_t* pci = dvdnav_get_current_nav_pci(nav);
    const dsi_t* dsi = dvdnav_get_current_nav_dsi(nav);
    if (!pci || !dsi) {
      fault("a NAV packet without PCI or DSI");
      continue;
    }
    const std::uint32_t lbn = dsi->dsi_gi.nv_pck_lbn;
    const std::string at = " (VOBU at " + std::to_string(lbn) + ")";
    if (pci->pci_gi.nv_pck_lbn != lbn) fault("PCI and DSI name different blocks" + at);
    // Sectors must strictly rise. The first pack has no predecessor, and lastLbn is only a
    // placeholder then.
    if (walk.navPacks > 0 && lbn <= lastLbn) fault("NAV packs out of order" + at);
    if (pci->pci_gi.vobu_e_ptm <= pci->pci_gi.vobu_s_ptm) fault("a VOBU that ends before it starts" + at);
    const std::uint32_t end = dsi->dsi_gi.vobu_ea;
    // The first reference picture must exist and end within the VOBU; the second and third may be
    // 0.
    if (end == 0 || dsi->dsi_gi.vobu_1stref_ea == 0 || dsi->dsi_gi.vobu_1stref_ea > end ||
        dsi->dsi_gi.vobu_2ndref_ea > end || dsi->dsi_gi.vobu_3rdref_ea > end) {
      fault("reference picture ends outside the VOBU" + at);
    }
    if (dsi->dsi_gi.vobu_c_idn == 0 || dsi->dsi_gi.vobu_vob_idn == 0) fault("no cell or VOB id" + at);
    const std::uint32_t next = dsi->vobu_sri.next_vobu;
    // Links are relative to this pack, with two flag bits on top that the mask drops; 0x3FFFFFFF
    // means no next VOBU. At sector 100 with vobu_ea 49, the link must be 50, leading to 150.
    if (next != 0x3FFFFFFFu) linked.push_back(lbn + (next & 0x3FFFFFFFu));
    if (next != 0x3FFFFFFFu && (next & 0x3FFFFFFFu) != end + 1) fault("the next VOBU is not after this one" + at);
    seen.insert(lbn);
    lastLbn = lbn;
    ++walk.navPacks;
  }
  // Links point ahead, so they can be checked only once all packs have been read.
  for (std::uint32_t lbn : linked) {
    if (!seen.count(lbn)) fault("a VOBU link to " + std::to_string(lbn) + ", where no NAV pack was read");
  }
  dvdnav_close(nav);
  return walk;
}

// Presses the given buttons in order, one per menu pack, and records where that leads. With
// playToMenu the walk plays through the title to see which page follows it; otherwise it stops as
// the title starts.
SMenuWalk FollowMenuButtons(const std::string& path, const std::vector<int>& buttons, bool playToMenu) {
  SMenuWalk walk;
  dvdnav_t* nav = nullptr;
  if (dvdnav_open(&nav, path.c_str()) != DVDNAV_STATUS_OK) return walk;
  dvdnav_menu_call(nav, DVD_MENU_Root);
  std::uint8_t block[DVD_VIDEO_LB_LEN];
  // A press waits for the next NAV pack with buttons after the one before.
  std::uint32_t lastPressed = 0xFFFFFFFFu;
  // Neither start value matches a real pack, so the first one with buttons takes a press.
  int lastPgc = -1;
  for (int i = 0; i < 200000; ++i) {
    int event = 0, len = 0;
    if (dvdnav_get_next_block(nav, block, &event, &len) != DVDNAV_STATUS_OK || event == DVDNAV_STOP) break;
    if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
    if (event == DVDNAV_WAIT) dvdnav_wait_skip(nav);
    if (event == DVDNAV_CELL_CHANGE) {
      int32_t title = 0, part = 0;
      if (dvdnav_current_title_info(nav, &title, &part) == DVDNAV_STATUS_OK && title > 0) {
        // Page 0 stands for being in a title. Only the first title reached is kept, even if
        // playback runs on into another.
        walk.page = 0;
        if (walk.title == 0) {
          walk.title = title;
          walk.chapter = part;
        }
        if (!playToMenu) break;
      }
    }
    if (event != DVDNAV_NAV_PACKET) continue;
    pci_t* pci = dvdnav_get_current_nav_pci(nav);
    if (!pci || pci->hli.hl_gi.btn_ns == 0) continue;
    if (walk.title > 0) {
      // Back in the menu after the title.
      if (const dsi_t* dsi = dvdnav_get_current_nav_dsi(nav)) walk.page = dsi->dsi_gi.vobu_vob_idn;
      break;
    }
    // Each page of the written menus is a VOB of its own, numbered as its
    // chain.
    const dsi_t* dsi = dvdnav_get_current_nav_dsi(nav);
    if (!dsi) continue;
    const int pgcn = dsi->dsi_gi.vobu_vob_idn;
    walk.page = pgcn;
    // A new page, or the same page shown again after the last press.
    if (walk.pressed >= static_cast<int>(buttons.size())) break;
    // The pack that took the last press may be read again before the jump shows; pressing there
    // would spend the next button on the old page.
    if (pci->pci_gi.nv_pck_lbn == lastPressed && pgcn == lastPgc) continue;
    lastPressed = pci->pci_gi.nv_pck_lbn;
    lastPgc = pgcn;
    dvdnav_button_select_and_activate(nav, pci, buttons[static_cast<std::size_t>(walk.pressed)]);
    ++walk.pressed;
  }
  dvdnav_close(nav);
  return walk;
}
