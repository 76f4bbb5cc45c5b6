/*
 * Turns a Volume description into the byte image of a DVD_RTR_VMG0 file and supplies two
 * ready-made volumes to feed it. Build lays the tables one after another behind a 512-byte header
 * and patches their absolute positions into the header at the end. Each table is assembled in its
 * own buffer, so offsets inside it count from that table's start. Bytes with no set meaning hold a
 * seeded pattern instead of zero, so one that is lost, moved or cleared shows up in a comparison.
 * Absolute positions listed in zeroedOnRead mark pattern bytes that are tracked separately.
 */
#include "libs/copyengine/dvdvr/tests/vr_fixture.h"

#include <cstring>

namespace vrfx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Big-endian, and bits above 16 are dropped, so 0x12345 is stored as 23 45. The buffer must
// already reach at + 2, because nothing here grows it.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
// Relies on Put16 cutting the value to 16 bits, so the second call can pass v whole.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v);
}
// n bytes of the carried-along pattern.
Bytes Kept(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + 13 * i + 1);
  return b;
}
// Fills a 128-byte field of two 64-byte halves that must already exist in b. Copies stop at 63
// bytes, so each half ends in a zero however long the string is.
void Text(Bytes& b, std::size_t at, const std::string& primary, const std::string& secondary) {
  std::memset(b.data() + at, 0, 128);
  std::memcpy(b.data() + at, primary.data(), std::min<std::size_t>(primary.size(), 63));
  std::memcpy(b.data() + at + 64, secondary.data(), std::min<std::size_t>(secondary.size(), 63));
}
void Append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// Picks the cell layout. CellBytes uses it for header size, range width and entry size, so these
// must change together.
bool IsStill(const Cell& c) { return c.type >= 0x20; }

// Writes one cell followed by its entries. The parameter at is the cell's absolute position in the
// finished image, not its offset in the chain; it is needed only for zeroed.
Bytes CellBytes(const Cell& c, bool mirror, std::vector<std::size_t>& zeroed, std::size_t at) {
  Bytes b = Kept(IsStill(c) ? 8 : 18, 0x51);
  b[1] = c.type;
  zeroed.push_back(at);  // byte 0
  Put16(b, 2, c.number);
  Put16(b, 4, static_cast<std::uint32_t>(c.entries.size()));
  if (IsStill(c)) {
    // Still cells keep their range in one byte each, so start and end must stay within 0 to 255.
    // Movie cells use 32 bits, with pattern bytes left at 10-11 and 16-17.
    b[6] = static_cast<std::uint8_t>(c.start);
    b[7] = static_cast<std::uint8_t>(c.end);
  } else {
    Put32(b, 6, c.start);
    Put32(b, 12, c.end);
  }
  for (const Entry& e : c.entries) {
    Bytes entry;
    if (IsStill(c)) {
      entry = {e.type, static_cast<std::uint8_t>(e.value)};
    } else {
      entry = Kept(7, 0x61);
      entry[0] = e.type;
      Put32(entry, 1, e.value);
    }
    // Types from 0x40 up carry a text field behind the fixed part, making a movie entry 7 + 128 =
    // 135 bytes and a still entry 2 + 128 = 130.
    if (e.type >= 0x40) {
      const std::size_t t = entry.size();
      entry.resize(t + 128);
      Text(entry, t, e.text, mirror ? e.text : "");
    }
    Append(b, entry);
  }
  return b;
}

