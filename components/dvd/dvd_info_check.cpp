#include "components/dvd/dvd_info_check.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>

namespace {

constexpr std::uint64_t kBlock = 2048;
constexpr std::uint64_t kChainBytes = 0xEC;        // the fixed part of a program chain
constexpr std::uint64_t kSetAttributesBytes = 542;  // one title set's attribute record, read whole
constexpr std::uint16_t kMenuLanguage = ('e' << 8) | 'n';  // the menu language the player asks for

// A fault found while reading: why the file cannot be handed to the
// navigation. Thrown inside this file only.
struct InfoFault {
  std::string why;
};

[[noreturn]] void Fail(const std::string& why) { throw InfoFault{why}; }

// One information file, read with every access checked against its size.
class InfoBytes {
 public:
  InfoBytes(const std::vector<std::uint8_t>& bytes, std::string name)
      : m_bytes(bytes), m_size(bytes.size() / kBlock * kBlock), m_name(std::move(name)) {}

  std::uint64_t Size() const { return m_size; }
  const std::string& Name() const { return m_name; }
  // `count` bytes from `at` lie inside the file.
  bool Holds(std::uint64_t at, std::uint64_t count) const { return at <= m_size && count <= m_size - at; }
  void Need(std::uint64_t at, std::uint64_t count, const std::string& what) const {
    if (!Holds(at, count)) Fail(m_name + ": " + what + " lies outside the file");
  }
  std::uint8_t U8(std::uint64_t at) const {
    Need(at, 1, "a field");
    return m_bytes[at];
  }
  std::uint16_t U16(std::uint64_t at) const {
    Need(at, 2, "a field");
    return static_cast<std::uint16_t>((m_bytes[at] << 8) | m_bytes[at + 1]);
  }
  std::uint32_t U32(std::uint64_t at) const {
    Need(at, 4, "a field");
    return (std::uint32_t{m_bytes[at]} << 24) | (std::uint32_t{m_bytes[at + 1]} << 16) |
           (std::uint32_t{m_bytes[at + 2]} << 8) | m_bytes[at + 3];
  }
  std::uint64_t U64(std::uint64_t at) const { return (std::uint64_t{U32(at)} << 32) | U32(at + 4); }
  [[noreturn]] void Fault(const std::string& what) const { Fail(m_name + ": " + what); }

