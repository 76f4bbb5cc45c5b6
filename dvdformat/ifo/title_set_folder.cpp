/*
 * Builds the VMG IFO of a disc from the title-set IFO files in a folder and answers questions
 * about the resulting title numbering and sector layout. BuildVmg comes first: it loads the sets,
 * the optional tt.ifo block and the management table that the other methods read. It also hands
 * itself to the table builders, which take their counts, types and sector starts from it. Sets and
 * titles count from 1. File sizes are looked up on each call, so the layout follows the folder as
 * it is at that moment.
 */
#include "dvdformat/ifo/title_set_folder.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "dvdformat/ifo/ifo_bytes.h"
#include "dvdformat/ifo/pgc.h"
#include "dvdformat/ifo/vts_ifo.h"

namespace {

// Twelve characters. The terminating zero is neither written to the file nor compared.
constexpr char kTitleInfoId[] = "TEMP_TT_INFO";
// An IFO file is read whole; anything larger is not one.
constexpr std::uint64_t kMaxIfoFile = 8u << 20;

// The file named by the lower-case `pattern`, in lower case or, when only
// that exists, in upper case (a collection folder's files are upper case).
std::string FileName(const std::string& folder, const char* pattern, int number, int part) {
  char name[64];
  // A pattern may use only the number; printf ignores the surplus part.
  std::snprintf(name, sizeof name, pattern, number, part);
  const std::string lower = folder + name;
  struct stat st {};
  if (::stat(lower.c_str(), &st) == 0) return lower;
  for (char* c = name; *c != 0; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  const std::string upper = folder + name;
  // When neither name exists the lower-case one is returned, and the caller finds the file absent
  // on opening it.
  return ::stat(upper.c_str(), &st) == 0 ? upper : lower;
}

// The file's size, or -1 when it cannot be opened.
long long FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // A file that exists but cannot be read counts as absent too, which is why it is opened and not
  // just examined.
  std::ifstream probe(path, std::ios::binary);
  return probe ? static_cast<long long>(st.st_size) : -1;
}

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* bytes) {
  const long long size = FileSize(path);
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxIfoFile) return false;
  std::ifstream in(path, std::ios::binary);
  bytes->resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes->data()), size);
  return in.gcount() == size;
}

// The first-play chain of a synthesised VMG and its fixed menu table.
void AppendFixedMenuTable(IfoBytes& out) {
  const std::size_t start = IfoGrow(out, 32);
  std::uint8_t* p = out.data() + start;
  IfoPut16(p, 1);
  // Last-byte offsets: the table is 32 + 252 = 284 bytes, so 283, and the unit starts 16 bytes in,
  // so 267.
  IfoPut32(p + 4, 283);
  p[8] = 0xFF, p[9] = 0xFF, p[11] = 0x80;
  IfoPut32(p + 12, 16);
  IfoPut16(p + 16, 1);
  IfoPut32(p + 20, 267);
  p[24] = 0x82;
  IfoPut32(p + 28, 16);
  const std::size_t pgc = IfoGrow(out, 252);
  // Growing the buffer can move it, so the chain is addressed through a fresh pointer and p is no
  // longer used.
  std::uint8_t* g = out.data() + pgc;
  g[7] = 0xC0;
  // The command table follows the 236-byte header directly. It holds one pre-command, so its last
  // byte is 8 + 8 - 1 = 15 and the chain ends at 236 + 16 = 252.
  IfoPut16(g + 0xE4, 0x00EC);
  IfoPut16(g + 0xEC, 1);
  IfoPut16(g + 0xF2, 15);
  g[0xF4] = 0x30;
  g[0xF5] = 0x01;
}

}  // namespace

CTitleSetFolder::CTitleSetFolder() = default;
CTitleSetFolder::~CTitleSetFolder() = default;

// Null for a number outside the list. A set that failed to load in a spread build still gives an
// empty object, not null.
CVtsIfo* CTitleSetFolder::Set(int set) const {
  return set >= 1 && set <= static_cast<int>(sets_.size()) ? sets_[set - 1].get() : nullptr;
}

