// CVrManager's editing: chapters marked for deletion, then the manager of a
// copy that holds only what is kept (cells, playlists, VOBs and still groups
// removed and renumbered, VOBs and groups packed from sector 0, references
// repaired, the provider entry added).

#include <algorithm>
#include <cstring>
#include <set>

#include "libs/copyengine/dvdvr/vr_manager.h"

namespace {

constexpr char kProviderName[] = "Brannock DVD-VR Format";
constexpr std::size_t kReferenceRecords[] = {0x44, 0x53};

bool IsNoRecord(const std::uint8_t* record) {
  return std::all_of(record, record + 15, [](std::uint8_t b) { return b == 0xFF; });
}
void ClearRecord(std::uint8_t* record) { std::memset(record, 0xFF, 15); }

// Bytes 134-141 of a program record: the thumbnail cell and its time.
constexpr std::size_t kProgramThumbnail = 134;
// Bytes 138-145 of a playlist search entry.
constexpr std::size_t kSearchThumbnail = 138;
constexpr std::uint16_t kNoThumbnail = 0xFFFF;

}  // namespace

int CVrManager::MarkCellDeleted(int n, int v) {
  if (n < 1 || n > kMaxCells || cellDeleted_[n] == static_cast<std::uint32_t>(v)) return 0;
  cellDeleted_[n] = static_cast<std::uint32_t>(v);
  if (v == 1)
    ++deletedCells_;
  else if (deletedCells_ > 0)
    --deletedCells_;
  return 1;
}

int CVrManager::MarkVobDeleted(int n, int v) {
  if (n < 1 || n > kMaxVobs || vobDeleted_[n] == static_cast<std::uint32_t>(v)) return 0;
  vobDeleted_[n] = static_cast<std::uint32_t>(v);
  if (v != 0)
    ++deletedVobs_;
  else if (deletedVobs_ > 0)
    --deletedVobs_;
  return 1;
}

int CVrManager::MarkGroupDeleted(int n, int v) {
  if (n < 1 || n > kMaxGroups || groupDeleted_[n] == static_cast<std::uint32_t>(v)) return 0;
  groupDeleted_[n] = static_cast<std::uint32_t>(v);
  if (v != 0)
    ++deletedGroups_;
  else if (deletedGroups_ > 0)
    --deletedGroups_;
  return 1;
}

int CVrManager::CountKeptCells(int n) const {
  int kept = 0;
  for (int i = 1; i <= n && i <= GetTotalCellCount(); ++i)
    if (i > kMaxCells || cellDeleted_[i] == 0) ++kept;
  return kept;
}

int CVrManager::DeleteChapter(int p, int c, int e, int /*flag*/) {
  // A cell without entry points is one chapter: its chapter 1 may still be
  // asked for once the entry points behind it went (a cell whose first entry
  // point lies at its start loses both when its chapter 2 goes).
  if (!IsValidEntryPoint(p, c, e) && !(e == 1 && IsValidCell(p, c) && GetEntryPointCount(p, c) == 0)) return 0;
  const CellRef ref = FindCell(p, c);
  if (!ref.cell) return 0;
  const int n = static_cast<int>(ref.index) + 1;
  const std::size_t count = ref.cell->entries.size();
  if (count <= 1) {
    const int v = ref.cell->Number();
    const bool still = ref.cell->IsStill();
    // The editing tables end at 1,998 cells, 999 VOBs and 999 groups.
    if (n > kMaxCells || v < 1 || v > (still ? kMaxGroups : kMaxVobs)) return 0;
    MarkCellDeleted(n, 1);
    if (still)
      MarkGroupDeleted(v, 1);
    else
      MarkVobDeleted(v, 1);
    return 1;
  }
  if (e == 1) return 1;  // the cell keeps its first entry point and its start
  return DeleteEntryPoint(p, c, e, 0);
}

int CVrManager::RemoveEntryPoint(VrCell& cell, std::size_t k) {
  if (cell.entries.empty()) return 0;
  if (k >= cell.entries.size()) return 0;
  const bool firstAtStart = cell.entries.size() == 2 && cell.EntryValue(cell.entries[0]) == cell.StartField();
  if (cell.entries.size() == 1 || (k == 1 && firstAtStart)) {
    cell.entries.clear();
    return 1;
  }
  cell.entries.erase(cell.entries.begin() + static_cast<std::ptrdiff_t>(k));
  return 1;
}

int CVrManager::DeleteEntryPoint(int p, int c, int e, int serialize) {
  const CellRef ref = FindCell(p, c);
  if (!ref.cell || e < 1 || static_cast<std::size_t>(e) > ref.cell->entries.size()) return 0;
  // The chain's cell offsets follow from the records' sizes when written.
  RemoveEntryPoint(const_cast<VrCell&>(*ref.cell), static_cast<std::size_t>(e - 1));
  if (serialize) AddProviderEntry();
  return 1;
}

