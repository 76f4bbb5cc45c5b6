/*
 * Turns the tables of a DVD-VR manager file into editable vectors and back into bytes. A table's
 * Read takes the fixed head, checks the counts it finds there, then follows the offset list to
 * records that may lie anywhere in the file. Those offsets are not kept: Write packs the records
 * one after another and works out new offsets from their sizes, so a record's Size and Write have
 * to agree to the byte. End addresses inside the heads go out as they are held, so whoever changes
 * a table's length has to set them. A Read that returns false can leave its object half filled.
 */
#include "libs/copyengine/dvdvr/vr_tables.h"

namespace {

// Records that a table names by offset are read at those offsets; what they
// add up to is bounded by the file's size, so that offsets naming the same
// bytes again and again cannot make the model many times larger than the file.
class VrBudget {
 public:
  explicit VrBudget(std::size_t fileSize) : left_(fileSize) {}
  // Comparing before subtracting keeps left_ from wrapping, and a refused request leaves it
  // unchanged. With a file of 1000 bytes, two offsets that name the same 600-byte record pass once
  // and fail the second time.
  bool Take(std::size_t n) {
    if (n > left_) return false;
    left_ -= n;
    return true;
  }

 private:
  std::size_t left_;
};

// The reader of a record at `offset` from a table that starts at `at`.
VrReader RecordAt(const std::uint8_t* file, std::size_t size, std::size_t at, std::uint64_t offset) {
  // The sum is made in 64 bits so that a large offset cannot wrap round to a valid position where
  // size_t has 32 bits; whatever lies past the end becomes size + 1, a position outside the file.
  const std::uint64_t where = std::uint64_t{at} + offset;
  return VrReader(file, size, where > size ? size + 1 : static_cast<std::size_t>(where));
}

}  // namespace

bool VrPlaylistSearchTable::Read(const std::uint8_t* file, std::size_t size, std::size_t at) {
  VrReader in(file, size, at);
  in.Bytes(head);
  const std::size_t n = static_cast<std::size_t>(PlaylistCount());
  // The count is checked against the bytes that remain before the vector grows, so a damaged count
  // cannot cause a large allocation.
  if (!in.Has(kEntrySize * n)) return false;
  entries.resize(n);
  for (auto& e : entries) in.Bytes(e);
  return !in.failed;
}

// The head goes out with the count byte it holds, not one taken from the vector; code that adds or
// removes entries must set head[3] too.
void VrPlaylistSearchTable::Write(VrBytes& out) const {
  VrAppend(out, head);
  for (const auto& e : entries) VrAppend(out, e);
}

std::uint64_t VrVobRecord::SectorCount() const {
  std::uint64_t sectors = 0;
  // The size is the low 10 bits of the big-endian word in bytes 1 and 2 of an entry: 12 84 05
  // gives 0x8405 & 0x3FF = 5 sectors. The bound i + 3 leaves out an incomplete last entry.
  for (std::size_t i = 0; i + 3 <= vobuEntries.size(); i += 3) sectors += VrGet16(vobuEntries.data() + i + 1) & 0x3FF;
  return sectors;
}

bool VrVobRecord::Read(VrReader& in) {
  in.Bytes(general, 23);
  // TypeWord reads the first two bytes of general, so a failed read has to stop here.
  if (in.failed) return false;
  const std::uint16_t type = TypeWord();
  // The type word decides how long the record is. 0x80 adds 12 bytes, and one or more of the bits
  // in 0x78 add a single block of 16: type 0x0088 gives 28 extra bytes and a general part of 51.
  const std::size_t extra = ((type & 0x80) ? 12 : 0) + ((type & 0x78) ? 16 : 0);
  if (extra != 0) {
    VrBytes blocks;
    in.Bytes(blocks, extra);
    general.insert(general.end(), blocks.begin(), blocks.end());
  }
  general[21] = general[22] = 0;  // not carried to a copy
  in.Bytes(mapHead);
  in.Bytes(timeEntries, 7 * std::size_t{VrGet16(mapHead.data())});
  in.Bytes(vobuEntries, 3 * std::size_t{VrGet16(mapHead.data() + 2)});
  return !in.failed;
}

