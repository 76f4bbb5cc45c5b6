#include "components/authoring/tests/dvd_readback.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

namespace {

int FromBcd(int value) { return (value >> 4) * 10 + (value & 0xF); }

double Seconds(const dvd_time_t& t) {
  const int rateBits = (t.frame_u >> 6) & 3;
  const double rate = rateBits == 3 ? 30000.0 / 1001 : 25.0;
  return FromBcd(t.hour) * 3600.0 + FromBcd(t.minute) * 60.0 + FromBcd(t.second) + FromBcd(t.frame_u & 0x3F) / rate;
}

double Rate(const dvd_time_t& t) { return ((t.frame_u >> 6) & 3) == 3 ? 30000.0 / 1001 : 25.0; }

}  // namespace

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
  if (vmg->pgci_ut && vmg->pgci_ut->nr_of_lus > 0) disc.menuPages = vmg->pgci_ut->lu[0].pgcit->nr_of_pgci_srp;
  for (int t = 0; t < vmg->tt_srpt->nr_of_srpts; ++t) {
    const title_info_t& info = vmg->tt_srpt->title[t];
    SReadTitle title;
    title.chapters = info.nr_of_ptts;
    ifo_handle_t* vts = ifoOpen(dvd, info.title_set_nr);
    if (vts && vts->vts_ptt_srpt && vts->vts_pgcit) {
      const ttu_t& ttu = vts->vts_ptt_srpt->title[info.vts_ttn - 1];
      for (int c = 0; c < ttu.nr_of_ptts; ++c) {
        const int pgcn = ttu.ptt[c].pgcn, pgn = ttu.ptt[c].pgn;
        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
        const int firstCell = pgc->program_map[pgn - 1];
        double start = 0;
        for (int cell = 1; cell < firstCell; ++cell) start += Seconds(pgc->cell_playback[cell - 1].playback_time);
        title.chapterStartsSeconds.push_back(start);
        if (c == 0) {
          title.durationSeconds = Seconds(pgc->playback_time);
          title.frameRate = Rate(pgc->playback_time);
        }
      }
    }
    if (vts) ifoClose(vts);
    disc.titles.push_back(title);
  }
  ifoClose(vmg);
  DVDClose(dvd);

  if (disc.menuPages > 0) {
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, path.c_str()) == DVDNAV_STATUS_OK) {
      dvdnav_menu_call(nav, DVD_MENU_Root);
      std::uint8_t block[DVD_VIDEO_LB_LEN];
      for (int i = 0; i < 2000 && disc.firstPageButtons.empty(); ++i) {
        int event = 0, len = 0;
        if (dvdnav_get_next_block(nav, block, &event, &len) != DVDNAV_STATUS_OK) break;
        if (event == DVDNAV_STOP) break;
        if (event == DVDNAV_NAV_PACKET) {
          pci_t* pci = dvdnav_get_current_nav_pci(nav);
          if (pci && pci->hli.hl_gi.btn_ns > 0) {
            for (int b = 0; b < pci->hli.hl_gi.btn_ns; ++b) {
              const btni_t& btn = pci->hli.btnit[b];
              disc.firstPageButtons.push_back({static_cast<int>(btn.x_start), static_cast<int>(btn.y_start),
                                               static_cast<int>(btn.x_end), static_cast<int>(btn.y_end),
                                               static_cast<int>(btn.up), static_cast<int>(btn.down),
                                               static_cast<int>(btn.left), static_cast<int>(btn.right)});
            }
          }
        }
        if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
      }
      dvdnav_close(nav);
    }
  }
  return disc;
}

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