 private:
  const std::vector<std::uint8_t>& m_bytes;
  std::uint64_t m_size;  // whole blocks only: the reader reads nothing of a part block
  std::string m_name;
};

// ---- the model of the tables ------------------------------------------------------------------

enum class Domain { FirstPlay, ManagerMenu, SetMenu, Title };
enum class CommandPart { Pre, Post, Cell };

struct InfoCell {
  int mode = 0;
  int type = 0;
  int command = 0;
  std::uint32_t first = 0;
  std::uint32_t lastVobu = 0;
  std::uint32_t last = 0;
  std::uint16_t vob = 0;
  std::uint8_t id = 0;
};

struct InfoChain {
  int programs = 0;
  std::vector<int> map;  // the first cell of each program
  std::vector<InfoCell> cells;
  std::vector<std::uint64_t> pre, post, cellCommands;
  int next = 0;
  int prev = 0;
  int goUp = 0;
  int entry = 0;
  // The program a cell (1-based) belongs to, 0 before the first.
  int ProgramOf(int cell) const {
    int program = 0;
    while (program < static_cast<int>(map.size()) && cell >= map[program]) ++program;
    return program;
  }
};

using InfoChainTable = std::vector<InfoChain>;

struct InfoMenus {
  std::vector<InfoChainTable> units;
  int selected = -1;  // the unit the navigation reads: the menu language's, else the first
  const InfoChainTable* Selected() const { return selected >= 0 ? &units[selected] : nullptr; }
};

struct InfoAddressMaps {
  bool haveCells = false;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> cells;  // (VOB id, cell id)
  bool haveVobus = false;
  std::vector<std::uint32_t> vobus;  // ascending
};

struct InfoTitle {
  int angles = 0;
  int parts = 0;
  int set = 0;
  int setTitle = 0;
};

struct InfoManager {
  int sets = 0;
  std::vector<InfoTitle> titles;
  bool haveFirstPlay = false;
  InfoChain firstPlay;
  InfoMenus menus;
};

struct InfoTitleSet {
  std::vector<std::vector<std::pair<int, int>>> parts;  // per title: (program chain, program)
  InfoChainTable titles;
  InfoMenus menus;
};

// ---- reading ------------------------------------------------------------------------------------

// A table that starts at a sector named in the header: its byte offset and
// the offset past its last byte (its end address counted from its start
// lies at `endField` of its header). Zero when the header names none and
// it may be missing.
struct InfoTable {
  std::uint64_t at = 0;
  std::uint64_t end = 0;
  bool Present() const { return at != 0; }
};

InfoTable ReadTable(const InfoBytes& f, std::uint32_t lastSector, std::uint64_t headerField, int endField,
                    std::uint64_t headerBytes, bool mandatory, const std::string& what) {
  const std::uint32_t sector = f.U32(headerField);
  if (sector == 0) {
    if (mandatory) f.Fault(what + " is missing");
    return {};
  }
  if (sector > lastSector) f.Fault("a table lies outside the file");
  InfoTable table;
  table.at = std::uint64_t{sector} * kBlock;
  f.Need(table.at, headerBytes, what);
  const std::uint64_t last = f.U32(table.at + endField);
  if (last + 1 < headerBytes || !f.Holds(table.at, last + 1)) f.Fault("a table's end lies outside the file");
  table.end = table.at + last + 1;
  return table;
}

InfoCell ReadCell(const InfoBytes& f, std::uint64_t at) {
  InfoCell cell;
  const std::uint8_t flags = f.U8(at);
  cell.mode = flags >> 6;
  cell.type = (flags >> 4) & 3;
  cell.command = f.U8(at + 3);
  cell.first = f.U32(at + 8);
  cell.lastVobu = f.U32(at + 16);
  cell.last = f.U32(at + 20);
  return cell;
}

// A program chain at `at` (its sub-tables at offsets from it).
InfoChain ReadChain(const InfoBytes& f, std::uint64_t at, const std::string& what) {
  f.Need(at, kChainBytes, what);
  InfoChain chain;
  chain.programs = f.U8(at + 2);
  const int cells = f.U8(at + 3);
  chain.next = f.U16(at + 0x9C);
  chain.prev = f.U16(at + 0x9E);
  chain.goUp = f.U16(at + 0xA0);
  const std::uint16_t commandsAt = f.U16(at + 0xE4);
  const std::uint16_t mapAt = f.U16(at + 0xE6);
  const std::uint16_t playbackAt = f.U16(at + 0xE8);
  const std::uint16_t positionAt = f.U16(at + 0xEA);
  if (chain.programs > cells) f.Fault(what + " has more programs than cells");
  if (chain.programs > 0 && mapAt == 0) f.Fault(what + " has programs but no program map");
  if (cells > 0 && (playbackAt == 0 || positionAt == 0)) f.Fault(what + " has cells but no cell tables");

  if (commandsAt != 0) {
    const std::uint64_t table = at + commandsAt;
    f.Need(table, 8, "the command table of " + what);
    const std::uint64_t pre = f.U16(table), post = f.U16(table + 2), cell = f.U16(table + 4);
    const std::uint64_t last = f.U16(table + 6);
    const std::uint64_t total = pre + post + cell;
    if (total > 255) {
      f.Fault("the command table of " + what + " holds " + std::to_string(total) + " commands, more than 255");
    }
    if (8 + total * 8 > last + 1) f.Fault("the command table of " + what + " is longer than its end");
    f.Need(table + 8, total * 8, "the command table of " + what);
    std::uint64_t next = table + 8;
    for (auto* list : {&chain.pre, &chain.post, &chain.cellCommands}) {
      const std::uint64_t count = list == &chain.pre ? pre : (list == &chain.post ? post : cell);
      for (std::uint64_t i = 0; i < count; ++i, next += 8) list->push_back(f.U64(next));
    }
  }
  if (chain.programs > 0) {
    f.Need(at + mapAt, static_cast<std::uint64_t>(chain.programs), "the program map of " + what);
    for (int p = 0; p < chain.programs; ++p) {
      const int first = f.U8(at + mapAt + p);
      // Program 1 starts at cell 1, every program after the one before,
      // and none past the cells: the navigation plays the cell a program
      // names without looking.
      if ((p == 0 && first != 1) || (p > 0 && first <= chain.map.back()) || first > cells)
        f.Fault("the program map of " + what + " names cell " + std::to_string(first) + " for program " +
                std::to_string(p + 1));
      chain.map.push_back(first);
    }
  }
  if (cells > 0) {
    f.Need(at + playbackAt, std::uint64_t{24} * cells, "the cell playback table of " + what);
    f.Need(at + positionAt, std::uint64_t{4} * cells, "the cell position table of " + what);
    bool inBlock = false;
    for (int c = 0; c < cells; ++c) {
      InfoCell cell = ReadCell(f, at + playbackAt + 24 * c);
      cell.vob = f.U16(at + positionAt + 4 * c);
      cell.id = f.U8(at + positionAt + 4 * c + 3);
      const std::string name = "cell " + std::to_string(c + 1) + " of " + what;
      if (cell.first > cell.lastVobu || cell.lastVobu > cell.last) f.Fault(name + " has its sectors out of order");
      // Angle blocks: a first cell, cells in the block, a last cell, all
      // of block type 1; the navigation stops the program on any other
      // combination.
      const bool angle = cell.type == 1;
      if (cell.type > 1 || (cell.mode == 0) == angle) f.Fault(name + " has a block mode it cannot be played in");
      if (cell.mode == 1) {
        if (inBlock) f.Fault(name + " starts an angle block inside another");
        inBlock = true;
      } else if (cell.mode >= 2) {
        if (!inBlock) f.Fault(name + " lies in an angle block that did not start");
        if (cell.mode == 3) inBlock = false;
      } else if (inBlock) {
        f.Fault(name + " ends an angle block without its last cell");
      }
      if (cell.vob == 0 || cell.id == 0) f.Fault(name + " names no VOB or cell");
      chain.cells.push_back(cell);
    }
    if (inBlock) f.Fault("the last angle block of " + what + " has no last cell");
  }
  return chain;
}

// A table of program chains (a title set's titles or one menu language).
InfoChainTable ReadChainTable(const InfoBytes& f, std::uint64_t at, std::uint64_t limit, const std::string& what) {
  f.Need(at, 8, what);
  const std::uint64_t count = f.U16(at);
  const std::uint64_t last = f.U32(at + 4);
  if (count == 0) f.Fault(what + " holds no program chains");
  if (last + 1 < 8 + count * 8 || at + last + 1 > limit || !f.Holds(at, last + 1))
    f.Fault(what + ": its program chains do not fit it");
  InfoChainTable table;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = at + 8 + i * 8;
    const std::uint64_t start = f.U32(entry + 4);
    const std::string name = "program chain " + std::to_string(i + 1) + " of " + what;
    if (start < 8 + count * 8 || start + kChainBytes > last + 1) f.Fault(name + " lies outside its table");
    InfoChain chain = ReadChain(f, at + start, name);
    chain.entry = f.U8(entry);
    table.push_back(std::move(chain));
  }
  // Links to program chains stay inside the table; the one before a chain
  // holds a program (the navigation plays its last one).
  for (std::size_t i = 0; i < table.size(); ++i) {
    const InfoChain& chain = table[i];
    for (int link : {chain.next, chain.prev, chain.goUp}) {
      if (link > static_cast<int>(table.size()))
        f.Fault("program chain " + std::to_string(i + 1) + " of " + what + " links to a program chain that is not there");
    }
    if (chain.prev > 0 && table[chain.prev - 1].programs == 0)
      f.Fault("program chain " + std::to_string(i + 1) + " of " + what + " goes back to a chain without programs");
  }
  return table;
}

