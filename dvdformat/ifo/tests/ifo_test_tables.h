/*
 * Assembles big-endian table images byte by byte, so that tests can feed parsers known input and
 * compare written output. The builders append fields in file order, which lets the current size of
 * the buffer serve as the offset of whatever comes next. End addresses name the last byte, so they
 * are the table's size minus one. MakeVtsImage places the results of the other builders at fixed
 * sectors of one image.
 */
#pragma once
// Small IFO tables built by hand for the tests: cell address tables, VOBU
// maps, program chains, chapter tables and a title set image around them.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dvdformat/ifo/ifo_bytes.h"

namespace corvala::testing::ifo {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low 16 bits, high byte first; Put32 relies on that order to write 0x12345678 as 12 34
// 56 78.
inline void Put16(Bytes& b, std::uint32_t v) { b.push_back(std::uint8_t(v >> 8)), b.push_back(std::uint8_t(v)); }
inline void Put32(Bytes& b, std::uint32_t v) { Put16(b, v >> 16), Put16(b, v & 0xFFFF); }
// Only points into `b`, which must outlive the span. A temporary passed inside a Parse call lasts
// until that call returns.
inline IfoSpan Span(const Bytes& b) { return IfoSpan{b.data(), b.size()}; }

// Two digits per byte with a space between: 0x00, 0x13 gives "00 13". The buffer just holds a
// space, two digits and the terminator.
inline std::string Hex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

// Both sectors are inclusive: first 0 and last 99 make 100 sectors.
struct Cell {
  std::uint16_t vob;
  std::uint8_t id;
  std::uint32_t first, last;
};

// `vobs` is written as given and not counted from the cells. The end address is 8 + 12n - 1, so
// four cells give 55 (0x37).
inline Bytes CellTable(const std::vector<Cell>& cells, std::uint16_t vobs) {
  Bytes b;
  Put16(b, vobs);
  Put16(b, 0);
  Put32(b, static_cast<std::uint32_t>(12 * cells.size() + 7));
  for (const Cell& c : cells) {
    Put16(b, c.vob);
    b.push_back(c.id);
    b.push_back(0);
    Put32(b, c.first);
    Put32(b, c.last);
  }
  return b;
}

inline Bytes VobuTable(const std::vector<std::uint32_t>& sectors) {
  Bytes b;
  Put32(b, static_cast<std::uint32_t>(4 * sectors.size() + 3));
  for (std::uint32_t s : sectors) Put32(b, s);
  return b;
}

// A chain with `programs` programs over `cells` cells of 2 s (25 frames/s)
// and 100 sectors each, one pre-command and one post-command.
inline Bytes Chain(int programs, int cells, int commands = 2, std::uint8_t rateBits = 0x40) {
  Bytes b(236, 0);
  b[2] = static_cast<std::uint8_t>(programs);
  b[3] = static_cast<std::uint8_t>(cells);
  b[12] = 0x80;  // audio stream 1 available, number 0
  b[13] = 0;
  b[28] = 0x81, b[29] = 0x21, b[30] = 0x22, b[31] = 0x23;  // subpicture stream 1
  // Fills in a header offset once it is known. Each call must come just before its table is
  // appended, while b.size() is still that table's start.
  auto at = [&](std::size_t offset, std::size_t value) { b[offset] = std::uint8_t(value >> 8), b[offset + 1] = std::uint8_t(value); };
  at(0xE4, b.size());
  // The last command is the post-command and the rest are pre-commands: 2 splits into 1 and 1, 128
  // into 127 and 1, and a single command is a pre-command.
  Put16(b, static_cast<std::uint32_t>(commands - (commands > 1 ? 1 : 0)));
  Put16(b, commands > 1 ? 1 : 0);
  Put16(b, 0);
  Put16(b, static_cast<std::uint32_t>(8 * commands + 7));
  for (int i = 0; i < commands; ++i) {
    for (std::uint8_t x : {0x71, 0x00, 0x00, 0x01, 0x00, static_cast<int>(i), 0x00, 0x00}) b.push_back(x);
  }
  at(0xE6, b.size());
  // Spreads the cells by integer division: 3 programs over 5 cells enter at cells 1, 2 and 4. An
  // odd count gets a zero byte to keep the next table at an even offset.
  for (int p = 0; p < programs; ++p) b.push_back(static_cast<std::uint8_t>(1 + p * cells / programs));
  if (programs & 1) b.push_back(0);
  at(0xE8, b.size());
  for (int c = 0; c < cells; ++c) {
    const std::uint8_t entry[24] = {0x08, 0x40, 0x05, 0x01, 0x00, 0x00, 0x02, rateBits, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), entry, entry + 24);
    const std::size_t e = b.size() - 24;
    const std::uint32_t first = 100 * c;
    // The first sector goes to bytes 8 and 16 of the entry, the last to byte 20. Two low bytes are
    // enough, as the cell count is a byte and 255 cells end at sector 25499.
    for (int k : {8, 16}) b[e + k + 2] = std::uint8_t(first >> 8), b[e + k + 3] = std::uint8_t(first);
    const std::uint32_t last = first + 99;
    b[e + 22] = std::uint8_t(last >> 8), b[e + 23] = std::uint8_t(last);
  }
  at(0xEA, b.size());
  for (int c = 0; c < cells; ++c) {
    Put16(b, 1);
    b.push_back(0);
    b.push_back(static_cast<std::uint8_t>(c + 1));
  }
  return b;
}

