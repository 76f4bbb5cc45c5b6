/*
 * Turns scanned DVD parts into the disc's navigation data. `Plan` lays the parts end to end as one
 * title VOB, cuts each into cells at the chapter marks and gathers the cells into titles. What
 * comes after reads that plan, so it has to succeed first. `FillNavPack` rewrites the navigation
 * data of one VOBU's NAV pack, while `BuildVtsIfo` and `BuildVmgIfo` produce the information
 * files. Those two hand the table builders small adapter classes, which answer questions about
 * chains and titles straight from the plan and hold nothing but references to it.
 */
#include "components/authoring/dvd_title_set.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>

#include "dvdformat/ifo/cell_adt.h"
#include "dvdformat/ifo/ifo_bytes.h"
#include "dvdformat/ifo/pgc.h"
#include "dvdformat/ifo/pgc_source.h"
#include "dvdformat/ifo/pgcit.h"
#include "dvdformat/ifo/title_tables.h"
#include "dvdformat/ifo/vobu_admap.h"

namespace {

// In the search fields the low thirty bits all set stand for "no such VOBU", and the top bit is
// set on each offset that does lead to one.
constexpr std::uint32_t kSriNone = 0x3FFFFFFFu;
constexpr std::uint32_t kSriHere = 0x80000000u;
constexpr std::int64_t kHalfSecond = 45000;

// Packs two decimal digits into one byte, so 37 becomes 0x37. It holds for 0 to 99 only;
// `PutDvdTime` caps or reduces its values before calling.
std::uint8_t Bcd(unsigned value) { return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10)); }

