/*
 * Loads a VIDEO_TS.IFO into separate tables and lays them out again as a new file. Parse must
 * succeed first, since mat_ stays null until then and the build and look-up methods answer with a
 * failure or a default. BuildBytes does the layout for Build, ReadBuilt and GetSectorCount,
 * working on a copy of the management table so that the loaded pointers survive repeated builds.
 * Those pointers also act as switches: a zero leaves its table out, unless a generated menu
 * supplies one. For that menu the chain writers call back into the Fill methods here, where 0 is
 * the first-play chain and 1 and 2 are the menu chains.
 */
#include "dvdformat/ifo/vmg_ifo.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Byte offsets, within the management table at the head of the file, of the pointers to the other
// tables. A pointer of 0 means that the table is absent.
constexpr std::size_t kTtSrptPointer = 0x0C4;
constexpr std::size_t kMenuPgciUtPointer = 0x0C8;
constexpr std::size_t kPtlMaitPointer = 0x0CC;
constexpr std::size_t kVtsAtrtPointer = 0x0D0;
constexpr std::size_t kTxtdtPointer = 0x0D4;
constexpr std::size_t kMenuCadtPointer = 0x0D8;
constexpr std::size_t kMenuVobuPointer = 0x0DC;

// Takes exactly eight bytes for one command; the pointer is passed by reference so that successive
// calls write back to back.
void PutCommand(std::uint8_t*& out, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), out);
  out += 8;
}

}  // namespace

CVmgIfo::CVmgIfo() = default;
CVmgIfo::~CVmgIfo() = default;

bool CVmgIfo::Parse(const std::uint8_t* image, std::size_t size) {
  // The first 1024 bytes are read and copied without further checks, so a shorter image is refused
  // here.
  if (image == nullptr || size < 1024 || strncasecmp(reinterpret_cast<const char*>(image), "DVDVIDEO-VMG", 12) != 0) {
    return false;
  }
  const IfoSpan whole{image, size};
  auto pointer = [&](std::size_t offset) { return IfoGet32(image + offset); };
  std::optional<CPgc> firstPlay;
  // Unlike the table pointers, this one is a byte offset into the file, so it is compared with the
  // size directly.
  if (const std::uint32_t at = pointer(0x084); at != 0) {
    firstPlay.emplace();
    if (at >= size || !firstPlay->Parse(whole.At(at))) return false;
  }
  CTtSrpt titles;
  CPgciUt menuPgcs;
  CPtlMait parental;
  CVtsAtrt attributes;
  CTxtdtMgi text;
  // Everything is parsed into locals first, and the members are replaced only after the last
  // check, so a bad file leaves the loaded model as it was.
  auto domain = std::make_unique<CSectorDomain>();
  if (pointer(kTtSrptPointer) != 0 && !titles.Parse(IfoTableAt(whole, pointer(kTtSrptPointer)))) return false;
  if (pointer(kMenuPgciUtPointer) != 0 && !menuPgcs.Parse(IfoTableAt(whole, pointer(kMenuPgciUtPointer)))) return false;
  // A parental table with no countries is no table.
  const IfoSpan ptl = IfoTableAt(whole, pointer(kPtlMaitPointer));
  // A table that does not parse is fatal only when not even its 8 header bytes are there.
  if (pointer(kPtlMaitPointer) != 0 && !parental.Parse(ptl) && !ptl.Has(0, 8)) return false;
  if (pointer(kVtsAtrtPointer) != 0 && !attributes.Parse(IfoTableAt(whole, pointer(kVtsAtrtPointer)))) return false;
  if (pointer(kTxtdtPointer) != 0 && !text.Parse(IfoTableAt(whole, pointer(kTxtdtPointer)))) return false;
  const IfoSpan cadt = IfoTableAt(whole, pointer(kMenuCadtPointer));
  // A cell table with one entry ends at byte 8 + 12 - 1 = 19, so a smaller end address means an
  // empty table, which is accepted although Parse refuses it.
  if (pointer(kMenuCadtPointer) != 0 && !domain->cells.Parse(cadt) && !(cadt.Has(0, 8) && IfoGet32(cadt.data + 4) < 19)) {
    return false;
  }
  if (pointer(kMenuVobuPointer) != 0 && !domain->vobus.Parse(IfoTableAt(whole, pointer(kMenuVobuPointer)))) return false;

  if (!mat_) mat_ = std::make_unique<std::array<std::uint8_t, 1024>>();
  std::memcpy(mat_->data(), image, 1024);
  // The TV system sits in bits 4 and 5 of the video attributes: 0x5F gives 1.
  tvSystem_ = ((*mat_)[0x100] >> 4) & 3;
  if (pointer(0x084) != 0) firstPlay_ = std::move(firstPlay);
  if (pointer(kTtSrptPointer) != 0) titles_ = std::move(titles);
  if (pointer(kMenuPgciUtPointer) != 0) menuPgcs_ = std::move(menuPgcs);
  if (pointer(kPtlMaitPointer) != 0) parental_ = std::move(parental);
  if (pointer(kVtsAtrtPointer) != 0) attributes_ = std::move(attributes);
  if (pointer(kTxtdtPointer) != 0) text_ = std::move(text);
  if (pointer(kMenuCadtPointer) != 0) menuDomain_.cells = std::move(domain->cells);
  if (pointer(kMenuVobuPointer) != 0) menuDomain_.vobus = std::move(domain->vobus);
  return true;
}

