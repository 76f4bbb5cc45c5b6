/*
 * Holds the reconnect logic from the missing list to the library update. Entries come from the
 * full check or AddMissingItem; locating one runs BeginLocate, then a search that leaves its
 * result in m_match and m_matchOffset, then ApplyMatch, which stores the path and tries the
 * remaining missing entries against the learnt rules. AutoLocate repeats that sequence with one
 * shared m_walk. m_current ties these steps together, because ApplyMatch writes to whichever entry
 * it names. The library keeps its old paths until Commit or PrepareRemoval, and the searches
 * depend on this since they read the original paths from it.
 */
#include "browser/dialogs/reconnect/media_reconnector.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "imaging/core/stream.h"
#include "platform/win/drive_model.h"
#include "platform/win/trace_file.h"
#include "library/helpers/library_host.h"
#include "library/items/media_item.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_table.h"

namespace fs = std::filesystem;

namespace {

constexpr int kThumbnailSide = 96;

// Tests existence only, so a folder passes as well as a file, and a link passes when its target
// exists. An empty path counts as not existing.
bool PathExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because tolower is undefined for a negative char, which bytes above 127
    // become where char is signed.
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// The file name of a stored path (either separator).
std::string FileNameOf(const std::string& path) {
  // A path without a separator is returned whole, and one that ends in a separator gives an empty
  // name, which LocateOnFixedDrives refuses to search for.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds a slash only when the folder does not already end in a separator, so a root "/" and "a.jpg"
// give "/a.jpg" rather than "//a.jpg".
std::string JoinReconnectPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

}  // namespace

// The drives are read once, here; a drive mounted later is not searched unless SetSearchRoots
// names it.
CMediaReconnector::CMediaReconnector(CMediaLibrary& library) : m_library(library), m_roots(FixedDriveRoots()) {}

std::vector<std::string> CMediaReconnector::FixedDriveRoots() {
  std::vector<std::string> roots;
  const CDriveModel model;
  for (const DriveInfo& drive : model.GetDrives()) {
    if (drive.type == DRIVE_FIXED) roots.push_back(drive.mountPoint);
  }
  return roots;
}

// ---- the list ------------------------------------------------------------------------------

int CMediaReconnector::FindMissingItems(const CheckStep& step) {
  // Without a media table the size is 0, so the check reports nothing missing unless entries were
  // already added. Entries are appended to the list, which is not cleared first.
  const CMediaTable* table = m_library.GetMediaTable();
  const int size = table != nullptr ? table->GetCount() : 0;
  for (int index = 0; index < size; ++index) {
    if (table->GetRecord(index) != nullptr && m_library.GetLinkState(index) != kLinkOffline) {
      const std::string* path = m_library.GetMediaPath(index);
      if (path == nullptr || !PathExists(*path)) AddMissingItem(index);
    }
    // The step runs for empty and offline records too, so progress covers the whole table.
    // Cancelling keeps the entries found so far.
    if (step && !step(index, size)) return -1;
  }
  return m_entries.empty() ? 1 : 0;
}

// Duplicates are not filtered: adding an id twice makes two entries.
void CMediaReconnector::AddMissingItem(std::int32_t id) { m_entries.push_back(ReconnectEntry{id, 1, {}}); }

int CMediaReconnector::GetMatchedCount() const {
  return static_cast<int>(
      std::count_if(m_entries.begin(), m_entries.end(), [](const ReconnectEntry& entry) { return entry.state == 0; }));
}

std::string CMediaReconnector::GetOriginalPath(int entry) const {
  if (entry < 0 || entry >= GetEntryCount()) return {};
  // The path is looked up on each call, so after a successful rename in Commit this returns the
  // new path.
  const std::string* path = m_library.GetMediaPath(m_entries[static_cast<std::size_t>(entry)].mediaId);
  return path != nullptr ? *path : std::string();
}

std::vector<std::int32_t> CMediaReconnector::GetEntryIds() const {
  std::vector<std::int32_t> ids;
  for (const ReconnectEntry& entry : m_entries) ids.push_back(entry.mediaId);
  return ids;
}

// ---- locating --------------------------------------------------------------------------------

bool CMediaReconnector::BeginLocate(int entry) {
  // The search state is replaced even when the entry has no path, so an old match cannot be
  // applied by mistake; m_current changes only on success.
  m_original = GetOriginalPath(entry);
  m_match.clear();
  m_matchOffset = 0;
  if (m_original.empty()) return false;
  m_current = entry;
  return true;
}

void CMediaReconnector::StartWalk() {
  std::vector<std::string> names;
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (m_entries[static_cast<std::size_t>(i)].state == 1) names.push_back(FileNameOf(GetOriginalPath(i)));
  }
  // The searched name is added separately because its entry may already be matched and so be left
  // out by the loop above.
  names.push_back(FileNameOf(m_original));
  m_walk.Start(m_roots, names);
}

