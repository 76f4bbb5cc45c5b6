/*
 * Keeps a manager file in memory as a header and separate tables, answers queries on them and
 * writes them back. Parse or CopyFrom fills the tables. FindCell turns a program and cell number
 * into a cell, whose VOB or group number then leads into the movie or still table. For writing,
 * RecomputeAddresses first brings the header's offsets in line with the current table sizes, then
 * Serialize lays the tables out in the same order and pads the result. A zero offset in the header
 * keeps the text or manufacturer table out of the size and the output.
 */
#include "libs/copyengine/dvdvr/vr_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kIdentifier[] = "DVD_RTR_VMG0";

std::uint32_t HeaderWord(const std::array<std::uint8_t, 512>& h, std::size_t at) { return VrGet32(h.data() + at); }

// The text rules of a written manager: with secondary texts in use an empty
// secondary text repeats the primary one; without, a secondary text is cleared.
void ApplyTextRule(std::uint8_t* text, int characterSet) {
  if (characterSet != 0 && text[64] == 0) std::memcpy(text + 64, text, 64);
  if (characterSet == 0 && text[64] != 0) std::memset(text + 64, 0, 64);
}

}  // namespace

int VrSystemLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // The first variable that is set and not empty decides alone: LC_ALL=en_US with LANG=ja_JP
    // gives 1033.
    const char* value = std::getenv(name);
    if (value != nullptr && *value != 0) return std::strncmp(value, "ja", 2) == 0 ? kVrJapaneseLanguage : 1033;
  }
  return 1033;
}

CVrManager::CVrManager()
    : language_(VrSystemLanguage()),
      clock_([] { return std::time(nullptr); }),
      cellDeleted_(kMaxCells + 1, 0),
      vobDeleted_(kMaxVobs + 1, 0),
      groupDeleted_(kMaxGroups + 1, 0),
      vobMap_(kMaxVobs + 1, 0),
      groupMap_(kMaxCells + 1, 0) {}

CVrManager::~CVrManager() { Clear(); }

// Leaves the deletion marks, maps and counts alone, as well as the language and clock, so a
// manager that is parsed or copied into again still carries its earlier marks.
void CVrManager::Clear() {
  header_.fill(0);
  search_.reset();
  movie_.reset();
  still_.reset();
  chain_.reset();
  playlists_.reset();
  text_.reset();
  manufacturer_.reset();
  image_.clear();
  image_.shrink_to_fit();
  characterSet_ = 0;
  hasTextTable_ = false;
}

int CVrManager::Parse(const std::uint8_t* data, std::size_t size) {
  Clear();
  if (data == nullptr || size < header_.size() || std::memcmp(data, kIdentifier, 12) != 0 || data[12] != 0) return 0;
  std::memcpy(header_.data(), data, header_.size());
  characterSet_ = header_[0x43];

  // Every table must lie inside the file; a manager with one outside is refused whole.
  auto fail = [this] {
    Clear();
    return 0;
  };
  search_ = std::make_unique<VrPlaylistSearchTable>();
  movie_ = std::make_unique<VrMovieFileTable>();
  still_ = std::make_unique<VrStillFileTable>();
  chain_ = std::make_unique<VrProgramChain>();
  // The search table directly follows the 512-byte header; the other three are found through
  // header offsets. All four are required, and the search table's count is needed below to read
  // the playlists.
  if (!search_->Read(data, size, 512) || !movie_->Read(data, size, HeaderWord(header_, 0x100)) ||
      !still_->Read(data, size, HeaderWord(header_, 0x104)) || !chain_->Read(data, size, HeaderWord(header_, 0x130)))
    return fail();
  if (search_->PlaylistCount() != 0) {
    playlists_ = std::make_unique<VrPlaylistTable>();
    if (!playlists_->Read(data, size, HeaderWord(header_, 0x134), search_->PlaylistCount())) return fail();
  }
  // A zero offset means the file has no such table; the same holds for the manufacturer table at
  // 0x164.
  if (HeaderWord(header_, 0x160) != 0) {
    text_ = std::make_unique<VrTextTable>();
    if (!text_->Read(data, size, HeaderWord(header_, 0x160))) return fail();
  }
  if (HeaderWord(header_, 0x164) != 0) {
    manufacturer_ = std::make_unique<VrManufacturerTable>();
    if (!manufacturer_->Read(data, size, HeaderWord(header_, 0x164))) return fail();
  }
  hasTextTable_ = text_ != nullptr;
  return 1;
}