// Layout is a 4-byte head, 142 bytes per program, one offset per cell, then the cells. Cells of
// all programs form a single run in program order, and only the cell count in each program record
// tells where one program's cells stop.
Bytes ChainBytes(const std::vector<Program>& programs, bool mirror, std::vector<std::size_t>& zeroed, std::size_t at) {
  std::vector<const Cell*> cells;
  for (const Program& p : programs)
    for (const Cell& c : p.cells) cells.push_back(&c);
  Bytes b = Kept(4, 0x71);
  b[1] = static_cast<std::uint8_t>(programs.size());
  Put16(b, 2, static_cast<std::uint32_t>(cells.size()));
  for (const Program& p : programs) {
    Bytes r = Kept(142, 0x81);
    r[1] = p.type;
    Put16(r, 2, static_cast<std::uint32_t>(p.cells.size()));
    // An explicit secondary text wins; mirroring the primary only fills in when it is empty.
    Text(r, 4, p.text, p.secondary.empty() && mirror ? p.text : p.secondary);
    Put16(r, 132, p.textPointer);
    Put16(r, 134, p.thumbnail);
    Append(b, r);
  }
  const std::size_t offsets = b.size();
  // The whole offset table is reserved first so that b.size() is the true start of each cell. One
  // program with two cells gives 4 + 142 + 8, so the first cell is at 154.
  b.resize(b.size() + 4 * cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    Put32(b, offsets + 4 * i, static_cast<std::uint32_t>(b.size()));
    Append(b, CellBytes(*cells[i], mirror, zeroed, at + b.size()));
  }
  return b;
}

// Head, 60-byte stream records, then, if movieInfo is set, a counted offset table and one
// variable-length record per VOB. Without movieInfo the VOBs are left out but the streams are
// still written.
Bytes MovieTable(const Volume& v, std::vector<std::size_t>& zeroed, std::size_t at) {
  Bytes b = Kept(8, 0x11);
  b[2] = v.movieInfo ? 1 : 0;
  b[3] = static_cast<std::uint8_t>(v.movieStreams.size());
  for (const auto& [video, audio] : v.movieStreams) {
    Bytes s = Kept(60, 0x21);
    Put16(s, 0, video);
    s[2] = 1;
    s[3] = 0;
    // Audio sits in the top three bits and the low five keep the pattern. Audio 3 over the pattern
    // byte 0x56 gives 0x60 | 0x16 = 0x76.
    s[4] = static_cast<std::uint8_t>((audio << 5) | (s[4] & 0x1F));
    Append(b, s);
  }
  if (v.movieInfo) {
    const std::size_t infoAt = b.size();
    b.resize(b.size() + 2 + 4 * v.vobs.size());
    Put16(b, infoAt, static_cast<std::uint32_t>(v.vobs.size()));
    std::uint32_t sector = 0;
    for (std::size_t i = 0; i < v.vobs.size(); ++i) {
      const Vob& vob = v.vobs[i];
      Put32(b, infoAt + 2 + 4 * i, static_cast<std::uint32_t>(b.size()));
      Bytes r = Kept(23, 0x31);
      Put16(r, 0, vob.typeWord);
      r[8] = vob.stream;
      Put32(r, 9, vob.startTime);
      Put32(r, 15, vob.endTime);
      // Taken before r is appended, while b.size() is still the record's start.
      zeroed.push_back(at + b.size() + 21);
      zeroed.push_back(at + b.size() + 22);
      // The optional blocks go in this order, 12 bytes before 16, and shift the map behind them.
      // Type word 0x00C8 matches both masks, 0x0080 only the first.
      if (vob.typeWord & 0x80) Append(r, Kept(12, 0x41));
      if (vob.typeWord & 0x78) Append(r, Kept(16, 0x45));
      Bytes map = Kept(10, 0x49);
      Put16(map, 0, static_cast<std::uint32_t>(vob.timeEntries));
      Put16(map, 2, static_cast<std::uint32_t>(vob.vobus.size()));
      // 0xFFFFFFFF asks for the sector right after the previous VOB. A VOB at 0 with sizes 10, 12
      // and 9 puts the next one at 31. An explicit start also moves the ones that follow it.
      const std::uint32_t start = vob.start != 0xFFFFFFFF ? vob.start : sector;
      Put32(map, 6, start);
      Append(r, map);
      Append(r, Kept(7 * static_cast<std::size_t>(vob.timeEntries), 0x4D));
      for (std::uint16_t sectors : vob.vobus) {
        Bytes e = {0x07, 0, 0};
        // The size owns the low ten bits, so sectors must stay below 1024. Size 10 is stored as
        // 0xA40A.
        Put16(e, 1, 0xA400u | sectors);  // the top six bits are not the size
        Append(r, e);
      }
      std::uint32_t total = 0;
      for (std::uint16_t s : vob.vobus) total += s;
      sector = start + total;
      Append(b, r);
    }
  }
  // End addresses are those of the last byte, hence size - 1, and can be set only once the table
  // is complete.
  Put32(b, 4, static_cast<std::uint32_t>(b.size() - 1));
  return b;
}