void VrVobRecord::Write(VrBytes& out) const {
  VrAppend(out, general);
  // The two counts come from the vectors, in a copy because the method is const. The start address
  // in bytes 6 to 9 stays as SetStartAddress or Read left it.
  std::array<std::uint8_t, 10> map = mapHead;
  VrPut16(map.data(), static_cast<std::uint32_t>(timeEntries.size() / 7));
  VrPut16(map.data() + 2, static_cast<std::uint32_t>(vobuEntries.size() / 3));
  VrAppend(out, map);
  VrAppend(out, timeEntries);
  VrAppend(out, vobuEntries);
}

// Two bytes of count and a 4-byte offset per record come before the records. The block still takes
// 2 bytes when it is present with no VOBs.
std::size_t VrMovieFileTable::FileInfoSize() const {
  if (!hasFileInfo) return 0;
  std::size_t size = 2 + 4 * vobs.size();
  for (const auto& v : vobs) size += v.Size();
  return size;
}

bool VrMovieFileTable::Read(const std::uint8_t* file, std::size_t size, std::size_t at) {
  VrReader in(file, size, at);
  in.Bytes(head);
  const std::size_t n = head[3];
  if (!in.Has(60 * n)) return false;
  streams.resize(n);
  for (auto& s : streams) in.Bytes(s);
  // The byte serves only as a flag here, and Write sends head[2] out unchanged, so code that
  // alters hasFileInfo has to keep the two in step.
  hasFileInfo = head[2] != 0;
  if (!hasFileInfo) return !in.failed;
  const std::size_t count = in.U16();
  if (!in.Has(4 * count)) return false;
  std::vector<std::uint32_t> offsets(count);
  for (auto& o : offsets) o = in.U32();
  VrBudget budget(size);
  vobs.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Offsets count from the start of the table, not of the file, hence `at`.
    VrReader record = RecordAt(file, size, at, offsets[i]);
    if (!vobs[i].Read(record) || !budget.Take(vobs[i].Size())) return false;
  }
  return !in.failed;
}

// Offsets are written in a first pass and the records in a second, both in vector order. With 2
// streams and 3 VOBs the first record lies at 8 + 120 + 2 + 12 = 142; if it is 100 bytes long, the
// next offset is 242. The stream count is a single byte, so there can be at most 255 streams.
void VrMovieFileTable::Write(VrBytes& out) const {
  std::array<std::uint8_t, 8> h = head;
  h[3] = static_cast<std::uint8_t>(streams.size());
  VrAppend(out, h);
  for (const auto& s : streams) VrAppend(out, s);
  if (!hasFileInfo) return;
  VrAppend16(out, static_cast<std::uint32_t>(vobs.size()));
  std::uint32_t offset = FirstVobOffset();
  for (const auto& v : vobs) {
    VrAppend32(out, offset);
    offset += static_cast<std::uint32_t>(v.Size());
  }
  for (const auto& v : vobs) v.Write(out);
}

// The top two bits of the type set the length: 2 bytes as a base, 4 more for 0x40 and 3 more for
// 0x80, thus 9 for both. Read depends on this to find the next picture.
std::size_t VrStillGroup::PictureEntrySize(std::uint8_t type) {
  if (type < 0x40) return 2;
  if (type < 0x80) return 6;
  if (type < 0xC0) return 5;
  return 9;
}

std::uint64_t VrStillGroup::PictureSectors(const VrBytes& picture) {
  if (picture.size() < 2) return 0;
  const std::uint8_t type = picture[0];
  // True exactly when bit 0x40 is set; a 16-bit count in bytes 2 and 3 then adds to the one in
  // byte 1. The entry 41 0A 00 14 ... gives 10 + 20 = 30 sectors.
  const bool wide = (type >= 0x40 && type < 0x80) || type >= 0xC0;
  return picture[1] + (wide && picture.size() >= 4 ? VrGet16(picture.data() + 2) : 0u);
}

std::uint64_t VrStillGroup::SectorCount() const {
  std::uint64_t sectors = 0;
  for (const auto& p : pictures) sectors += PictureSectors(p);
  return sectors;
}