InfoMenus ReadMenus(const InfoBytes& f, const InfoTable& table, const std::string& what) {
  InfoMenus menus;
  if (!table.Present()) return menus;
  const std::uint64_t units = f.U16(table.at);
  if (units == 0 || units > 99 || 8 + units * 8 > table.end - table.at) f.Fault(what + ": its language units do not fit it");
  for (std::uint64_t u = 0; u < units; ++u) {
    const std::uint64_t entry = table.at + 8 + u * 8;
    const std::uint64_t start = f.U32(entry + 4);
    const std::string name = "language unit " + std::to_string(u + 1) + " of " + what;
    if (start < 8 + units * 8 || table.at + start + 8 > table.end) f.Fault(name + " lies outside its table");
    menus.units.push_back(ReadChainTable(f, table.at + start, table.end, name));
    if (menus.selected < 0 && f.U16(entry) == kMenuLanguage) menus.selected = static_cast<int>(u);
  }
  if (menus.selected < 0) menus.selected = 0;
  return menus;
}

InfoAddressMaps ReadAddressMaps(const InfoBytes& f, const InfoTable& cells, const InfoTable& vobus,
                                const std::string& what) {
  InfoAddressMaps maps;
  if (cells.Present()) {
    maps.haveCells = true;
    const std::uint64_t bytes = cells.end - cells.at - 8;
    if (bytes % 12 != 0) f.Fault("the cell address table of " + what + " holds part of an entry");
    for (std::uint64_t at = cells.at + 8; at < cells.end; at += 12) {
      const std::uint16_t vob = f.U16(at);
      const std::uint8_t id = f.U8(at + 2);
      if (vob == 0 || id == 0 || f.U32(at + 4) > f.U32(at + 8))
        f.Fault("the cell address table of " + what + " holds a damaged entry");
      maps.cells.emplace_back(vob, id);
    }
    std::sort(maps.cells.begin(), maps.cells.end());
  }
  if (vobus.Present()) {
    maps.haveVobus = true;
    const std::uint64_t bytes = vobus.end - vobus.at - 4;
    if (bytes % 4 != 0) f.Fault("the VOBU address map of " + what + " holds part of an entry");
    for (std::uint64_t at = vobus.at + 4; at < vobus.end; at += 4) {
      const std::uint32_t sector = f.U32(at);
      if (!maps.vobus.empty() && sector <= maps.vobus.back())
        f.Fault("the VOBU address map of " + what + " is out of order");
      maps.vobus.push_back(sector);
    }
  }
  return maps;
}

// Every cell of the chains is in the cell address table and starts a VOBU
// of the address map (where the file has them).
void CheckCellsAgainstMaps(const InfoBytes& f, const InfoChainTable& chains, const InfoAddressMaps& maps,
                           const std::string& what) {
  for (std::size_t i = 0; i < chains.size(); ++i) {
    for (std::size_t c = 0; c < chains[i].cells.size(); ++c) {
      const InfoCell& cell = chains[i].cells[c];
      const std::string name = "cell " + std::to_string(c + 1) + " of program chain " + std::to_string(i + 1) + " of " + what;
      if (maps.haveCells && !std::binary_search(maps.cells.begin(), maps.cells.end(), std::make_pair(cell.vob, cell.id)))
        f.Fault(name + " is not in the cell address table");
      if (maps.haveVobus && (!std::binary_search(maps.vobus.begin(), maps.vobus.end(), cell.first) ||
                             !std::binary_search(maps.vobus.begin(), maps.vobus.end(), cell.lastVobu)))
        f.Fault(name + " does not start at a VOBU of the address map");
    }
  }
}

// The video attributes' display aspect: the navigation stops the program
// on any but 4:3 (0) and 16:9 (3).
void CheckAspect(const InfoBytes& f, std::uint64_t at, const std::string& what) {
  const int aspect = (f.U8(at) >> 2) & 3;
  if (aspect != 0 && aspect != 3) f.Fault(what + " has a display aspect that is neither 4:3 nor 16:9");
}

// The header: the id, the last sector against the file's size and the last
// byte of the information.
std::uint32_t CheckHeader(const InfoBytes& f, const char* id) {
  if (f.Size() < kBlock) f.Fault("shorter than its header");
  for (int i = 0; i < 12; ++i) {
    if (f.U8(i) != static_cast<std::uint8_t>(id[i])) f.Fault("not an information file");
  }
  const std::uint32_t lastSector = f.U32(0x1C);
  const std::uint32_t lastByte = f.U32(0x80);
  if (lastByte / kBlock > lastSector || lastByte < 0xD8 || std::uint64_t{lastSector} >= f.Size() / kBlock)
    f.Fault("its header's end lies outside the file");
  return lastSector;
}

