/*
 * Holds four parallel arrays with one slot per cell: the entry as read, the entry as it will lie
 * in the copy, a state and an extra value. Parse and AddEntry fill them, SetDropped changes states
 * and lets Relayout compute the copy's addresses, and Write puts those out. Entry numbers passed
 * in and out start at 1, while the arrays start at 0. The source lookups rely on a cached order
 * check and a cached id index, so code that changes the source entries must also raise version_
 * and set idsStale_.
 */
#include "dvdformat/ifo/cell_adt.h"

#include <algorithm>

void CCellAdt::Init() {
  ++version_;
  idsStale_ = true;
  header_ = 0;
  endAddress_ = 0;
  vobIdCount_ = 0;
  source_.clear();
  working_.clear();
  state_.clear();
  extra_.clear();
}

bool CCellAdt::Parse(IfoSpan table) {
  if (!table.Has(0, 8)) return false;
  const std::uint32_t end = IfoGet32(table.data + 4);
  if (end < 7) return false;
  // The end address is the offset of the table's last byte, so n entries end at 12n + 7: an end of
  // 31 gives 2 entries, and so does 42, whose odd bytes are ignored. The test above keeps the
  // subtraction from wrapping.
  const std::size_t count = (end - 7) / 12;
  if (count == 0 || count > kMaxEntries || !table.Has(8, count * 12)) return false;
  ++version_;
  idsStale_ = true;
  header_ = IfoGet32(table.data);
  endAddress_ = end;
  vobIdCount_ = IfoGet16(table.data);
  source_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = table.data + 8 + 12 * i;
    source_.push_back({IfoGet16(e), e[2], e[3], IfoGet32(e + 4), IfoGet32(e + 8)});
  }
  working_ = source_;
  state_.assign(count, 0);
  extra_.assign(count, 0);
  return true;
}

// The first field counts VOB ids, not entries, so it comes from vobIdCount_ and only the end
// address follows from `count`. Bytes 2-3 go back as they were read.
void CCellAdt::WriteHeader(IfoBytes& out, std::size_t count) const {
  const std::size_t at = IfoGrow(out, 8);
  IfoPut16(out.data() + at, vobIdCount_);
  IfoPut16(out.data() + at + 2, header_ & 0xFFFF);
  IfoPut32(out.data() + at + 4, static_cast<std::uint32_t>(12 * count + 7));
}

namespace {
void AppendEntry(IfoBytes& out, const CellAdtEntry& e) {
  const std::size_t at = IfoGrow(out, 12);
  std::uint8_t* p = out.data() + at;
  IfoPut16(p, e.vobId);
  p[2] = e.cellId;
  p[3] = e.reserved;
  IfoPut32(p + 4, e.first);
  IfoPut32(p + 8, e.last);
}
}  // namespace

// Dropped cells are written too, with their placeholder ranges, so the table keeps its number and
// order of entries.
std::size_t CCellAdt::Write(IfoBytes& out) const {
  if (working_.empty()) return 0;
  WriteHeader(out, working_.size());
  for (const CellAdtEntry& e : working_) AppendEntry(out, e);
  return 12 * working_.size() + 8;
}

std::size_t CCellAdt::WriteAdded(IfoBytes& out) const {
  WriteHeader(out, source_.size());
  for (const CellAdtEntry& e : source_) AppendEntry(out, e);
  return 12 * source_.size() + 8;
}

bool CCellAdt::AddEntry(std::uint16_t vobId, std::uint8_t cellId, std::uint32_t first, std::uint32_t last,
                        std::uint32_t extra) {
  if (source_.size() >= kMaxEntries) return false;
  bool known = false;
  for (const CellAdtEntry& e : source_) known = known || e.vobId == vobId;
  // Only an id not yet in the table raises the count: adding cells 1 and 2 of VOB 5 to an empty
  // table gives 2 entries and a count of 1.
  if (!known) ++vobIdCount_;
  ++version_;
  idsStale_ = true;
  const CellAdtEntry entry{vobId, cellId, 0, first, last};
  source_.push_back(entry);
  working_.push_back(entry);
  state_.push_back(0);
  extra_.push_back(extra);
  return true;
}

