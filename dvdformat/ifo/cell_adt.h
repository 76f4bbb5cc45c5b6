#pragma once
// A cell address table (C_ADT): the source entries as parsed and the
// working entries, the addresses of the cells in the copy. Dropping a cell
// shrinks it to a 10-sector placeholder and moves every later cell down;
// restoring it moves them back.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "dvdformat/ifo/ifo_bytes.h"

struct CellAdtEntry {
  std::uint16_t vobId = 0;
  std::uint8_t cellId = 0;
  std::uint8_t reserved = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

class CCellAdt {
 public:
  static constexpr std::size_t kMaxEntries = 0xFFFF;

  CCellAdt() { Init(); }
  void Init();
  void Reset() { Init(); }

  // False (nothing changed) for a table without entries or one that does
  // not lie inside the image.
  bool Parse(IfoSpan table);
  // The working entries; nothing for an empty table.
  std::size_t Write(IfoBytes& out) const;
  // The added entries (generated menus), also when empty.
  std::size_t WriteAdded(IfoBytes& out) const;
  // False when the table is full (65,535 entries).
  bool AddEntry(std::uint16_t vobId, std::uint8_t cellId, std::uint32_t first, std::uint32_t last, std::uint32_t extra);

  std::uint16_t GetCount() const { return static_cast<std::uint16_t>(source_.size()); }
  std::uint16_t GetVobIdCount() const { return vobIdCount_; }
  std::uint32_t GetSourceFirst(std::size_t i) const { return InRange(i) ? source_[i - 1].first : 0; }
  std::uint32_t GetSourceLast(std::size_t i) const { return InRange(i) ? source_[i - 1].last : 0; }
  std::uint32_t GetWorkingFirst(std::size_t i) const { return InRange(i) ? working_[i - 1].first : 0; }
  std::uint32_t GetWorkingLast(std::size_t i) const { return InRange(i) ? working_[i - 1].last : 0; }
  void SetWorkingFirst(std::size_t i, std::uint32_t s) {
    if (InRange(i)) working_[i - 1].first = s, ++version_;
  }
  void SetWorkingLast(std::size_t i, std::uint32_t s) { if (InRange(i)) working_[i - 1].last = s; }
  std::uint16_t GetVobId(std::size_t i) const { return InRange(i) ? source_[i - 1].vobId : 0; }
  std::uint8_t GetCellId(std::size_t i) const { return InRange(i) ? source_[i - 1].cellId : 0; }

  std::uint16_t FindVobIdAt(std::uint32_t sector) const;
  std::uint8_t FindCellIdAt(std::uint32_t sector) const;
  std::size_t FindSourceEntry(std::uint32_t sector) const;
  std::size_t FindWorkingEntry(std::uint32_t sector) const;
  std::size_t FindEntry(std::uint16_t vobId, std::uint8_t cellId, std::uint32_t sector) const;
  std::uint8_t IsDropped(std::size_t i) const { return InRange(i) ? state_[i - 1] : 1; }
  // The next entry after `previous` that overlaps [first, last] or carries
  // the ids of the previous match (which it then updates); 0 when none.
  std::size_t FindOverlapping(std::size_t previous, std::uint16_t* vobId, std::uint8_t* cellId, std::uint32_t first,
                              std::uint32_t last) const;
  void SetDropped(std::size_t i, std::uint8_t dropped);
  void SetFixed(std::size_t i) { if (InRange(i)) state_[i - 1] = 2; }

  // Largest working last sector + 1; 0 when empty.
  std::uint32_t GetWorkingSectorCount() const;

 private:
  bool InRange(std::size_t i) const { return i >= 1 && i <= source_.size(); }
  void WriteHeader(IfoBytes& out, std::size_t count) const;
  void Relayout();

  std::uint32_t header_ = 0;      // bytes 0-3 as stored
  std::uint32_t endAddress_ = 0;
  std::vector<CellAdtEntry> source_;
  std::vector<CellAdtEntry> working_;
  std::vector<std::uint8_t> state_;
  std::vector<std::uint32_t> extra_;
  std::uint16_t vobIdCount_ = 0;
  std::uint64_t version_ = 0;
  // Whether the source entries ascend without overlapping (then a sector's
  // entry is found by binary search), worked out once per version.
  bool Disjoint() const;
  mutable std::uint64_t disjointVersion_ = ~0ull;
  mutable bool disjoint_ = false;
  mutable std::size_t hint_ = 0;  // the entry the last sector lookup found
  // (vob id << 8 | cell id, entry index) by ids, the first entry of each
  // pair first; made again after the entries change.
  mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> ids_;
  mutable bool idsStale_ = true;

 public:
  // Changes whenever an entry's source or working first sector may change.
  std::uint64_t Version() const { return version_; }
};