bool CVmgIfo::BuildBytes(IfoBytes& out, int firstPlayTitle) {
  if (!mat_) return false;
  std::array<std::uint8_t, 1024> mat = *mat_;
  auto pointer = [&](std::size_t offset) { return IfoGet32(mat.data() + offset); };
  // Brings the VOBU list up to date before the table is written from it further down.
  menuDomain_.vobus.Rebuild();
  out.reserve(16 * kIfoSector);
  // Holds the place of the management table, whose pointers are known only once the other tables
  // are placed; it is copied in at the end.
  out.assign(1024, 0);
  std::size_t firstPlaySize = 0;
  // The generated menu's own first-play chain wins over a requested title, and that in turn over
  // the disc's chain.
  if (generatedMenu_) firstPlaySize = CPgc::Build(out, *this, false, 0);
  else if (firstPlayTitle != 0) firstPlaySize = CPgc::WriteJumpTitle(out, firstPlayTitle);
  else if (firstPlay_ && pointer(0x084) != 0) firstPlaySize = firstPlay_->Write(out, nullptr, false);
  // The management table and the first-play chain share the first sector, and the tables start in
  // the next one.
  if (out.size() > kIfoSector) return false;
  out.resize(kIfoSector, 0);
  IfoPut32(mat.data() + 0x084, firstPlaySize != 0 ? 1024 : 0);
  // The last byte of the management data: 1023 without a chain, 1267 with a chain of 244 bytes.
  IfoPut32(mat.data() + 0x080, static_cast<std::uint32_t>(1023 + firstPlaySize));

  // Menu chains are generated only when there are cells and new VOBUs for them to refer to.
  const bool generated = generatedMenu_ && menuDomain_.cells.GetCount() != 0 && menuDomain_.vobus.GetNewCount() != 0;
  // Writes a table and stores where it went, or zeroes the pointer. The calls below therefore also
  // fix the order of the tables in the file.
  auto place = [&](std::size_t at, bool wanted, auto&& write) {
    if (wanted) IfoPut32(mat.data() + at, IfoPlaceTable(out, write));
    else IfoPut32(mat.data() + at, 0);
  };
  place(kTtSrptPointer, pointer(kTtSrptPointer) != 0, [&](IfoBytes& o) { return titles_.Write(o); });
  place(kMenuPgciUtPointer, generated || pointer(kMenuPgciUtPointer) != 0, [&](IfoBytes& o) {
    return generated ? CPgciUt::BuildGenerated(o, *this) : menuPgcs_.Write(o, this);
  });
  place(kPtlMaitPointer, pointer(kPtlMaitPointer) != 0, [&](IfoBytes& o) { return parental_.Write(o); });
  place(kVtsAtrtPointer, pointer(kVtsAtrtPointer) != 0, [&](IfoBytes& o) { return attributes_.Write(o); });
  place(kTxtdtPointer, pointer(kTxtdtPointer) != 0, [&](IfoBytes& o) { return text_.Write(o); });
  place(kMenuCadtPointer, generatedMenu_ || pointer(kMenuCadtPointer) != 0, [&](IfoBytes& o) {
    return generatedMenu_ ? menuDomain_.cells.WriteAdded(o) : menuDomain_.cells.Write(o);
  });
  place(kMenuVobuPointer, generatedMenu_ || pointer(kMenuVobuPointer) != 0, [&](IfoBytes& o) {
    return menuDomain_.vobus.WriteMerged(o);
  });
  if (generatedMenu_) {
    // Keeps the aspect bits and sets the rest: an old value of 0x4C with TV system 1 becomes 0x5F,
    // from which Parse would read 1 again.
    mat[0x100] = static_cast<std::uint8_t>((mat[0x100] & 0x0C) | 0x40 | ((tvSystem_ & 3) << 4) | 0x03);
    // Declares one sub-picture stream, matching the one that FillSubpictureControl switches on.
    IfoPut16(mat.data() + 0x154, 1);
  }
  const std::uint32_t sectors = static_cast<std::uint32_t>(out.size() / kIfoSector);
  IfoPut32(mat.data() + 0x01C, sectors - 1);
  // The last sector of the whole set counts the IFO twice, for the file and its backup copy, with
  // the menu VOB between them. Five IFO sectors and 100 menu sectors give 100 + 10 - 1 = 109.
  IfoPut32(mat.data() + 0x00C, GetMenuVobSectorCount() + 2 * sectors - 1);
  std::memcpy(out.data(), mat.data(), 1024);
  return out.size() <= kIfoBuildSize;
}

