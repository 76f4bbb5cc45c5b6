/*
 * Reads the bytes of a title set IFO into tables, answers questions about its titles, chapters and
 * streams, and lays the changed tables out again. Parse fills the model, the drop calls mark it,
 * and Build, ReadBuilt and GetSectorCount(true) share BuildBytes, which makes a new image from the
 * current state each time. The header sector in vtsi_ steers this: a table pointer of 0 means the
 * table is absent, so it is neither parsed nor written. Chapter queries go through ptt_ to a
 * program chain in pgcit_, sector queries to the menu or title domain. Titles, chapters, streams
 * and cells count from 1.
 */
#include "dvdformat/ifo/vts_ifo.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Table pointers of the VTSI.
constexpr std::size_t kPttPointer = 0x0C8;
constexpr std::size_t kPgcitPointer = 0x0CC;
constexpr std::size_t kVtsMenuPgciUtPointer = 0x0D0;
constexpr std::size_t kTmaptiPointer = 0x0D4;
constexpr std::size_t kVtsMenuCadtPointer = 0x0D8;
constexpr std::size_t kVtsMenuVobuPointer = 0x0DC;
constexpr std::size_t kTitleCadtPointer = 0x0E0;
constexpr std::size_t kTitleVobuPointer = 0x0E4;

}  // namespace

CVtsIfo::CVtsIfo() = default;
CVtsIfo::~CVtsIfo() = default;

// A result of 0 stands both for a missing model and for a field that holds 0, so a test for a
// nonzero pointer covers both. The offset is not checked: it must be at most 2044 for the four
// bytes to lie inside the sector.
std::uint32_t CVtsIfo::Field32(std::size_t offset) const { return vtsi_ ? IfoGet32(vtsi_->data() + offset) : 0; }

// Each table is parsed into a local and moved into its member only after the last one has been
// accepted, so a failure halfway leaves the loaded model as it was. A further table has to follow
// the same two stages.
bool CVtsIfo::Parse(const std::uint8_t* image, std::size_t size, bool clearCommands) {
  // The size is tested before the first byte is read: the pointer reads and the 2048-byte copy
  // below depend on it. The identifier is accepted in either letter case.
  if (image == nullptr || size < 2048 || strncasecmp(reinterpret_cast<const char*>(image), "DVDVIDEO-VTS", 12) != 0) {
    return false;
  }
  const IfoSpan whole{image, size};
  auto pointer = [&](std::size_t offset) { return IfoGet32(image + offset); };
  CPttSrpt ptt;
  CPgcit pgcit;
  CPgciUt menuPgcs;
  CTmapti tmapti;
  auto menuDomain = std::make_unique<CSectorDomain>();
  auto titleDomain = std::make_unique<CSectorDomain>();
  // An absent table (pointer 0) is no error, but a nonzero pointer must lead to a table that
  // parses.
  if (pointer(kPttPointer) != 0 && !ptt.Parse(IfoTableAt(whole, pointer(kPttPointer)))) return false;
  if (pointer(kPgcitPointer) != 0 && !pgcit.Parse(IfoTableAt(whole, pointer(kPgcitPointer)))) return false;
  if (pointer(kVtsMenuPgciUtPointer) != 0 && !menuPgcs.Parse(IfoTableAt(whole, pointer(kVtsMenuPgciUtPointer)))) return false;
  if (pointer(kTmaptiPointer) != 0 && !tmapti.Parse(IfoTableAt(whole, pointer(kTmaptiPointer)))) return false;
  // An empty cell table is allowed (nothing to address); one outside is not.
  auto parseCells = [&](std::size_t at, CCellAdt& cells) {
    const IfoSpan table = IfoTableAt(whole, pointer(at));
    // The second field is the offset of the table's last byte. With an 8-byte header and 12-byte
    // entries, one entry ends at 8 + 12 - 1 = 19, so a smaller value means there is no entry at
    // all, and the table passes although its Parse refused it.
    return pointer(at) == 0 || cells.Parse(table) || (table.Has(0, 8) && IfoGet32(table.data + 4) < 19);
  };
  auto parseVobus = [&](std::size_t at, CVobuAdmap& vobus) {
    return pointer(at) == 0 || vobus.Parse(IfoTableAt(whole, pointer(at)));
  };
  if (!parseCells(kVtsMenuCadtPointer, menuDomain->cells) || !parseVobus(kVtsMenuVobuPointer, menuDomain->vobus) ||
      !parseCells(kTitleCadtPointer, titleDomain->cells) || !parseVobus(kTitleVobuPointer, titleDomain->vobus)) {
    return false;
  }
  // No check can fail from here on, so the members may be overwritten. The sector buffer is
  // allocated once and used again by a later Parse.
  if (!vtsi_) vtsi_ = std::make_unique<std::array<std::uint8_t, 2048>>();
  std::memcpy(vtsi_->data(), image, 2048);
  imageSize_ = size;
  clearCommands_ = clearCommands;
  if (pointer(kPttPointer) != 0) ptt_ = std::move(ptt);
  if (pointer(kPgcitPointer) != 0) pgcit_ = std::move(pgcit);
  if (pointer(kVtsMenuPgciUtPointer) != 0) menuPgcs_ = std::move(menuPgcs);
  if (pointer(kTmaptiPointer) != 0) tmapti_ = std::move(tmapti);
  if (pointer(kVtsMenuCadtPointer) != 0) menuDomain_.cells = std::move(menuDomain->cells);
  if (pointer(kVtsMenuVobuPointer) != 0) menuDomain_.vobus = std::move(menuDomain->vobus);
  if (pointer(kTitleCadtPointer) != 0) titleDomain_.cells = std::move(titleDomain->cells);
  if (pointer(kTitleVobuPointer) != 0) titleDomain_.vobus = std::move(titleDomain->vobus);
  return true;
}