InfoManager ReadManager(const InfoBytes& f) {
  const std::uint32_t lastSector = CheckHeader(f, "DVDVIDEO-VMG");
  InfoManager m;
  m.sets = f.U16(0x3E);
  if (m.sets < 1 || m.sets > 99) f.Fault("no title sets, or more than 99");
  CheckAspect(f, 0x100, "the menus' video");

  // The first-play program chain, at a byte offset.
  const std::uint32_t firstPlay = f.U32(0x84);
  if (firstPlay != 0) {
    if (firstPlay < 0x200 || !f.Holds(firstPlay, kChainBytes)) f.Fault("the first-play program chain lies outside the file");
    m.firstPlay = ReadChain(f, firstPlay, "the first-play program chain");
    m.haveFirstPlay = true;
  }

  // The title table: a count, then 12 bytes for each title.
  const InfoTable titles = ReadTable(f, lastSector, 0xC4, 4, 8, true, "the title table");
  const std::uint64_t count = f.U16(titles.at);
  if (count == 0 || count > 99 || 8 + count * 12 > titles.end - titles.at)
    f.Fault("the title table's count of titles does not fit it");
  for (std::uint64_t t = 0; t < count; ++t) {
    const std::uint64_t at = titles.at + 8 + t * 12;
    InfoTitle title;
    title.angles = f.U8(at + 1);
    title.parts = f.U16(at + 2);
    title.set = f.U8(at + 6);
    title.setTitle = f.U8(at + 7);
    m.titles.push_back(title);
  }

  m.menus = ReadMenus(f, ReadTable(f, lastSector, 0xC8, 4, 8, false, "the menu table"), "the menus");

  // The parental management table: per country, a level table for each
  // title set and the manager.
  const InfoTable parental = ReadTable(f, lastSector, 0xCC, 4, 8, false, "the parental management table");
  if (parental.Present()) {
    const std::uint64_t countries = f.U16(parental.at);
    const std::uint64_t levels = (std::uint64_t{f.U16(parental.at + 2)} + 1) * 16;
    if (8 + countries * 8 > parental.end - parental.at) f.Fault("the parental management table does not fit it");
    for (std::uint64_t c = 0; c < countries; ++c) {
      const std::uint64_t start = f.U16(parental.at + 8 + c * 8 + 4);
      if (parental.at + start + levels > parental.end) f.Fault("a parental level table lies outside its table");
    }
  }

  // The title sets' attribute table: a count, an offset for each set and,
  // at each offset, a record of 542 bytes the reader takes whole.
  const InfoTable attributes = ReadTable(f, lastSector, 0xD0, 4, 8, true, "the title sets' attribute table");
  const std::uint64_t sets = f.U16(attributes.at);
  if (sets == 0 || sets > 99 || 8 + sets * 4 > attributes.end - attributes.at)
    f.Fault("the title sets' attribute table does not fit it");
  for (std::uint64_t s = 0; s < sets; ++s) {
    if (!f.Holds(attributes.at + f.U32(attributes.at + 8 + s * 4), kSetAttributesBytes))
      f.Fault("a title set's attributes lie outside the file");
  }

  // The text data: the reader takes its 20-byte header only.
  if (const std::uint32_t text = f.U32(0xD4); text != 0) {
    if (text > lastSector) f.Fault("a table lies outside the file");
    f.Need(std::uint64_t{text} * kBlock, 20, "the text data");
  }
  const InfoAddressMaps maps = ReadAddressMaps(f, ReadTable(f, lastSector, 0xD8, 4, 8, false, "the menus' cell address table"),
                                               ReadTable(f, lastSector, 0xDC, 0, 4, false, "the menus' VOBU address map"),
                                               "the menus");
  for (const InfoChainTable& unit : m.menus.units) CheckCellsAgainstMaps(f, unit, maps, "the menus");
  if (m.haveFirstPlay) CheckCellsAgainstMaps(f, {m.firstPlay}, maps, "the first play");

  // The navigation starts at the first-play chain, or at the menus' first.
  if (!m.haveFirstPlay && m.menus.Selected() == nullptr) f.Fault("neither a first-play program chain nor menus");
  return m;
}