std::size_t CVmgIfo::Build(std::uint8_t* out, int firstPlayTitle) {
  IfoBytes& bytes = IfoBuildBuffer();
  if (out == nullptr || !BuildBytes(bytes, firstPlayTitle)) return 0;
  // The caller's buffer must hold kIfoBuildSize bytes, the largest size BuildBytes accepts; no
  // length is passed in to check against.
  std::memcpy(out, bytes.data(), bytes.size());
  return bytes.size();
}

std::size_t CVmgIfo::ReadBuilt(std::size_t offset, std::size_t length, std::uint8_t* out, int firstPlayTitle) {
  IfoBytes& bytes = IfoBuildBuffer();
  // The whole file is built anew for each read, so pieces fit together only if the model and
  // firstPlayTitle stay the same between calls.
  if (out == nullptr || !BuildBytes(bytes, firstPlayTitle) || offset >= bytes.size()) return 0;
  const std::size_t n = std::min(length, bytes.size() - offset);
  std::memcpy(out, bytes.data() + offset, n);
  return n;
}

std::uint32_t CVmgIfo::GetSectorCount(bool rebuilt, int firstPlayTitle) {
  if (!mat_) return 0;
  // The header stores the number of the last sector, hence the added one. The rebuilt size is
  // known only by laying the file out.
  if (!rebuilt) return IfoGet32(mat_->data() + 0x01C) + 1;
  IfoBytes& bytes = IfoBuildBuffer();
  return BuildBytes(bytes, firstPlayTitle) ? static_cast<std::uint32_t>(bytes.size() / kIfoSector) : 0;
}