std::size_t VrStillGroup::Size() const {
  std::size_t size = general.size();
  for (const auto& p : pictures) size += p.size();
  return size;
}

bool VrStillGroup::Read(VrReader& in) {
  in.Bytes(general);
  const std::size_t k = general[0];
  pictures.resize(k);
  for (auto& p : pictures) {
    if (!in.Has(1)) return false;
    // The type has to be read first because it gives the length of the rest; it is then kept as
    // byte 0, so that Write can append the entry whole.
    const std::uint8_t type = in.U8();
    p.assign(1, type);
    VrBytes rest;
    in.Bytes(rest, PictureEntrySize(type) - 1);
    p.insert(p.end(), rest.begin(), rest.end());
  }
  return !in.failed;
}

void VrStillGroup::Write(VrBytes& out) const {
  std::array<std::uint8_t, 18> g = general;
  g[0] = static_cast<std::uint8_t>(pictures.size());
  VrAppend(out, g);
  for (const auto& p : pictures) VrAppend(out, p);
}

std::size_t VrStillFileTable::StillInfoSize() const {
  if (!hasStillInfo) return 0;
  std::size_t size = 2 + 4 * groups.size();
  for (const auto& g : groups) size += g.Size();
  return size;
}

std::size_t VrStillFileTable::AudioInfoSize() const {
  if (!hasAudioInfo) return 0;
  std::size_t size = 2 + 4 * audio.size();
  for (const auto& r : audio) size += r.Size();
  return size;
}

// The parts follow in a fixed order: streams, still information, attribute words, audio
// information. The last two have no address of their own, so where they start depends on the size
// of what was read before them.
bool VrStillFileTable::Read(const std::uint8_t* file, std::size_t size, std::size_t at) {
  VrReader in(file, size, at);
  in.Bytes(head);
  const std::size_t n = head[2];
  const std::size_t m = head[3];
  if (!in.Has(54 * n)) return false;
  streams.resize(n);
  for (auto& s : streams) {
    in.Bytes(s);
    s[4] = s[5] = 0;  // not carried to a copy
  }
  // One budget covers both the picture groups and the audio records, so together they cannot
  // exceed the file's size.
  VrBudget budget(size);
  hasStillInfo = head[0] != 0;
  if (hasStillInfo) {
    const std::size_t count = in.U16();
    if (!in.Has(4 * count)) return false;
    std::vector<std::uint32_t> offsets(count);
    for (auto& o : offsets) o = in.U32();
    groups.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      VrReader record = RecordAt(file, size, at, offsets[i]);
      if (!groups[i].Read(record) || !budget.Take(groups[i].Size())) return false;
    }
  }
  if (in.failed) return false;
  // The attribute words are expected right behind packed groups. With 2 streams and one group of
  // 22 bytes, the still information takes 2 + 4 + 22 = 28 bytes and the words start at 8 + 108 +
  // 28 = 144.
  VrReader words = RecordAt(file, size, at, 8 + 54 * n + StillInfoSize());
  if (!words.Has(2 * m)) return false;
  audioAttributes.resize(m);
  for (auto& w : audioAttributes) w = words.U16();
  hasAudioInfo = head[1] != 0;
  if (hasAudioInfo) {
    // The audio count follows the last attribute word, so the same reader carries on.
    const std::size_t count = words.U16();
    if (!words.Has(4 * count)) return false;
    std::vector<std::uint32_t> offsets(count);
    for (auto& o : offsets) o = words.U32();
    audio.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      VrReader record = RecordAt(file, size, at, offsets[i]);
      record.Bytes(audio[i].head);
      record.Bytes(audio[i].entries, 5 * std::size_t{audio[i].head[0]});
      if (record.failed || !budget.Take(audio[i].Size())) return false;
    }
  }
  return !words.failed;
}