// The caller keeps the checked count between calls, so files already rejected are not tested again
// as the walk adds more. On success the count stays on the file taken.
bool CMediaReconnector::TakeKeptMatch(std::size_t& checked) {
  const std::string originalName = FileNameOf(m_original);
  const std::vector<std::string>& files = m_walk.Found(originalName);
  for (; checked < files.size(); ++checked) {
    const std::string& path = files[checked];
    const std::string name = FileNameOf(path);
    // The name must occur in the original path with its case, and be the
    // original file name without regard to case.
    const std::size_t occurs = m_original.find(name);
    if (occurs == std::string::npos || !EqualNoCase(name, originalName) || !PathExists(path)) continue;
    m_match = path;
    // The offset marks where the name starts in the original path: for "/old/trip/a.jpg" it is 10.
    // AddPathRule splits the path there.
    m_matchOffset = occurs;
    return true;
  }
  return false;
}

// Alternates between testing the files the walk has kept and letting the walk take its next step,
// until a match, a cancel or the end of the walk.
bool CMediaReconnector::LocateOnFixedDrives(const ProgressCallback& progress) {
  m_level = 0;
  m_lastPercent = 0;
  m_cancelled = false;
  if (m_original.empty() || FileNameOf(m_original).empty()) return false;
  // Within a run the walk goes on where the previous media's search left
  // it; a search of its own starts one and lets it go at the end.
  const bool ownWalk = !m_inRun;
  // A walk collects files only for the names it was started with, so a shared walk that does not
  // want this name has to be started again.
  if (ownWalk || !m_walk.IsStarted() || !m_walk.Wants(FileNameOf(m_original))) StartWalk();
  const auto beforeFolder = [&](int level, int index, int count) {
    // The level is capped at 5 so that ProgressPercent's level share does not exceed the whole;
    // the walk itself is not limited by this.
    m_level = std::min(level, kMaximumLevel);
    const int percent = ProgressPercent(m_current, GetEntryCount(), m_level, index, count, m_lastPercent);
    m_lastPercent = percent;
    return !progress || progress(percent);
  };
  bool found = false;
  std::size_t checked = 0;
  for (;;) {
    // Kept files are tested before the walk moves, so a file seen during an earlier entry's search
    // is found without listing another folder.
    if (TakeKeptMatch(checked)) {
      found = true;
      break;
    }
    const CLocateWalk::Step step = m_walk.Next(beforeFolder);
    if (step == CLocateWalk::Step::kCancelled) {
      m_cancelled = true;
      break;
    }
    if (step == CLocateWalk::Step::kFinished) break;
  }
  if (ownWalk) m_walk.Reset();
  return found;
}

int CMediaReconnector::ProgressPercent(int entryIndex, int entryCount, int level, int folderIndex, int folderCount,
                                       int lastPercent) {
  // Each entry has its share of the bar, halving from one entry to the
  // next; within it the deeper levels and the folders of a level move the
  // bar on. It never goes back and never shows 100 before the end.
  const int n = std::max(entryCount, 1);
  // Dividing by this sum stretches the halving shares to fill the bar. With two entries it is
  // 0.75: the first runs from 0 to 66, the second from about 66.7 to 100.
  const double whole = 1.0 - std::pow(0.5, n);
  const double start = (1.0 - std::pow(0.5, entryIndex)) / whole * 100.0;
  const int end = static_cast<int>((1.0 - std::pow(0.5, entryIndex + 1)) / whole * 100.0);
  const double folders = std::max(folderCount, 1);
  // The first quotient is an integer division: 0 below level 5 and 1 at level 5, where the sum
  // passes the entry's end and is cut to it. Below that, folder 5 of 10 on level 2 adds 0.5 * 2 /
  // 5 * 100 = 20, so the second of two entries shows 86.
  const double h = (level / kMaximumLevel) * 100 + start +
                   static_cast<double>(folderIndex) / folders * level / kMaximumLevel * 100.0;
  const int truncated = static_cast<int>(h);
  int percent = std::min(end, truncated);
  if (!(percent > start)) percent = static_cast<int>(start);
  if (percent >= 99) percent = 99;
  if (percent < lastPercent) percent = lastPercent;
  return percent;
}