// Reserves the first sector as zeros, appends the tables, and copies the header over the zeros
// last, since the table pointers and the sector counts are known only then. The changes go into a
// local copy of the header, so vtsi_ keeps its values and the build can be repeated.
bool CVtsIfo::BuildBytes(IfoBytes& out) {
  if (!vtsi_) return false;
  std::array<std::uint8_t, 2048> vtsi = *vtsi_;
  auto pointer = [&](std::size_t offset) { return IfoGet32(vtsi.data() + offset); };
  // Must come before the tables are written: WriteMerged takes the new VOBU list and falls back to
  // the source list if there is none. Rebuild fills only an empty list, so starts already recorded
  // by the copy are kept.
  titleDomain_.vobus.Rebuild();
  menuDomain_.vobus.Rebuild();
  // This only saves reallocations; the image may still grow past it.
  out.reserve(imageSize_ + 4 * kIfoSector);
  out.assign(kIfoSector, 0);
  auto place = [&](std::size_t at, auto&& write) {
    // The old pointer value only decides whether the table is written; the new one is what
    // IfoPlaceTable returns. This is how RemoveMenus keeps the menu tables out: it sets their
    // pointers to 0.
    if (pointer(at) != 0) IfoPut32(vtsi.data() + at, IfoPlaceTable(out, write));
  };
  place(kPttPointer, [&](IfoBytes& o) { return ptt_.Write(o); });
  // Writers that receive this object can ask it, through CIfoFile, for dropped cells and streams
  // and for mapped sectors while they write.
  place(kPgcitPointer, [&](IfoBytes& o) { return pgcit_.Write(o, this, false); });
  place(kVtsMenuPgciUtPointer, [&](IfoBytes& o) { return menuPgcs_.Write(o, this); });
  place(kTmaptiPointer, [&](IfoBytes& o) { return tmapti_.Write(o, this); });
  place(kVtsMenuCadtPointer, [&](IfoBytes& o) { return menuDomain_.cells.Write(o); });
  place(kVtsMenuVobuPointer, [&](IfoBytes& o) { return menuDomain_.vobus.WriteMerged(o); });
  place(kTitleCadtPointer, [&](IfoBytes& o) { return titleDomain_.cells.Write(o); });
  place(kTitleVobuPointer, [&](IfoBytes& o) { return titleDomain_.vobus.WriteMerged(o); });
  const std::uint32_t sectors = static_cast<std::uint32_t>(out.size() / kIfoSector);
  // The field holds the number of the last sector, so an image of 10 sectors stores 9.
  IfoPut32(vtsi.data() + 0x01C, sectors - 1);
  // The last sector of the whole title set: the IFO, its backup of equal size, and both VOB
  // groups. With 10 IFO sectors, 100 menu sectors and 5000 title sectors this is 100 + 5000 + 20 -
  // 1 = 5119.
  IfoPut32(vtsi.data() + 0x00C, GetMenuVobSectorCount() + GetTitleVobSectorCount() + 2 * sectors - 1);
  std::memcpy(out.data(), vtsi.data(), 2048);
  // An image above kIfoBuildSize counts as a failure. Build has no size argument and relies on
  // this limit when it copies into the caller's buffer.
  return out.size() <= kIfoBuildSize;
}