InfoTitleSet ReadTitleSet(const InfoBytes& f) {
  const std::uint32_t lastSector = CheckHeader(f, "DVDVIDEO-VTS");
  InfoTitleSet s;
  CheckAspect(f, 0x100, "the menus' video");
  CheckAspect(f, 0x200, "the titles' video");

  const InfoTable parts = ReadTable(f, lastSector, 0xC8, 4, 8, true, "the part-of-title table");
  const InfoTable chains = ReadTable(f, lastSector, 0xCC, 4, 8, true, "the titles' program chain table");
  s.titles = ReadChainTable(f, chains.at, chains.end, "the titles");
  s.menus = ReadMenus(f, ReadTable(f, lastSector, 0xD0, 4, 8, false, "the menu table"), "the menus");

  // The parts of titles: an offset for each title, each title's parts
  // (program chain, program) up to the next title's offset.
  const std::uint64_t titles = f.U16(parts.at);
  const std::uint64_t partsEnd = parts.end - parts.at;
  if (titles == 0 || titles > 99 || 8 + titles * 4 > partsEnd) f.Fault("the part-of-title table's titles do not fit it");
  for (std::uint64_t t = 0; t < titles; ++t) {
    const std::uint64_t start = f.U32(parts.at + 8 + t * 4);
    const std::uint64_t end = t + 1 < titles ? f.U32(parts.at + 8 + (t + 1) * 4) : partsEnd;
    const std::string name = "title " + std::to_string(t + 1) + " of the part-of-title table";
    if (start < 8 + titles * 4 || end > partsEnd || end < start + 4 || (end - start) % 4 != 0)
      f.Fault(name + " lies outside its table or holds no part");
    std::vector<std::pair<int, int>> list;
    for (std::uint64_t at = parts.at + start; at < parts.at + end; at += 4) {
      const int chain = f.U16(at), program = f.U16(at + 2);
      if (chain < 1 || chain > static_cast<int>(s.titles.size()) || program < 1 ||
          program > s.titles[chain - 1].programs || list.size() >= 999)
        f.Fault(name + " names a program that is not there");
      list.emplace_back(chain, program);
    }
    s.parts.push_back(std::move(list));
  }

  // The time maps: a count, an offset for each, each a header and its
  // entries.
  const InfoTable times = ReadTable(f, lastSector, 0xD4, 4, 8, false, "the time map table");
  if (times.Present()) {
    const std::uint64_t count = f.U16(times.at);
    if (count == 0 || 8 + count * 4 > times.end - times.at) f.Fault("the time map table's maps do not fit it");
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t at = times.at + f.U32(times.at + 8 + i * 4);
      if (at + 4 > times.end || at + 4 + std::uint64_t{f.U16(at + 2)} * 4 > times.end)
        f.Fault("a time map lies outside its table");
    }
  }

  const InfoAddressMaps menuMaps =
      ReadAddressMaps(f, ReadTable(f, lastSector, 0xD8, 4, 8, false, "the menus' cell address table"),
                      ReadTable(f, lastSector, 0xDC, 0, 4, false, "the menus' VOBU address map"), "the menus");
  const InfoAddressMaps titleMaps =
      ReadAddressMaps(f, ReadTable(f, lastSector, 0xE0, 4, 8, true, "the titles' cell address table"),
                      ReadTable(f, lastSector, 0xE4, 0, 4, true, "the titles' VOBU address map"), "the titles");
  for (const InfoChainTable& unit : s.menus.units) CheckCellsAgainstMaps(f, unit, menuMaps, "the menus");
  CheckCellsAgainstMaps(f, s.titles, titleMaps, "the titles");
  return s;
}

// ---- commands -----------------------------------------------------------------------------------

struct InfoDisc {
  const InfoManager* manager = nullptr;
  std::vector<const InfoTitleSet*> sets;  // [1..n]
};

// Where a command runs: the domain, the title set (menus and titles of a
// set), the chain and its table, and for a cell command the cells that run it.
struct InfoPlace {
  Domain domain = Domain::FirstPlay;
  int set = 0;
  const InfoChainTable* table = nullptr;
  const InfoChain* chain = nullptr;
  CommandPart part = CommandPart::Pre;
  std::vector<int> cells;
};

std::uint32_t CommandBits(std::uint64_t command, int start, int count) {
  return static_cast<std::uint32_t>((command >> (start + 1 - count)) & ((std::uint64_t{1} << count) - 1));
}

bool HasMenu(const InfoChainTable* table, int menu) {
  if (table == nullptr) return false;
  return std::any_of(table->begin(), table->end(), [&](const InfoChain& c) { return c.entry == (menu | 0x80); });
}

bool HasTitle(const InfoDisc& disc, int set, int setTitle) {
  return std::any_of(disc.manager->titles.begin(), disc.manager->titles.end(),
                     [&](const InfoTitle& t) { return t.set == set && t.setTitle == setTitle; });
}

// Why the navigation cannot follow a link of `op` (the link
// sub-instructions, 0..16) from `place`; empty when it can.
std::string LinkFault(int op, const InfoPlace& place) {
  const InfoChain& chain = *place.chain;
  const bool pre = place.part == CommandPart::Pre;
  const bool post = place.part == CommandPart::Post;
  const int cells = static_cast<int>(chain.cells.size());
  switch (op) {
    case 0:   // no link
    case 5:   // top of the program
    case 16:  // resume
      return {};
    case 1:  // top of the cell: none before the first cell, the tail again after the last
      return pre || post ? "links to the top of a cell it is not in" : std::string();
    case 2:  // next cell
      return post ? "links to the cell after the last" : std::string();
    case 3:  // previous cell
      if (pre || post) return "links to the cell before a cell it is not in";
      for (int cell : place.cells)
        if (cell <= 1) return "links to the cell before the first";
      return {};
    case 6:  // next program
      return post ? "links to the program after the last" : std::string();
    case 7:  // previous program
      if (pre || (post && chain.programs <= 1)) return "links to the program before the first";
      for (int cell : place.cells)
        if (chain.ProgramOf(cell) <= 1) return "links to the program before the first";
      return {};
    case 9:  // top of the chain: its commands again, for ever
      return pre || (post && cells == 0) ? "links to its own program chain for ever" : std::string();
    case 10:
      return chain.next == 0 ? "links to a next program chain that is not there" : std::string();
    case 11:
      return chain.prev == 0 ? "links to a previous program chain that is not there" : std::string();
    case 12:
      return chain.goUp == 0 ? "links up to a program chain that is not there" : std::string();
    case 13:  // the tail: its commands again, for ever
      return post ? "links to its own tail for ever" : std::string();
    default:
      return op > 16 ? std::string() : "holds an unknown link";
  }
}

