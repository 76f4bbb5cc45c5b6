/*
 * Translates sector addresses of the source into those of the written copy for one domain. Two
 * ways are used: the sectors map gives exact results for known VOBU starts, while cell addresses
 * are found by counting VOBUs from the start of their cell. AddSectorMapping fills the map as
 * sectors are assigned; RemapCells and PatchNavPack then rely on it, so they need it filled first.
 * An address with no entry in the map or in the cell list mostly passes through unchanged.
 */
#include "dvdformat/ifo/sector_domain.h"

#include "dvdformat/ifo/ifo_bytes.h"

std::uint32_t CSectorDomain::MapSector(std::uint32_t s) const {
  const auto it = sectors.find(s);
  return it != sectors.end() ? it->second : s;
}

// The map holds starts, so a last sector is found through the start that follows it: with 100
// mapped to 80, sector 99 becomes 79.
std::uint32_t CSectorDomain::MapLastSector(std::uint32_t s) const {
  const auto it = sectors.find(s + 1);
  return it != sectors.end() ? it->second - 1 : s;
}

void CSectorDomain::AddSectorMapping(std::size_t index, std::uint32_t written) {
  vobus.Rebuild();
  const std::uint32_t previous = vobus.SetNewEntry(index, written);
  // The key is the value the entry had before. If that key is already mapped, emplace keeps the
  // first mapping.
  sectors.emplace(previous, written);
}

// The written start of the VOBU at the same position within the cell as
// the source VOBU at s: counted in the new list from the cell's first VOBU.
std::uint32_t CSectorDomain::SamePosition(std::size_t e, std::uint32_t s) const {
  // Before the planning pass the plan is the source.
  const bool planned = vobus.GetNewCount() != 0;
  // The cached cell starts hold only for one state of both lists, so a new version of either one
  // discards them all.
  if (startsCells_ != cells.Version() || startsVobus_ != vobus.Version()) {
    starts_.assign(cells.GetCount(), CellStart{});
    startsCells_ = cells.Version();
    startsVobus_ = vobus.Version();
  }
  CellStart& start = starts_[e - 1];
  // VOBU numbers start at 1, so 0 marks a start that is not worked out yet.
  if (start.source == 0) {
    const std::uint32_t cellStart = cells.GetWorkingFirst(e);
    start.source = vobus.FindSource(cells.GetSourceFirst(e));
    start.working = planned ? vobus.FindNew(cellStart) : vobus.FindSource(cellStart);
  }
  // If s is VOBU 12, the cell starts at 10 in the source and at 4 in the new list, the result is
  // VOBU 6. The sum is signed because it can fall below 1, which is answered with 0 for no such
  // place.
  const std::int64_t index = static_cast<std::int64_t>(vobus.FindSource(s)) - static_cast<std::int64_t>(start.source) +
                             static_cast<std::int64_t>(start.working);
  if (index < 1) return 0;
  return planned ? vobus.GetNew(static_cast<std::size_t>(index)) : vobus.GetSource(static_cast<std::size_t>(index));
}

std::uint32_t CSectorDomain::MapCellFirstSector(std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) const {
  const std::size_t e = cells.FindEntry(vobId, cellId, s);
  if (e == 0) return s;
  // A dropped cell has only its placeholder left, so each source address in it leads there.
  if (cells.IsDropped(e)) return cells.GetWorkingFirst(e);
  return SamePosition(e, s);
}

std::uint32_t CSectorDomain::MapCellLastSector(std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) const {
  const std::size_t e = cells.FindEntry(vobId, cellId, s);
  if (e == 0) return s;
  if (cells.IsDropped(e)) return cells.GetWorkingLast(e);
  // Looks up the VOBU after the cell's end and steps back one sector. When none follows, the end
  // of all working sectors serves instead.
  std::uint32_t x = SamePosition(e, s + 1);
  if (x == 0) x = cells.GetWorkingSectorCount();
  return x - 1;
}

std::uint32_t CSectorDomain::MapCellFirstIlvuEnd(std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) const {
  const std::size_t e = cells.FindEntry(vobId, cellId, s);
  if (e == 0) return s;
  // A sector the VOBU map cannot place (a garbled field, or the last sector
  // of all) gives no ILVU end rather than an address wrapped below zero.
  if (cells.IsDropped(e) || s == 0 || s == 0xFFFFFFFFu) return 0;
  // Unlike MapCellLastSector, a missing next VOBU gives 0 here and not the end of the domain.
  const std::uint32_t next = SamePosition(e, s + 1);
  return next != 0 ? next - 1 : 0;
}

std::uint32_t CSectorDomain::MapVobuSector(std::uint32_t s, bool droppedGivesNone) const {
  const std::size_t e = cells.FindSourceEntry(s);
  if (e == 0) return s;
  // The caller chooses whether a dropped VOBU is reported as 0xFFFFFFFF or led to the start of the
  // placeholder.
  if (cells.IsDropped(e)) return droppedGivesNone ? 0xFFFFFFFFu : cells.GetWorkingFirst(e);
  return SamePosition(e, s);
}