std::size_t CVtsIfo::Build(std::uint8_t* out) {
  IfoBytes& bytes = IfoBuildBuffer();
  if (out == nullptr || !BuildBytes(bytes)) return 0;
  std::memcpy(out, bytes.data(), bytes.size());
  return bytes.size();
}

// Builds the whole image and cuts the request at its end: with 20480 bytes built, offset 18432 and
// length 4096 copy 2048 bytes.
std::size_t CVtsIfo::ReadBuilt(std::size_t offset, std::size_t length, std::uint8_t* out) {
  IfoBytes& bytes = IfoBuildBuffer();
  if (out == nullptr || !BuildBytes(bytes) || offset >= bytes.size()) return 0;
  // The offset is known to be below the size here, so the subtraction cannot wrap around.
  const std::size_t n = std::min(length, bytes.size() - offset);
  std::memcpy(out, bytes.data() + offset, n);
  return n;
}

// The model is tested first because Field32 answers 0 without one, and the + 1 would turn that
// into a file of one sector.
std::uint32_t CVtsIfo::GetSectorCount(bool rebuilt) {
  if (!vtsi_) return 0;
  if (!rebuilt) return Field32(0x01C) + 1;
  IfoBytes& bytes = IfoBuildBuffer();
  return BuildBytes(bytes) ? static_cast<std::uint32_t>(bytes.size() / kIfoSector) : 0;
}

// Only the header changes: the menu tables stay in memory, but with their pointers at 0 they are
// no longer counted or written. A second call answers false, as the pointers it asks for are gone.
bool CVtsIfo::RemoveMenus() {
  if (!vtsi_ || Field32(kVtsMenuCadtPointer) == 0 || Field32(kVtsMenuVobuPointer) == 0 || Field32(0x0C0) == 0) return false;
  std::uint8_t* v = vtsi_->data();
  for (std::size_t at : {kVtsMenuCadtPointer, kVtsMenuPgciUtPointer, kVtsMenuVobuPointer, std::size_t{0x0C0}}) IfoPut32(v + at, 0);
  // These two ranges describe the menu's video, audio and subpicture streams, which have nothing
  // to refer to once the menu VOBs are gone.
  std::memset(v + 0x100, 0, 0x10C - 0x100);
  std::memset(v + 0x154, 0, 0x15C - 0x154);
  return true;
}

int CVtsIfo::FindTitleOfCell(std::uint16_t vobId, std::uint8_t cellId) const {
  return HasModel() ? pgcit_.FindTitleOfCell(vobId, cellId) : 0;
}