bool CVmgIfo::RemoveMenus() {
  if (!mat_) return false;
  std::uint8_t* m = mat_->data();
  if (generatedMenu_) {
    // A generated menu lives in the model only: its cells and VOBUs go.
    menuDomain_.cells.Reset();
    menuDomain_.vobus.Reset();
    generatedMenu_ = false;
    IfoPut32(m + 0x0C0, 0);
    return true;
  }
  // Without a cell table, a VOBU table and a menu start there is no menu to remove, and nothing is
  // changed.
  if (IfoGet32(m + kMenuCadtPointer) == 0 || IfoGet32(m + kMenuVobuPointer) == 0 || IfoGet32(m + 0x0C0) == 0) return false;
  // With these pointers at zero, BuildBytes leaves the menu tables out. The last offset is spelled
  // as std::size_t because the braced list needs one common type.
  for (std::size_t at : {kMenuCadtPointer, kMenuPgciUtPointer, kMenuVobuPointer, std::size_t{0x0C0}}) IfoPut32(m + at, 0);
  std::memset(m + 0x100, 0, 0x10C - 0x100);
  std::memset(m + 0x154, 0, 0x15C - 0x154);
  menuDomain_.cells.Reset();
  menuDomain_.vobus.Reset();
  generatedMenu_ = false;
  return true;
}

// Only switches the mode. Call it after RemoveMenus has taken out the disc's menu, as RemoveMenus
// treats the menu as generated once this flag is set.
void CVmgIfo::EnableGeneratedMenu(int tvSystem) {
  tvSystem_ = tvSystem;
  generatedMenu_ = true;
}

bool CVmgIfo::ClearTitleSetMenuAttributes(int set) {
  // The set count in the management table and the number of attribute records are stored
  // separately; ClearMenuAttributes checks against the second.
  if (!mat_ || set < 1 || set > GetTitleSetCount()) return false;
  return attributes_.ClearMenuAttributes(set);
}

int CVmgIfo::GetTitleSetOfTitle(int title) const {
  const std::uint8_t* e = mat_ ? titles_.Entry(title) : nullptr;
  return e != nullptr ? e[6] : 0;
}

int CVmgIfo::GetTitleInSet(int title) const {
  const std::uint8_t* e = mat_ ? titles_.Entry(title) : nullptr;
  return e != nullptr ? e[7] : 0;
}

int CVmgIfo::GetAngleCount(int title) const {
  const std::uint8_t* e = mat_ ? titles_.Entry(title) : nullptr;
  // An unknown title counts as having one angle, while the set, title and chapter look-ups answer
  // 0.
  return e != nullptr ? e[1] : 1;
}

int CVmgIfo::GetChapterCount(int title) const {
  const std::uint8_t* e = mat_ ? titles_.Entry(title) : nullptr;
  return e != nullptr ? IfoGet16(e + 2) : 0;
}

std::uint8_t CVmgIfo::GetTitleType(int title) const {
  const std::uint8_t* e = mat_ ? titles_.Entry(title) : nullptr;
  return e != nullptr ? e[0] : 0x15;
}

// The reverse of GetTitleSetOfTitle and GetTitleInSet; 0 means no disc title matches.
int CVmgIfo::FindTitle(int set, int titleInSet) const {
  if (!mat_ || set < 1 || set > GetTitleSetCount()) return 0;
  for (int t = 1; t <= titles_.GetTitleCount(); ++t) {
    const std::uint8_t* e = titles_.Entry(t);
    if (e[6] == set && e[7] == titleInSet) return t;
  }
  return 0;
}

std::uint32_t CVmgIfo::GetTitleSetStart(int set) const {
  if (!mat_) return 0;
  for (int t = 1; t <= titles_.GetTitleCount(); ++t) {
    const std::uint8_t* e = titles_.Entry(t);
    // A set's start is known only through its titles, so a set that no title belongs to yields 0.
    if (e[6] == set) return IfoGet32(e + 8);
  }
  return 0;
}

std::uint32_t CVmgIfo::GetMenuVobSectorCount() const {
  if (!mat_ || (IfoGet32(mat_->data() + kMenuCadtPointer) == 0 && !generatedMenu_)) return 0;
  return menuDomain_.cells.GetWorkingSectorCount();
}