// The serialized image and the deletion marks are not taken over, so GetFileImage stays empty
// until Serialize runs. Without the self check, Clear would empty the source before it is copied.
void CVrManager::CopyFrom(const CVrManager& other) {
  if (&other == this) return;
  Clear();
  header_ = other.header_;
  auto copy = [](const auto& from) {
    using T = typename std::decay_t<decltype(from)>::element_type;
    return from ? std::make_unique<T>(*from) : nullptr;
  };
  search_ = copy(other.search_);
  movie_ = copy(other.movie_);
  still_ = copy(other.still_);
  chain_ = copy(other.chain_);
  playlists_ = copy(other.playlists_);
  text_ = copy(other.text_);
  manufacturer_ = copy(other.manufacturer_);
  characterSet_ = other.characterSet_;
  hasTextTable_ = other.hasTextTable_;
}

int CVrManager::GetProgramCount() const { return chain_ ? static_cast<int>(chain_->programs.size()) : -1; }
int CVrManager::GetTotalCellCount() const { return chain_ ? static_cast<int>(chain_->cells.size()) : 0; }
int CVrManager::GetPlaylistCount() const { return search_ ? search_->PlaylistCount() : -1; }
int CVrManager::GetFormatVersion() const { return VrGet16(header_.data() + 0x20); }
int CVrManager::GetStillDisplayTime() const { return header_[0x42]; }

bool CVrManager::HasStills() const { return still_ && still_->hasStillInfo && !still_->groups.empty(); }

int CVrManager::GetMovieVobCount() const {
  return movie_ && movie_->hasFileInfo ? static_cast<int>(movie_->vobs.size()) : 0;
}
int CVrManager::GetStillGroupCount() const {
  return still_ && still_->hasStillInfo ? static_cast<int>(still_->groups.size()) : 0;
}

// Accepts 0, the whole chain, but not playlist numbers, so IsValidCell and IsValidEntryPoint
// refuse a playlist's cells although FindCell can find them.
bool CVrManager::IsValidProgram(int p) const {
  return chain_ && ((movie_ && movie_->hasFileInfo) || still_) && p >= 0 && p <= GetProgramCount();
}

bool CVrManager::IsValidCell(int p, int c) const { return IsValidProgram(p) && c >= 1 && c <= GetCellCount(p); }

bool CVrManager::IsValidEntryPoint(int p, int c, int e) const {
  return IsValidCell(p, c) && e >= 0 && e <= GetEntryPointCount(p, c);
}

// With P = 3 programs, p = 5 gives index 1, the second playlist. Testing P < 0 covers a manager
// without a chain, whose program count is -1.
const VrProgramChain* CVrManager::PlaylistChain(int p) const {
  const int P = GetProgramCount();
  if (!playlists_ || P < 0 || p <= P) return nullptr;
  const std::size_t index = static_cast<std::size_t>(p - P - 1);
  return index < playlists_->chains.size() ? &playlists_->chains[index] : nullptr;
}

VrProgramChain* CVrManager::PlaylistChain(int p) {
  return const_cast<VrProgramChain*>(static_cast<const CVrManager*>(this)->PlaylistChain(p));
}

int CVrManager::GetCellCount(int p) const {
  if (!chain_) return -1;
  if (p == 0) return static_cast<int>(chain_->cells.size());
  if (p >= 1 && p <= GetProgramCount()) return VrProgramChain::ProgramCells(chain_->programs[p - 1]);
  if (const VrProgramChain* playlist = PlaylistChain(p)) return static_cast<int>(playlist->cells.size());
  return -1;
}