void AppendCommand(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The title set's chains as the IFO builder asks for them. Times go in
// 90 kHz units made from whole pictures at the nominal rate, so the BCD
// fields count pictures as the disc's players do.
class CTitleChains final : public CPgcSource {
 public:
  explicit CTitleChains(const CDvdTitleSet& set) : m_set(set) {}

  int GetTvSystem() override { return m_set.Input().ntsc ? 0 : 1; }
  int GetPgcCount() override { return static_cast<int>(m_set.Titles().size()); }
  int GetMenuType(int) override { return 0; }
  std::uint32_t GetPlaybackTime(int b) override { return Ticks(Title(b).frames); }
  // Each cell is a program of its own, so both counts are the same and program n enters at cell n.
  // The chapter table in `BuildVtsIfo` relies on this pairing.
  int GetProgramCount(int b) override { return static_cast<int>(Title(b).cells.size()); }
  int GetCellCount(int b) override { return static_cast<int>(Title(b).cells.size()); }
  std::uint32_t GetUserOperations(int) override { return 0; }
  // One sounding part marks the first audio stream as present in every title's chain, including a
  // title whose own parts are silent, because the title set describes a single stream for all of
  // them.
  void FillAudioControl(int, std::uint8_t* control16) override {
    bool sound = false;
    for (const auto& part : m_set.Input().parts) sound = sound || part.audioChannels > 0;
    if (sound) control16[0] = 0x80;
  }
  void FillSubpictureControl(int, std::uint8_t*) override {}
  // Fills the sixteen palette entries with black: luma 0x10 and both colour differences at their
  // 0x80 midpoint. The first byte of each entry is left as the builder passed it.
  void FillColourTable(int, std::uint8_t* colours64) override {
    for (int i = 0; i < 16; ++i) {
      colours64[4 * i + 1] = 0x10;
      colours64[4 * i + 2] = 0x80;
      colours64[4 * i + 3] = 0x80;
    }
  }
  int GetProgramEntryCell(int, int program) override { return program; }
  int FillPreCommands(int b, std::uint8_t* out) override { return Copy(Title(b).preCommands, out); }
  int FillPostCommands(int b, std::uint8_t* out) override { return Copy(Title(b).postCommands, out); }
  int FillCellCommands(int, std::uint8_t*) override { return 0; }
  // Cells cut from the same part run on without a break. A part's first cell starts on another
  // clock, since the parts' time stamps are never shifted to join up, so it is marked as not
  // seamless and as a clock discontinuity.
  bool IsSeamless(int b, int cell) override { return !Cell(b, cell).partStart; }
  bool HasStcDiscontinuity(int b, int cell) override { return Cell(b, cell).partStart; }
  std::uint32_t GetCellFirstSector(int b, int cell) override { return Cell(b, cell).firstSector; }
  std::uint32_t GetCellLastVobuStart(int b, int cell) override { return Cell(b, cell).lastVobuStart; }
  std::uint32_t GetCellLastSector(int b, int cell) override { return Cell(b, cell).lastSector; }
  std::uint32_t GetCellPlaybackTime(int b, int cell) override { return Ticks(Cell(b, cell).frames); }
  int GetCellId(int b, int cell) override { return Cell(b, cell).cellId; }
  int GetCellVobId(int b, int cell) override { return Cell(b, cell).vobId; }
  bool TimesIn90kHz() override { return true; }

 private:
  // Chains and cells are numbered from 1 by the builder and from 0 in the plan. `Cell` takes two
  // steps: the title's list gives an index into the set's common cell list.
  const SDvdTitlePlan& Title(int b) const { return m_set.Titles()[static_cast<std::size_t>(b - 1)]; }
  const SDvdCell& Cell(int b, int cell) const {
    return m_set.Cells()[Title(b).cells[static_cast<std::size_t>(cell - 1)]];
  }
  // Whole seconds count as exactly 90,000 ticks and only the left-over pictures use the picture
  // length. With NTSC, 45 pictures give 90,000 + 15 * 3,003 = 135,045, which turns back into 1
  // second and 15 pictures; 45 * 3,003 = 135,135 would drift further with each second.
  std::uint32_t Ticks(std::uint32_t frames) const {
    const std::uint32_t fps = m_set.Input().ntsc ? 30 : 25;
    const std::uint32_t tick = m_set.Input().ntsc ? 3003 : 3600;
    return frames / fps * 90000 + frames % fps * tick;
  }
  // Commands are eight bytes each. An incomplete one at the end is dropped and those beyond
  // `kMaxCommands` are cut off, so `out` needs room for that many. The return value is the number
  // copied.
  static int Copy(const std::vector<std::uint8_t>& commands, std::uint8_t* out) {
    const std::size_t count = std::min<std::size_t>(commands.size() / 8, CPgc::kMaxCommands);
    if (count > 0) std::memcpy(out, commands.data(), count * 8);
    return static_cast<int>(count);
  }

  const CDvdTitleSet& m_set;
};

// The same reckoning as `CTitleChains::Ticks`, for the menu chains: 45 PAL pictures give 90,000 +
// 20 * 3,600 = 162,000.
std::uint32_t NominalTicks(std::uint32_t frames, bool ntsc) {
  const std::uint32_t fps = ntsc ? 30 : 25;
  return frames / fps * 90000 + frames % fps * (ntsc ? 3003u : 3600u);
}

// The manager's menu chains: a page each (one cell, held as a still),
// then the chains of commands alone.
class CMenuChains final : public CPgcSource {
 public:
  // `pages` is dereferenced at once, so it must not be null, and both the menu and its page set
  // must outlive this object.
  explicit CMenuChains(const SDvdManagerMenu& menu) : m_menu(menu), m_pages(*menu.pages) {}

  int GetTvSystem() override { return m_pages.Input().ntsc ? 0 : 1; }
  // Chain numbers run through the pages first and the command chains after them; `IsPage` tells
  // the two apart by number alone.
  int GetPgcCount() override { return Pages() + static_cast<int>(m_menu.commandChains.size()); }
  // Chain 1, the first page, is the one entered as the title menu (type 2); the others carry no
  // menu type.
  int GetMenuType(int pgc) override { return pgc == 1 ? 2 : 0; }
  std::uint32_t GetPlaybackTime(int b) override {
    return IsPage(b) ? NominalTicks(m_pages.Titles()[Index(b)].frames, m_pages.Input().ntsc) : 0;
  }
  // A chain of commands has no program, no cell and no playing time, so the cell getters below
  // must be asked about pages only.
  int GetProgramCount(int b) override { return IsPage(b) ? 1 : 0; }
  int GetCellCount(int b) override { return IsPage(b) ? 1 : 0; }
  std::uint32_t GetUserOperations(int) override { return 0; }
  // The same index picks the title and the part, so the page set has to be planned with exactly
  // one part per title.
  void FillAudioControl(int b, std::uint8_t* control16) override {
    if (IsPage(b) && m_pages.Input().parts[Index(b)].audioChannels > 0) control16[0] = 0x80;
  }
  // Marks the first subpicture stream as present on pages, in step with the single subpicture
  // stream that `BuildVmgIfo` declares in the manager's header.
  void FillSubpictureControl(int b, std::uint8_t* control128) override {
    if (IsPage(b)) control128[0] = 0x80;
  }
  void FillColourTable(int, std::uint8_t* colours64) override {
    for (int i = 0; i < 16; ++i) IfoPut32(colours64 + 4 * i, m_menu.palette[i]);
  }
  int GetProgramEntryCell(int, int) override { return 1; }
  int FillPreCommands(int b, std::uint8_t* out) override {
    if (IsPage(b)) return 0;
    // With three pages, chain 4 gives 4 - 3 - 1 = 0, the first command chain. A number beyond
    // `GetPgcCount` would read past the list.
    const auto& commands = m_menu.commandChains[static_cast<std::size_t>(Number(b) - Pages() - 1)];
    const std::size_t count = std::min<std::size_t>(commands.size() / 8, CPgc::kMaxCommands);
    if (count > 0) std::memcpy(out, commands.data(), count * 8);
    return static_cast<int>(count);
  }
  int FillPostCommands(int, std::uint8_t*) override { return 0; }
  int FillCellCommands(int, std::uint8_t*) override { return 0; }
  bool IsSeamless(int, int) override { return false; }
  bool HasStcDiscontinuity(int, int) override { return true; }
  std::uint32_t GetCellFirstSector(int b, int) override { return Cell(b).firstSector; }
  std::uint32_t GetCellLastVobuStart(int b, int) override { return Cell(b).lastVobuStart; }
  std::uint32_t GetCellLastSector(int b, int) override { return Cell(b).lastSector; }
  std::uint32_t GetCellPlaybackTime(int b, int) override { return GetPlaybackTime(b); }
  int GetCellId(int b, int) override { return Cell(b).cellId; }
  int GetCellVobId(int b, int) override { return Cell(b).vobId; }
  bool TimesIn90kHz() override { return true; }

 private:
  // A table of one chain asks for chain 0.
  static int Number(int b) { return b < 1 ? 1 : b; }
  int Pages() const { return static_cast<int>(m_pages.Titles().size()); }
  bool IsPage(int b) const { return Number(b) <= Pages(); }
  std::size_t Index(int b) const { return static_cast<std::size_t>(Number(b) - 1); }
  // Only a page's first cell is used; a page planned with chapter marks would lose the cells after
  // it.
  const SDvdCell& Cell(int b) const { return m_pages.Cells()[m_pages.Titles()[Index(b)].cells.front()]; }

  const SDvdManagerMenu& m_menu;
  const CDvdTitleSet& m_pages;
};

// The manager's view of the one title set for the title search pointers
// and the attribute table.
class CDiscTitles final : public CTitleSource {
 public:
  CDiscTitles(const CDvdTitleSet& set, std::uint32_t vtsStart) : m_set(set), m_vtsStart(vtsStart) {}
  int GetTitleSetCount() override { return 1; }
  int GetTitleCount() override { return static_cast<int>(m_set.Titles().size()); }
  // With one title set on the disc, a title has the same number on the disc and within the set, so
  // both conversions hand the number back unchanged.
  int GetDiscTitle(int, int title) override { return title; }
  int GetTitleInSet(int discTitle) override { return discTitle; }
  int GetTitleSetOfTitle(int) override { return 1; }
  int GetSetTitleCount(int) override { return GetTitleCount(); }
  // Every cell is a chapter, so the cell count over all titles is the chapter total.
  int GetSetChapterTotal(int) override { return static_cast<int>(m_set.Cells().size()); }
  int GetChapterCount(int discTitle) override { return m_set.ChapterCount(discTitle - 1); }
  // One sequential chain; jumps, links and calls in its commands and in
  // buttons; no user operation withheld.
  std::uint8_t GetTitleType(int) override { return 0x3C; }
  int GetAngleCount(int) override { return 1; }
  std::uint32_t GetTitleSetStart(int) override { return m_vtsStart; }
  std::uint32_t GetTitleSetLastSector(int) override { return 0; }
  std::uint32_t GetTitleSetBeforeIfo(int) override { return 0; }
  void GetTitleSetAttributes(int, std::uint8_t* attributes768) override {
    m_set.FillTitleSetAttributes(attributes768);
  }

 private:
  const CDvdTitleSet& m_set;
  std::uint32_t m_vtsStart;
};

// A table with an entry list per title (the chapter table, the time map
// table): the title count, the table's last byte, an offset to each
// title's entries; `entries` appends title t's. Its length.
template <typename Entries>
std::size_t BuildPerTitleTable(IfoBytes& o, std::size_t titles, Entries&& entries) {
  // Positions are kept as offsets and `o.data()` is fetched anew for each write, because `entries`
  // grows the buffer and may move it.
  const std::size_t start = IfoGrow(o, 8 + 4 * titles);
  IfoPut16(o.data() + start, static_cast<std::uint32_t>(titles));
  for (std::size_t t = 0; t < titles; ++t) {
    // The offset is taken before the title's entries are appended and counts from the table's
    // start. Two titles of three and one four-byte entries get offsets 16 and 28, and the last
    // byte written afterwards is 31.
    IfoPut32(o.data() + start + 8 + 4 * t, static_cast<std::uint32_t>(o.size() - start));
    entries(t);
  }
  IfoPut32(o.data() + start + 4, static_cast<std::uint32_t>(o.size() - start - 1));
  return o.size() - start;
}

}  // namespace