void VrStillFileTable::Write(VrBytes& out) const {
  std::array<std::uint8_t, 8> h = head;
  h[2] = static_cast<std::uint8_t>(streams.size());
  h[3] = static_cast<std::uint8_t>(audioAttributes.size());
  VrAppend(out, h);
  for (const auto& s : streams) VrAppend(out, s);
  if (hasStillInfo) {
    VrAppend16(out, static_cast<std::uint32_t>(groups.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(8 + 54 * streams.size() + 2 + 4 * groups.size());
    for (const auto& g : groups) {
      VrAppend32(out, offset);
      offset += static_cast<std::uint32_t>(g.Size());
    }
    for (const auto& g : groups) g.Write(out);
  }
  for (auto w : audioAttributes) VrAppend16(out, w);
  if (hasAudioInfo) {
    VrAppend16(out, static_cast<std::uint32_t>(audio.size()));
    // This has to count all that Write has put out so far, plus the audio count and offset list.
    // Two streams, 28 bytes of still information, 3 attribute words and one audio record give 8 +
    // 108 + 28 + 6 + 2 + 4 = 156.
    std::uint32_t offset = static_cast<std::uint32_t>(8 + 54 * streams.size() + StillInfoSize() +
                                                      2 * audioAttributes.size() + 2 + 4 * audio.size());
    for (const auto& r : audio) {
      VrAppend32(out, offset);
      offset += static_cast<std::uint32_t>(r.Size());
    }
    for (const auto& r : audio) {
      std::array<std::uint8_t, 6> rh = r.head;
      rh[0] = static_cast<std::uint8_t>(r.entries.size() / 5);
      VrAppend(out, rh);
      VrAppend(out, r.entries);
    }
  }
}

std::size_t VrCell::Size() const {
  std::size_t size = record.size();
  for (const auto& e : entries) size += EntrySize(e);
  return size;
}

bool VrCell::Read(VrReader& in) {
  // Byte 1 of these 6 tells which layout follows: 2 more bytes make a still cell's 8, 12 more make
  // a movie cell's 18.
  in.Bytes(record, 6);
  if (in.failed) return false;
  record[0] = 0;
  VrBytes rest;
  in.Bytes(rest, IsStill() ? 2 : 12);
  record.insert(record.end(), rest.begin(), rest.end());
  const std::size_t count = VrGet16(record.data() + 4);
  // This covers only the shortest form of the entries. A text adds 128 bytes, so a movie entry of
  // type 0x40 takes 135; the reads in the loop catch a file that ends within one.
  if (!in.Has(count * (IsStill() ? 2 : 7))) return false;
  entries.resize(count);
  for (auto& e : entries) {
    e.type = in.U8();
    in.Bytes(e.value.data(), IsStill() ? 1 : 6);
    if (e.type >= 0x40) in.Bytes(e.text);
  }
  return !in.failed;
}

void VrCell::Write(VrBytes& out) const {
  // The position is kept as an index because appending can move the buffer. The record must
  // already hold its first 6 bytes, since the entry count is put into bytes 4 and 5 of the written
  // copy.
  const std::size_t at = out.size();
  VrAppend(out, record);
  VrPut16(out.data() + at + 4, static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    out.push_back(e.type);
    VrAppend(out, e.value.data(), IsStill() ? 1 : 6);
    if (e.type >= 0x40) VrAppend(out, e.text);
  }
}

std::size_t VrProgramChain::Size() const {
  std::size_t size = 4 + 142 * programs.size() + 4 * cells.size();
  for (const auto& c : cells) size += c.Size();
  return size;
}

bool VrProgramChain::Read(const std::uint8_t* file, std::size_t size, std::size_t at) {
  VrReader in(file, size, at);
  in.Bytes(head);
  const std::size_t p = head[1];
  const std::size_t c = VrGet16(head.data() + 2);
  // Programs and cell offsets are checked in one sum before either vector grows.
  if (!in.Has(142 * p + 4 * c)) return false;
  programs.resize(p);
  for (auto& r : programs) in.Bytes(r);
  std::vector<std::uint32_t> offsets(c);
  for (auto& o : offsets) o = in.U32();
  VrBudget budget(size);
  cells.resize(c);
  for (std::size_t i = 0; i < c; ++i) {
    VrReader record = RecordAt(file, size, at, offsets[i]);
    if (!cells[i].Read(record) || !budget.Take(cells[i].Size())) return false;
  }
  return !in.failed;
}

// Both counts in the head are taken from the vectors, but the cell counts inside the program
// records go out as held; code that drops cells has to adjust them with SetProgramCells.
void VrProgramChain::Write(VrBytes& out) const {
  std::array<std::uint8_t, 4> h = head;
  h[1] = static_cast<std::uint8_t>(programs.size());
  VrPut16(h.data() + 2, static_cast<std::uint32_t>(cells.size()));
  VrAppend(out, h);
  for (const auto& r : programs) VrAppend(out, r);
  std::uint32_t offset = static_cast<std::uint32_t>(4 + 142 * programs.size() + 4 * cells.size());
  for (const auto& c : cells) {
    VrAppend32(out, offset);
    offset += static_cast<std::uint32_t>(c.Size());
  }
  for (const auto& c : cells) c.Write(out);
}

std::size_t VrPlaylistTable::Size() const {
  std::size_t size = 6 + 4 * chains.size();
  for (const auto& c : chains) size += c.Size();
  return size;
}

// The number of chains comes from the caller, not from head[1], and must not be negative.
bool VrPlaylistTable::Read(const std::uint8_t* file, std::size_t size, std::size_t at, int count) {
  VrReader in(file, size, at);
  in.Bytes(head);
  if (!in.Has(4 * std::size_t(count))) return false;
  std::vector<std::uint32_t> offsets(static_cast<std::size_t>(count));
  for (auto& o : offsets) o = in.U32();
  chains.resize(offsets.size());
  VrBudget budget(size);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::uint64_t where = std::uint64_t{at} + offsets[i];
    // A chain gets its start directly rather than through RecordAt, so the range is tested here.
    // Each chain limits its own cells with a budget, and the one here limits the chains together.
    if (where >= size || !chains[i].Read(file, size, static_cast<std::size_t>(where)) ||
        !budget.Take(chains[i].Size()))
      return false;
  }
  return !in.failed;
}

void VrPlaylistTable::Write(VrBytes& out) const {
  std::array<std::uint8_t, 6> h = head;
  h[1] = static_cast<std::uint8_t>(chains.size());
  VrAppend(out, h);
  // Chain offsets count from this table, while the cell offsets within a chain count from that
  // chain, so a chain can move without changes inside it.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 4 * chains.size());
  for (const auto& c : chains) {
    VrAppend32(out, offset);
    offset += static_cast<std::uint32_t>(c.Size());
  }
  for (const auto& c : chains) c.Write(out);
}

// Size counts pointers and Write emits one offset and length per text, so the two vectors must
// keep the same length.
std::size_t VrTextTable::Size() const {
  std::size_t size = 8 + 4 * pointers.size();
  for (const auto& t : texts) size += t.size();
  return size;
}

bool VrTextTable::Read(const std::uint8_t* file, std::size_t size, std::size_t at) {
  VrReader in(file, size, at);
  in.Bytes(head);
  const std::size_t n = VrGet16(head.data() + 2);
  if (!in.Has(4 * n)) return false;
  pointers.resize(n);
  for (auto& p : pointers) in.Bytes(p);
  VrBudget budget(size);
  texts.resize(n);
  std::size_t written = 8 + 4 * n;  // where the text goes when the table is written
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t length = VrGet16(pointers[i].data() + 2);
    if (written > 0xFFFF) return false;  // past what a 16-bit pointer reaches
    // Added after the test because only the start of a text has to fit its pointer; the last text
    // may end beyond 0xFFFF.
    written += length;
    VrReader text = RecordAt(file, size, at, VrGet16(pointers[i].data()));
    text.Bytes(texts[i], length);
    if (text.failed || !budget.Take(length)) return false;
    // A text is a run of items (type, length L, L bytes) that fills it.
    std::size_t item = 0;
    while (item < length) {
      // The first condition keeps the subtraction in the second from wrapping. For a length of 6,
      // the items 01 02 aa bb and 02 00 move from 0 to 4 to 6 and fill the text; 02 01 as the
      // second item would claim 1 byte where 0 are left.
      if (length - item < 2 || texts[i][item + 1] > length - item - 2) return false;
      item += 2 + texts[i][item + 1];
    }
  }
  return !in.failed;
}