// Programs take their cells from the chain in turn, so with programs of 2, 3 and 1 cells the
// answer for p = 3 is 5.
int CVrManager::CellsBefore(int p) const {
  int cells = 0;
  for (int i = 1; i < p && i <= GetProgramCount(); ++i) cells += VrProgramChain::ProgramCells(chain_->programs[i - 1]);
  return cells;
}

// Gives a reference with a null cell when the numbers lead nowhere. With programs of 2 and 3
// cells, p = 2 and c = 3 give index 2 + 2 = 4. The pointers lead into the tables themselves, so
// they hold only until the chain's cells are changed or cleared.
CVrManager::CellRef CVrManager::FindCell(int p, int c) const {
  CellRef ref;
  if (!chain_ || c < 1) return ref;
  const VrProgramChain* chain = chain_.get();
  std::size_t index = static_cast<std::size_t>(c - 1);
  if (p >= 1 && p <= GetProgramCount()) {
    if (c > VrProgramChain::ProgramCells(chain_->programs[p - 1])) return ref;
    index += static_cast<std::size_t>(CellsBefore(p));
  } else if (p != 0) {
    chain = PlaylistChain(p);
    if (chain == nullptr) return ref;
  }
  // The programs' own cell counts can add up to more than the chain holds, so the index is checked
  // against the cells actually there.
  if (index >= chain->cells.size()) return ref;
  ref.chain = chain;
  ref.index = index;
  ref.cell = &chain->cells[index];
  return ref;
}

int CVrManager::GetEntryPointCount(int p, int c) const {
  const CellRef ref = FindCell(p, c);
  return ref.cell ? static_cast<int>(ref.cell->entries.size()) : 0;
}

int CVrManager::IsProgramProtected(int p) const {
  if (!chain_ || p < 1 || p > GetProgramCount()) return 0;
  return (chain_->programs[p - 1][1] & 0x80) != 0 ? 1 : 0;
}

// 3 is a protected program, whatever its cells are; 2 has movie and still cells, 1 only still and
// 0 only movie cells. A program without cells also answers 0, and playlists answer -1.
int CVrManager::GetProgramKind(int p) const {
  if (!IsValidProgram(p)) return -1;
  if (IsProgramProtected(p)) return 3;
  bool movie = false, still = false;
  const int cells = GetCellCount(p);
  for (int c = 1; c <= cells; ++c) {
    const CellRef ref = FindCell(p, c);
    if (!ref.cell) break;
    (ref.cell->IsStill() ? still : movie) = true;
  }
  return movie && still ? 2 : still ? 1 : 0;
}

int CVrManager::GetProgramText(int p, char* buffer, std::size_t size) const {
  if (!chain_ || buffer == nullptr || p < 1 || p > GetProgramCount()) return 0;
  const std::uint8_t* text = chain_->programs[p - 1].data() + 4;
  const std::uint8_t* secondary = text + 64;
  if (characterSet_ != 0 && language_ == kVrJapaneseLanguage && secondary[0] != 0) text = secondary;
  const std::size_t length = strnlen(reinterpret_cast<const char*>(text), 64);
  // Text is never cut short: the buffer needs length + 1 bytes, up to 65 for a full field, or the
  // call fails and leaves the buffer untouched.
  if (length >= size) return 0;
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
  return 1;
}