// Writes hours, minutes, seconds and pictures in BCD, with the rate in the top two bits of the
// last byte. For NTSC, 4,547 pictures are 151 seconds and 17 pictures, giving 00 02 31 D7.
// Pictures stay below 30, so their digits never reach the rate bits.
void PutDvdTime(std::uint8_t* out, std::uint32_t frames, bool ntsc) {
  const std::uint32_t fps = ntsc ? 30 : 25;
  const std::uint32_t seconds = frames / fps;
  out[0] = Bcd(std::min<std::uint32_t>(99, seconds / 3600));
  out[1] = Bcd(seconds / 60 % 60);
  out[2] = Bcd(seconds % 60);
  out[3] = static_cast<std::uint8_t>((ntsc ? 0xC0 : 0x40) | Bcd(frames % fps));
}

// Uses the part's own picture rate: 3,003 ticks at 29.97, 3,600 at 25, and also 3,600 when the
// rate is not above zero, so the divisions by it are never by zero for ordinary rates.
std::int64_t CDvdTitleSet::Tick(int part) const {
  return PictureTicks(m_input.frameRates[static_cast<std::size_t>(part)]);
}

// Replaces any earlier plan. The checks all come before the first cell is made, so after a false
// return the new input is held but there are no cells or titles to build from.
bool CDvdTitleSet::Plan(SDvdTitleSetInput input, std::string* error) {
  m_input = std::move(input);
  m_cells.clear();
  m_titles.clear();
  m_partBase.clear();
  m_vobuCell.clear();
  const std::size_t parts = m_input.parts.size();
  // `chapterFrames` and `frameRates` are later indexed by part number without another check, so
  // their lengths must match here. `highlights` is not tested, which is why `FillNavPack` checks
  // its size itself.
  if (parts == 0 || m_input.titleParts.empty() || m_input.chapterFrames.size() != parts ||
      m_input.frameRates.size() != parts) {
    if (error) *error = "no parts to write";
    return false;
  }
  // The title VOB is the parts in order; each title's parts follow on.
  int expected = 0;
  for (const auto& title : m_input.titleParts) {
    if (title.empty()) {
      if (error) *error = "a title without a part";
      return false;
    }
    for (int part : title) {
      // Part numbers must count up from 0 through all titles: {0, 1}, {2} passes, while a
      // repeated, skipped or swapped part stops here.
      if (part != expected++) {
        if (error) *error = "the titles' parts are out of order";
        return false;
      }
    }
  }
  // Catches both directions: parts that no title names, and titles that name more parts than were
  // scanned.
  if (static_cast<std::size_t>(expected) != parts) {
    if (error) *error = "a part outside the titles";
    return false;
  }
  std::uint32_t base = 0;
  std::vector<std::vector<std::size_t>> partCells(parts);
  for (std::size_t p = 0; p < parts; ++p) {
    // The sector in the title VOB where this part begins. Parts of 1,000 and 500 sectors get 0 and
    // 1,000, and the sum of 1,500 ends up in `m_vobSectors`.
    m_partBase.push_back(base);
    const SScannedPart& part = m_input.parts[p];
    base += part.sectors;
    const std::int64_t tick = Tick(static_cast<int>(p));
    // Each chapter starts at the VOBU whose I picture is nearest its frame.
    std::vector<std::size_t> starts = {0};
    for (std::int64_t frame : m_input.chapterFrames[p]) {
      // The part's start is already the first cell, so a mark at frame 0 or below adds nothing.
      if (frame <= 0) continue;
      const std::int64_t target = part.videoStart + frame * tick;
      std::size_t best = 0;
      std::int64_t bestDistance = INT64_MAX;
      for (std::size_t v = 0; v < part.vobus.size(); ++v) {
        const SScannedVobu& vobu = part.vobus[v];
        // A VOBU without video carries only a time borrowed from the one before it and has no
        // picture to enter on.
        if (!vobu.hasVideo) continue;
        const std::int64_t at = vobu.iPictureTime >= 0 ? vobu.iPictureTime : vobu.startPtm;
        const std::int64_t distance = at > target ? at - target : target - at;
        // The strict comparison keeps the earlier VOBU when two are equally near.
        if (distance < bestDistance) bestDistance = distance, best = v;
      }
      // Starts must rise strictly, since each cell ends just before the next one's start. If the
      // last start is 5 and the nearest VOBU is 5 again, the chapter moves to 6; when the part has
      // no VOBU 6, the mark is dropped.
      if (best <= starts.back()) best = starts.back() + 1;
      if (best < part.vobus.size()) starts.push_back(best);
    }
    m_vobuCell.emplace_back(part.vobus.size(), 0);
    for (std::size_t k = 0; k < starts.size(); ++k) {
      SDvdCell cell;
      cell.part = static_cast<int>(p);
      cell.firstVobu = starts[k];
      // The part's last cell runs to its last VOBU. This needs at least one VOBU in the part,
      // which `ScanDvdPart` guarantees when it succeeds.
      cell.lastVobu = k + 1 < starts.size() ? starts[k + 1] - 1 : part.vobus.size() - 1;
      // The VOB number is the part's and the cell number starts again at 1 in each part; together
      // they identify the cell in the NAV packs and the cell address table.
      cell.vobId = static_cast<std::uint16_t>(p + 1);
      cell.cellId = static_cast<std::uint8_t>(k + 1);
      const SScannedVobu& first = part.vobus[cell.firstVobu];
      const SScannedVobu& last = part.vobus[cell.lastVobu];
      cell.firstSector = m_partBase[p] + first.sector;
      cell.lastVobuStart = m_partBase[p] + last.sector;
      // The last sector is inclusive: a part at 1,000 whose last VOBU starts at 400 and has 50
      // sectors ends at 1,449.
      cell.lastSector = m_partBase[p] + last.sector + last.sectors - 1;
      cell.startPtm = first.startPtm;
      cell.endPtm = last.endPtm;
      // Rounds to whole pictures, so a tick or two of rounding in the time stamps does not cost a
      // picture.
      cell.frames = static_cast<std::uint32_t>(std::llround(static_cast<double>(cell.endPtm - cell.startPtm) /
                                                            static_cast<double>(tick)));
      cell.partStart = k == 0;
      // `m_cells.size()` is the index this cell is about to get, so both uses must come before the
      // `push_back`.
      for (std::size_t v = cell.firstVobu; v <= cell.lastVobu; ++v) m_vobuCell[p][v] = m_cells.size();
      partCells[p].push_back(m_cells.size());
      m_cells.push_back(cell);
    }
  }
  m_vobSectors = base;
  for (const auto& title : m_input.titleParts) {
    SDvdTitlePlan plan;
    for (int part : title) {
      for (std::size_t cell : partCells[static_cast<std::size_t>(part)]) {
        plan.cells.push_back(cell);
        plan.frames += m_cells[cell].frames;
      }
    }
    m_titles.push_back(std::move(plan));
  }
  // Comes last because the commands depend on how many cells each title ended up with and on how
  // many titles there are.
  PlanCommands();
  return true;
}