// Why the navigation cannot run `command` at `place`; empty when it can.
// The navigation stops the program (an assertion) on a link or jump to a
// program chain, program, cell, title or menu that is not there, or that
// is not allowed from the domain the command runs in.
std::string CommandFault(std::uint64_t command, const InfoPlace& place, const InfoDisc& disc, bool* angleFromRegister) {
  const InfoChain& chain = *place.chain;
  const InfoManager& manager = *disc.manager;
  const InfoChainTable* managerMenus = manager.menus.Selected();
  const int type = static_cast<int>(CommandBits(command, 63, 3));
  const bool title = place.domain == Domain::Title;
  const bool inManager = place.domain == Domain::FirstPlay || place.domain == Domain::ManagerMenu;
  const auto link = [&](std::uint64_t c) -> std::string {
    switch (CommandBits(c, 51, 4)) {
      case 1: return LinkFault(static_cast<int>(CommandBits(c, 4, 5)), place);
      case 4: {  // a program chain of the same table
        const int n = static_cast<int>(CommandBits(c, 14, 15));
        const InfoChainTable* table = place.domain == Domain::FirstPlay ? managerMenus : place.table;
        return table == nullptr || n < 1 || n > static_cast<int>(table->size()) ? "links to a program chain that is not there"
                                                                                   : std::string();
      }
      case 5:  // a part of the current title
        return title ? std::string() : "links to a part of a title outside the titles";
      case 6: {
        const int n = static_cast<int>(CommandBits(c, 6, 7));
        return n < 1 || n > chain.programs ? "links to a program that is not there" : std::string();
      }
      case 7: {
        const int n = static_cast<int>(CommandBits(c, 7, 8));
        return n < 1 || n > static_cast<int>(chain.cells.size()) ? "links to a cell that is not there" : std::string();
      }
      default: return {};
    }
  };
  switch (type) {
    case 0:  // goto, break, parental level: nothing to follow
      return {};
    case 1:
      if (CommandBits(command, 60, 1) == 0) return link(command);
      switch (CommandBits(command, 51, 4)) {
        case 2: {  // a title of the disc, from the first play or the manager's menus
          const int n = static_cast<int>(CommandBits(command, 22, 7));
          if (!inManager) return "jumps to a title from outside the manager";
          return n < 1 || n > static_cast<int>(manager.titles.size()) ? "jumps to a title that is not there" : std::string();
        }
        case 3:
        case 5: {  // a title (and part) of the same title set, from its menus or titles
          if (inManager) return "jumps to a title of a title set from the manager";
          const InfoTitleSet& set = *disc.sets[place.set];
          const int n = static_cast<int>(CommandBits(command, 22, 7));
          if (n < 1 || n > static_cast<int>(set.parts.size()) || !HasTitle(disc, place.set, n))
            return "jumps to a title that is not there";
          if (CommandBits(command, 51, 4) == 5) {
            const int part = static_cast<int>(CommandBits(command, 41, 10));
            if (part < 1 || part > static_cast<int>(set.parts[n - 1].size())) return "jumps to a part that is not there";
          }
          return {};
        }
        case 6:
          switch (CommandBits(command, 23, 2)) {
            case 0:  // the first play, from the menus
              return place.domain == Domain::FirstPlay || title ? "jumps to the first play from outside the menus"
                                                                : std::string();
            case 1: {  // a menu of the manager
              if (title) return "jumps to the manager's menus from a title";
              const int menu = static_cast<int>(CommandBits(command, 19, 4));
              return managerMenus != nullptr && !HasMenu(managerMenus, menu) ? "jumps to a menu that is not there"
                                                                             : std::string();
            }
            case 2: {  // a menu of a title set
              if (title) return "jumps to a title set's menus from a title";
              int set = static_cast<int>(CommandBits(command, 31, 8));
              if (place.domain == Domain::SetMenu) {
                if (set != 0 && set != place.set) return "jumps to another title set's menus from a menu";
                set = place.set;
              } else if (set < 1 || set >= static_cast<int>(disc.sets.size())) {
                return "jumps to the menus of a title set that is not there";
              }
              const int menu = static_cast<int>(CommandBits(command, 19, 4));
              const InfoChainTable* menus = disc.sets[set]->menus.Selected();
              return menus != nullptr && !HasMenu(menus, menu) ? "jumps to a menu that is not there" : std::string();
            }
            default: {  // a program chain of the manager's menus
              if (title) return "jumps to the manager's menus from a title";
              const int n = static_cast<int>(CommandBits(command, 46, 15));
              return managerMenus != nullptr && (n < 1 || n > static_cast<int>(managerMenus->size()))
                         ? "jumps to a program chain that is not there"
                         : std::string();
            }
          }
        case 8: {  // calls from a title, which come back to a cell of it
          if (!title) return "calls a menu from outside the titles";
          const int resume = static_cast<int>(CommandBits(command, 31, 8));
          if (resume > static_cast<int>(chain.cells.size()) || (resume == 0 && place.part != CommandPart::Cell))
            return "calls a menu to return to a cell that is not there";
          const int menu = static_cast<int>(CommandBits(command, 19, 4));
          switch (CommandBits(command, 23, 2)) {
            case 0: return {};
            case 1:
              return managerMenus != nullptr && !HasMenu(managerMenus, menu) ? "calls a menu that is not there"
                                                                             : std::string();
            case 2: {
              const InfoChainTable* menus = disc.sets[place.set]->menus.Selected();
              return menus != nullptr && !HasMenu(menus, menu) ? "calls a menu that is not there" : std::string();
            }
            default: {
              const int n = static_cast<int>(CommandBits(command, 46, 15));
              return managerMenus != nullptr && (n < 1 || n > static_cast<int>(managerMenus->size()))
                         ? "calls a program chain that is not there"
                         : std::string();
            }
          }
        }
        default: return {};
      }
    case 2:  // system registers, then maybe a link
      if (CommandBits(command, 59, 4) == 1 && CommandBits(command, 63 - 5 * 8, 1) != 0) {
        // The angle: the navigation moves into an angle block by it.
        if (CommandBits(command, 60, 1) != 0) {
          const int angle = static_cast<int>(CommandBits(command, 47 - 3 * 8 - 1, 7));
          if (angle < 1 || angle > 9) return "sets an angle that cannot be";
        } else {
          *angleFromRegister = true;
        }
      }
      return CommandBits(command, 51, 4) != 0 ? link(command) : std::string();
    case 3:
      return CommandBits(command, 51, 4) != 0 ? link(command) : std::string();
    case 4:
    case 5:
    case 6:
      return LinkFault(static_cast<int>(CommandBits(command, 4, 5)), place);
    default:
      return "is not a command";
  }
}