bool CVrManager::FillCellInfo(const VrCell& cell, VrCellInfo* info) const {
  VrCellInfo out;
  out.vobNumber = cell.Number();
  out.isStill = cell.IsStill() ? 1 : 0;
  out.startTime = cell.StartField();
  out.endTime = cell.EndField();
  const std::size_t index = static_cast<std::size_t>(out.vobNumber) - 1;
  // A number of 0 has wrapped index around to a huge value, so this has to return before index is
  // used.
  if (out.vobNumber < 1) return false;
  if (cell.IsStill()) {
    if (index >= static_cast<std::size_t>(GetStillGroupCount())) return false;
    const VrStillGroup& group = still_->groups[index];
    out.vobStartSector = group.StartAddress();
    out.vobEndSector = out.vobStartSector + static_cast<std::int64_t>(group.SectorCount());
  } else {
    if (index >= static_cast<std::size_t>(GetMovieVobCount())) return false;
    const VrVobRecord& vob = movie_->vobs[index];
    out.vobStartSector = vob.StartAddress();
    out.vobEndSector = out.vobStartSector + static_cast<std::int64_t>(vob.SectorCount());
  }
  if (info) *info = out;
  return true;
}

bool CVrManager::GetCellInfoByNumber(int n, VrCellInfo* info) const {
  if (!chain_ || n < 1 || n > GetTotalCellCount()) return false;
  return FillCellInfo(chain_->cells[n - 1], info);
}

bool CVrManager::GetCellInfo(int p, int c, VrCellInfo* info) const {
  const CellRef ref = FindCell(p, c);
  return ref.cell && FillCellInfo(*ref.cell, info);
}

bool CVrManager::GetProgramTimes(int p, std::int64_t* start, std::int64_t* end) const {
  if (!start || !end || !movie_ || !movie_->hasFileInfo) return false;
  *start = *end = 0;
  if (p == 0 || p > GetProgramCount()) return true;
  VrCellInfo first, last;
  if (!GetCellInfo(p, 1, &first) || !GetCellInfo(p, GetCellCount(p), &last)) return false;
  *start = first.startTime;
  *end = last.endTime;
  return true;
}

// The addresses are those of the whole VOBs or groups behind the first and last cell, not of the
// part the cells play. Unlike GetProgramTimes, this resolves playlists too.
bool CVrManager::GetProgramAddresses(int p, std::int64_t* start, std::int64_t* end) const {
  if (!start || !end) return false;
  *start = *end = 0;
  if (p == 0) return true;
  VrCellInfo first, last;
  if (!GetCellInfo(p, 1, &first) || !GetCellInfo(p, GetCellCount(p), &last)) return false;
  *start = first.vobStartSector;
  *end = last.vobEndSector;
  return true;
}

bool CVrManager::GetMovieVobInfo(int v, VrVobInfo* info) const {
  if (!info || v < 1 || v > GetMovieVobCount()) return false;
  const VrVobRecord& vob = movie_->vobs[static_cast<std::size_t>(v - 1)];
  info->startTime = vob.StartTime();
  info->endTime = vob.EndTime();
  info->startSector = vob.StartAddress();
  info->endSector = info->startSector + static_cast<std::int64_t>(vob.SectorCount());
  // Stream numbers count from 1; one outside the table leaves the attributes 0 without failing the
  // call.
  const std::size_t stream = static_cast<std::size_t>(vob.StreamNumber());
  info->videoAttributes = stream >= 1 && stream <= movie_->streams.size() ? VrGet16(movie_->streams[stream - 1].data()) : 0;
  return true;
}

bool CVrManager::GetStillGroupInfo(int g, VrGroupInfo* info) const {
  if (!info || g < 1 || g > GetStillGroupCount()) return false;
  const VrStillGroup& group = still_->groups[static_cast<std::size_t>(g - 1)];
  info->startSector = group.StartAddress();
  info->endSector = info->startSector + static_cast<std::int64_t>(group.SectorCount());
  // With a display time of 5 and 10 pictures this is 90,000 * 5 * 10 = 4,500,000.
  info->playTime = kVrClock * GetStillDisplayTime() * group.PictureCount();
  return true;
}