// Order is head, stream records, picture groups, audio attributes, audio records. The attributes
// have no offset of their own, so they must follow directly after the groups.
Bytes StillTable(const Volume& v, std::vector<std::size_t>& zeroed, std::size_t at) {
  Bytes b = Kept(8, 0x91);
  b[0] = v.stillTable ? 1 : 0;
  b[1] = v.audioRecords.empty() ? 0 : 1;
  b[2] = static_cast<std::uint8_t>(v.stillStreams);
  b[3] = static_cast<std::uint8_t>(v.audioAttributes.size());
  for (int i = 0; i < v.stillStreams; ++i) {
    Bytes s = Kept(54, static_cast<std::uint8_t>(0xA1 + i));
    zeroed.push_back(at + b.size() + 4);
    zeroed.push_back(at + b.size() + 5);
    Append(b, s);
  }
  if (v.stillTable) {
    const std::size_t infoAt = b.size();
    b.resize(b.size() + 2 + 4 * v.groups.size());
    Put16(b, infoAt, static_cast<std::uint32_t>(v.groups.size()));
    std::uint32_t sector = 0;
    for (std::size_t i = 0; i < v.groups.size(); ++i) {
      const Group& g = v.groups[i];
      Put32(b, infoAt + 2 + 4 * i, static_cast<std::uint32_t>(b.size()));
      Bytes r = Kept(18, 0xB1);
      r[0] = static_cast<std::uint8_t>(g.pictures.size());
      r[1] = g.stream;
      const std::uint32_t start = g.start != 0xFFFFFFFF ? g.start : sector;
      Put32(r, 12, start);
      std::uint32_t total = 0;
      for (const Picture& p : g.pictures) {
        Bytes e;
        // Types 0x40-0x7F and 0xC0 up split the size into a byte and a 16-bit remainder that add
        // up to it: 300 becomes 200 + 100. The other two ranges have a single byte, so their sizes
        // must not exceed 255.
        const std::uint8_t low = static_cast<std::uint8_t>(p.sectors > 200 ? 200 : p.sectors);
        const std::uint32_t high = p.sectors - low;
        if (p.type < 0x40) {
          e = {p.type, static_cast<std::uint8_t>(p.sectors)};
        } else if (p.type < 0x80) {
          e = {p.type, low, 0, 0, 0x12, 0x34};
          Put16(e, 2, high);
        } else if (p.type < 0xC0) {
          e = {p.type, static_cast<std::uint8_t>(p.sectors), 0x56, 0x78, 0x9A};
        } else {
          e = {p.type, low, 0, 0, 1, 2, 3, 4, 5};
          Put16(e, 2, high);
        }
        total += p.sectors;
        Append(r, e);
      }
      // Groups chain like VOBs: pictures of 3, 300, 4 and 260 sectors starting at 0 put the next
      // group at 567.
      sector = start + total;
      Append(b, r);
    }
  }
  for (std::uint16_t w : v.audioAttributes) {
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, w);
  }
  if (!v.audioRecords.empty()) {
    const std::size_t infoAt = b.size();
    b.resize(b.size() + 2 + 4 * v.audioRecords.size());
    Put16(b, infoAt, static_cast<std::uint32_t>(v.audioRecords.size()));
    for (std::size_t i = 0; i < v.audioRecords.size(); ++i) {
      Put32(b, infoAt + 2 + 4 * i, static_cast<std::uint32_t>(b.size()));
      // A count of 0 still yields a 6-byte record; a count of 2 yields 16 bytes.
      Bytes r = Kept(6 + 5 * static_cast<std::size_t>(v.audioRecords[i]), 0xC1);
      r[0] = static_cast<std::uint8_t>(v.audioRecords[i]);
      Append(b, r);
    }
  }
  Put32(b, 4, static_cast<std::uint32_t>(b.size() - 1));
  return b;
}

}  // namespace