void CVmgIfo::FillColourTable(int b, std::uint8_t* colours) {
  std::memset(colours, 0, 64);
  if (b != 1) return;
  static const std::uint8_t kFirst[4][3] = {{0x1C, 0x76, 0xB8}, {0x69, 0x3E, 0xCA}, {0x46, 0x80, 0x80}, {0x5D, 0x47, 0x93}};
  for (int i = 0; i < 16; ++i) {
    // Each entry is four bytes, the first left at 0. Entry 1 fills bytes 5 to 7, and entries 4 to
    // 15 share one filler value.
    for (int k = 0; k < 3; ++k) colours[4 * i + 1 + k] = i < 4 ? kFirst[i][k] : 0x7F;
  }
}

std::uint32_t CVmgIfo::GetCellLastVobuStart(int b, int cell) {
  if (b != 1) return 1;
  const auto i = static_cast<std::size_t>(cell);
  return menuDomain_.vobus.FindLastVobuStart(menuDomain_.cells.GetSourceFirst(i), menuDomain_.cells.GetSourceLast(i));
}

int CVmgIfo::FillPreCommands(int b, std::uint8_t* out) {
  std::uint8_t* p = out;
  if (b == 0) {
    PutCommand(p, {0x71, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00});
    PutCommand(p, {0x30, 0x06, 0x00, 0x01, 0x00, 0xC0, 0x00, 0x00});
    return 2;
  }
  const int titles = titles_.GetTitleCount();
  if (b == 1) {
    if (menuDomain_.cells.GetCount() == 0) {
      PutCommand(p, {0x30, 0x01, 0, 0, 0, 0, 0, 0});
      return 1;
    }
    // One page for every six titles, and at least one: 13 titles make 3 pages. Twelve other
    // commands surround the page commands, so the cap of 116 keeps the total within the 128 a
    // chain can hold.
    const int pages = std::min(titles > 0 ? (titles - 1) / 6 + 1 : 1, 128 - 12);
    PutCommand(p, {0x71, 0xA0, 0x04, 0x04, 0x00, 0x01, 0x00, 0x00});
    PutCommand(p, {0x71, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00});
    PutCommand(p, {0x61, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00});
    PutCommand(p, {0x79, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x00});
    PutCommand(p, {0x74, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00});
    PutCommand(p, {0x61, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
    PutCommand(p, {0x77, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00});
    PutCommand(p, {0x73, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00});
    PutCommand(p, {0x75, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00});
    PutCommand(p, {0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    PutCommand(p, {0x76, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00});
    for (int page = 0; page < pages; ++page) {
      // Each page command carries its page number from 0 and the same number plus one, so page 2
      // holds 2 and 3.
      PutCommand(p, {0x20, 0xA6, 0x00, 0x01, 0x00, static_cast<std::uint8_t>(page), 0x00,
                     static_cast<std::uint8_t>(page + 1)});
    }
    PutCommand(p, {0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01});
    return 12 + pages;
  }
  if (b == 2) {
    // Two commands a title reach the limit of 128 at 64 titles, so later titles get none.
    const int n = std::min(titles, 64);
    if (n == 0) return 0;
    PutCommand(p, {0x61, 0x00, 0x00, 0x00, 0x00, 0x84, 0x00, 0x00});
    for (int k = 1; k <= n - 1; ++k) {
      PutCommand(p, {0x71, 0x00, 0x00, 0x01, 0x00, static_cast<std::uint8_t>(k), 0x00, 0x00});
      PutCommand(p, {0x30, 0x22, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(k + 1), 0x00, 0x01});
    }
    PutCommand(p, {0x20, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
    // One opening command, two for each title after the first and one closing command: 1 + 2 * (n
    // - 1) + 1.
    return 2 * n;
  }
  return 0;
}

int CVmgIfo::FillPostCommands(int b, std::uint8_t* out) {
  // Of the generated chains, only the menu itself has a post command.
  if (b != 1) return 0;
  std::uint8_t* p = out;
  PutCommand(p, {0x30, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  return 1;
}
