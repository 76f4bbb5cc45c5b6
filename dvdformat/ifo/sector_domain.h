#pragma once
// One address space of a copy (the VMG menu VOB, a title set's menu VOB or
// its title VOBs): its cell address table, its VOBU map and the map from
// planned to written sectors that the copy records. Holds the translation
// of cell addresses, VOBU addresses and NAV pack fields to the written
// layout.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "dvdformat/ifo/cell_adt.h"
#include "dvdformat/ifo/vobu_admap.h"

class CSectorDomain {
 public:
  static constexpr std::uint32_t kEndKey = 0xFFFFFFFFu;

  CCellAdt cells;
  CVobuAdmap vobus;
  std::map<std::uint32_t, std::uint32_t> sectors;

  // The value for key s, or s when absent.
  std::uint32_t MapSector(std::uint32_t s) const;
  // (value for key s + 1) - 1, or s when s + 1 is absent.
  std::uint32_t MapLastSector(std::uint32_t s) const;
  // Records where VOBU `index` (1-based) was written; the call after the
  // last VOBU records the written end under kEndKey.
  void AddSectorMapping(std::size_t index, std::uint32_t written);

  // Cell translation (the C_ADT entry found by ids and source sector);
  // `vobSectorCount` is the end used when the last sector runs past the list.
  std::uint32_t MapCellFirstSector(std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) const;
  std::uint32_t MapCellLastSector(std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) const;
  std::uint32_t MapCellFirstIlvuEnd(std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) const;
  // A source VOBU sector in the written list; `droppedAnswer` says what a
  // VOBU of a dropped cell gives (its cell's working first, or none).
  std::uint32_t MapVobuSector(std::uint32_t s, bool droppedGivesNone) const;
  // Cell addresses to the written layout (once, after recording).
  void RemapCells(bool largestKeyFallback);
  // A NAV pack's addresses to the written layout; false (pack untouched)
  // when it is not a NAV pack with PCI and DSI at their places.
  bool PatchNavPack(std::uint8_t* pack) const;

 private:
  std::uint32_t SamePosition(std::size_t entry, std::uint32_t s) const;

  // Per cell entry: the VOBU index of its source first sector and of its
  // working first sector, kept while neither table changes.
  struct CellStart {
    std::size_t source = 0;
    std::size_t working = 0;
  };
  mutable std::vector<CellStart> starts_;
  mutable std::uint64_t startsCells_ = ~0ull;
  mutable std::uint64_t startsVobus_ = ~0ull;
};