bool CVrManager::GetEntryPointTimes(int p, int c, int e, std::int64_t* start, std::int64_t* end) const {
  const CellRef ref = FindCell(p, c);
  if (!ref.cell || !start || !end || e < 0) return false;
  const VrCell& cell = *ref.cell;
  const int count = static_cast<int>(cell.entries.size());
  if (e > count) return false;
  // A cell with no entry points, or with a single one, is treated as one stretch over the whole
  // cell, so the value of a lone entry point is not used. With two or more, e = 0 is refused.
  const bool whole = count == 0 || (count == 1 && e <= 1);
  if (!whole && e == 0) return false;
  auto value = [&cell](int k) { return std::int64_t{cell.EntryValue(cell.entries[static_cast<std::size_t>(k - 1)])}; };
  // A movie entry point runs up to the next one and the last to the cell's end: values 1000 and
  // 5000 in a cell ending at 9000 give 1000-5000 and 5000-9000.
  if (!cell.IsStill()) {
    if (whole) {
      *start = cell.StartField();
      *end = cell.EndField();
    } else {
      *start = value(e);
      *end = e == count ? std::int64_t{cell.EndField()} : value(e + 1);
    }
    return true;
  }
  // A still cell's fields are picture numbers from 1, not times, and each picture lasts one unit.
  // For a display time of 5, unit is 450,000, so a whole cell of pictures 1 to 4 in a group of 10
  // runs from 0 to 1,800,000.
  const std::int64_t unit = kVrClock * GetStillDisplayTime();
  const std::size_t group = static_cast<std::size_t>(cell.Number()) - 1;
  const std::int64_t pictures =
      cell.Number() >= 1 && group < static_cast<std::size_t>(GetStillGroupCount()) ? still_->groups[group].PictureCount() : 0;
  if (whole) {
    *start = unit * (std::int64_t{cell.StartField()} - 1);
    *end = unit * std::min<std::int64_t>(cell.EndField(), pictures);
  } else {
    *start = unit * (value(e) - 1);
    *end = unit * (e == count ? std::int64_t{cell.EndField()} : std::min<std::int64_t>(value(e + 1), pictures));
  }
  return true;
}

// n counts through the whole main chain, not within p, which is only checked for range. 0 is the
// answer for still cells and unresolved streams but can also be a coding read from the table.
int CVrManager::GetCellAudioCoding(int p, int n) const {
  if (p < 1 || p > GetProgramCount() || n < 1 || n > GetTotalCellCount()) return 0;
  const VrCell& cell = chain_->cells[static_cast<std::size_t>(n - 1)];
  if (cell.IsStill() || cell.Number() < 1 || cell.Number() > GetMovieVobCount()) return 0;
  const std::size_t stream = static_cast<std::size_t>(movie_->vobs[static_cast<std::size_t>(cell.Number() - 1)].StreamNumber());
  if (stream < 1 || stream > movie_->streams.size()) return 0;
  return (movie_->streams[stream - 1][4] >> 5) & 7;
}

bool CVrManager::GetTitleStreams(int p, VrTitleStreams* streams) const {
  if (!streams || p < 1 || p > GetProgramCount()) return false;
  const CellRef ref = FindCell(p, 1);
  if (!ref.cell) return false;
  *streams = VrTitleStreams{};
  const int number = ref.cell->Number();
  if (!ref.cell->IsStill()) {
    if (!movie_ || number < 1 || number > GetMovieVobCount()) return false;
    const std::size_t entry = static_cast<std::size_t>(movie_->vobs[static_cast<std::size_t>(number - 1)].StreamNumber());
    if (entry < 1 || entry > movie_->streams.size()) return false;
    const std::array<std::uint8_t, 60>& stream = movie_->streams[entry - 1];
    streams->videoAttributes = static_cast<int>(VrGet16(stream.data()));
    // A VOB carries two audio streams and one subpicture stream at most;
    // their coding is bits 7-5 of the first byte of each 3-byte audio
    // attribute (bytes 4 and 7), as GetCellAudioCoding reads it.
    streams->audioCount = std::min<int>(stream[2], 2);
    // Both codings are filled whatever audioCount says, so a caller has to go by the count.
    streams->audioCoding[0] = (stream[4] >> 5) & 7;
    streams->audioCoding[1] = (stream[7] >> 5) & 7;
    streams->subPictureCount = std::min<int>(stream[3], 1);
    return true;
  }
  streams->still = true;
  if (!still_ || number < 1 || number > GetStillGroupCount()) return false;
  const VrStillGroup& group = still_->groups[static_cast<std::size_t>(number - 1)];
  if (group.pictures.empty() || group.pictures[0].empty()) return true;  // no picture: no stream
  const int kind = group.pictures[0][0];
  // Kind 1: the pictures' own audio; 2: after-recorded audio; 3: both.
  const std::size_t entry = group.general[1];
  const int ownWord = entry >= 1 && entry <= still_->streams.size() ? static_cast<int>(VrGet16(still_->streams[entry - 1].data() + 2)) : 0;
  const int afterWord = still_->audioAttributes.empty() ? 0 : still_->audioAttributes.front();
  // Appending through audioCount puts the pictures' own audio first for kind 3 and the
  // after-recorded audio in slot 0 for kind 2. The coding here is two bits wide: 0x4000 gives 2.
  if (kind == 1 || kind == 3) streams->audioCoding[streams->audioCount++] = (ownWord >> 13) & 3;
  if (kind == 2 || kind == 3) streams->audioCoding[streams->audioCount++] = (afterWord >> 13) & 3;
  streams->subPictureCount = kind & 1;
  return true;
}

