/*
 * Reads tables out of an IFO image and appends them to a file being built. Each Parse checks the
 * table before it replaces what the object holds, so a refused table leaves the earlier contents
 * in place. Offsets and end addresses are written relative to the table's own first byte, so a
 * table can be placed anywhere in the buffer. Only the time maps need the file model, which
 * translates their VOBU addresses into those of the copy.
 */
#include "dvdformat/ifo/info_tables.h"

#include <cstring>

#include "dvdformat/ifo/ifo_file.h"

// ---- PTL_MAIT --------------------------------------------------------------------

bool CPtlMait::Parse(IfoSpan table) {
  if (!table.Has(0, 8)) return false;
  const std::size_t countries = IfoGet16(table.data);
  const std::size_t sets = IfoGet16(table.data + 2);
  if (countries == 0 || sets == 0 || !table.Has(8, 8 * countries)) return false;
  const std::size_t maskSize = 16 * (sets + 1);
  // The written table lays every country's masks out after the pointers,
  // each found by a 16-bit offset: a table whose last country would start
  // past 65,535 bytes cannot be written back and is not taken.
  if (8 + 8 * countries + maskSize * (countries - 1) > 0xFFFF) return false;
  std::vector<std::array<std::uint8_t, 8>> pointers(countries);
  std::vector<std::uint8_t> masks;
  for (std::size_t i = 0; i < countries; ++i) {
    std::memcpy(pointers[i].data(), table.data + 8 + 8 * i, 8);
    const std::size_t offset = IfoGet16(pointers[i].data() + 4);
    if (!table.Has(offset, maskSize)) return false;
    // The masks are stored one after another in pointer order, which Write relies on when it works
    // out the offsets. Countries that share one block in the source each get their own copy.
    masks.insert(masks.end(), table.data + offset, table.data + offset + maskSize);
  }
  std::memcpy(header_.data(), table.data, 8);
  pointers_ = std::move(pointers);
  masks_ = std::move(masks);
  titleSets_ = sets;
  return true;
}

std::size_t CPtlMait::Write(IfoBytes& out) const {
  if (pointers_.empty()) return 0;
  const std::size_t n = pointers_.size();
  const std::size_t maskSize = 16 * (titleSets_ + 1);
  const std::size_t start = IfoGrow(out, 8);
  std::memcpy(out.data() + start, header_.data(), 8);
  // With 2 countries and 3 title sets a country's masks take 64 bytes: they start at 24 and 88,
  // and the end address is 151.
  IfoPut32(out.data() + start + 4, static_cast<std::uint32_t>(8 + 8 * n + maskSize * n - 1));
  for (std::size_t i = 0; i < n; ++i) {
    std::array<std::uint8_t, 8> pointer = pointers_[i];
    IfoPut16(pointer.data() + 4, static_cast<std::uint32_t>(8 + 8 * n + maskSize * i));
    IfoAppend(out, pointer.data(), 8);
  }
  IfoAppend(out, masks_.data(), masks_.size());
  return out.size() - start;
}

// ---- TXTDT_MGI -------------------------------------------------------------------

bool CTxtdtMgi::Parse(IfoSpan table) {
  if (!table.Has(0, 20)) return false;
  // The field holds the offset of the last byte, hence the 1 added. Where size_t has 32 bits,
  // 0xFFFFFFFF wraps to 0 and is refused below.
  const std::size_t size = std::size_t{IfoGet32(table.data + 16)} + 1;
  // An end inside the 20 bytes that hold it is a damaged table: the block
  // kept would lose its own size field.
  if (size < 20 || !table.Has(0, size)) return false;
  block_.assign(table.data, table.data + size);
  return true;
}

std::size_t CTxtdtMgi::Write(IfoBytes& out) const {
  IfoAppend(out, block_.data(), block_.size());
  return block_.size();
}

// ---- VTS_TMAPTI ------------------------------------------------------------------

bool CTmap::Parse(IfoSpan map) {
  if (!map.Has(0, 4)) return false;
  const std::size_t count = IfoGet16(map.data + 2);
  if (!map.Has(4, 4 * count)) return false;
  timeUnit_ = map.data[0];
  reserved_ = map.data[1];
  entries_.resize(count);
  for (std::size_t i = 0; i < count; ++i) entries_[i] = IfoGet32(map.data + 4 + 4 * i);
  return true;
}

// Room is made for all entries and cut back at the end, since those of dropped cells are left out
// and the rest close up. Of 5 entries with 2 dropped, 3 remain and the map takes 16 bytes. Without
// a file the entries go out unchanged.
std::size_t CTmap::Write(IfoBytes& out, CIfoFile* file) const {
  const std::size_t start = IfoGrow(out, 4 + 4 * entries_.size());
  out[start] = timeUnit_;
  out[start + 1] = reserved_;
  std::size_t written = 0;
  for (std::uint32_t entry : entries_) {
    std::uint32_t value = entry;
    if (file != nullptr) {
      const std::uint32_t mapped = file->MapVobuSector(false, entry & 0x7FFFFFFFu);
      if (mapped == 0xFFFFFFFFu) continue;
      // The top bit is a flag and not part of the address, so it is masked off for the lookup and
      // put back: 0x80000123 mapped to sector 0x100 becomes 0x80000100.
      value = (entry & 0x80000000u) | (mapped & 0x7FFFFFFFu);
    }
    IfoPut32(out.data() + start + 4 + 4 * written, value);
    ++written;
  }
  out.resize(start + 4 + 4 * written);
  IfoPut16(out.data() + start + 2, static_cast<std::uint32_t>(written));
  return out.size() - start;
}

bool CTmapti::Parse(IfoSpan table) {
  if (!table.Has(0, 8)) return false;
  const std::size_t count = IfoGet16(table.data);
  if (!table.Has(8, 4 * count)) return false;
  std::vector<CTmap> maps(count);
  for (std::size_t i = 0; i < count; ++i) {
    // An offset past the image gives an empty span, which the map's Parse refuses, and one bad map
    // refuses the whole table.
    if (!maps[i].Parse(table.At(IfoGet32(table.data + 8 + 4 * i)))) return false;
  }
  std::memcpy(header_.data(), table.data, 8);
  maps_ = std::move(maps);
  return true;
}

std::size_t CTmapti::Write(IfoBytes& out, CIfoFile* file) const {
  if (maps_.empty()) return 0;
  const std::size_t start = IfoGrow(out, 8 + 4 * maps_.size());
  std::memcpy(out.data() + start, header_.data(), 8);
  for (std::size_t i = 0; i < maps_.size(); ++i) {
    // The pointer must be set before its map is appended, while the buffer's end is still the
    // map's start. A map that loses all its entries keeps its 4-byte head, so the number of maps
    // in the copied header stays right.
    IfoPut32(out.data() + start + 8 + 4 * i, static_cast<std::uint32_t>(out.size() - start));
    maps_[i].Write(out, file);
  }
  // The end address comes last because the maps' sizes are known only after their dropped entries
  // are gone.
  IfoPut32(out.data() + start + 4, static_cast<std::uint32_t>(out.size() - start - 1));
  return out.size() - start;
}
