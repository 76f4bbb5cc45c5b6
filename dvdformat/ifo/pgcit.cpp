/*
 * Reads, writes and builds the two table levels above a program chain: a list of chains, and a
 * list of such lists by menu language. Both have an 8-byte head with the entry count and end
 * address, then 8-byte pointers, then the bodies. The writers reserve the pointers first, fill
 * each one in as its body is appended, and set count and end address last. Offsets count from the
 * start of the table that holds them, so a language unit can be parsed or written without knowing
 * where it lies.
 */
#include "dvdformat/ifo/pgcit.h"

#include <cstring>

#include "dvdformat/ifo/pgc_source.h"

namespace {
// The bytes a table claims (end address + 1), limited to the image.
IfoSpan Claimed(IfoSpan table) {
  // The caller must have checked that the first 8 bytes exist. An end address of 99 claims 100
  // bytes, but an 80-byte image yields 80.
  const std::uint32_t end = IfoGet32(table.data + 4);
  const std::size_t size = std::size_t{end} + 1;
  return IfoSpan{table.data, size < table.size ? size : table.size};
}
}  // namespace

// One bad chain fails the whole table, and the object then keeps its earlier content.
bool CPgcit::Parse(IfoSpan table) {
  if (!table.Has(0, 8)) return false;
  const IfoSpan claimed = Claimed(table);
  const std::size_t count = IfoGet16(table.data);
  if (!claimed.Has(8, 8 * count)) return false;
  CPgcit parsed;
  std::memcpy(parsed.header_.data(), table.data, 8);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* pointer = table.data + 8 + 8 * i;
    std::array<std::uint8_t, 4> category;
    std::memcpy(category.data(), pointer, 4);
    const std::uint32_t offset = IfoGet32(pointer + 4);
    CPgc pgc;
    // A body may not start inside the head or the pointers: with two chains the smallest valid
    // offset is 24.
    if (offset < 8 + 8 * count || !pgc.Parse(claimed.At(offset))) return false;
    parsed.categories_.push_back(category);
    parsed.pgcs_.push_back(std::move(pgc));
  }
  *this = std::move(parsed);
  return true;
}

std::size_t CPgcit::Write(IfoBytes& out, CIfoFile* file, bool menu) const {
  const std::size_t start = IfoGrow(out, 8 + 8 * pgcs_.size());
  std::memcpy(out.data() + start, header_.data(), 8);
  for (std::size_t i = 0; i < pgcs_.size(); ++i) {
    // Taken before the chain is appended, when the output's end is where the chain will start.
    const std::size_t offset = out.size() - start;
    std::memcpy(out.data() + start + 8 + 8 * i, categories_[i].data(), 4);
    IfoPut32(out.data() + start + 12 + 8 * i, static_cast<std::uint32_t>(offset));
    pgcs_[i].Write(out, file, menu);
  }
  // Count and end address replace those of the copied source head, as the chains may have changed
  // size. A table of 500 bytes stores 499.
  IfoPut16(out.data() + start, static_cast<std::uint32_t>(pgcs_.size()));
  IfoPut32(out.data() + start + 4, static_cast<std::uint32_t>(out.size() - start - 1));
  return out.size() - start;
}

std::size_t CPgcit::BuildFromSource(IfoBytes& out, CPgcSource& source, bool menu) {
  const int count = source.GetPgcCount();
  const std::size_t start = IfoGrow(out, 8 + 8 * static_cast<std::size_t>(count < 0 ? 0 : count));
  for (int i = 1; i <= count; ++i) {
    // Chain numbers start at 1, so 8 * i already skips the 8-byte head. The pointer must be filled
    // before Build grows the output and may move it.
    std::uint8_t* pointer = out.data() + start + 8 * i;
    // Only the first menu chain is marked as an entry, with its menu type in the low bits. A title
    // chain is always an entry and carries its own number, which FindTitleOfCell reads back.
    if (menu) pointer[0] = static_cast<std::uint8_t>((i == 1 ? 0x80 : 0) | (source.GetMenuType(i) & 0x7F));
    else pointer[0] = static_cast<std::uint8_t>(0x80 | (i & 0x7F));
    IfoPut32(pointer + 4, static_cast<std::uint32_t>(out.size() - start));
    // A lone menu chain is asked for as chain 0; in all other cases the source sees the table's
    // own numbers.
    CPgc::Build(out, source, menu, menu && count == 1 ? 0 : i);
  }
  IfoPut16(out.data() + start, static_cast<std::uint32_t>(count < 0 ? 0 : count));
  IfoPut32(out.data() + start + 4, static_cast<std::uint32_t>(out.size() - start - 1));
  return out.size() - start;
}