// Packs playlist, program and a big-endian 16-bit cell number into bytes 0-3. Bytes 4-14 keep a
// rising filler, 0x24 to 0x2E.
std::array<std::uint8_t, 15> Reference(int playlist, int program, int cell) {
  std::array<std::uint8_t, 15> r{};
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(0x20 + i);
  r[0] = static_cast<std::uint8_t>(playlist);
  r[1] = static_cast<std::uint8_t>(program);
  r[2] = static_cast<std::uint8_t>(cell >> 8);
  r[3] = static_cast<std::uint8_t>(cell);
  return r;
}

// Tables are appended in a fixed order, and each position is noted just before its table goes in.
// The tables receive out.size() as their base, which is why the image must not grow between the
// two.
Built Build(const Volume& v) {
  Built built;
  Bytes& out = built.bytes;
  out = Kept(512, 0x01);
  std::memcpy(out.data(), "DVD_RTR_VMG0", 12);
  Put16(out, 0x20, v.version);
  out[0x42] = v.stillSeconds;
  out[0x43] = v.characterSet;
  std::memcpy(out.data() + 0x44, v.firstReference.data(), 15);
  std::memcpy(out.data() + 0x53, v.secondReference.data(), 15);

  // Playlist search table.
  const int countByte = v.playlistCountByte >= 0 ? v.playlistCountByte : static_cast<int>(v.playlists.size());
  const bool playlists = countByte >= 1 && countByte <= 254;
  Bytes search = Kept(8, 0xD1);
  search[3] = static_cast<std::uint8_t>(countByte);
  if (playlists) {
    for (std::size_t i = 0; i < v.playlists.size(); ++i) {
      // The seed changes with the index, so entries mixed up with each other can be told apart by
      // their filler.
      Bytes e = Kept(146, static_cast<std::uint8_t>(0xE1 + i));
      e[1] = 0;
      e[2] = static_cast<std::uint8_t>(i + 1);
      Text(e, 8, v.playlists[i].text, v.characterSet ? v.playlists[i].text : "");
      Put16(e, 136, v.texts.empty() ? 0 : 1);
      Put16(e, 138, v.playlists[i].thumbnail);
      Append(search, e);
    }
  }
  Put32(search, 4, static_cast<std::uint32_t>(search.size() - 1));
  Append(out, search);
  Put32(out, 0x1C, static_cast<std::uint32_t>(out.size() - 1));

  built.movieTable = out.size();
  Append(out, MovieTable(v, built.zeroedOnRead, out.size()));
  built.stillTable = out.size();
  Append(out, StillTable(v, built.zeroedOnRead, out.size()));
  built.mainChain = out.size();
  Append(out, ChainBytes(v.programs, v.characterSet != 0, built.zeroedOnRead, out.size()));
  if (playlists) {
    built.playlistTable = out.size();
    Bytes table = Kept(6, 0xF1);
    // Uses the real number of playlists, even when the search table's count byte was overridden.
    table[1] = static_cast<std::uint8_t>(v.playlists.size());
    table.resize(6 + 4 * v.playlists.size());
    for (std::size_t i = 0; i < v.playlists.size(); ++i) {
      Put32(table, 6 + 4 * i, static_cast<std::uint32_t>(table.size()));
      // The table is not yet part of out, so the absolute base is the sum of both sizes. The
      // chain's own offsets still count from the chain's start.
      Append(table, ChainBytes(v.playlists[i].programs, v.characterSet != 0, built.zeroedOnRead, out.size() + table.size()));
    }
    Put32(table, 2, static_cast<std::uint32_t>(table.size() - 1));
    Append(out, table);
  }
  if (!v.texts.empty()) {
    built.textTable = out.size();
    Bytes table = Kept(8, 0xF5);
    Put16(table, 2, static_cast<std::uint32_t>(v.texts.size()));
    Bytes data;
    // Text data begins behind all the pointers, so offsets can be worked out before the pointers
    // are complete. With two texts, first is 16; a 14-byte first text gets offset 16 and length
    // 14, and the second starts at 30. Offsets are 16 bits and item lengths 8 bits, which limits
    // what a volume may hold.
    const std::size_t first = 8 + 4 * v.texts.size();
    for (const auto& text : v.texts) {
      Bytes pointer(4);
      const std::size_t start = data.size();
      for (const auto& [type, item] : text) {
        data.push_back(type);
        data.push_back(static_cast<std::uint8_t>(item.size()));
        data.insert(data.end(), item.begin(), item.end());
      }
      Put16(pointer, 0, static_cast<std::uint32_t>(first + start));
      Put16(pointer, 2, static_cast<std::uint32_t>(data.size() - start));
      Append(table, pointer);
    }
    Append(table, data);
    Put32(table, 4, static_cast<std::uint32_t>(table.size() - 1));
    Append(out, table);
  }
  if (!v.makers.empty()) {
    built.makerTable = out.size();
    // Zero-filled, unlike the other tables. The first maker's name appears twice, here at byte 6
    // and again in its own record; a name of 32 bytes fills the field with no ending zero.
    Bytes table(38 + 2 * v.makers.size(), 0);
    Put16(table, 0, static_cast<std::uint32_t>(v.makers.size()));
    std::memcpy(table.data() + 6, v.makers[0].name.data(), std::min<std::size_t>(v.makers[0].name.size(), 32));
    for (std::size_t i = 0; i < v.makers.size(); ++i) {
      // Records vary with their data: two makers put the first at 38 + 4 = 42, and 6 data bytes
      // make it 32 + 5 + 6 = 43 long, so the second starts at 85.
      Put16(table, 38 + 2 * i, static_cast<std::uint32_t>(table.size()));
      Bytes name(32, 0);
      std::memcpy(name.data(), v.makers[i].name.data(), std::min<std::size_t>(v.makers[i].name.size(), 32));
      Append(table, name);
      Append(table, {0x1F, 0x54, 0x63, 0x2A, 0x45});
      Append(table, v.makers[i].data);
    }
    Put32(table, 2, static_cast<std::uint32_t>(table.size() - 1));
    Append(out, table);
  }

  // Must come last, since it needs the final size and every table position. A table that was
  // skipped writes the value its Built field started with.
  Put32(out, 0x0C, static_cast<std::uint32_t>(out.size() - 1));
  Put32(out, 0x100, static_cast<std::uint32_t>(built.movieTable));
  Put32(out, 0x104, static_cast<std::uint32_t>(built.stillTable));
  Put32(out, 0x130, static_cast<std::uint32_t>(built.mainChain));
  Put32(out, 0x134, static_cast<std::uint32_t>(built.playlistTable));
  Put32(out, 0x160, static_cast<std::uint32_t>(built.textTable));
  Put32(out, 0x164, static_cast<std::uint32_t>(built.makerTable));
  return built;
}

