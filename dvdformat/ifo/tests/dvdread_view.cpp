/*
 * Turns the tables libdvdread parses into one text, so two folders can be compared as strings.
 * DvdReadView opens the folder, then IFO 0 (the VMG) and the title sets in turn, and hands their
 * tables to small printers that append to one shared stream. A null table is left out, while a
 * missing program chain prints as none. LinkVobs prepares the other side of a comparison: the
 * caller writes its IFO and BUP files first, then the rest of the folder is filled in.
 */
#include "dvdformat/ifo/tests/dvdread_view.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <sstream>
#include <system_error>

namespace corvala::testing {

namespace {

// The fields are BCD, so hex output shows their decimal digits: a minute byte 0x12 prints as 12.
// The top two bits of frame_u hold the frame rate, so frame 12 at 25 frames per second prints as
// 52.
void Time(std::ostringstream& s, const dvd_time_t& t) {
  s << std::hex << int(t.hour) << ":" << int(t.minute) << ":" << int(t.second) << "." << int(t.frame_u) << std::dec;
}

void Pgc(std::ostringstream& s, const pgc_t* pgc) {
  if (pgc == nullptr) {
    s << " none\n";
    return;
  }
  s << " programs " << int(pgc->nr_of_programs) << " cells " << int(pgc->nr_of_cells) << " time ";
  Time(s, pgc->playback_time);
  if (pgc->command_tbl != nullptr) {
    s << " commands " << pgc->command_tbl->nr_of_pre << "/" << pgc->command_tbl->nr_of_post << "/"
      << pgc->command_tbl->nr_of_cell;
  }
  s << "\n  map";
  for (int p = 0; p < pgc->nr_of_programs && pgc->program_map != nullptr; ++p) s << " " << int(pgc->program_map[p]);
  s << "\n";
  for (int c = 0; c < pgc->nr_of_cells && pgc->cell_playback != nullptr; ++c) {
    const cell_playback_t& e = pgc->cell_playback[c];
    s << "  cell " << e.first_sector << "-" << e.last_sector << " last vobu " << e.last_vobu_start_sector
      << " ilvu " << e.first_ilvu_end_sector << " time ";
    Time(s, e.playback_time);
    if (pgc->cell_position != nullptr) {
      s << " id " << pgc->cell_position[c].vob_id_nr << "/" << int(pgc->cell_position[c].cell_nr);
    }
    s << "\n";
  }
}

void Pgcit(std::ostringstream& s, const pgcit_t* pgcit) {
  if (pgcit == nullptr) return;
  for (int i = 0; i < pgcit->nr_of_pgci_srp; ++i) {
    s << " pgc " << i + 1 << " entry " << int(pgcit->pgci_srp[i].entry_id);
    Pgc(s, pgcit->pgci_srp[i].pgc);
  }
}

void Cadt(std::ostringstream& s, const char* name, const c_adt_t* cadt) {
  if (cadt == nullptr) return;
  // last_byte is the offset of the table's last byte, header included, so the entry count follows
  // from the size: last_byte 31 gives (32 - 8) / 12 = 2 cells. nr_of_vobs would not do, as a VOB
  // can hold several cells.
  const int n = (cadt->last_byte + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);
  s << name << " vobs " << cadt->nr_of_vobs;
  for (int i = 0; i < n; ++i) {
    const cell_adr_t& a = cadt->cell_adr_table[i];
    s << " " << a.vob_id << "/" << int(a.cell_id) << ":" << a.start_sector << "-" << a.last_sector;
  }
  s << "\n";
}

void Vobus(std::ostringstream& s, const char* name, const vobu_admap_t* map) {
  if (map == nullptr) return;
  // The header is 4 bytes here: last_byte 43 gives (44 - 4) / 4 = 10 VOBUs.
  const int n = (map->last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
  s << name;
  for (int i = 0; i < n; ++i) s << " " << map->vobu_start_sectors[i];
  s << "\n";
}

}  // namespace

std::string DvdReadView(const std::filesystem::path& videoTs, int titleSets, bool withMenus) {
  dvd_reader_t* dvd = DVDOpen(videoTs.c_str());
  if (dvd == nullptr) return "";
  std::ostringstream s;
  bool ok = true;
  for (int set = 0; set <= titleSets && ok; ++set) {
    ifo_handle_t* ifo = ifoOpen(dvd, set);
    if (ifo == nullptr) {
      ok = false;
      break;
    }
    s << "== file " << set << "\n";
    if (ifo->tt_srpt != nullptr) {
      for (int t = 0; t < ifo->tt_srpt->nr_of_srpts; ++t) {
        const title_info_t& i = ifo->tt_srpt->title[t];
        s << "title " << t + 1 << " chapters " << i.nr_of_ptts << " angles " << int(i.nr_of_angles) << " set "
          << int(i.title_set_nr) << "/" << int(i.vts_ttn) << " start " << i.title_set_sector << "\n";
      }
    }
    if (withMenus && ifo->first_play_pgc != nullptr) {
      s << "first play";
      Pgc(s, ifo->first_play_pgc);
    }
    if (ifo->vts_atrt != nullptr) s << "title set attributes " << ifo->vts_atrt->nr_of_vtss << "\n";
    if (ifo->vts_ptt_srpt != nullptr) {
      for (int t = 0; t < ifo->vts_ptt_srpt->nr_of_srpts; ++t) {
        s << "vts title " << t + 1 << ":";
        for (int c = 0; c < ifo->vts_ptt_srpt->title[t].nr_of_ptts; ++c) {
          s << " " << ifo->vts_ptt_srpt->title[t].ptt[c].pgcn << "/" << ifo->vts_ptt_srpt->title[t].ptt[c].pgn;
        }
        s << "\n";
      }
    }
    Pgcit(s, ifo->vts_pgcit);
    if (withMenus && ifo->pgci_ut != nullptr) {
      for (int u = 0; u < ifo->pgci_ut->nr_of_lus; ++u) {
        s << "menu unit " << u + 1 << "\n";
        Pgcit(s, ifo->pgci_ut->lu[u].pgcit);
      }
    }
    if (withMenus) {
      Cadt(s, "menu cells", ifo->menu_c_adt);
      Vobus(s, "menu vobus", ifo->menu_vobu_admap);
    }
    Cadt(s, "title cells", ifo->vts_c_adt);
    Vobus(s, "title vobus", ifo->vts_vobu_admap);
    if (ifo->vts_tmapt != nullptr) {
      for (int m = 0; m < ifo->vts_tmapt->nr_of_tmaps; ++m) {
        const vts_tmap_t& map = ifo->vts_tmapt->tmap[m];
        s << "time map " << m + 1 << " unit " << int(map.tmu);
        // The entries are printed raw, so the discontinuity flag in the top bit is compared along
        // with the sector.
        for (int e = 0; e < map.nr_of_entries; ++e) s << " " << map.map_ent[e];
        s << "\n";
      }
    }
    ifoClose(ifo);
  }
  DVDClose(dvd);
  // A failure discards the text gathered so far. Two failed views are equal, so a caller has to
  // check that one of them is not empty.
  return ok ? s.str() : "";
}

void LinkVobs(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::create_directories(to, ec);
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    const std::filesystem::path target = to / entry.path().filename();
    // A file already in `to` wins, which is how the caller's rebuilt IFO and BUP files survive.
    if (std::filesystem::exists(target, ec)) continue;
    // A symlink resolves a relative target from its own folder, so an absolute `from` keeps the
    // links valid.
    if (entry.path().extension() == ".VOB") std::filesystem::create_symlink(entry.path(), target, ec);
    else std::filesystem::copy_file(entry.path(), target, ec);
  }
}

}  // namespace corvala::testing