void VrTextTable::Write(VrBytes& out) const {
  std::array<std::uint8_t, 8> h = head;
  VrPut16(h.data() + 2, static_cast<std::uint32_t>(pointers.size()));
  VrAppend(out, h);
  // The texts follow one another in pointer order.
  std::uint32_t offset = static_cast<std::uint32_t>(8 + 4 * pointers.size());
  for (const auto& t : texts) {
    VrAppend16(out, offset);
    VrAppend16(out, static_cast<std::uint32_t>(t.size()));
    offset += static_cast<std::uint32_t>(t.size());
  }
  for (const auto& t : texts) VrAppend(out, t);
}

std::size_t VrManufacturerTable::Size() const {
  std::size_t size = 38 + 2 * entries.size();
  for (const auto& e : entries) size += 37 + e.data.size();
  return size;
}

bool VrManufacturerTable::Read(const std::uint8_t* file, std::size_t size, std::size_t at) {
  VrReader in(file, size, at);
  in.Bytes(head);
  const std::size_t n = VrGet16(head.data());
  // The stored address is that of the last byte, so one is added, in 64 bits to keep 0xFFFFFFFF
  // from becoming 0.
  const std::uint64_t end = std::uint64_t{VrGet32(head.data() + 2)} + 1;
  if (!in.Has(2 * n)) return false;
  std::vector<std::uint32_t> offsets(n);
  for (auto& o : offsets) o = in.U16();
  // The entries follow the head and the offsets, in order.
  if (n != 0 && offsets[0] < 38 + 2 * n) return false;
  entries.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Entries carry no length: each runs to the next offset, the last to the table's end. Offsets
    // 42 and 100 with end address 149 leave 100 - 42 - 37 = 21 and 150 - 100 - 37 = 13 bytes of
    // data.
    const std::uint64_t next = i + 1 < n ? offsets[i + 1] : end;
    // Requiring 37 bytes, for name and date-time, also forces the offsets to rise without overlap,
    // so the entries need no budget.
    if (next < std::uint64_t{offsets[i]} + 37) return false;
    VrReader entry = RecordAt(file, size, at, offsets[i]);
    entry.Bytes(entries[i].name);
    entry.Bytes(entries[i].dateTime);
    entry.Bytes(entries[i].data, static_cast<std::size_t>(next - offsets[i] - 37));
    if (entry.failed) return false;
  }
  return !in.failed;
}