void CDvdTitleSet::PlanCommands() {
  for (std::size_t t = 0; t < m_titles.size(); ++t) {
    SDvdTitlePlan& title = m_titles[t];
    title.preCommands.clear();
    title.postCommands.clear();
    // With a menu, each title goes back to it at the end; without one, titles play in sequence and
    // the last one stops the disc. Commands count titles from 1 while `t` counts from 0, so title
    // index 0 jumps to `t + 2`, title 2.
    if (m_input.withMenu) {
      // A chapter chosen in the menu arrives as its number in g1.
      const int chapters = static_cast<int>(title.cells.size());
      // Chapter 1 needs no command: when no comparison matches, playing simply begins at the start
      // of the title. The same happens for a chapter numbered above `kMaxCommands`, which gets no
      // comparison.
      for (int k = 2; k <= chapters && k <= static_cast<int>(CPgc::kMaxCommands); ++k) {
        // The number goes in twice, as the value compared and as the link target, whose field is
        // ten bits wide, hence `hi & 3`. Chapter 5 gives 20 A5 00 01 00 05 00 05.
        const auto hi = static_cast<std::uint8_t>(k >> 8), lo = static_cast<std::uint8_t>(k);
        // if (g1 == k) LinkPTTN k
        AppendCommand(title.preCommands, {0x20, 0xA5, 0x00, 0x01, hi, lo, static_cast<std::uint8_t>(hi & 3), lo});
      }
      // CallSS the manager's menu 1, resuming at cell 1.
      AppendCommand(title.postCommands, {0x30, 0x08, 0x00, 0x01, 0x01, 0xC0, 0x00, 0x00});
    } else if (t + 1 < m_titles.size()) {
      // JumpTT to the next title.
      AppendCommand(title.postCommands, {0x30, 0x02, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(t + 2), 0x00, 0x00});
    } else {
      AppendCommand(title.postCommands, {0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // Exit
    }
  }
}

// `p` must be a whole 2,048-byte NAV pack. Only the two data areas are rewritten, from byte 44 and
// from byte 1,030; the pack, system and packet headers in front of them stay as they were
// multiplexed.
void CDvdTitleSet::FillNavPack(int part, std::size_t vobuIndex, std::uint8_t* p) const {
  const auto partIndex = static_cast<std::size_t>(part);
  const SScannedPart& scanned = m_input.parts[partIndex];
  const std::vector<SScannedVobu>& vobus = scanned.vobus;
  const SScannedVobu& vobu = vobus[vobuIndex];
  const SDvdCell& cell = m_cells[m_vobuCell[partIndex][vobuIndex]];
  const bool ntsc = m_input.ntsc;
  const std::int64_t tick = Tick(part);
  // Addresses count from the start of the title VOB, so the part's base is added to the VOBU's
  // place in its part.
  const std::uint32_t lbn = m_partBase[partIndex] + vobu.sector;
  const auto elapsed = static_cast<std::uint32_t>(
      std::llround(static_cast<double>(vobu.startPtm - cell.startPtm) / static_cast<double>(tick)));

  // PCI: general information; no highlight.
  std::memset(p + 44, 0, 1024 - 44);
  IfoPut32(p + 45, lbn);
  IfoPut32(p + 57, static_cast<std::uint32_t>(vobu.startPtm));
  IfoPut32(p + 61, static_cast<std::uint32_t>(vobu.endPtm));
  PutDvdTime(p + 69, elapsed, ntsc);
  // The highlight block sits 96 bytes into the PCI data that starts at byte 45, hence 141. The
  // copy is cut at byte 1,024 so that it cannot run into the DSI packet's header.
  if (partIndex < m_input.highlights.size() && !m_input.highlights[partIndex].empty()) {
    const std::vector<std::uint8_t>& highlight = m_input.highlights[partIndex];
    std::memcpy(p + 141, highlight.data(), std::min<std::size_t>(highlight.size(), 1024 - 141));
    // All VOBUs of the part share one highlight block, so its start time is overwritten with this
    // VOBU's own; this has to follow the copy.
    IfoPut32(p + 143, static_cast<std::uint32_t>(vobu.startPtm));
  }

  // DSI: general information, seamless playback, search and sync.
  std::memset(p + 1030, 0, 2048 - 1030);
  // The substream number that tells DSI from PCI, whose own number 0 was set by the first
  // clearing.
  p[1030] = 0x01;
  IfoPut32(p + 1031, vobu.scr);
  IfoPut32(p + 1035, lbn);
  IfoPut32(p + 1039, vobu.sectors - 1);
  IfoPut32(p + 1043, vobu.referenceEnds[0]);
  IfoPut32(p + 1047, vobu.referenceEnds[1]);
  IfoPut32(p + 1051, vobu.referenceEnds[2]);
  IfoPut16(p + 1055, cell.vobId);
  p[1058] = cell.cellId;
  PutDvdTime(p + 1059, elapsed, ntsc);
  IfoPut32(p + 1075, static_cast<std::uint32_t>(scanned.videoStart));
  IfoPut32(p + 1079, static_cast<std::uint32_t>(scanned.videoEnd));

  // VOBU search: offsets to the VOBUs of the same cell.
  const auto offset = [&](std::size_t other) {
    // The distance is written without a sign, as the field it goes into already says forward or
    // backward. From sector 300 to 450 it is 150, stored as 0x80000096.
    const std::uint32_t a = vobus[other].sector, b = vobu.sector;
    return kSriHere | (a > b ? a - b : b - a);
  };
  const std::int64_t cellEnd = vobus[cell.lastVobu].endPtm;
  // Stops at the first VOBU starting after `time`, so it relies on start times that rise. It
  // returns `from` even when that one starts too late; the caller rules this out by testing
  // against the cell's start.
  const auto lastStartingBy = [&](std::size_t from, std::size_t to, std::int64_t time) {
    std::size_t found = from;
    for (std::size_t w = from; w <= to && vobus[w].startPtm <= time; ++w) found = w;
    return found;
  };
  // The two video fields show "none" with the top bit set as well (0xBFFFFFFF), unlike the other
  // search fields, which use the bare `kSriNone`.
  std::uint32_t nextVideo = kSriNone | kSriHere;
  for (std::size_t w = vobuIndex + 1; w <= cell.lastVobu; ++w) {
    if (vobus[w].hasVideo) {
      nextVideo = offset(w);
      break;
    }
  }
  std::uint32_t previousVideo = kSriNone | kSriHere;
  // `w` stands one past the VOBU examined, so the unsigned index never has to go below zero when
  // the cell starts at VOBU 0.
  for (std::size_t w = vobuIndex; w > cell.firstVobu; --w) {
    if (vobus[w - 1].hasVideo) {
      previousVideo = offset(w - 1);
      break;
    }
  }
  IfoPut32(p + 1265, nextVideo);
  // Forward: the VOBU playing half a second, a second, ... on (the last
  // one starting before that time), none past the cell's end.
  for (int i = 0; i < 19; ++i) {
    const std::int64_t target = vobu.startPtm + (i + 1) * kHalfSecond;
    std::uint32_t value = kSriNone;
    if (target <= cellEnd) {
      std::size_t found = vobuIndex;
      for (std::size_t w = vobuIndex; w <= cell.lastVobu && vobus[w].startPtm < target; ++w) found = w;
      value = offset(found);
    }
    IfoPut32(p + 1269 + 4 * (18 - i), value);
  }
  IfoPut32(p + 1345, vobuIndex < cell.lastVobu ? offset(vobuIndex + 1) : kSriNone);
  IfoPut32(p + 1349, vobuIndex > cell.firstVobu ? offset(vobuIndex - 1) : kSriNone);
  for (int i = 0; i < 19; ++i) {
    const std::int64_t target = vobu.startPtm - (i + 1) * kHalfSecond;
    const std::uint32_t value =
        target < cell.startPtm ? kSriNone : offset(lastStartingBy(cell.firstVobu, vobuIndex, target));
    IfoPut32(p + 1353 + 4 * i, value);
  }
  IfoPut32(p + 1429, previousVideo);

  // Audio sync: the pack holding the sound due at the VOBU's start (the
  // last stamped at or before it, else the first).
  if (scanned.audioChannels > 0) {
    // The binary search needs the audio packs in rising time order, which is the order they were
    // met in the stream. A part without sound skips this and leaves the field zero.
    const auto& packs = scanned.audioPacks;
    auto it = std::upper_bound(packs.begin(), packs.end(), vobu.startPtm,
                               [](std::int64_t t, const SScannedAudioPack& a) { return t < a.pts; });
    if (it != packs.begin()) --it;
    std::uint32_t sync = 0x3FFF;
    if (it != packs.end()) {
      if (it->sector >= vobu.sector) {
        sync = std::min<std::uint32_t>(it->sector - vobu.sector, 0x3FFF);
      } else {
        // The top bit says that the pack lies before the NAV pack. For a VOBU at sector 500, audio
        // at 480 gives 0x8014 and audio at 520 gives 0x0014.
        sync = 0x8000 | std::min<std::uint32_t>(vobu.sector - it->sector, 0x3FFF);
      }
    }
    IfoPut16(p + 1433, sync);
  }
}

std::uint16_t CDvdTitleSet::VideoAttributes() const {
  // Code 3 is MPEG-2's own value for 16:9; anything else is described as 4:3.
  const bool wide = m_input.aspectCode == 3;
  std::uint16_t value = 0x4000;  // MPEG-2
  if (!m_input.ntsc) value |= 0x1000;
  value |= wide ? 0x0C00 : 0x0300;  // 16:9, or 4:3 without automatic pan-scan and letterbox
  // Any width other than 704 or 352 counts as full width, code 0. At 352 the height separates full
  // from half: NTSC 352x240 in 4:3 gives 0x4000 | 0x0300 | 0x18 = 0x4318.
  int resolution = 0;
  if (m_input.width == 704) resolution = 1;
  else if (m_input.width == 352) resolution = m_input.height >= 480 ? 2 : 3;
  value |= static_cast<std::uint16_t>(resolution << 3);
  return value;
}

void CDvdTitleSet::FillTitleSetAttributes(std::uint8_t* out) const {
  std::memset(out, 0, 768);
  // Offsets from VTSI_MAT 0x100: the menus' attributes (none) first.
  IfoPut16(out + 0x100, VideoAttributes());
  // One stream description serves all parts, so the largest channel count wins. With no sound at
  // all, the stream count stays zero.
  int channels = 0;
  for (const auto& part : m_input.parts) channels = std::max(channels, part.audioChannels);
  if (channels > 0) {
    IfoPut16(out + 0x102, 1);
    std::uint8_t* audio = out + 0x104;
    audio[0] = 0x44;  // MPEG-1 audio, language given
    // The channel count is stored less one, so stereo gives 0x41.
    audio[1] = static_cast<std::uint8_t>(0x40 | (channels - 1));
    audio[2] = 'e';
    audio[3] = 'n';
  }
}

// The first sector is kept for the header, whose fields are filled in last, once each table's
// place and the file's full length are known.
std::vector<std::uint8_t> CDvdTitleSet::BuildVtsIfo() const {
  IfoBytes out(kIfoSector, 0);
  CTitleChains chains(*this);
  const std::uint32_t ptt = IfoPlaceTable(out, [&](IfoBytes& o) {
    return BuildPerTitleTable(o, m_titles.size(), [&](std::size_t t) {
      for (std::size_t k = 0; k < m_titles[t].cells.size(); ++k) {
        IfoAppend16(o, static_cast<std::uint32_t>(t + 1));
        IfoAppend16(o, static_cast<std::uint32_t>(k + 1));
      }
    });
  });
  const std::uint32_t pgcit =
      IfoPlaceTable(out, [&](IfoBytes& o) { return CPgcit::BuildFromSource(o, chains, false); });
  const std::uint32_t tmapti = IfoPlaceTable(out, [&](IfoBytes& o) {
    return BuildPerTitleTable(o, m_titles.size(), [&](std::size_t t) {
      // The VOBU playing at each whole time unit of the title, a unit of as
      // many seconds as keep the map within 2,048 entries.
      const SDvdTitlePlan& title = m_titles[t];
      std::int64_t titleTicks = 0;
      // Adds up the cells' clock spans, as time stamps from different parts cannot be subtracted
      // from each other.
      for (std::size_t c : title.cells) titleTicks += m_cells[c].endPtm - m_cells[c].startPtm;
      const auto seconds = static_cast<std::uint32_t>(titleTicks / 90000);
      // Rounds up: 2,048 seconds still fit a unit of 1, 2,049 need 2, and a two-hour title of
      // 7,200 seconds gets (7,200 + 2,047) / 2,048 = 4.
      const std::uint32_t unit = std::max<std::uint32_t>(1, (seconds + 2047) / 2048);
      const std::int64_t unitTicks = std::int64_t{unit} * 90000;
      std::vector<std::uint32_t> entries;
      std::int64_t cellAt = 0;
      for (std::size_t c : title.cells) {
        const SDvdCell& cell = m_cells[c];
        const SScannedPart& part = m_input.parts[static_cast<std::size_t>(cell.part)];
        for (std::size_t v = cell.firstVobu; v <= cell.lastVobu; ++v) {
          // The VOBU's end on the title's own time line: the time of the cells before it plus its
          // distance from the cell's start.
          const std::int64_t end = cellAt + part.vobus[v].endPtm - cell.startPtm;
          // The first entry stands for one unit into the title, not for zero. A VOBU longer than a
          // unit receives several entries, and a time falling exactly on a VOBU's end goes to the
          // next one.
          while (static_cast<std::int64_t>(entries.size() + 1) * unitTicks < end && entries.size() < 2048) {
            entries.push_back(m_partBase[static_cast<std::size_t>(cell.part)] + part.vobus[v].sector);
          }
        }
        cellAt += cell.endPtm - cell.startPtm;
      }
      const std::size_t map = IfoGrow(o, 4);
      o[map] = static_cast<std::uint8_t>(unit);
      IfoPut16(o.data() + map + 2, static_cast<std::uint32_t>(entries.size()));
      for (std::uint32_t e : entries) IfoAppend32(o, e);
    });
  });
  const std::uint32_t cadt = IfoPlaceTable(out, [&](IfoBytes& o) {
    CCellAdt table;
    for (const SDvdCell& cell : m_cells) table.AddEntry(cell.vobId, cell.cellId, cell.firstSector, cell.lastSector, 0);
    return table.WriteAdded(o);
  });
  const std::uint32_t admap = IfoPlaceTable(out, [&](IfoBytes& o) {
    CVobuAdmap map;
    for (std::size_t p = 0; p < m_input.parts.size(); ++p) {
      for (const SScannedVobu& vobu : m_input.parts[p].vobus) map.AddNewEntry(m_partBase[p] + vobu.sector);
    }
    return map.WriteMerged(o);
  });
  const auto sectors = static_cast<std::uint32_t>(out.size() / kIfoSector);
  // Taken only after the last table is in place, since growing the buffer may move it.
  std::uint8_t* mat = out.data();
  std::memcpy(mat, "DVDVIDEO-VTS", 12);
  // The title set is the information file, the title VOB and the backup copy: 10 sectors of
  // information and 5,000 of VOB end at sector 5,019, counted from 0.
  IfoPut32(mat + 0x00C, 2 * sectors + m_vobSectors - 1);
  IfoPut32(mat + 0x01C, sectors - 1);
  IfoPut16(mat + 0x020, 0x0011);
  IfoPut32(mat + 0x080, 0x7FF);
  IfoPut32(mat + 0x0C4, sectors);
  IfoPut32(mat + 0x0C8, ptt);
  IfoPut32(mat + 0x0CC, pgcit);
  IfoPut32(mat + 0x0D4, tmapti);
  IfoPut32(mat + 0x0E0, cadt);
  IfoPut32(mat + 0x0E4, admap);
  FillTitleSetAttributes(mat + 0x100);
  return out;
}

std::vector<std::uint8_t> CDvdTitleSet::BuildVmgIfo(std::uint32_t vtsStart, std::uint32_t vmgSectors,
                                                    const SDvdManagerMenu* menu) const {
  // The header here is 0x400 bytes, and the first-play chain is appended right behind it within
  // the same sector.
  IfoBytes out(0x400, 0);
  if (menu != nullptr) {
    // The first-play chain: JumpSS to the menu's first page.
    CPgc::WriteJumpTitle(out, 1);
    const std::array<std::uint8_t, 8> jump = {0x30, 0x06, 0x00, 0x01, 0x00, 0xC0, 0x00, 0x00};
    // Replaces the chain's first command, which follows the 0xEC-byte chain header and the 8-byte
    // head of its command table.
    std::memcpy(out.data() + 0x400 + 0xF4, jump.data(), 8);
  } else {
    CPgc::WriteJumpTitle(out, 1);
  }
  // Must be read before the padding below, so that it names the last byte of the first-play chain
  // and not the end of the sector.
  const std::size_t matEnd = out.size() - 1;
  out.resize(kIfoSector, 0);
  CDiscTitles titles(*this, vtsStart);
  const std::uint32_t ttSrpt = IfoPlaceTable(out, [&](IfoBytes& o) { return CTtSrpt::Build(o, titles); });
  // Without a menu these stay zero, which the header fields take as "no such table".
  std::uint32_t pgciUt = 0, menuCells = 0, menuVobus = 0;
  if (menu != nullptr) {
    CMenuChains chains(*menu);
    pgciUt = IfoPlaceTable(out, [&](IfoBytes& o) { return CPgciUt::BuildGenerated(o, chains); });
  }
  const std::uint32_t atrt = IfoPlaceTable(out, [&](IfoBytes& o) { return CVtsAtrt::Build(o, titles); });
  if (menu != nullptr) {
    const CDvdTitleSet& pages = *menu->pages;
    menuCells = IfoPlaceTable(out, [&](IfoBytes& o) {
      CCellAdt table;
      for (const SDvdCell& cell : pages.Cells()) {
        table.AddEntry(cell.vobId, cell.cellId, cell.firstSector, cell.lastSector, 0);
      }
      return table.WriteAdded(o);
    });
    menuVobus = IfoPlaceTable(out, [&](IfoBytes& o) {
      CVobuAdmap map;
      for (std::size_t p = 0; p < pages.Input().parts.size(); ++p) {
        for (const SScannedVobu& vobu : pages.Input().parts[p].vobus) {
          // Sectors count from the start of the menu VOB, in which the pages lie one after the
          // other just like the parts of a title VOB.
          map.AddNewEntry(pages.PartFirstSector(static_cast<int>(p)) + vobu.sector);
        }
      }
      return map.WriteMerged(o);
    });
  }
  const auto sectors = static_cast<std::uint32_t>(out.size() / kIfoSector);
  std::uint8_t* mat = out.data();
  std::memcpy(mat, "DVDVIDEO-VMG", 12);
  IfoPut32(mat + 0x00C, vmgSectors - 1);
  IfoPut32(mat + 0x01C, sectors - 1);
  IfoPut16(mat + 0x020, 0x0011);
  IfoPut16(mat + 0x026, 1);  // volumes
  IfoPut16(mat + 0x028, 1);  // this volume
  mat[0x02A] = 1;            // side
  IfoPut16(mat + 0x03E, 1);  // title sets
  IfoPut32(mat + 0x080, static_cast<std::uint32_t>(matEnd));
  // The first-play chain is addressed by its byte offset, unlike the tables below.
  IfoPut32(mat + 0x084, 0x400);
  IfoPut32(mat + 0x0C4, ttSrpt);
  IfoPut32(mat + 0x0C8, pgciUt);
  IfoPut32(mat + 0x0D0, atrt);
  IfoPut32(mat + 0x0D8, menuCells);
  IfoPut32(mat + 0x0DC, menuVobus);
  if (menu != nullptr) {
    const CDvdTitleSet& pages = *menu->pages;
    IfoPut32(mat + 0x0C0, sectors);  // the menu VOB follows this file
    // The menu's attributes: its video, its sound, one subpicture stream.
    std::uint8_t attributes[768];
    // The filled block holds title attributes at 0x100, counted from a title set header's own
    // 0x100. In the manager's header the menu's attributes begin at 0x100 itself, so the same
    // number is used on both sides of the copy.
    pages.FillTitleSetAttributes(attributes);
    std::memcpy(mat + 0x100, attributes + 0x100, 2);
    std::memcpy(mat + 0x102, attributes + 0x102, 2 + 8);
    IfoPut16(mat + 0x154, 1);
  }
  return out;
}

std::uint32_t CDvdTitleSet::VmgIfoSectors(const SDvdManagerMenu* menu) const {
  // Builds the whole file just to measure it, so the layout can be settled before the real
  // addresses are known. This relies on the first two arguments changing only values and not the
  // length; `menu` must be the one used for the final build.
  return static_cast<std::uint32_t>(BuildVmgIfo(0, 1, menu).size() / kIfoSector);
}