namespace {

Cell MovieCell(std::uint16_t vob, std::uint32_t start, std::uint32_t end, std::vector<Entry> entries) {
  Cell c;
  c.type = 0;
  c.number = vob;
  c.start = start;
  c.end = end;
  c.entries = std::move(entries);
  return c;
}

// 0x20 is the lowest type IsStill accepts, which selects the short layout with one-byte picture
// numbers.
Cell StillCell(std::uint16_t group, std::uint32_t first, std::uint32_t last, std::vector<Entry> entries) {
  Cell c;
  c.type = 0x20;
  c.number = group;
  c.start = first;
  c.end = last;
  c.entries = std::move(entries);
  return c;
}

Program MakeProgram(std::string text, std::vector<Cell> cells, std::uint8_t type = 0) {
  Program p;
  p.text = std::move(text);
  p.type = type;
  p.cells = std::move(cells);
  return p;
}

}  // namespace

// Meant to reach most layout branches of Build: VOBs with no, one and both optional blocks, a
// picture of each entry size, audio records with and without items, and cells of both kinds inside
// one program.
Volume FullVolume() {
  Volume v;
  v.characterSet = 0x12;
  v.movieStreams = {{0x4C00, 0}, {0x5100, 3}};
  Vob a;
  a.typeWord = 0x0000;
  a.stream = 1;
  a.startTime = 1000;
  a.endTime = 1000 + 90000 * 8;
  a.vobus = {10, 12, 9};
  a.timeEntries = 2;
  // Copies carry over a's times, so all three VOBs run from 1000 to 721000, and only the fields
  // set below differ.
  Vob b = a;
  b.typeWord = 0x0080;  // the 12-byte block
  b.stream = 2;
  b.vobus = {20, 5};
  b.timeEntries = 1;
  Vob c = a;
  c.typeWord = 0x00C8;  // both blocks
  c.stream = 1;
  c.vobus = {7};
  c.timeEntries = 0;
  v.vobs = {a, b, c};
  v.stillStreams = 2;
  Group g1;
  g1.stream = 1;
  g1.pictures = {{0x00, 3}, {0x40, 300}, {0x80, 4}, {0xC0, 260}};
  Group g2;
  g2.stream = 2;
  g2.pictures = {{0x10, 2}, {0x10, 2}};
  v.groups = {g1, g2};
  v.audioAttributes = {0x1234, 0x5678};
  v.audioRecords = {2, 0};

  Program movie = MakeProgram("Evening news", {MovieCell(1, 1000, 721000, {{0, 1000, ""}, {0x40, 361000, "Weather"}}),
                                               MovieCell(2, 5000, 95000, {})});
  // With a nonzero character set the other programs get their primary text mirrored; this one
  // shows that an explicit secondary is kept.
  movie.secondary = "Yuugata";
  // Text pointers count from 1, so this selects the first of v.texts.
  movie.textPointer = 1;
  movie.thumbnail = 2;
  Program stills = MakeProgram("Holiday", {StillCell(1, 3, 4, {{0, 3, ""}, {0x41, 4, "Beach"}})});
  stills.textPointer = 2;
  Program mixed = MakeProgram("Mixed", {MovieCell(3, 0, 90000, {{0, 0, ""}}), StillCell(2, 1, 2, {})});
  Program locked = MakeProgram("Locked", {MovieCell(1, 1000, 721000, {})}, 0x80);
  v.programs = {movie, stills, mixed, locked};

  Playlist first;
  first.text = "Best of";
  first.thumbnail = 1;
  first.programs = {MakeProgram("Pick", {MovieCell(2, 5000, 95000, {}), StillCell(2, 1, 1, {})})};
  Playlist second;
  second.text = "Weather only";
  // Covers only the second half of VOB 1, starting at the movie program's 361000 entry.
  second.programs = {MakeProgram("Sky", {MovieCell(1, 361000, 721000, {{0, 361000, ""}})})};
  v.playlists = {first, second};

  v.texts = {{{0x01, "Evening news"}}, {{0x01, "Holiday"}, {0x02, "2026"}}};
  v.makers = {{"Recorder maker", {1, 2, 3, 4, 5, 6}}, {"Second maker", {}}};
  v.firstReference = Reference(0, 1, 2);
  v.secondReference = Reference(2, 0, 1);
  return v;
}

// The small counterpart: no still table, playlists, texts or makers are set up. Cell ends repeat
// the VOB ends, 90000 * 6 = 540000 and 90000 * 3 = 270000, so change them together.
Volume MovieOnlyVolume() {
  Volume v;
  Vob a;
  a.vobus = {16, 16, 8};
  a.startTime = 0;
  a.endTime = 90000 * 6;
  Vob b = a;
  b.vobus = {32};
  b.endTime = 90000 * 3;
  v.vobs = {a, b};
  v.stillTable = false;
  v.programs = {MakeProgram("Film", {MovieCell(1, 0, 540000, {{0, 0, ""}, {0, 180000, ""}, {0, 360000, ""}}),
                                     MovieCell(2, 0, 270000, {{0, 0, ""}})})};
  return v;
}

}  // namespace vrfx