CPgc* CPgcit::GetPgc(int number, int angle) {
  if (angle != 1 || number < 1 || number > GetPgcCount()) return nullptr;
  return &pgcs_[number - 1];
}

const CPgc* CPgcit::GetPgc(int number, int angle) const {
  // The cast only shares the range check; the other overload changes nothing.
  return const_cast<CPgcit*>(this)->GetPgc(number, angle);
}

// The first chain holding the cell decides, and 0 means that none does.
int CPgcit::FindTitleOfCell(std::uint16_t vobId, std::uint8_t cellId) const {
  for (std::size_t i = 0; i < pgcs_.size(); ++i) {
    for (int c = 1; c <= pgcs_[i].GetCellCount(); ++c) {
      if (pgcs_[i].GetCellVobId(c) == vobId && pgcs_[i].GetCellId(c) == cellId) return categories_[i][0] & 0x7F;
    }
  }
  return 0;
}

bool CPgciUt::Parse(IfoSpan table) {
  if (!table.Has(0, 8)) return false;
  const IfoSpan claimed = Claimed(table);
  const std::size_t count = IfoGet16(table.data);
  if (!claimed.Has(8, 8 * count)) return false;
  CPgciUt parsed;
  std::memcpy(parsed.header_.data(), table.data, 8);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* pointer = table.data + 8 + 8 * i;
    std::array<std::uint8_t, 4> language;
    std::memcpy(language.data(), pointer, 4);
    const std::uint32_t offset = IfoGet32(pointer + 4);
    CPgcit unit;
    // The unit checks its own chains within the bytes this table claims, so one bad chain in one
    // language rejects the whole table.
    if (offset < 8 + 8 * count || !unit.Parse(claimed.At(offset))) return false;
    parsed.languages_.push_back(language);
    parsed.units_.push_back(std::move(unit));
  }
  *this = std::move(parsed);
  return true;
}

std::size_t CPgciUt::Write(IfoBytes& out, CIfoFile* file) const {
  const std::size_t start = IfoGrow(out, 8 + 8 * units_.size());
  std::memcpy(out.data() + start, header_.data(), 8);
  for (std::size_t i = 0; i < units_.size(); ++i) {
    std::memcpy(out.data() + start + 8 + 8 * i, languages_[i].data(), 4);
    IfoPut32(out.data() + start + 12 + 8 * i, static_cast<std::uint32_t>(out.size() - start));
    units_[i].Write(out, file, true);
  }
  IfoPut16(out.data() + start, static_cast<std::uint32_t>(units_.size()));
  IfoPut32(out.data() + start + 4, static_cast<std::uint32_t>(out.size() - start - 1));
  return out.size() - start;
}

// Makes one language unit: 8 bytes of head and one 8-byte pointer put the unit at offset 16, so
// the end address is unit + 15.
std::size_t CPgciUt::BuildGenerated(IfoBytes& out, CPgcSource& source) {
  const std::size_t start = IfoGrow(out, 16);
  std::uint8_t* h = out.data() + start;
  IfoPut16(h, 1);
  h[8] = 0xFF;
  h[9] = 0xFF;
  h[11] = 0x80;
  IfoPut32(h + 12, 16);
  const std::size_t unit = CPgcit::BuildFromSource(out, source, true);
  // Addressed anew because h may be stale once the unit has been appended.
  IfoPut32(out.data() + start + 4, static_cast<std::uint32_t>(unit + 15));
  return unit + 16;
}