// Returns the size of the VMG in bytes, or 0 when nothing was built. The buffer must have room for
// kVmgBufferSize bytes. State from an earlier build is dropped at once, so a failed call does not
// bring the old sets back.
std::size_t CTitleSetFolder::BuildVmg(const std::string& folder, std::uint8_t* out, bool compact) {
  folder_ = folder;
  if (folder_.empty() || folder_.back() != '/') folder_ += '/';
  sets_.clear();
  fileNumbers_.clear();
  titleInfo_.clear();
  titleInfoValid_ = false;
  if (out == nullptr) return 0;

  int candidates = 0;
  for (int nn = 1; nn <= 99; ++nn) {
    // Keeps the highest number found, so a gap in the numbering does not end the search.
    if (FileSize(FileName(folder_, "vts_%02u_0.ifo", nn, 0)) >= 0) candidates = nn;
  }
  if (candidates == 0) return 0;
  int loaded = 0;
  for (int nn = 1; nn <= candidates; ++nn) {
    std::vector<std::uint8_t> bytes;
    auto vts = std::make_unique<CVtsIfo>();
    const bool ok = ReadWhole(FileName(folder_, "vts_%02u_0.ifo", nn, 0), &bytes) &&
                    vts->Parse(bytes.data(), bytes.size(), true);
    // Compact skips a file that is absent or does not parse, and later sets move up: files 1 and 3
    // become sets 1 and 2. Otherwise an empty set with file number 0 holds the place, so that set
    // and file numbers stay equal.
    if (compact) {
      if (!ok) continue;
      sets_.push_back(std::move(vts));
      fileNumbers_.push_back(nn);
    } else {
      sets_.push_back(ok ? std::move(vts) : std::make_unique<CVtsIfo>());
      fileNumbers_.push_back(ok ? nn : 0);
    }
    loaded += ok ? 1 : 0;
  }
  if (loaded == 0) {
    sets_.clear();
    fileNumbers_.clear();
    return 0;
  }

  // The side file: identifier, then the whole block, or nothing is taken.
  std::vector<std::uint8_t> side;
  if (ReadWhole(folder_ + "tt.ifo", &side) && side.size() >= 12 + kTitleInfoSize &&
      strncasecmp(reinterpret_cast<const char*>(side.data()), kTitleInfoId, 12) == 0) {
    titleInfo_.assign(side.begin() + 12, side.begin() + 12 + static_cast<long>(kTitleInfoSize));
    titleInfoValid_ = true;
  }

  // The management table is assembled apart from the output because GetTitleSetStart reads it
  // while the tables are being built. It is copied to the front only once complete.
  mat_.fill(0);
  std::memcpy(mat_.data(), "DVDVIDEO-VMG", 12);
  std::memcpy(mat_.data() + 0x040, "BRANNOCK", 8);
  mat_[0x020] = 0x00;
  mat_[0x021] = 0x10;
  IfoPut16(mat_.data() + 0x026, 1);
  IfoPut16(mat_.data() + 0x028, 1);
  mat_[0x02A] = 1;
  IfoPut16(mat_.data() + 0x03E, static_cast<std::uint32_t>(sets_.size()));
  IfoPut32(mat_.data() + 0x084, 1024);
  IfoPut32(mat_.data() + 0x080, 1023 + 252);
  IfoPut32(mat_.data() + 0x0C4, 1);

  // The first 1024 bytes are kept for the management table. The first-play chain then lands at
  // 1024, the offset recorded at 0x084.
  IfoBytes vmg(1024, 0);
  CPgc::WriteJumpTitle(vmg, 1);
  vmg.resize(kIfoSector, 0);
  // Rounds up to a whole sector and adds nothing when already on one: 2049 bytes become 4096, 2048
  // stay.
  auto nextSector = [&] { vmg.resize((vmg.size() + kIfoSector - 1) / kIfoSector * kIfoSector, 0); };
  CTtSrpt::Build(vmg, *this);
  nextSector();
  // Taken before the table is appended, while the size still marks where the table will start.
  IfoPut32(mat_.data() + 0x0C8, static_cast<std::uint32_t>(vmg.size() / kIfoSector));
  AppendFixedMenuTable(vmg);
  nextSector();
  IfoPut32(mat_.data() + 0x0D0, static_cast<std::uint32_t>(vmg.size() / kIfoSector));
  CVtsAtrt::Build(vmg, *this);
  nextSector();
  const std::uint32_t sectors = static_cast<std::uint32_t>(vmg.size() / kIfoSector);
  IfoPut32(mat_.data() + 0x01C, sectors - 1);
  // For an IFO of 5 sectors the last sector is 4, and with the backup behind it the VMG ends at 9.
  IfoPut32(mat_.data() + 0x00C, 2 * sectors - 1);
  // The title set starts depend on 0x00C: the search pointers again.
  IfoBytes titles;
  CTtSrpt::Build(titles, *this);
  // The second table overwrites the first in place at sector 1, so it must not reach beyond that
  // sector.
  if (vmg.size() > kVmgBufferSize || titles.size() > kIfoSector) return 0;
  std::memcpy(vmg.data() + kIfoSector, titles.data(), titles.size());
  std::memcpy(vmg.data(), mat_.data(), 1024);
  std::memcpy(out, vmg.data(), vmg.size());
  return vmg.size();
}