// A match ends the search at once, so `next` then holds only the sub-folders sorted before it.
// Without a match m_match and m_matchOffset stay as they were.
int CMediaReconnector::SearchFolder(const std::string& folder, std::vector<std::string>* next) {
  if (m_original.empty()) return -1;
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be opened gives no names and so -1; an error part way ends the listing,
  // and the names read until then are still searched.
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // The order of a directory's entries is the file system's: sorted, the
  // search finds the same file whatever the file system.
  std::sort(names.begin(), names.end());
  const std::string originalName = FileNameOf(m_original);
  for (std::size_t index = 0; index < names.size(); ++index) {
    const std::string& name = names[index];
    const std::string path = JoinReconnectPath(folder, name);
    std::error_code statusError;
    // No symbolic link is followed: a link's target is searched where it
    // really lies.
    const fs::file_status status = fs::symlink_status(path, statusError);
    if (statusError) continue;
    const std::size_t occurs = m_original.find(name);
    if (occurs != std::string::npos && fs::is_regular_file(status) && EqualNoCase(name, originalName) &&
        PathExists(path)) {
      m_match = path;
      m_matchOffset = occurs;
      return static_cast<int>(index);
    }
    if (next != nullptr && fs::is_directory(status)) next->push_back(path);
  }
  return -1;
}

// Splits the original at the offset and looks for the same tail in the match. "/old/trip/a.jpg" at
// 10 and "/mnt/new/trip/a.jpg" give the rule "/old/trip/" -> "/mnt/new/trip/", which also resolves
// "/old/trip/sub/b.jpg". At offset 0 the whole original path must occur in the match: "/old/a.jpg"
// found in "/mnt/old/a.jpg" gives an empty old prefix and "/mnt" as the new one.
void CMediaReconnector::AddPathRule(const std::string& original, const std::string& match, std::size_t offset) {
  if (offset > original.size()) return;
  const std::string rest = original.substr(offset);
  if (rest.empty()) return;
  const std::size_t found = match.find(rest);
  if (found == std::string::npos) return;
  m_rules.push_back(ReconnectPathRule{original.substr(0, offset), match.substr(0, found)});
}

int CMediaReconnector::ApplyMatch() {
  if (m_current < 0 || m_current >= GetEntryCount()) return GetMatchedCount();
  ReconnectEntry& entry = m_entries[static_cast<std::size_t>(m_current)];
  // An empty match clears the stored path but leaves the state alone, which is why Commit tests
  // the path as well as the state.
  entry.matchedPath = m_match;
  if (!m_match.empty()) SetMatched(entry, m_match);
  AddPathRule(m_original, m_match, m_matchOffset);
  return RematchAll();
}

std::string CMediaReconnector::ApplyPathRules(const std::string& path) const {
  for (const ReconnectPathRule& rule : m_rules) {
    const std::size_t length = rule.oldPrefix.size();
    // The prefix is compared without case, but the rest of the path is carried over unchanged.
    // Rules are tried in the order learnt, and one whose candidate does not exist gives way to the
    // next.
    if (path.size() < length || !EqualNoCase(path.substr(0, length), rule.oldPrefix)) continue;
    std::string candidate = rule.newPrefix + path.substr(length);
    if (PathExists(candidate)) return candidate;
  }
  return {};
}

int CMediaReconnector::RematchAll() {
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    ReconnectEntry& entry = m_entries[i];
    // Matched entries are skipped, so a new rule does not replace a path already chosen.
    if (entry.state != 1) continue;
    const std::string candidate = ApplyPathRules(GetOriginalPath(static_cast<int>(i)));
    if (candidate.empty()) continue;
    SetMatched(entry, candidate);
  }
  return GetMatchedCount();
}

void CMediaReconnector::SetMatched(ReconnectEntry& entry, const std::string& path) const {
  entry.state = 0;
  entry.matchedPath = path;
  const std::int32_t holder = m_library.FindMedia(path);
  // The entry's own record may be the one found for the path; that is no conflict and is noted as
  // -1.
  entry.heldBy = holder >= 0 && holder != RecordIndexOf(entry.mediaId) ? holder : -1;
}