// Searches the copy's addresses, not the source's. Where entries overlap the first in table order
// answers, and 0xFFFF means that no cell holds the sector.
std::uint16_t CCellAdt::FindVobIdAt(std::uint32_t sector) const {
  for (const CellAdtEntry& e : working_) {
    if (e.first <= sector && sector <= e.last) return e.vobId;
  }
  return 0xFFFF;
}

std::uint8_t CCellAdt::FindCellIdAt(std::uint32_t sector) const {
  for (const CellAdtEntry& e : working_) {
    if (e.first <= sector && sector <= e.last) return e.cellId;
  }
  return 0;
}

bool CCellAdt::Disjoint() const {
  if (disjointVersion_ != version_) {
    disjoint_ = true;
    for (std::size_t i = 1; i < source_.size() && disjoint_; ++i) {
      // Comparing neighbours is enough, because each entry must start past the end of the one
      // before: 0-99 and 100-150 pass, 0-100 and 100-150 do not.
      disjoint_ = source_[i - 1].first <= source_[i - 1].last && source_[i - 1].last < source_[i].first;
    }
    disjointVersion_ = version_;
  }
  return disjoint_;
}

// A miss answers the entry count, which is also the number of the last entry, so a caller that
// must tell the two apart has to test that entry's range, as FindEntry does.
std::size_t CCellAdt::FindSourceEntry(std::uint32_t sector) const {
  if (Disjoint() && !source_.empty()) {
    // Lookups come in ascending runs: the entry of the last one first.
    if (hint_ < source_.size() && source_[hint_].first <= sector && sector <= source_[hint_].last) return hint_ + 1;
    // hint_ counts from 0 and the answer from 1. A hint left over from an older table costs only
    // the search below, since both tests check its bounds and the entry's current range.
    if (hint_ + 1 < source_.size() && source_[hint_ + 1].first <= sector && sector <= source_[hint_ + 1].last) {
      return ++hint_ + 1;
    }
    // Finds the first entry that starts past the sector, so only the one before it can hold it.
    // With 0-99 and 150-200, sector 120 leads back to 0-99, which ends too early, and the lookup
    // misses.
    const auto after = std::upper_bound(source_.begin(), source_.end(), sector,
                                        [](std::uint32_t s, const CellAdtEntry& e) { return s < e.first; });
    if (after != source_.begin() && sector <= (after - 1)->last) {
      hint_ = static_cast<std::size_t>(after - source_.begin()) - 1;
      return hint_ + 1;
    }
    return source_.size();
  }
  for (std::size_t i = 0; i < source_.size(); ++i) {
    if (source_[i].first <= sector && sector <= source_[i].last) return i + 1;
  }
  return source_.size();
}

std::size_t CCellAdt::FindWorkingEntry(std::uint32_t sector) const {
  for (std::size_t i = 0; i < working_.size(); ++i) {
    if (working_[i].first <= sector && sector <= working_[i].last) return i + 1;
  }
  return working_.size();
}

// Sector 0 means that the ids alone decide; any other sector must also lie inside the entry.
std::size_t CCellAdt::FindEntry(std::uint16_t vobId, std::uint8_t cellId, std::uint32_t sector) const {
  if (sector != 0 && Disjoint()) {
    // Only one entry can hold the sector: it answers when its ids match, as
    // the scan below would.
    const std::size_t e = FindSourceEntry(sector);
    if (e < source_.size() || (e == source_.size() && e != 0 && source_[e - 1].first <= sector &&
                                sector <= source_[e - 1].last)) {
      const CellAdtEntry& found = source_[e - 1];
      if (found.vobId == vobId && found.cellId == cellId) return e;
    }
    return source_.size();
  }
  if (sector == 0) {
    // The first entry of the two ids, from an index of them (program chains
    // ask for every cell they play).
    if (idsStale_) {
      ids_.clear();
      for (std::size_t i = 0; i < source_.size(); ++i) {
        ids_.emplace_back(std::uint32_t{source_[i].vobId} << 8 | source_[i].cellId, static_cast<std::uint32_t>(i));
      }
      // The sort must be stable: entries with equal ids stay in table order, so the lower_bound
      // below lands on the first of them, as a plain scan would. VOB 3 cell 2 has the key 0x302.
      std::stable_sort(ids_.begin(), ids_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      idsStale_ = false;
    }
    const std::uint32_t key = std::uint32_t{vobId} << 8 | cellId;
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), key,
                                     [](const auto& entry, std::uint32_t k) { return entry.first < k; });
    return it != ids_.end() && it->first == key ? it->second + 1 : source_.size();
  }
  // With overlapping entries, the first one that holds the sector may carry other ids, so ids and
  // range are tested together.
  for (std::size_t i = 0; i < source_.size(); ++i) {
    const CellAdtEntry& e = source_[i];
    if (e.vobId == vobId && e.cellId == cellId && e.first <= sector && sector <= e.last) return i + 1;
  }
  return source_.size();
}