// Offsets count from the table's start: {3, 2} puts the titles at 16 and 28 and ends at 35.
// Chapter c of title t points to PGC t, program c.
inline Bytes ChapterTable(const std::vector<int>& chaptersPerTitle) {
  Bytes b;
  const std::size_t titles = chaptersPerTitle.size();
  std::size_t total = 0;
  for (int c : chaptersPerTitle) total += static_cast<std::size_t>(c);
  Put16(b, static_cast<std::uint32_t>(titles));
  Put16(b, 0);
  Put32(b, static_cast<std::uint32_t>(8 + 4 * titles + 4 * total - 1));
  std::size_t offset = 8 + 4 * titles;
  for (int c : chaptersPerTitle) Put32(b, static_cast<std::uint32_t>(offset)), offset += 4 * static_cast<std::size_t>(c);
  for (std::size_t t = 0; t < titles; ++t) {
    for (int c = 1; c <= chaptersPerTitle[t]; ++c) Put16(b, static_cast<std::uint32_t>(t + 1)), b.push_back(0), b.push_back(std::uint8_t(c));
  }
  return b;
}

// A title set image: VTSI (with its stream counts and attributes), the
// chapter table at sector 1, a PGCIT holding `chain` for every title at
// sector 2, the title C_ADT at sector 3 and the title VOBU map at sector 4.
struct VtsImage {
  std::vector<int> chapters = {2};  // per title; chapter c is program c of PGC t
  Bytes chain = Chain(2, 5);
  // Cells and VOBUs cover the same sectors, 0 to 499, as the five cells of the default chain.
  // Change the three together.
  std::vector<Cell> cells = {{1, 1, 0, 99}, {1, 2, 100, 199}, {1, 3, 200, 299}, {1, 4, 300, 399}, {1, 5, 400, 499}};
  std::vector<std::uint32_t> vobus = {0, 50, 100, 150, 200, 250, 300, 350, 400, 450};
  std::uint8_t videoAttributes = 0;  // byte 0x200
  std::vector<std::uint8_t> audioModes = {0};  // coding mode per audio stream
  int subpictures = 1;
};

// Grows the image in whole sectors: 36 bytes at sector 1 make it 4096 bytes long.
inline void PutTable(Bytes& image, std::size_t sector, const Bytes& table) {
  if (image.size() < (sector + 1) * 2048 + table.size()) image.resize(((sector * 2048 + table.size()) / 2048 + 1) * 2048, 0);
  std::copy(table.begin(), table.end(), image.begin() + static_cast<long>(sector * 2048));
}

// The tables at sectors 1 to 3 must each fit in 2048 bytes, because the next one is copied over
// whatever runs on. With the default chain of 402 bytes, four titles take 1648 bytes and five
// would take 2058.
inline Bytes MakeVtsImage(const VtsImage& v) {
  Bytes image(2048, 0);
  const char id[] = "DVDVIDEO-VTS";
  std::copy(id, id + 12, image.begin());
  auto at32 = [&](std::size_t o, std::uint32_t x) {
    image[o] = std::uint8_t(x >> 24), image[o + 1] = std::uint8_t(x >> 16), image[o + 2] = std::uint8_t(x >> 8), image[o + 3] = std::uint8_t(x);
  };
  at32(0x0C8, 1);
  at32(0x0CC, 2);
  at32(0x0E0, 3);
  at32(0x0E4, 4);
  at32(0x0C4, 100);
  image[0x200] = v.videoAttributes;
  image[0x203] = static_cast<std::uint8_t>(v.audioModes.size());
  // The mode sits in the top three bits of the first of each stream's 8 bytes.
  for (std::size_t i = 0; i < v.audioModes.size(); ++i) image[0x204 + 8 * i] = static_cast<std::uint8_t>(v.audioModes[i] << 5);
  image[0x255] = static_cast<std::uint8_t>(v.subpictures);
  PutTable(image, 1, ChapterTable(v.chapters));
  Bytes pgcit;
  const std::size_t n = v.chapters.size();
  Put16(pgcit, static_cast<std::uint32_t>(n));
  Put16(pgcit, 0);
  Put32(pgcit, static_cast<std::uint32_t>(8 + 8 * n + n * v.chain.size() - 1));
  for (std::size_t t = 0; t < n; ++t) {
    // The top bit is set and the title number sits below it: title 1 gives 0x81000000.
    Put32(pgcit, static_cast<std::uint32_t>(0x80000000u | ((t + 1) << 24)));
    Put32(pgcit, static_cast<std::uint32_t>(8 + 8 * n + t * v.chain.size()));
  }
  for (std::size_t t = 0; t < n; ++t) pgcit.insert(pgcit.end(), v.chain.begin(), v.chain.end());
  PutTable(image, 2, pgcit);
  PutTable(image, 3, CellTable(v.cells, 1));
  PutTable(image, 4, VobuTable(v.vobus));
  // The VTSI's last IFO sector.
  at32(0x01C, static_cast<std::uint32_t>(image.size() / 2048 - 1));
  return image;
}

}  // namespace corvala::testing::ifo