// Works with chain-wide numbers: after a program of 2 cells, one of 3 cells compares cells 4 and 5
// with cell 3. A still cell reads as 0, so mixing stills with movie cells of a non-zero coding
// counts as varying.
bool CVrManager::AudioCodingVaries(int p) const {
  if (p < 1 || p > GetProgramCount()) return false;
  const int first = CellsBefore(p) + 1;
  const int cells = GetCellCount(p);
  for (int n = first + 1; n < first + cells; ++n) {
    if (GetCellAudioCoding(p, n) != GetCellAudioCoding(p, first)) return true;
  }
  return false;
}

namespace {

// ComputeFileSize, RecomputeAddresses and WriteImage all ask this, so size, offsets and content
// agree on whether the playlist table is there. The upper limit also keeps the count within the
// single byte WriteImage stores it in.
bool WritesPlaylists(const VrPlaylistSearchTable* search, const VrPlaylistTable* playlists) {
  return search && playlists && search->Count() >= 1 && search->Count() <= 254;
}

}  // namespace

// Gives the size before sector padding. Its conditions have to match those of WriteImage, or the
// size and the bytes written drift apart.
std::size_t CVrManager::ComputeFileSize() const {
  std::size_t size = header_.size();
  if (search_) size += search_->Size();
  if (movie_) size += movie_->Size();
  if (still_) size += still_->Size();
  if (chain_) size += chain_->Size();
  if (WritesPlaylists(search_.get(), playlists_.get())) size += playlists_->Size();
  if (text_ && HeaderWord(header_, 0x160) != 0) size += text_->Size();
  if (manufacturer_ && HeaderWord(header_, 0x164) != 0) size += manufacturer_->Size();
  return size;
}