// Removes the marked cells of a chain in one pass: the programs lose them
// from their cell counts, a thumbnail on a removed cell is cleared and one
// behind removed cells moves down, programs left without cells go.
void CVrManager::RemoveCellSet(VrProgramChain& chain, const std::vector<bool>& removed) {
  std::vector<std::size_t> removedBefore(chain.cells.size() + 1, 0);  // removed cells among the first i
  for (std::size_t i = 0; i < chain.cells.size(); ++i) removedBefore[i + 1] = removedBefore[i] + (removed[i] ? 1 : 0);
  std::size_t start = 0;
  for (auto& program : chain.programs) {
    const std::size_t cells = static_cast<std::size_t>(VrProgramChain::ProgramCells(program));
    const std::size_t from = std::min(start, chain.cells.size()), to = std::min(start + cells, chain.cells.size());
    VrProgramChain::SetProgramCells(program, static_cast<int>(cells - (removedBefore[to] - removedBefore[from])));
    start += cells;
    const std::uint16_t thumbnail = VrGet16(program.data() + kProgramThumbnail);
    if (thumbnail == kNoThumbnail || thumbnail == 0 || thumbnail > chain.cells.size()) continue;
    if (removed[thumbnail - 1u])
      std::memset(program.data() + kProgramThumbnail, 0xFF, 8);
    else
      VrPut16(program.data() + kProgramThumbnail, static_cast<std::uint32_t>(thumbnail - removedBefore[thumbnail]));
  }
  chain.programs.erase(std::remove_if(chain.programs.begin(), chain.programs.end(),
                                      [](const auto& p) { return VrProgramChain::ProgramCells(p) == 0; }),
                       chain.programs.end());
  std::vector<VrCell> kept;
  kept.reserve(chain.cells.size() - removedBefore.back());
  for (std::size_t i = 0; i < chain.cells.size(); ++i)
    if (!removed[i]) kept.push_back(std::move(chain.cells[i]));
  chain.cells = std::move(kept);
}

void CVrManager::RemovePlaylistCells(std::size_t a) {
  VrProgramChain& playlist = playlists_->chains[a];
  const int number = static_cast<int>(a) + 1;
  // The cells of the playlist that show a deleted cell of the main chain: the
  // same VOB or group number and the same type byte.
  std::set<std::pair<int, int>> deleted;
  for (int j = std::min(GetTotalCellCount(), kMaxCells); j >= 1; --j) {
    if (cellDeleted_[static_cast<std::size_t>(j)] == 0) continue;
    const VrCell& cell = chain_->cells[static_cast<std::size_t>(j - 1)];
    deleted.emplace(cell.Number(), cell.Type());
  }
  if (deleted.empty()) return;
  std::vector<bool> removed(playlist.cells.size(), false);
  std::size_t left = playlist.cells.size();
  // From the last cell to the first, so that a cell's number is the same
  // before and after the removals behind it.
  for (std::size_t k = playlist.cells.size(); k >= 1; --k) {
    const VrCell& cell = playlist.cells[k - 1];
    if (deleted.count({cell.Number(), cell.Type()}) == 0) continue;
    removed[k - 1] = true;
    --left;
    for (std::size_t at : kReferenceRecords) {
      std::uint8_t* record = header_.data() + at;
      if (IsNoRecord(record) || record[0] != number) continue;
      const std::size_t cellNumber = VrGet16(record + 2);
      if (record[1] != 0 || left < cellNumber || k == cellNumber)
        ClearRecord(record);
      else if (k < cellNumber)
        VrPut16(record + 2, static_cast<std::uint32_t>(cellNumber - 1));
    }
    if (!search_) continue;
    for (auto& entry : search_->entries) {
      const std::uint16_t thumbnail = VrGet16(entry.data() + kSearchThumbnail);
      if (entry[2] != number || thumbnail == kNoThumbnail) continue;
      if (k == thumbnail)
        std::memset(entry.data() + kSearchThumbnail, 0xFF, 8);
      else if (k < thumbnail)
        VrPut16(entry.data() + kSearchThumbnail, thumbnail - 1u);
    }
  }
  RemoveCellSet(playlist, removed);
}