// The search includes `from` itself, so a caller moving on must pass the current index plus one.
int CMediaReconnector::FindNextMissing(int from) const {
  for (int i = std::max(from, 0); i < GetEntryCount(); ++i) {
    if (m_entries[static_cast<std::size_t>(i)].state == 1) return i;
  }
  return -1;
}

// Visits the missing entries in list order, applying each match before looking for the next, so
// entries resolved by a new rule need no search. The dialog's current entry is put back at the
// end.
bool CMediaReconnector::AutoLocate(const ProgressCallback& progress, const std::function<void(int)>& onEntry) {
  const int remembered = m_current;
  int index = 0;
  bool finished = true;
  // Every missing media of the run shares one walk, let go at the end.
  struct CRun {
    CMediaReconnector& self;
    explicit CRun(CMediaReconnector& reconnector) : self(reconnector) {
      self.m_walk.Reset();
      self.m_inRun = true;
    }
    ~CRun() {
      self.m_inRun = false;
      self.m_walk.Reset();
    }
    CRun(const CRun&) = delete;
    CRun& operator=(const CRun&) = delete;
  } run(*this);
  while (index >= 0 && index < GetEntryCount()) {
    m_current = index;
    if (!BeginLocate(index)) break;
    // The run starts at entry 0 whatever its state, so a first entry already matched must be
    // passed over here.
    if (m_entries[static_cast<std::size_t>(index)].state == 1) {
      const bool found = LocateOnFixedDrives(progress);
      if (found) ApplyMatch();
      if (m_cancelled) {
        finished = false;
        break;
      }
    }
    index = FindNextMissing(index + 1);
    if (index >= 0 && onEntry) onEntry(index);
  }
  // The bar is completed after a cancel too, and the callback's answer is ignored.
  if (progress) progress(100);
  m_current = remembered;
  return finished;
}

// ---- committing ------------------------------------------------------------------------------

int CMediaReconnector::RefreshItemInfo(std::int32_t id) {
  std::unique_ptr<CMediaItem> item = m_library.CreateItem(id);
  if (!item) return 1;
  {
    // The inner block closes the stream before the thumbnail is made from the same file.
    CWin32FileStream stream(item->GetPath(), 0);
    if (stream.GetHandle() < 0 || !item->m_info.ReadFileTimes(stream)) return 1;
  }
  CMediaFileInfo* stored = m_library.GetFileInfo(id);
  if (stored == nullptr) return 1;
  // The comparison must come before the copies below, which overwrite the stored time.
  const bool changed = !(stored->m_modified == item->m_info.m_modified);
  stored->m_size = item->m_info.m_size;
  stored->m_created = item->m_info.m_created;
  stored->m_modified = item->m_info.m_modified;
  m_library.SetModified();
  if (!changed) return 0;
  try {
    item->MakeThumbnail(kThumbnailSide, kThumbnailSide, 0, 0, 0, 0);
  } catch (const std::exception& failure) {
    // The record keeps the new dates; the old thumbnail stays.
    WriteTrace(0, "The thumbnail of %s cannot be made: %s\n", item->GetPath().c_str(), failure.what());
  }
  // The update receives only the library and the item, so the item has to carry the id of its
  // record.
  item->m_mediaId = id;
  UpdateMediaFromItem(m_library, *item);
  return 2;
}

void CMediaReconnector::Commit(bool reconnect) {
  for (const ReconnectEntry& entry : m_entries) {
    const int state = m_library.GetLinkState(entry.mediaId);
    // A path that another record holds is refused by the rename: the media
    // stays missing rather than two records naming one file.
    if (reconnect && entry.state == 0 && !entry.matchedPath.empty() &&
        m_library.RenameMediaFile(entry.mediaId, entry.matchedPath, false) == 1) {
      m_library.SetLinkState(RecordIndexOf(entry.mediaId), kLinkNormal);
      RefreshItemInfo(entry.mediaId);
    } else if (state != kLinkOffline && state != kLinkNoRecord) {
      m_library.SetLinkState(RecordIndexOf(entry.mediaId), kLinkMissing);
    }
  }
}

// Unlike Commit, this ignores the rename's result and sets the normal link state for offline and
// unmatched entries as well.
void CMediaReconnector::PrepareRemoval() {
  for (const ReconnectEntry& entry : m_entries) {
    m_library.RenameMediaFile(entry.mediaId, entry.matchedPath, false);
    m_library.SetLinkState(RecordIndexOf(entry.mediaId), kLinkNormal);
  }
}