// Copies bytes 0x100 to 0x3FF of the header sector. The caller must provide 768 bytes; without a
// model they are filled with zeros.
void CVtsIfo::GetAttributes(std::uint8_t* out768) const {
  if (vtsi_) std::memcpy(out768, vtsi_->data() + 0x100, 768);
  else std::memset(out768, 0, 768);
}

// The start is stored only while there are menu sectors to point at. After RemoveMenus the count
// is 0, so the field stays 0 and the answer is false.
bool CVtsIfo::SetMenuVobStart(std::uint32_t sector) {
  if (!vtsi_ || GetMenuVobSectorCount() == 0) return false;
  IfoPut32(vtsi_->data() + 0x0C0, sector);
  return true;
}

bool CVtsIfo::SetTitleVobStart(std::uint32_t sector) {
  if (!vtsi_ || GetTitleVobSectorCount() == 0) return false;
  IfoPut32(vtsi_->data() + 0x0C4, sector);
  return true;
}

// The header pointer decides, not the domain: menuDomain_ still holds its cells after RemoveMenus,
// and without this test BuildBytes would add them to the size of the title set.
std::uint32_t CVtsIfo::GetMenuVobSectorCount() const {
  return Field32(kVtsMenuCadtPointer) != 0 ? menuDomain_.cells.GetWorkingSectorCount() : 0;
}

std::uint32_t CVtsIfo::GetTitleVobSectorCount() const {
  return Field32(kTitleCadtPointer) != 0 ? titleDomain_.cells.GetWorkingSectorCount() : 0;
}

// Two lookups: ptt_ turns title and chapter into a program chain number, and pgcit_ turns that
// number and the angle into the chain. The result can be null, so callers test it before use.
const CPgc* CVtsIfo::GetChapterPgc(int title, int chapter, int angle) const {
  if (!HasModel()) return nullptr;
  return pgcit_.GetPgc(ptt_.GetPgcNumber(title, chapter), angle);
}

// The writable counterpart of GetChapterPgc for chapter 1, angle 1, where the stream drop flags
// are kept.
CPgc* CVtsIfo::ChapterOnePgc(int title) {
  return HasModel() ? pgcit_.GetPgc(ptt_.GetPgcNumber(title, 1), 1) : nullptr;
}

bool CVtsIfo::IsAudioStreamPresent(int title, int stream) const {
  const CPgc* pgc = GetChapterPgc(title, 1, 1);
  // Bit 0x80 of the first control byte marks the stream as present. The range test stands before
  // AudioControl so that no stream outside 1 to 8 is looked up.
  return pgc != nullptr && stream >= 1 && stream <= 8 && (pgc->AudioControl(stream)[0] & 0x80) != 0;
}

bool CVtsIfo::IsSubpictureStreamPresent(int title, int stream) const {
  const CPgc* pgc = GetChapterPgc(title, 1, 1);
  return pgc != nullptr && stream >= 1 && stream <= 32 && (pgc->SubpictureControl(stream)[0] & 0x80) != 0;
}

std::uint64_t CVtsIfo::GetChapterDuration(int title, int chapter) {
  const CPgc* pgc = GetChapterPgc(title, chapter, 1);
  return pgc != nullptr ? pgc->GetProgramDuration(ptt_.GetProgramNumber(title, chapter), this, false) : 0;
}

// Adds up the chapters one by one; a chapter without a program chain adds 0.
std::uint64_t CVtsIfo::GetTitleDuration(int title) {
  std::uint64_t sum = 0;
  for (int c = 1; c <= GetChapterCount(title); ++c) sum += GetChapterDuration(title, c);
  return sum;
}

std::uint32_t CVtsIfo::GetChapterSectorCount(int title, int chapter) {
  const CPgc* pgc = GetChapterPgc(title, chapter, 1);
  return pgc != nullptr ? pgc->GetProgramSectorCount(ptt_.GetProgramNumber(title, chapter), this, false) : 0;
}