void CVrManager::RefreshPlaylist(std::size_t a) {
  if (!playlists_ || a >= playlists_->chains.size() || !playlists_->chains[a].cells.empty()) return;
  // An empty playlist goes with its search entry; later playlists move down,
  // and so do the header's references to them.
  const int number = static_cast<int>(a) + 1;
  playlists_->chains.erase(playlists_->chains.begin() + static_cast<std::ptrdiff_t>(a));
  if (search_ && !search_->entries.empty()) {
    // One entry per playlist: the one naming it, or the one at its place.
    auto& entries = search_->entries;
    auto entry = std::find_if(entries.begin(), entries.end(), [number](const auto& e) { return e[2] == number; });
    if (entry == entries.end()) entry = entries.begin() + static_cast<std::ptrdiff_t>(std::min(a, entries.size() - 1));
    entries.erase(entry);
    for (auto& e : entries)
      if (e[2] > number) --e[2];
    search_->head[3] = static_cast<std::uint8_t>(playlists_->chains.size());
  }
  for (std::size_t at : kReferenceRecords) {
    std::uint8_t* record = header_.data() + at;
    if (IsNoRecord(record) || record[0] == 0) continue;
    if (record[0] == number)
      ClearRecord(record);
    else if (record[0] > number)
      --record[0];
  }
}

void CVrManager::RefreshPlaylistTable() {
  if (!playlists_ || !playlists_->chains.empty()) return;
  playlists_.reset();
  if (search_) {
    search_->entries.clear();
    search_->head[3] = 0;
  }
}

void CVrManager::CompactMovieVobs() {
  if (!movie_ || !movie_->hasFileInfo) return;
  auto& vobs = movie_->vobs;
  deletedVobs_ = std::min(deletedVobs_, static_cast<int>(vobs.size()));
  std::vector<VrVobRecord> kept;
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < vobs.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (vobDeleted_[static_cast<std::size_t>(number)] != 0) {
      vobMap_[static_cast<std::size_t>(number)] = 0;
      continue;
    }
    kept.push_back(std::move(vobs[i]));
    vobMap_[static_cast<std::size_t>(number)] = static_cast<int>(kept.size());
    kept.back().SetStartAddress(static_cast<std::uint32_t>(address));
    address += kept.back().SectorCount();
  }
  vobs = std::move(kept);
  std::set<int> used;
  for (const auto& v : vobs) used.insert(v.StreamNumber());
  for (int s = static_cast<int>(movie_->streams.size()); s >= 1; --s) {
    if (used.count(s) != 0) continue;
    movie_->streams.erase(movie_->streams.begin() + (s - 1));
    for (auto& v : vobs)
      if (v.StreamNumber() > s) v.SetStreamNumber(v.StreamNumber() - 1);
  }
  if (vobs.empty() || movie_->streams.empty()) {
    vobs.clear();
    movie_->streams.clear();
    movie_->hasFileInfo = false;
    movie_->head[2] = movie_->head[3] = 0;
  }
}

void CVrManager::CompactStillGroups() {
  if (!still_ || !still_->hasStillInfo) return;
  auto& groups = still_->groups;
  deletedGroups_ = std::min(deletedGroups_, static_cast<int>(groups.size()));
  std::vector<VrStillGroup> kept;
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::size_t number = i + 1;
    if (groupDeleted_[number] != 0) {
      groupMap_[number] = 0;
      continue;
    }
    kept.push_back(std::move(groups[i]));
    groupMap_[number] = static_cast<int>(kept.size());
    kept.back().SetStartAddress(static_cast<std::uint32_t>(address));
    address += kept.back().SectorCount();
  }
  groups = std::move(kept);
  std::set<int> used;
  for (const auto& g : groups) used.insert(g.StreamNumber());
  for (int s = static_cast<int>(still_->streams.size()); s >= 1; --s) {
    if (used.count(s) != 0) continue;
    still_->streams.erase(still_->streams.begin() + (s - 1));
    for (auto& g : groups)
      if (g.StreamNumber() > s) g.SetStreamNumber(g.StreamNumber() - 1);
  }
  if (groups.empty() || still_->streams.empty()) {
    groups.clear();
    still_->streams.clear();
    still_->audioAttributes.clear();
    still_->audio.clear();
    still_->hasStillInfo = still_->hasAudioInfo = false;
    std::fill(still_->head.begin(), still_->head.begin() + 4, 0);
  }
}

void CVrManager::RepairMainReferences() {
  for (std::size_t at : kReferenceRecords) {
    std::uint8_t* record = header_.data() + at;
    if (IsNoRecord(record)) continue;
    if (record[0] != 0) {
      if (!playlists_ || playlists_->chains.size() < record[0]) ClearRecord(record);
      continue;
    }
    const int cell = VrGet16(record + 2);
    if (record[1] > GetProgramCount() || cell > GetTotalCellCount() || IsCellDeleted(cell))
      ClearRecord(record);
    else
      VrPut16(record + 2, static_cast<std::uint32_t>(CountKeptCells(cell)));
  }
}