// Working values are both input and result, so a second run would look up addresses that are
// already translated.
void CSectorDomain::RemapCells(bool largestKeyFallback) {
  for (std::size_t i = 1; i <= cells.GetCount(); ++i) {
    const auto first = sectors.find(cells.GetWorkingFirst(i));
    if (first != sectors.end()) cells.SetWorkingFirst(i, first->second);
    // The end comes from the next start if that is mapped, then from the entry under kEndKey, and
    // last, if allowed, from the largest key.
    const auto last = sectors.find(cells.GetWorkingLast(i) + 1);
    if (last != sectors.end()) {
      cells.SetWorkingLast(i, last->second - 1);
    } else if (const auto end = sectors.find(kEndKey); end != sectors.end()) {
      cells.SetWorkingLast(i, end->second - 1);
    } else if (largestKeyFallback && !sectors.empty()) {
      cells.SetWorkingLast(i, sectors.rbegin()->second - 1);
    }
  }
}

namespace {
bool IsStart(const std::uint8_t* p, std::uint8_t id) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == id; }
}  // namespace

bool CSectorDomain::PatchNavPack(std::uint8_t* pack) const {
  // Accepts only a navigation pack: pack header, system header, then the PCI and DSI packets with
  // their fixed lengths. Otherwise the pack stays untouched. The buffer must hold the whole pack,
  // as only the pointer is checked.
  if (pack == nullptr || !IsStart(pack, 0xBA) || !IsStart(pack + 14, 0xBB) || !IsStart(pack + 38, 0xBF) ||
      IfoGet16(pack + 42) != 0x03D4 || !IsStart(pack + 1024, 0xBF) || IfoGet16(pack + 1028) != 0x03FA) {
    return false;
  }
  const std::uint32_t a = IfoGet32(pack + 45);
  const std::uint32_t b = MapSector(a);
  // Offsets are relative to the pack, so each is made absolute with a, mapped, and made relative
  // to b again. The top bit means backward: with a 1000, b 700 and 900 mapped to 650, 100 back
  // becomes 50 back. 0x7FFFFFFF means no target.
  auto directed = [&](std::uint8_t* field) {
    const std::uint32_t v = IfoGet32(field);
    const std::uint32_t offset = v & 0x7FFFFFFFu;
    if (offset == 0x7FFFFFFFu) return;
    if (v & 0x80000000u) IfoPut32(field, (b - MapSector(a - offset)) | 0x80000000u);
    else IfoPut32(field, MapSector(a + offset) - b);
  };
  for (int i = 0; i < 9; ++i) directed(pack + 105 + 4 * i);
  if (const std::uint32_t end = IfoGet32(pack + 1065); end != 0) IfoPut32(pack + 1065, MapLastSector(a + end) - b);
  if (const std::uint32_t start = IfoGet32(pack + 1069); start != 0 && start != 0xFFFFFFFFu) {
    const std::uint32_t s = a + start;
    const std::uint32_t f = MapSector(s);
    // The size is measured again as the distance between the two mapped ends, since the unit may
    // have shrunk.
    const std::uint32_t g = MapSector(s + IfoGet16(pack + 1073));
    IfoPut32(pack + 1069, f - b);
    IfoPut16(pack + 1073, g - f);
  }
  for (int i = 0; i < 9; ++i) {
    std::uint8_t* entry = pack + 1211 + 6 * i;
    const std::uint32_t address = IfoGet32(entry);
    // This value marks an unused angle entry, which stays as it is.
    if (address == 0x7FFFFFFFu) continue;
    const std::uint32_t s = a + address;
    const std::uint32_t f = MapSector(s);
    const std::uint32_t g = MapSector(s + IfoGet16(entry + 4));
    IfoPut32(entry, f - b);
    IfoPut16(entry + 4, g - f);
  }
  for (int i = 0; i < 21; ++i) {
    std::uint8_t* backward = pack + 1349 + 4 * i;
    std::uint8_t* forward = pack + 1265 + 4 * i;
    // Here the table gives the direction, not a bit. The top two bits are flags that are carried
    // over, which leaves 30 bits for the offset, all set when there is no target.
    for (std::uint8_t* field : {backward, forward}) {
      const std::uint32_t v = IfoGet32(field);
      const std::uint32_t offset = v & 0x3FFFFFFFu;
      if (offset == 0x3FFFFFFFu) continue;
      const std::uint32_t flags = v & 0xC0000000u;
      const std::uint32_t moved = field == backward ? b - MapSector(a - offset) : MapSector(a + offset) - b;
      IfoPut32(field, flags | (moved & 0x3FFFFFFFu));
    }
  }
  for (int i = 0; i < 32; ++i) directed(pack + 1449 + 4 * i);
  // The pack's own address changes last, in both packets. A second call on the same pack would
  // take the written address for a source one.
  IfoPut32(pack + 45, b);
  IfoPut32(pack + 1035, b);
  return true;
}