std::uint32_t CVtsIfo::GetTitleSectorCount(int title) {
  std::uint32_t sum = 0;
  for (int c = 1; c <= GetChapterCount(title); ++c) sum += GetChapterSectorCount(title, c);
  return sum;
}

std::uint32_t CVtsIfo::GetChapterFirstSector(int title, int chapter) const {
  const CPgc* pgc = GetChapterPgc(title, chapter, 1);
  return pgc != nullptr ? pgc->GetProgramFirstSector(ptt_.GetProgramNumber(title, chapter)) : 0;
}

// A drop is recorded in two places: in ptt_, which the kept-chapter queries read, and on the title
// cell entries, which MarkDroppedVobus and IsCellDropped read. Both have to agree for the rebuilt
// tables to match the chapter choice.
bool CVtsIfo::SetChapterDropped(int title, int chapter, bool dropped) {
  if (!HasModel() || !ptt_.SetDropped(title, chapter, dropped)) return true;
  const CPgc* pgc = GetChapterPgc(title, chapter, 1);
  if (pgc == nullptr) return true;
  const int program = ptt_.GetProgramNumber(title, chapter);
  const int first = pgc->GetProgramEntryCell(program);
  const int last = std::min(pgc->GetProgramLastCell(program), pgc->GetCellCount());
  CCellAdt& cells = titleDomain_.cells;
  // Walks from the program's entry cell to its last cell, capped at the chain's cell count; an
  // entry cell of 0 ends the loop at once.
  for (int c = first; c >= 1 && c <= last; ++c) {
    std::uint16_t vobId = pgc->GetCellVobId(c);
    std::uint8_t cellId = pgc->GetCellId(c);
    std::size_t match = 0;
    // Each search goes on from the previous match until it returns 0, so one cell of the chain can
    // mark several entries of the cell table.
    while ((match = cells.FindOverlapping(match, &vobId, &cellId, pgc->GetCellFirstSector(c),
                                          pgc->GetCellLastSector(c))) != 0) {
      cells.SetDropped(match, dropped ? 1 : 0);
    }
  }
  return true;
}

bool CVtsIfo::SetTitleDropped(int title, bool dropped) {
  for (int c = 1; c <= GetChapterCount(title); ++c) SetChapterDropped(title, c, dropped);
  return true;
}

bool CVtsIfo::SetAudioStreamDropped(int title, int stream, bool dropped) {
  CPgc* pgc = ChapterOnePgc(title);
  // The null test also covers a missing model, so it must stay ahead of the read through vtsi_. A
  // stream above the header's own audio count is refused even if it is within 8.
  if (pgc == nullptr || stream < 1 || stream > 8 || stream > IfoGet16(vtsi_->data() + 0x202)) return false;
  pgc->SetAudioDropped(stream, dropped);
  return true;
}

bool CVtsIfo::SetSubpictureStreamDropped(int title, int stream, bool dropped) {
  CPgc* pgc = ChapterOnePgc(title);
  // The same rules as for audio, with 32 as the limit and the subpicture count at 0x254.
  if (pgc == nullptr || stream < 1 || stream > 32 || stream > IfoGet16(vtsi_->data() + 0x254)) return false;
  pgc->SetSubpictureDropped(stream, dropped);
  return true;
}

bool CVtsIfo::HasKeptChapter() const {
  for (int t = 1; t <= GetTitleCount(); ++t) {
    if (ptt_.HasKeptChapter(t)) return true;
  }
  return false;
}