void CVrManager::RenumberCells(VrProgramChain& chain) const {
  for (auto& cell : chain.cells) {
    const std::size_t n = static_cast<std::size_t>(cell.Number());
    if (cell.IsStill()) {
      if (n >= 1 && n <= kMaxGroups) cell.SetNumber(groupMap_[n]);
    } else if (n >= 1 && n <= kMaxVobs) {
      cell.SetNumber(vobMap_[n]);
    }
  }
}

void CVrManager::SetPlaylistKinds() {
  if (!search_ || !playlists_) return;
  for (auto& entry : search_->entries) {
    const std::size_t number = entry[2];
    if (number < 1 || number > playlists_->chains.size()) continue;
    const auto& cells = playlists_->chains[number - 1].cells;
    if (cells.empty()) continue;
    const bool still = std::any_of(cells.begin(), cells.end(), [](const VrCell& c) { return c.IsStill(); });
    const bool movie = std::any_of(cells.begin(), cells.end(), [](const VrCell& c) { return !c.IsStill(); });
    entry[1] = movie && still ? 32 : still ? 16 : 0;
  }
}

void CVrManager::ApplyCellDeletions() {
  auto& chain = *chain_;
  std::size_t start = 0;
  for (auto& program : chain.programs) {
    const std::size_t cells = static_cast<std::size_t>(VrProgramChain::ProgramCells(program));
    int deleted = 0;
    for (std::size_t i = start; i < start + cells && i < chain.cells.size(); ++i)
      if (IsCellDeleted(static_cast<int>(i) + 1)) ++deleted;
    VrProgramChain::SetProgramCells(program, static_cast<int>(cells) - deleted);
    start += cells;
    const std::uint16_t thumbnail = VrGet16(program.data() + kProgramThumbnail);
    if (thumbnail == kNoThumbnail) continue;
    if (IsCellDeleted(thumbnail))
      std::memset(program.data() + kProgramThumbnail, 0xFF, 8);
    else
      VrPut16(program.data() + kProgramThumbnail, static_cast<std::uint32_t>(CountKeptCells(thumbnail)));
  }
  chain.programs.erase(std::remove_if(chain.programs.begin(), chain.programs.end(),
                                      [](const auto& p) { return VrProgramChain::ProgramCells(p) == 0; }),
                       chain.programs.end());
  std::vector<VrCell> kept;
  kept.reserve(chain.cells.size());
  for (std::size_t i = 0; i < chain.cells.size(); ++i)
    if (!IsCellDeleted(static_cast<int>(i) + 1)) kept.push_back(std::move(chain.cells[i]));
  chain.cells = std::move(kept);
}

int CVrManager::ApplyDeletions(int recomputeOffsets) {
  if (!chain_) return 0;
  // The editing tables end at 1,998 cells, 999 VOBs and 999 groups.
  if (GetTotalCellCount() > kMaxCells || GetMovieVobCount() > kMaxVobs || GetStillGroupCount() > kMaxGroups) return 0;
  // A VOB or group stays while a kept cell of the main chain still shows it.
  for (int n = 1; n <= GetTotalCellCount(); ++n) {
    if (IsCellDeleted(n)) continue;
    const VrCell& cell = chain_->cells[static_cast<std::size_t>(n - 1)];
    if (cell.IsStill())
      MarkGroupDeleted(cell.Number(), 0);
    else
      MarkVobDeleted(cell.Number(), 0);
  }
  if (playlists_) {
    for (std::size_t a = playlists_->chains.size(); a >= 1; --a) {
      RemovePlaylistCells(a - 1);
      RefreshPlaylist(a - 1);
    }
    RefreshPlaylistTable();
  }
  CompactMovieVobs();
  CompactStillGroups();
  RepairMainReferences();
  if (playlists_) {
    for (std::size_t a = playlists_->chains.size(); a >= 1; --a) {
      RenumberCells(playlists_->chains[a - 1]);
      RefreshPlaylist(a - 1);
    }
    RefreshPlaylistTable();
    SetPlaylistKinds();
  }
  ApplyCellDeletions();
  RenumberCells(*chain_);
  (void)recomputeOffsets;  // cell offsets always follow from the records when written
  AddProviderEntry();
  return 1;
}

int CVrManager::AddProviderEntry() {
  if (!manufacturer_) {
    manufacturer_ = std::make_unique<VrManufacturerTable>();
    VrMakerEntry entry;
    std::memcpy(entry.name.data(), kProviderName, sizeof kProviderName - 1);
    std::memcpy(manufacturer_->head.data() + 6, entry.name.data(), entry.name.size());
    const std::time_t now = clock_();
    std::tm local{};
    localtime_r(&now, &local);
    entry.dateTime = VrPackDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                    local.tm_sec);
    manufacturer_->entries.push_back(entry);
  }
  RecomputeAddresses();
  Serialize();
  return 1;
}