int CTitleSetFolder::GetTitleSetNumber(int set) const {
  return set >= 1 && set <= static_cast<int>(fileNumbers_.size()) ? fileNumbers_[set - 1] : 0;
}

bool CTitleSetFolder::GetTitleInfo(std::uint8_t* out) const {
  if (!titleInfoValid_ || out == nullptr) return false;
  std::memcpy(out, titleInfo_.data(), kTitleInfoSize);
  return true;
}

// Stores the block in tt.ifo under the folder of the last BuildVmg. A VMG already built does not
// change; BuildVmg has to run again to take the new types and angles.
bool CTitleSetFolder::SetTitleInfo(const std::uint8_t* info) {
  if (info == nullptr) return false;
  std::ofstream file(folder_ + "tt.ifo", std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(kTitleInfoId, 12);
  file.write(reinterpret_cast<const char*>(info), kTitleInfoSize);
  file.close();
  // Closing flushes the stream, so a write that fails only then is caught here, before the copy in
  // memory is replaced.
  if (!file) return false;
  titleInfo_.assign(info, info + kTitleInfoSize);
  titleInfoValid_ = true;
  return true;
}

std::uint32_t CTitleSetFolder::FileSectors(int set, const char* pattern, int part) const {
  const int number = GetTitleSetNumber(set);
  // An empty place in a spread build has no files, so it takes up no sectors.
  if (number == 0) return 0;
  const long long size = FileSize(FileName(folder_, pattern, number, part));
  return size <= 0 ? 0 : static_cast<std::uint32_t>((size + kIfoSector - 1) / kIfoSector);
}

std::uint32_t CTitleSetFolder::GetIfoSectorCount(int set) const { return FileSectors(set, "vts_%02u_0.ifo", 0); }
std::uint32_t CTitleSetFolder::GetMenuVobSectorCount(int set) const { return FileSectors(set, "vts_%02u_0.vob", 0); }
std::uint32_t CTitleSetFolder::GetTitleVobSectorCount(int set) const {
  std::uint32_t sectors = 0;
  // Absent parts add 0, and a gap does not end the sum.
  for (int part = 1; part <= 9; ++part) sectors += FileSectors(set, "vts_%02u_%01d.vob", part);
  return sectors;
}
std::uint32_t CTitleSetFolder::GetTitleSetSectorCount(int set) const {
  // The IFO counts twice, for itself and for the backup at the end of the set.
  return 2 * GetIfoSectorCount(set) + GetMenuVobSectorCount(set) + GetTitleVobSectorCount(set);
}

int CTitleSetFolder::GetTitleCount() {
  int titles = 0;
  for (const auto& set : sets_) titles += set->GetTitleCount();
  return titles;
}

int CTitleSetFolder::GetDiscTitle(int set, int title) {
  int before = 0;
  for (int s = 1; s < set && s <= static_cast<int>(sets_.size()); ++s) before += sets_[s - 1]->GetTitleCount();
  return before + title;
}

int CTitleSetFolder::GetTitleInSet(int discTitle) {
  int left = discTitle;
  for (const auto& set : sets_) {
    // With sets of two titles and one, disc title 3 leaves 1 after the first set and matches in
    // the second. The lower bound keeps 0 and negative numbers from matching the first set.
    if (left >= 1 && left <= set->GetTitleCount()) return left;
    left -= set->GetTitleCount();
  }
  return discTitle;
}

int CTitleSetFolder::GetTitleSetOfTitle(int discTitle) {
  int left = discTitle;
  for (std::size_t s = 0; s < sets_.size(); ++s) {
    if (left >= 1 && left <= sets_[s]->GetTitleCount()) return static_cast<int>(s) + 1;
    left -= sets_[s]->GetTitleCount();
  }
  // A title outside the disc falls to set 1, while GetTitleInSet returns its number unchanged.
  return 1;
}

int CTitleSetFolder::GetSetTitleCount(int set) {
  const CVtsIfo* vts = Set(set);
  return vts != nullptr ? vts->GetTitleCount() : 0;
}

int CTitleSetFolder::GetSetChapterTotal(int set) {
  const CVtsIfo* vts = Set(set);
  return vts != nullptr ? vts->GetChapterTotal() : 0;
}

int CTitleSetFolder::GetChapterCount(int discTitle) {
  const CVtsIfo* vts = Set(GetTitleSetOfTitle(discTitle));
  return vts != nullptr ? vts->GetChapterCount(GetTitleInSet(discTitle)) : 0;
}

// A record whose first byte is 0 counts as absent, and the callers then use type 0x14 and one
// angle. The pointer leads into titleInfo_, so it does not outlast the next BuildVmg or
// SetTitleInfo.
const std::uint8_t* CTitleSetFolder::Record(int discTitle) const {
  if (!titleInfoValid_ || discTitle < 1 || discTitle > 99) return nullptr;
  const std::uint8_t* record = titleInfo_.data() + kRecordSize * static_cast<std::size_t>(discTitle - 1);
  return record[0] != 0 ? record : nullptr;
}

std::uint8_t CTitleSetFolder::GetTitleType(int discTitle) {
  const std::uint8_t* record = Record(discTitle);
  return record != nullptr ? record[1] : 0x14;
}

int CTitleSetFolder::GetAngleCount(int discTitle) {
  const std::uint8_t* record = Record(discTitle);
  return record != nullptr ? record[6] : 1;
}

std::uint32_t CTitleSetFolder::GetTitleSetStart(int set) {
  // The field at 0x00C holds the VMG's last sector, so set 1 starts one later. BuildVmg must have
  // filled it before this result means anything.
  std::uint32_t start = IfoGet32(mat_.data() + 0x00C) + 1;
  for (int s = 1; s < set; ++s) start += GetTitleSetSectorCount(s);
  return start;
}

std::uint32_t CTitleSetFolder::GetTitleSetLastSector(int set) {
  return GetTitleSetStart(set) + GetTitleSetSectorCount(set) - 1;
}

std::uint32_t CTitleSetFolder::GetTitleSetBeforeIfo(int set) {
  const std::uint32_t start = GetTitleSetStart(set);
  return start == 0 ? 0 : start - GetIfoSectorCount(set);
}

void CTitleSetFolder::GetTitleSetAttributes(int set, std::uint8_t* attributes768) {
  const CVtsIfo* vts = Set(set);
  if (vts != nullptr) vts->GetAttributes(attributes768);
  else std::memset(attributes768, 0, 768);
}