// Turns a range in working addresses into source addresses, in place. For a cell with source start
// 5000 and working start 3000 the shift is 2000, so 3100 to 3400 becomes 5100 to 5400, with the
// end cut at the cell's last source sector.
bool CVtsIfo::MapSourceRange(std::uint32_t* first, std::uint32_t* last, std::uint16_t* vobId,
                             std::uint8_t* cellId) const {
  const CCellAdt& cells = titleDomain_.cells;
  const std::size_t e = cells.FindWorkingEntry(*first);
  // Both ids are looked up by working address, so this has to happen before *first is overwritten.
  if (vobId != nullptr) *vobId = cells.FindVobIdAt(*first);
  if (cellId != nullptr) *cellId = cells.FindCellIdAt(*first);
  // Computed in 64 bits, as the working start may lie above the source start and make the shift
  // negative.
  const std::int64_t shift = std::int64_t{cells.GetSourceFirst(e)} - cells.GetWorkingFirst(e);
  *first = static_cast<std::uint32_t>(*first + shift);
  *last = static_cast<std::uint32_t>(std::min<std::int64_t>(*last + shift, cells.GetSourceLast(e)));
  return true;
}

// The title domain is remapped on every call; the menu domain keeps its addresses when its VOBs
// are unchanged.
void CVtsIfo::RemapCells(bool menusUnchanged) {
  if (!menusUnchanged) menuDomain_.RemapCells(false);
  titleDomain_.RemapCells(true);
}

// Carries the drop flags from the cell table to the VOBU map. Each dropped cell becomes a run with
// its own number, even next to another dropped cell, and kept cells get mark 0, which also undoes
// an earlier drop.
void CVtsIfo::MarkDroppedVobus() {
  const CCellAdt& cells = titleDomain_.cells;
  for (std::size_t i = 1; i <= cells.GetCount(); ++i) {
    titleDomain_.vobus.MarkRange(cells.GetSourceFirst(i), cells.GetSourceLast(i), cells.IsDropped(i) != 0);
  }
}

bool CVtsIfo::IsCellDropped(bool menu, std::uint16_t vobId, std::uint8_t cellId) {
  if (menu) return false;
  const CCellAdt& cells = titleDomain_.cells;
  // The ids of the entry found are compared with the ones asked for, so a different entry does not
  // decide for this cell.
  const std::size_t e = cells.FindEntry(vobId, cellId, 0);
  // A cell the table does not hold is not dropped.
  if (e == 0 || cells.GetVobId(e) != vobId || cells.GetCellId(e) != cellId) return false;
  return cells.IsDropped(e) != 0;
}

// Menu and title VOBs are addressed separately, so the domain is chosen before the sector is
// looked up.
std::uint32_t CVtsIfo::MapCellFirstSector(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) {
  return Domain(menu).MapCellFirstSector(vobId, cellId, s);
}
std::uint32_t CVtsIfo::MapCellLastVobuStart(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) {
  return Domain(menu).MapCellFirstSector(vobId, cellId, s);
}
std::uint32_t CVtsIfo::MapCellLastSector(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) {
  return Domain(menu).MapCellLastSector(vobId, cellId, s);
}
std::uint32_t CVtsIfo::MapCellFirstIlvuEnd(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) {
  return Domain(menu).MapCellFirstIlvuEnd(vobId, cellId, s);
}

void CVtsIfo::AddSectorMapping(bool menu, std::uint32_t index, std::uint32_t written) {
  Domain(menu).AddSectorMapping(index, written);
}

std::uint32_t CVtsIfo::MapVobuSector(bool menu, std::uint32_t s) { return Domain(menu).MapVobuSector(s, !menu); }

// The result is the upper limit for the ordinal of GetDroppedStreamId. Menus report 0.
int CVtsIfo::GetDroppedStreamCount(bool menu, int title) {
  const CPgc* pgc = menu ? nullptr : GetChapterPgc(title, 1, 1);
  if (pgc == nullptr) return 0;
  int count = 0;
  // The limits keep the loops within the 8 audio and 32 subpicture controls even if the header
  // claims more streams.
  const int audio = std::min<int>(IfoGet16(vtsi_->data() + 0x202), 8);
  const int subpictures = std::min<int>(IfoGet16(vtsi_->data() + 0x254), 32);
  for (int s = 1; s <= audio; ++s) count += pgc->IsAudioDropped(s) ? 1 : 0;
  for (int s = 1; s <= subpictures; ++s) count += pgc->IsSubpictureDropped(s) ? 1 : 0;
  return count;
}