std::string ChainCommandsFault(const InfoChain& chain, InfoPlace place, const InfoDisc& disc, const std::string& what,
                               bool* angleFromRegister) {
  place.chain = &chain;
  const struct {
    CommandPart part;
    const std::vector<std::uint64_t>* list;
    const char* name;
  } parts[] = {{CommandPart::Pre, &chain.pre, "pre-command"},
               {CommandPart::Post, &chain.post, "post-command"},
               {CommandPart::Cell, &chain.cellCommands, "cell command"}};
  for (const auto& part : parts) {
    place.part = part.part;
    for (std::size_t i = 0; i < part.list->size(); ++i) {
      place.cells.clear();
      for (std::size_t c = 0; c < chain.cells.size(); ++c)
        if (chain.cells[c].command == static_cast<int>(i + 1)) place.cells.push_back(static_cast<int>(c + 1));
      const std::string fault = CommandFault((*part.list)[i], place, disc, angleFromRegister);
      if (!fault.empty()) return what + ": " + part.name + " " + std::to_string(i + 1) + " " + fault;
    }
  }
  return {};
}

// The chain of the same table (1-based) the navigation surely goes on to
// from `chain` without playing anything: a chain without cells whose
// commands only set registers falls through to its next chain, one that
// links to a chain before anything else goes there. 0 when it may go
// elsewhere, stop or play.
int SureNextChain(const InfoChain& chain) {
  if (!chain.cells.empty()) return 0;
  for (const std::vector<std::uint64_t>* list : {&chain.pre, &chain.post}) {
    for (std::uint64_t command : *list) {
      const int type = static_cast<int>(CommandBits(command, 63, 3));
      const int op = static_cast<int>(CommandBits(command, 51, 4));
      if ((type == 0 || type == 2 || type == 3) && op == 0) continue;  // no operation, or a set without a link
      const bool unconditional = CommandBits(command, 54, 3) == 0;
      if (type == 1 && CommandBits(command, 60, 1) == 0 && unconditional && op == 4)
        return static_cast<int>(CommandBits(command, 14, 15));
      return 0;
    }
  }
  return chain.next;
}

// A round of chains without cells that the navigation goes through for
// ever, inside its reading of a block.
std::string LoopFault(const InfoChainTable& table) {
  const int count = static_cast<int>(table.size());
  for (int start = 1; start <= count; ++start) {
    int at = start;
    for (int step = 0; step <= count; ++step) {
      const int next = SureNextChain(table[at - 1]);
      if (next < 1 || next > count) break;
      if (next == start) return "program chain " + std::to_string(start) + " goes round chains without cells for ever";
      at = next;
    }
  }
  return {};
}

std::string TableCommandsFault(const InfoChainTable& table, InfoPlace place, const InfoDisc& disc,
                               const std::string& what, bool* angleFromRegister) {
  if (const std::string loop = LoopFault(table); !loop.empty()) return what + ": " + loop;
  place.table = &table;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string fault = ChainCommandsFault(table[i], place, disc,
                                                 what + ", program chain " + std::to_string(i + 1), angleFromRegister);
    if (!fault.empty()) return fault;
  }
  return {};
}

bool AngleBlockAtFirstCell(const InfoChainTable& table) {
  return std::any_of(table.begin(), table.end(), [](const InfoChain& c) { return !c.cells.empty() && c.cells[0].type == 1; });
}

std::string FileName(int index, bool backup) {
  char name[32];
  if (index == 0) {
    std::snprintf(name, sizeof name, "VIDEO_TS.%s", backup ? "BUP" : "IFO");
  } else {
    std::snprintf(name, sizeof name, "VTS_%02d_0.%s", index, backup ? "BUP" : "IFO");
  }
  return name;
}

// Reads one file into its model; the fault's text when it does not hold.
template <typename Model>
std::string ReadModel(int index, const std::vector<std::uint8_t>& bytes, bool backup, Model* model) {
  if (bytes.empty()) return FileName(index, backup) + ": cannot be read";
  try {
    const InfoBytes f(bytes, FileName(index, backup));
    if constexpr (std::is_same_v<Model, InfoManager>) {
      *model = ReadManager(f);
    } else {
      *model = ReadTitleSet(f);
    }
    return {};
  } catch (const InfoFault& fault) {
    return fault.why;
  }
}

}  // namespace

int DvdInfoTitleSetCount(const std::vector<std::uint8_t>& manager) {
  if (manager.size() < 0x40) return 0;
  const int sets = (manager[0x3E] << 8) | manager[0x3F];
  return sets >= 1 && sets <= 99 ? sets : 0;
}

std::string DvdInfoFileFault(int index, const std::vector<std::uint8_t>& bytes) {
  if (index == 0) {
    InfoManager manager;
    return ReadModel(0, bytes, false, &manager);
  }
  InfoTitleSet set;
  return ReadModel(index, bytes, false, &set);
}

