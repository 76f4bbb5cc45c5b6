// The DVD player on a disc folder whose information files are the input:
// the first byte chooses how they are laid down (IFO files only, IFO files
// with equal BUP copies, empty IFO files with the input as the BUP copies,
// or IFO files with BUP copies of other bytes, which the reader would
// take by itself were it to find fault with an IFO the player accepts);
// then records of a 16-bit length and the bytes follow, the first
// VIDEO_TS.IFO, the next VTS_01_0.IFO to VTS_03_0.IFO. The VOBs are fixed:
// every sector a navigation pack, so that the navigation can read any
// cell the files name. The player opens the folder (its check of the
// information first) and runs every operation the control offers; a disc
// it accepts is then played by the navigation as the player's reading
// thread plays it (every title, chapters, time search, menus and their
// buttons, blocks read after each step), single-threaded so that a run
// repeats exactly. Nothing may crash, hang or leak.

#include <dvdnav/dvdnav.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "components/dvd/dvd_player.h"
#include "components/dvd/dvd_source_kind.h"

namespace {

namespace dvdfs = std::filesystem;

constexpr int kSectors = 2048;      // of each title VOB
constexpr int kMenuSectors = 256;   // of each menu VOB
constexpr int kBlocksPerStep = 96;  // read after each step

dvdfs::path DvdPlayFuzzRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return dvdfs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("dvd_play_" + std::to_string(::getpid()));
}

void PutWord(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// A VOB of navigation packs only: each sector a VOBU of its own (pack
// header, system header, PCI and DSI packets), its own address in both.
void WriteNavigationVob(const dvdfs::path& path, int sectors) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint8_t> pack(2048, 0);
  const std::uint8_t header[] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8,
                                 0, 0, 1, 0xBB, 0, 0x12, 0x80, 0xC4, 0xE1, 0, 0xE1, 0xFF, 0xB9, 0xE0,
                                 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
  std::copy(std::begin(header), std::end(header), pack.begin());
  const std::uint8_t pci[] = {0, 0, 1, 0xBF, 0x03, 0xD4, 0x00};
  std::copy(std::begin(pci), std::end(pci), pack.begin() + 0x26);
  const std::uint8_t dsi[] = {0, 0, 1, 0xBF, 0x03, 0xFA, 0x01};
  std::copy(std::begin(dsi), std::end(dsi), pack.begin() + 0x400);
  for (int s = 0; s < sectors; ++s) {
    PutWord(pack.data() + 0x2D, static_cast<std::uint32_t>(s));       // PCI: this pack's address
    PutWord(pack.data() + 0x407 + 4, static_cast<std::uint32_t>(s));  // DSI: this pack's address
    out.write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
  }
}