// The ordinal counts dropped streams from 1, audio before subpictures: with audio 2 and
// subpictures 1 and 3 dropped, ordinal 1 is audio 2 and ordinal 3 is subpicture 3. Null output
// pointers are skipped; the others are written on every return, also when the answer is false.
bool CVtsIfo::GetDroppedStreamId(bool menu, int title, int ordinal, std::uint8_t* streamId, std::uint8_t* substreamId,
                                 std::uint8_t* letterboxId, std::uint8_t* panScanId) {
  // 0xFF means that there is no separate letterbox or pan-scan id.
  std::uint8_t id = 0, sub = 0, letterbox = 0xFF, panScan = 0xFF;
  auto report = [&](bool answer) {
    if (streamId != nullptr) *streamId = id;
    if (substreamId != nullptr) *substreamId = sub;
    if (letterboxId != nullptr) *letterboxId = letterbox;
    if (panScanId != nullptr) *panScanId = panScan;
    return answer;
  };
  const CPgc* pgc = menu ? nullptr : GetChapterPgc(title, 1, 1);
  if (pgc == nullptr || ordinal < 1) return report(false);
  const std::uint8_t* v = vtsi_->data();
  const int audio = std::min<int>(IfoGet16(v + 0x202), 8);
  const int subpictures = std::min<int>(IfoGet16(v + 0x254), 32);
  int k = 0;
  for (int s = 1; s <= audio; ++s) {
    // A kept stream ends the test before ++k, so k counts dropped streams only.
    if (!pgc->IsAudioDropped(s) || ++k != ordinal) continue;
    const int n = pgc->AudioControl(s)[0] & 7;
    // The top three bits of the stream's attributes give its coding, which selects the id range; n
    // is the stream number within it. For audio 2 with 0xC0 at 0x20C and n = 1, the coding is 6
    // and the ids are 0xBD and 0x89.
    switch (v[0x204 + 8 * (s - 1)] >> 5) {
      case 0: id = 0xBD, sub = static_cast<std::uint8_t>(0x80 + n); break;
      case 2: id = static_cast<std::uint8_t>(0xC0 + n); break;
      case 3: id = static_cast<std::uint8_t>(0xD0 + n); break;
      case 4: id = 0xBD, sub = static_cast<std::uint8_t>(0xA0 + n); break;
      case 6: id = 0xBD, sub = static_cast<std::uint8_t>(0x88 + n); break;
      case 7: id = 0xBD, sub = static_cast<std::uint8_t>(0x90 + n); break;
      default: return report(false);
    }
    return report(true);
  }
  for (int s = 1; s <= subpictures; ++s) {
    if (!pgc->IsSubpictureDropped(s) || ++k != ordinal) continue;
    const std::uint8_t* control = pgc->SubpictureControl(s);
    id = 0xBD;
    // These bits hold the aspect ratio. At 0 (4:3) one subpicture number in control byte 0 is
    // enough; otherwise bytes 1, 2 and 3 hold the wide, letterbox and pan-scan numbers.
    if (((v[0x200] >> 2) & 3) == 0) {
      sub = static_cast<std::uint8_t>(0x20 + (control[0] & 0x1F));
    } else {
      sub = static_cast<std::uint8_t>(0x20 + (control[1] & 0x1F));
      const int modes = v[0x200] & 3;
      // Mode 0 permits both displays, 1 only pan-scan, 2 only letterbox, 3 neither. Control bytes
      // 80 01 02 03 with mode 2 give 0x21 as the wide id and 0x22 for letterbox, and pan-scan
      // stays 0xFF.
      if (modes == 0 || modes == 2) letterbox = static_cast<std::uint8_t>(0x20 + (control[2] & 0x1F));
      if (modes == 0 || modes == 1) panScan = static_cast<std::uint8_t>(0x20 + (control[3] & 0x1F));
    }
    return report(true);
  }
  return report(false);
}