// The end address in the head is not recalculated, and Read takes the last entry's length from it;
// set it whenever the entries change. Offsets have 16 bits, which limits where the last entry may
// start.
void VrManufacturerTable::Write(VrBytes& out) const {
  std::array<std::uint8_t, 38> h = head;
  VrPut16(h.data(), static_cast<std::uint32_t>(entries.size()));
  VrAppend(out, h);
  std::uint32_t offset = static_cast<std::uint32_t>(38 + 2 * entries.size());
  for (const auto& e : entries) {
    VrAppend16(out, offset);
    offset += static_cast<std::uint32_t>(37 + e.data.size());
  }
  for (const auto& e : entries) {
    VrAppend(out, e.name);
    VrAppend(out, e.dateTime);
    VrAppend(out, e.data);
  }
}

// The fields are masked, not checked: month 16 would be stored as 0. The widths add up to 40 bits,
// written from the top byte down; 2000-12-31 23:59:59 becomes 1F 43 3F 7E FB.
std::array<std::uint8_t, 5> VrPackDateTime(int year, int month, int day, int hour, int minute, int second) {
  const std::uint64_t v = (std::uint64_t(year & 0x3FFF) << 26) | (std::uint64_t(month & 0xF) << 22) |
                          (std::uint64_t(day & 0x1F) << 17) | (std::uint64_t(hour & 0x1F) << 12) |
                          (std::uint64_t(minute & 0x3F) << 6) | std::uint64_t(second & 0x3F);
  std::array<std::uint8_t, 5> out{};
  for (int i = 0; i < 5; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * (4 - i)));
  return out;
}