// Each offset builds on the one put before it, so the order of the calls matters. With sizes of
// 100, 1000 and 200 for the search, movie and still tables, the movie table lands at 612, the
// still table at 1612 and the main chain at 1812.
void CVrManager::RecomputeAddresses() {
  auto put = [this](std::size_t at, std::size_t value) { VrPut32(header_.data() + at, static_cast<std::uint32_t>(value)); };
  const std::size_t searchSize = search_ ? search_->Size() : 0;
  const std::size_t chainSize = chain_ ? chain_->Size() : 0;
  const bool playlists = WritesPlaylists(search_.get(), playlists_.get());
  const std::size_t playlistSize = playlists ? playlists_->Size() : 0;
  // The offset of the last byte is stored rather than the size, hence the - 1 here and in the
  // table heads.
  put(0x0C, ComputeFileSize() - 1);
  put(0x100, 512 + searchSize);
  put(0x104, HeaderWord(header_, 0x100) + (movie_ ? movie_->Size() : 0));
  put(0x130, HeaderWord(header_, 0x104) + (still_ ? still_->Size() : 0));
  // 0 marks a playlist table that is not written, and afterChains below relies on it.
  put(0x134, playlists ? HeaderWord(header_, 0x130) + chainSize : 0);
  if (search_) VrPut32(search_->head.data() + 4, static_cast<std::uint32_t>(search_->Size() - 1));
  put(0x1C, 511 + searchSize);
  if (movie_) VrPut32(movie_->head.data() + 4, static_cast<std::uint32_t>(movie_->Size() - 1));
  if (still_) VrPut32(still_->head.data() + 4, static_cast<std::uint32_t>(still_->Size() - 1));
  if (playlists_) VrPut32(playlists_->head.data() + 2, static_cast<std::uint32_t>(playlists_->Size() - 1));
  const std::size_t afterChains = HeaderWord(header_, 0x134) != 0 ? HeaderWord(header_, 0x134) + playlistSize
                                                                   : HeaderWord(header_, 0x130) + chainSize;
  put(0x160, text_ ? afterChains : 0);
  if (manufacturer_) {
    VrPut32(manufacturer_->head.data() + 2, static_cast<std::uint32_t>(manufacturer_->Size() - 1));
    put(0x164, text_ ? HeaderWord(header_, 0x160) + text_->Size() : afterChains);
  } else {
    put(0x164, 0);
  }
}

// Changes the tables in memory; running it again changes nothing more. The 16-bit field cleared at
// 132 follows the program's two texts (4 + 128); a search entry's texts start at 8, which puts the
// field at 136.
void CVrManager::ApplyTextRules() {
  auto chainTexts = [this](VrProgramChain& chain) {
    for (auto& program : chain.programs) {
      ApplyTextRule(program.data() + 4, characterSet_);
      if (!hasTextTable_) VrPut16(program.data() + 132, 0);
    }
    for (auto& cell : chain.cells)
      for (auto& entry : cell.entries)
        if (entry.type >= 0x40) ApplyTextRule(entry.text.data(), characterSet_);
  };
  if (search_) {
    for (auto& entry : search_->entries) {
      ApplyTextRule(entry.data() + 8, characterSet_);
      if (!hasTextTable_) VrPut16(entry.data() + 136, 0);
    }
  }
  if (chain_) chainTexts(*chain_);
  if (playlists_)
    for (auto& playlist : playlists_->chains) chainTexts(playlist);
}

// The tables have to follow in the order RecomputeAddresses assumed, because the header's offsets
// are written as they stand.
std::size_t CVrManager::WriteImage(VrBytes& out) {
  ApplyTextRules();
  const std::size_t at = out.size();
  VrAppend(out, header_);
  if (search_) search_->Write(out);
  if (movie_) movie_->Write(out);
  if (still_) still_->Write(out);
  if (chain_) chain_->Write(out);
  if (WritesPlaylists(search_.get(), playlists_.get())) {
    // A position is kept, not a pointer, because appending the table may reallocate out.
    const std::size_t table = out.size();
    playlists_->Write(out);
    out[table + 1] = static_cast<std::uint8_t>(search_->Count());
  }
  if (text_ && HeaderWord(header_, 0x160) != 0) text_->Write(out);
  if (manufacturer_ && HeaderWord(header_, 0x164) != 0) manufacturer_->Write(out);
  return out.size() - at;
}

// Rounds up to whole sectors: 5,000 bytes become 6,144, the rest zeros. Table sizes must not have
// changed since the last RecomputeAddresses. The old image stays in place until the new one is
// complete.
int CVrManager::Serialize() {
  const std::size_t size = ComputeFileSize();
  const std::size_t rounded = (size + kVrSector - 1) / kVrSector * kVrSector;
  VrBytes image;
  image.reserve(rounded);
  WriteImage(image);
  image.resize(rounded, 0);
  image_ = std::move(image);
  return 1;
}
