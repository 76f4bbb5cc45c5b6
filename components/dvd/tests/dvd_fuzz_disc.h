#pragma once
// The disc folder of the DVD play fuzz target, shared with the tests that
// replay its inputs: fixed VOBs of navigation packs only (every sector a
// VOBU, so that the navigation can read any cell the files name) and the
// information files laid down from an input. The input's first byte
// chooses how they are laid down (IFO files only, IFO files with equal BUP
// copies, empty IFO files with the input as the BUP copies, or IFO files
// with BUP copies of other bytes); records of a 16-bit length and the
// bytes follow, the first VIDEO_TS.IFO, the next VTS_01_0.IFO to
// VTS_03_0.IFO. PlayDisc then plays the folder through the player's
// reader process as its reading thread does.

#include <dvdnav/dvdnav.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "components/dvd/dvd_navigation.h"
#include "components/dvd/dvd_player.h"

namespace dvd_fuzz_disc {

constexpr int kTitleSectors = 2048;  // of each title VOB
constexpr int kMenuSectors = 256;    // of each menu VOB

inline void PutWord(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// A VOB of navigation packs only: each sector a VOBU of its own (pack
// header, system header, PCI and DSI packets), its own address in both.
inline void WriteNavigationVob(const std::filesystem::path& path, int sectors) {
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

inline void WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (size > 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Makes `disc` (with its VIDEO_TS folder and the fixed VOBs) afresh.
inline void MakeDiscFolder(const std::filesystem::path& disc) {
  std::error_code ec;
  std::filesystem::remove_all(disc, ec);
  std::filesystem::create_directories(disc / "VIDEO_TS", ec);
  WriteNavigationVob(disc / "VIDEO_TS" / "VIDEO_TS.VOB", kMenuSectors);
  for (int s = 1; s <= 3; ++s) {
    const std::string set = "VTS_0" + std::to_string(s);
    WriteNavigationVob(disc / "VIDEO_TS" / (set + "_0.VOB"), kMenuSectors);
    WriteNavigationVob(disc / "VIDEO_TS" / (set + "_1.VOB"), kTitleSectors);
  }
}

// Replaces the information files of the folder made by MakeDiscFolder with
// those the input lays down; false for an empty input.
inline bool LayInput(const std::filesystem::path& disc, const std::uint8_t* data, std::size_t size) {
  if (size < 1) return false;
  const int layout = data[0] % 4;
  ++data;
  --size;
  const std::filesystem::path videoTs = disc / "VIDEO_TS";
  std::error_code ec;
  for (int i = 0; i < 4; ++i) {
    const std::string stem = i == 0 ? "VIDEO_TS" : "VTS_0" + std::to_string(i) + "_0";
    std::filesystem::remove(videoTs / (stem + ".IFO"), ec);
    std::filesystem::remove(videoTs / (stem + ".BUP"), ec);
    if (size < 2) continue;
    std::size_t length = (std::size_t{data[0]} << 8) | data[1];
    data += 2;
    size -= 2;
    if (length > size) length = size;
    WriteFile(videoTs / (stem + ".IFO"), layout == 2 ? nullptr : data, layout == 2 ? 0 : length);
    if (layout == 3) {
      // The copy: the same length of other bytes, with the file's id.
      std::vector<std::uint8_t> other(data, data + length);
      for (std::size_t b = 12; b < other.size(); ++b) other[b] = static_cast<std::uint8_t>(other[b] ^ (0x5A + b));
      WriteFile(videoTs / (stem + ".BUP"), other.data(), other.size());
    } else if (layout != 0) {
      WriteFile(videoTs / (stem + ".BUP"), data, length);
    }
    data += length;
    size -= length;
  }
  return true;
}

// The player object on the folder, single-threaded (no reading thread):
// its check, then every operation of the control that asks the
// navigation. False when the player refused the disc.
inline bool DrivePlayer(const std::string& disc) {
  CDvdPlayer player(CDvdPlayer::EventSink{}, CDvdPlayer::PictureSink{});
  if (!player.Open(disc, "")) return false;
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
  return true;
}

// Reads blocks as the player's reading thread does: stills and waits
// skipped, the menus' highlight and the position looked at.
inline void ReadBlocks(CDvdNavigation& nav, int count) {
  CDvdNavigation::Block block;
  for (int i = 0; i < count; ++i) {
    if (!nav.NextBlock(&block)) return;
    switch (block.event) {
      case DVDNAV_STILL_FRAME: nav.StillSkip(); break;
      case DVDNAV_WAIT: nav.WaitSkip(); break;
      case DVDNAV_STOP: return;
      case DVDNAV_HIGHLIGHT:
      case DVDNAV_NAV_PACKET: {
        int buttons = 0;
        int button = 0;
        if (nav.ButtonCount(&buttons) && nav.CurrentHighlight(&button) && button > 0) {
          CDvdNavigation::HighlightArea area;
          nav.GetHighlightArea(button, &area);
        }
        break;
      }
      case DVDNAV_CELL_CHANGE: {
        int title = 0, part = 0;
        nav.TitleInfo(&title, &part);
        nav.IsDomainVts();
        break;
      }
      default: break;
    }
  }
}

// The navigation steps the player takes, each followed by reading, in the
// reader process of `nav` as the player runs it: a disc that ends the
// reader ends the steps. Opening the disc drops whatever disc the reader
// had open before, so a reader that has not failed plays each disc from
// the same start as a new one. Returns false when the reader failed on the
// disc (`why` then holds the player's words for it).
inline bool PlayDisc(CDvdNavigation& nav, const std::string& path, int blocksPerStep, std::string* why = nullptr) {
  int titles = 0;
  if (!nav.Open(path, &titles)) {
    if (why != nullptr) *why = nav.FailureText();
    return !nav.Failed();
  }
  ReadBlocks(nav, blocksPerStep);
  for (int t = 1; t <= titles && t <= 3 && !nav.Failed(); ++t) {
    if (!nav.TitlePlay(t)) continue;
    ReadBlocks(nav, blocksPerStep);
    int parts = 0;
    nav.PartCount(t, &parts);
    if (nav.PartPlay(t, 2)) ReadBlocks(nav, blocksPerStep);
    if (nav.NextProgram()) ReadBlocks(nav, blocksPerStep);
    if (nav.PreviousProgram()) ReadBlocks(nav, blocksPerStep);
    if (nav.IsDomainVts() && nav.TimeSearch(3 * 90000)) ReadBlocks(nav, blocksPerStep);
    int current = 0, angles = 0;
    nav.AngleInfo(&current, &angles);
    for (int s = 0; s < 8; ++s) {
      nav.AudioLogicalStream(s);
      nav.AudioLanguage(s);
      nav.AudioFormat(s);
      nav.SpuLanguage(s);
    }
    nav.Restrictions();
  }
  for (DVDMenuID_t menu : {DVD_MENU_Root, DVD_MENU_Title, DVD_MENU_Part}) {
    if (nav.Failed() || !nav.MenuCall(menu)) continue;
    ReadBlocks(nav, blocksPerStep);
    int buttons = 0;
    if (nav.ButtonCount(&buttons)) {
      nav.ButtonMove(1);
      nav.MouseSelect(200, 130);
      if (nav.ButtonActivate()) ReadBlocks(nav, blocksPerStep);
    }
  }
  nav.Stop();
  if (why != nullptr) *why = nav.FailureText();
  return !nav.Failed();
}

// The same in a reader process of its own, started for this disc.
inline bool PlayDisc(const std::string& path, int blocksPerStep, std::string* why = nullptr) {
  CDvdNavigation nav(10000);
  return PlayDisc(nav, path, blocksPerStep, why);
}

}  // namespace dvd_fuzz_disc