void WriteDvdPlayFile(const dvdfs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (size > 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The folder of this process: the fixed VOBs made once, the information
// files replaced for every input.
dvdfs::path DvdPlayFolder() {
  static const dvdfs::path folder = [] {
    const dvdfs::path root = DvdPlayFuzzRoot();
    std::error_code ec;
    dvdfs::remove_all(root, ec);
    dvdfs::create_directories(root / "disc" / "VIDEO_TS", ec);
    WriteNavigationVob(root / "disc" / "VIDEO_TS" / "VIDEO_TS.VOB", kMenuSectors);
    for (int s = 1; s <= 3; ++s) {
      const std::string set = "VTS_0" + std::to_string(s);
      WriteNavigationVob(root / "disc" / "VIDEO_TS" / (set + "_0.VOB"), kMenuSectors);
      WriteNavigationVob(root / "disc" / "VIDEO_TS" / (set + "_1.VOB"), kSectors);
    }
    return root / "disc";
  }();
  return folder;
}

// Reads blocks as the player's reading thread does: stills and waits
// skipped, the menus' highlight and the position looked at.
void ReadBlocks(dvdnav_t* nav, int count) {
  std::uint8_t block[2048];
  for (int i = 0; i < count; ++i) {
    std::int32_t event = 0, length = 0;
    if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) return;
    switch (event) {
      case DVDNAV_STILL_FRAME: dvdnav_still_skip(nav); break;
      case DVDNAV_WAIT: dvdnav_wait_skip(nav); break;
      case DVDNAV_STOP: return;
      case DVDNAV_HIGHLIGHT:
      case DVDNAV_NAV_PACKET: {
        pci_t* pci = dvdnav_get_current_nav_pci(nav);
        std::int32_t button = 0;
        if (pci != nullptr && dvdnav_get_current_highlight(nav, &button) == DVDNAV_STATUS_OK && button > 0) {
          dvdnav_highlight_area_t area{};
          dvdnav_get_highlight_area(pci, button, 0, &area);
        }
        break;
      }
      case DVDNAV_CELL_CHANGE: {
        std::int32_t title = 0, part = 0;
        dvdnav_current_title_info(nav, &title, &part);
        dvdnav_is_domain_vts(nav);
        break;
      }
      default: break;
    }
  }
}

// The navigation steps the player takes, each followed by reading.
void PlayDisc(const std::string& path) {
  dvdnav_t* nav = nullptr;
  if (dvdnav_open(&nav, path.c_str()) != DVDNAV_STATUS_OK) return;
  dvdnav_set_readahead_flag(nav, 1);
  dvdnav_set_PGC_positioning_flag(nav, 1);
  dvdnav_menu_language_select(nav, const_cast<char*>("en"));
  ReadBlocks(nav, kBlocksPerStep);
  std::int32_t titles = 0;
  dvdnav_get_number_of_titles(nav, &titles);
  for (std::int32_t t = 1; t <= titles && t <= 3; ++t) {
    if (dvdnav_title_play(nav, t) != DVDNAV_STATUS_OK) continue;
    ReadBlocks(nav, kBlocksPerStep);
    std::int32_t parts = 0;
    dvdnav_get_number_of_parts(nav, t, &parts);
    if (dvdnav_part_play(nav, t, 2) == DVDNAV_STATUS_OK) ReadBlocks(nav, kBlocksPerStep);
    if (dvdnav_next_pg_search(nav) == DVDNAV_STATUS_OK) ReadBlocks(nav, kBlocksPerStep);
    if (dvdnav_prev_pg_search(nav) == DVDNAV_STATUS_OK) ReadBlocks(nav, kBlocksPerStep);
    if (dvdnav_is_domain_vts(nav) && dvdnav_time_search(nav, 3 * 90000) == DVDNAV_STATUS_OK) ReadBlocks(nav, kBlocksPerStep);
    std::int32_t current = 0, angles = 0;
    dvdnav_get_angle_info(nav, &current, &angles);
    for (std::uint8_t s = 0; s < 8; ++s) {
      dvdnav_get_audio_logical_stream(nav, s);
      dvdnav_audio_stream_to_lang(nav, s);
      dvdnav_audio_stream_format(nav, s);
      dvdnav_spu_stream_to_lang(nav, s);
    }
    dvdnav_get_restrictions(nav);
  }
  for (DVDMenuID_t menu : {DVD_MENU_Root, DVD_MENU_Title, DVD_MENU_Part}) {
    if (dvdnav_menu_call(nav, menu) != DVDNAV_STATUS_OK) continue;
    ReadBlocks(nav, kBlocksPerStep);
    if (pci_t* pci = dvdnav_get_current_nav_pci(nav)) {
      dvdnav_lower_button_select(nav, pci);
      dvdnav_mouse_select(nav, pci, 200, 130);
      if (dvdnav_button_activate(nav, pci) == DVDNAV_STATUS_OK) ReadBlocks(nav, kBlocksPerStep);
    }
  }
  dvdnav_stop(nav);
  dvdnav_close(nav);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int layout = data[0] % 4;
  ++data;
  --size;
  const dvdfs::path disc = DvdPlayFolder();
  const dvdfs::path videoTs = disc / "VIDEO_TS";
  std::error_code ec;
  for (int i = 0; i < 4; ++i) {
    const std::string stem = i == 0 ? "VIDEO_TS" : "VTS_0" + std::to_string(i) + "_0";
    dvdfs::remove(videoTs / (stem + ".IFO"), ec);
    dvdfs::remove(videoTs / (stem + ".BUP"), ec);
    if (size < 2) continue;
    std::size_t length = (std::size_t{data[0]} << 8) | data[1];
    data += 2;
    size -= 2;
    if (length > size) length = size;
    WriteDvdPlayFile(videoTs / (stem + ".IFO"), layout == 2 ? nullptr : data, layout == 2 ? 0 : length);
    if (layout == 3) {
      // The copy: the same length of other bytes, with the file's id.
      std::vector<std::uint8_t> other(data, data + length);
      for (std::size_t b = 12; b < other.size(); ++b) other[b] = static_cast<std::uint8_t>(other[b] ^ (0x5A + b));
      WriteDvdPlayFile(videoTs / (stem + ".BUP"), other.data(), other.size());
    } else if (layout != 0) {
      WriteDvdPlayFile(videoTs / (stem + ".BUP"), data, length);
    }
    data += length;
    size -= length;
  }

  // The player: its check, then every operation of the control that asks
  // the navigation (no reading thread: the blocks are read below).
  CDvdPlayer player(CDvdPlayer::EventSink{}, CDvdPlayer::PictureSink{});
  if (!player.Open(disc.string(), "")) return 0;
  player.Play();
  const int titles = player.TitleCount();
  for (int t = 1; t <= titles && t <= 3; ++t) {
    player.TitleChapterCount(t);
    if (!player.PlayTitle(t)) continue;
    player.ChapterCount();
    player.PlayChapter(2);
    player.NextChapter();
    player.PreviousChapter();
    player.PlayAtTime(3);
    player.AudioStreamNames();
    player.SubtitleNames();
    player.SelectAudioStream(0);
    player.SelectSubtitleStream(0);
    player.AngleCount();
    player.SelectAngle(1);
    for (int item : {kDxStatusPlayState, kDxStatusChapter, kDxStatusMenu, kDxStatusOperations, kDxStatusTitle})
      player.Status(item);
  }
  for (int menu = 1; menu <= 6; ++menu) player.ShowMenu(menu);
  for (int direction = 0; direction < 4; ++direction) player.MenuMove(direction);
  player.PointerAt(200, 130, false);
  player.MenuSelect();
  player.MenuAvailability();
  player.Stop();
  player.Close();

  // The navigation playing the disc as the player reads it.
  std::string path;
  if (PrepareDvdNavigation(disc.string(), DvdWorkFolder(), &path, nullptr)) PlayDisc(path);
  return 0;
}