namespace {

// A fault between the files, and the file it was found in.
struct CrossFault {
  std::string fault;
  int file = 0;
};

// The references between the files of one choice of copies.
CrossFault CheckReferences(const InfoManager& manager, const std::vector<const InfoTitleSet*>& sets,
                           const std::vector<bool>& useBackup) {
  const std::string managerName = FileName(0, useBackup[0]);
  // The titles name title sets, their titles and parts that are there.
  for (std::size_t t = 0; t < manager.titles.size(); ++t) {
    const InfoTitle& title = manager.titles[t];
    const std::string name = managerName + ": title " + std::to_string(t + 1);
    if (title.angles < 1 || title.angles > 9) return {name + " has no angle, or more than nine", 0};
    if (title.set < 1 || title.set > manager.sets) return {name + " lies in a title set that is not there", 0};
    const InfoTitleSet& set = *sets[title.set];
    if (title.setTitle < 1 || title.setTitle > static_cast<int>(set.parts.size()) || title.parts < 1 ||
        title.parts > static_cast<int>(set.parts[title.setTitle - 1].size()))
      return {name + " names a title or parts its title set does not hold", 0};
  }

  // Every command, where it runs.
  InfoDisc disc;
  disc.manager = &manager;
  disc.sets = sets;
  bool angleFromRegister = false;
  InfoPlace place;
  std::string fault;
  if (manager.haveFirstPlay) {
    place.domain = Domain::FirstPlay;
    fault = ChainCommandsFault(manager.firstPlay, place, disc, managerName + ": the first play", &angleFromRegister);
  }
  place.domain = Domain::ManagerMenu;
  for (std::size_t u = 0; fault.empty() && u < manager.menus.units.size(); ++u)
    fault = TableCommandsFault(manager.menus.units[u], place, disc,
                               managerName + ": menu language " + std::to_string(u + 1), &angleFromRegister);
  if (!fault.empty()) return {fault, 0};
  bool angleAtFirstCell = false;
  for (int s = 1; s <= manager.sets; ++s) {
    const std::string name = FileName(s, useBackup[s]);
    place.set = s;
    place.domain = Domain::SetMenu;
    for (std::size_t u = 0; fault.empty() && u < sets[s]->menus.units.size(); ++u)
      fault = TableCommandsFault(sets[s]->menus.units[u], place, disc, name + ": menu language " + std::to_string(u + 1),
                                 &angleFromRegister);
    place.domain = Domain::Title;
    if (fault.empty()) fault = TableCommandsFault(sets[s]->titles, place, disc, name + ": titles", &angleFromRegister);
    if (!fault.empty()) return {fault, s};
    angleAtFirstCell = angleAtFirstCell || AngleBlockAtFirstCell(sets[s]->titles);
  }
  // An angle taken from a register may be 0; in an angle block at a
  // chain's first cell the navigation then reads before the cell table.
  if (angleFromRegister && angleAtFirstCell)
    return {"an angle set from a register with an angle block at a program chain's first cell", 0};
  return {};
}

}  // namespace

DvdInfoCheck CheckDvdInfoFiles(const DvdInfoFiles& files) {
  DvdInfoCheck check;
  static const std::vector<std::uint8_t> kNone;
  const auto bytes = [&](const std::vector<std::vector<std::uint8_t>>& list, std::size_t i) -> const std::vector<std::uint8_t>& {
    return i < list.size() ? list[i] : kNone;
  };

  // Each file by itself, from its IFO and from its BUP copy.
  InfoManager managers[2];
  std::string managerFaults[2] = {ReadModel(0, bytes(files.ifo, 0), false, &managers[0]),
                                  ReadModel(0, bytes(files.bup, 0), true, &managers[1])};
  check.useBackup.assign(1, !managerFaults[0].empty());
  if (!managerFaults[0].empty() && !managerFaults[1].empty()) {
    check.fault = managerFaults[0];
    return check;
  }
  // Both copies of the manager may be whole and differ: the IFO's count
  // of title sets is taken unless it fails.
  int count = managers[check.useBackup[0] ? 1 : 0].sets;
  if (managerFaults[0].empty() && managerFaults[1].empty() && managers[1].sets != count) managerFaults[1] = "differs";
  std::vector<InfoTitleSet> ifoSets(count + 1), bupSets(count + 1);
  std::vector<bool> ifoWhole(count + 1, false), bupWhole(count + 1, false);
  check.useBackup.assign(count + 1, false);
  check.useBackup[0] = !managerFaults[0].empty();
  for (int s = 1; s <= count; ++s) {
    const std::string fault = ReadModel(s, bytes(files.ifo, s), false, &ifoSets[s]);
    ifoWhole[s] = fault.empty();
    bupWhole[s] = ReadModel(s, bytes(files.bup, s), true, &bupSets[s]).empty();
    if (!ifoWhole[s] && !bupWhole[s]) {
      check.fault = fault;
      return check;
    }
    check.useBackup[s] = !ifoWhole[s];
  }
  // Then the references between them; a file found at fault is taken from
  // its copy when that is whole, and the references are checked again.
  std::string firstFault;
  for (;;) {
    std::vector<const InfoTitleSet*> sets(count + 1, nullptr);
    for (int s = 1; s <= count; ++s) sets[s] = check.useBackup[s] ? &bupSets[s] : &ifoSets[s];
    const CrossFault cross = CheckReferences(managers[check.useBackup[0] ? 1 : 0], sets, check.useBackup);
    if (cross.fault.empty()) return check;
    if (firstFault.empty()) firstFault = cross.fault;
    const bool copyWhole = cross.file == 0 ? managerFaults[1].empty() : bupWhole[cross.file];
    if (check.useBackup[cross.file] || !copyWhole) {
      check.fault = firstFault;
      return check;
    }
    check.useBackup[cross.file] = true;
  }
}
