#pragma once
// The DVD-Video structure of an authored disc: one title set whose title
// VOB is the parts one after the other, a cell for each chapter (cut at the
// VOBU whose I picture is nearest the chapter's frame), a program chain for
// each title; the NAV packs filled for that layout, and the title set and
// video manager information files (the copy engine's IFO builders where
// they fit).

#include <cstdint>
#include <string>
#include <vector>

#include "components/authoring/dvd_part_scan.h"

struct SDvdCell {
  int part = 0;
  std::size_t firstVobu = 0, lastVobu = 0;  // into the part's VOBUs
  std::uint16_t vobId = 0;
  std::uint8_t cellId = 0;
  std::uint32_t firstSector = 0, lastVobuStart = 0, lastSector = 0;  // in the title VOB
  std::int64_t startPtm = 0, endPtm = 0;
  std::uint32_t frames = 0;  // the cell's playing time in pictures
  bool partStart = false;    // the part's time stamps begin again here
};

struct SDvdTitlePlan {
  std::vector<std::size_t> cells;  // into the cells, one program each
  std::uint32_t frames = 0;
  // 8-byte commands of the chain.
  std::vector<std::uint8_t> preCommands, postCommands;
};

// What the title set is made of. `withMenu`: the manager has a menu the
// titles return to (and a chapter chosen there arrives in g1).
struct SDvdTitleSetInput {
  bool ntsc = true;
  int width = 720, height = 480, aspectCode = 2;
  std::vector<SScannedPart> parts;
  std::vector<std::vector<std::int64_t>> chapterFrames;  // per part, the first 0
  std::vector<double> frameRates;                        // per part
  std::vector<std::vector<int>> titleParts;              // per title, ascending part indexes
  bool withMenu = false;
  // Per part, the PCI highlight bytes its NAV packs carry from offset 141
  // (a menu page's buttons); empty for none.
  std::vector<std::vector<std::uint8_t>> highlights;
};

class CDvdTitleSet;

// The manager's menu: its pages (a title set plan whose parts are the
// pages, a title each), the chains after the pages that only run commands
// (what the pages' buttons start) and the pages' palette (16 Y Cr Cb).
struct SDvdManagerMenu {
  const CDvdTitleSet* pages = nullptr;
  std::vector<std::vector<std::uint8_t>> commandChains;
  std::uint32_t palette[16] = {};
};

class CDvdTitleSet {
 public:
  // False with `error` set when a title has no part or the parts are not
  // in title order.
  bool Plan(SDvdTitleSetInput input, std::string* error);

  const std::vector<SDvdCell>& Cells() const { return m_cells; }
  const std::vector<SDvdTitlePlan>& Titles() const { return m_titles; }
  const SDvdTitleSetInput& Input() const { return m_input; }
  std::uint32_t PartFirstSector(int part) const { return m_partBase[static_cast<std::size_t>(part)]; }
  std::uint32_t TitleVobSectors() const { return m_vobSectors; }
  // The chapters of each title (a cell each).
  int ChapterCount(int title) const { return static_cast<int>(m_titles[static_cast<std::size_t>(title)].cells.size()); }

  // Fills the PCI and DSI of VOBU `vobu` of part `part` (its NAV pack,
  // 2,048 bytes) for its place in the title VOB.
  void FillNavPack(int part, std::size_t vobu, std::uint8_t* pack) const;

  // The title set information file (VTS_01_0.IFO), whole sectors.
  std::vector<std::uint8_t> BuildVtsIfo() const;
  // The manager's file (VIDEO_TS.IFO) for the title set at `vtsStart`
  // sectors after it, the manager's files being `vmgSectors` long.
  // With `menu`, the first play goes to the menu's first page and the
  // menu's chains, cells and VOBUs (the menu VOB after this file) go in.
  std::vector<std::uint8_t> BuildVmgIfo(std::uint32_t vtsStart, std::uint32_t vmgSectors,
                                        const SDvdManagerMenu* menu = nullptr) const;
  std::uint32_t VmgIfoSectors(const SDvdManagerMenu* menu = nullptr) const;

  // The video attributes (2 bytes) and the title set's attribute block
  // (768 bytes from VTSI_MAT 0x100).
  std::uint16_t VideoAttributes() const;
  void FillTitleSetAttributes(std::uint8_t* out768) const;

 private:
  std::int64_t Tick(int part) const;
  void PlanCommands();

  SDvdTitleSetInput m_input;
  std::vector<std::uint32_t> m_partBase;
  std::uint32_t m_vobSectors = 0;
  std::vector<SDvdCell> m_cells;
  std::vector<SDvdTitlePlan> m_titles;
  // Per part, per VOBU: its cell.
  std::vector<std::vector<std::size_t>> m_vobuCell;
};

// BCD playing time (4 bytes) of `frames` pictures at the disc's nominal
// rate (30 or 25 a second), as the IFO and NAV packs carry it.
void PutDvdTime(std::uint8_t* out, std::uint32_t frames, bool ntsc);