std::size_t CCellAdt::FindOverlapping(std::size_t previous, std::uint16_t* vobId, std::uint8_t* cellId,
                                      std::uint32_t first, std::uint32_t last) const {
  // An entry's number is also the index of the entry after it, so passing the last answer back as
  // `previous` goes on behind that match, and 0 starts at the top.
  for (std::size_t i = previous; i < source_.size(); ++i) {
    const CellAdtEntry& e = source_[i];
    const bool overlaps = (first <= e.first && e.first <= last) || (first <= e.last && e.last <= last);
    if (overlaps || (e.vobId == *vobId && e.cellId == *cellId)) {
      *vobId = e.vobId;
      *cellId = e.cellId;
      return i + 1;
    }
  }
  return 0;
}

// State 0 is a kept cell, 1 a dropped one and 2 a fixed one, which no call here changes. Relayout
// works out all working entries from the source again, so addresses set through SetWorkingFirst or
// SetWorkingLast are lost.
void CCellAdt::SetDropped(std::size_t i, std::uint8_t dropped) {
  if (!InRange(i) || state_[i - 1] == 2 || state_[i - 1] == dropped) return;
  // Entries sharing the first sector (the cells of an angle block) go
  // together.
  const std::uint32_t first = source_[i - 1].first;
  for (std::size_t k = 0; k < source_.size(); ++k) {
    if (source_[k].first == first && state_[k] != 2) state_[k] = dropped;
  }
  Relayout();
}

// The working layout from the source and the states: a dropped cell keeps
// its place and shrinks to 10 sectors, and everything that starts after it
// moves down by what it gave up. Computed whole, so that the order of drops
// and restores does not matter and a restore gives the source back even
// where interleaved entries overlap.
void CCellAdt::Relayout() {
  ++version_;
  struct Gap {
    std::uint32_t first;
    std::int64_t freed;
  };
  std::vector<Gap> gaps;
  for (std::size_t k = 0; k < source_.size(); ++k) {
    if (state_[k] != 1) continue;
    const std::uint32_t f = source_[k].first;
    bool known = false;
    for (const Gap& g : gaps) known = known || g.first == f;
    // Cells with the same first sector count as one gap, or later cells would move down several
    // times for one place. The number is signed because a cell of 4 sectors grows to 10 and frees
    // -6, which moves later cells up.
    if (!known) gaps.push_back({f, std::int64_t{source_[k].last} - f + 1 - 10});
  }
  std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.first < b.first; });
  std::vector<std::int64_t> before(gaps.size() + 1, 0);
  for (std::size_t g = 0; g < gaps.size(); ++g) before[g + 1] = before[g] + gaps[g].freed;
  for (std::size_t k = 0; k < source_.size(); ++k) {
    const std::uint32_t f = source_[k].first;
    // Counts only gaps that start strictly before the cell, so a dropped cell is not moved by its
    // own gap. Dropping the second of 0-99, 100-299 and 300-399 frees 190 sectors: it becomes
    // 100-109 and the third 110-209.
    const auto below = std::lower_bound(gaps.begin(), gaps.end(), f, [](const Gap& g, std::uint32_t s) { return g.first < s; });
    const std::int64_t shift = before[static_cast<std::size_t>(below - gaps.begin())];
    working_[k].first = static_cast<std::uint32_t>(f - shift);
    working_[k].last = state_[k] == 1 ? working_[k].first + 9 : static_cast<std::uint32_t>(source_[k].last - shift);
  }
}

// Looks at all entries, because the last one in the table need not end last.
std::uint32_t CCellAdt::GetWorkingSectorCount() const {
  std::uint32_t count = 0;
  for (const CellAdtEntry& e : working_) {
    if (e.last + 1 > count) count = e.last + 1;
  }
  return count;
}
