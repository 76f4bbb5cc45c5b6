#include "import/detect/watch_monitor.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/win/trace_file.h"
#include "import/detect/file_notify_reader.h"
#include "import/detect/path_rule.h"
#include "import/detect/scannable_entry.h"
#include "library/helpers/supported_extensions.h"
#include "platform/win/last_error.h"
#include "platform/win/module_path.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsSupported(const std::string& path) { return IsSupportedMediaFile(path, 1) != 0; }

// Whether a file has nothing in it yet (a file that cannot be read has
// gone and counts as done).
bool IsEmptyFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

dev_t DeviceOf(const std::string& folder) {
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 ? info.st_dev : static_cast<dev_t>(-1);
}

dev_t DeviceOf(const std::vector<CWatchRecord*>& owners) {
  return owners.empty() ? static_cast<dev_t>(-1) : owners.front()->device;
}

// The key with the folder prefix `oldPath` replaced by `newPath`.
std::string Rebase(const std::string& key, const std::string& oldPath, const std::string& newPath) {
  return newPath + key.substr(TrimTrailingSeparators(oldPath).size());
}

}  // namespace

CWatchMonitor::CWatchMonitor(IWatchBackend& backend, IFolderChangeSink& sink)
    : m_backend(backend), m_sink(sink) {}

std::string CWatchMonitor::GetWatchPath(int wd) const {
  const auto found = m_watches.find(wd);
  return found == m_watches.end() ? std::string() : found->second.path;
}

DWORD CWatchMonitor::FilterOf(const Watch& watch) {
  DWORD filter = 0;
  for (const CWatchRecord* owner : watch.owners) filter |= owner->filter;
  return filter;
}

std::vector<CWatchRecord*> CWatchMonitor::SubtreeOwners(const Watch& watch) {
  std::vector<CWatchRecord*> owners;
  for (CWatchRecord* owner : watch.owners) {
    if (owner->subtree) owners.push_back(owner);
  }
  return owners;
}

// ---- watches ---------------------------------------------------------------------------------

int CWatchMonitor::AddOwnedWatch(const std::string& folder, const std::vector<CWatchRecord*>& owners,
                                 const ScanEntry* known) {
  const int wd = m_backend.AddWatch(folder);
  if (wd < 0) return wd;
  if (m_watched != nullptr && m_watched->IsNoting()) {
    if (known != nullptr) {
      m_watched->Add(known->device, known->inode);
    } else if (struct stat info; ::stat(folder.c_str(), &info) == 0) {
      m_watched->Add(info.st_dev, info.st_ino);
    }
  }
  Watch& watch = m_watches[wd];
  if (watch.path.empty()) {
    watch.path = folder;
    m_watchOfPath[folder] = wd;
  }
  for (CWatchRecord* owner : owners) {
    if (std::find(watch.owners.begin(), watch.owners.end(), owner) == watch.owners.end()) {
      watch.owners.push_back(owner);
    }
  }
  return wd;
}

bool CWatchMonitor::TakesPath(const std::string& path, bool isDir) const {
  ScanEntry entry;
  entry.path = path;
  entry.name = std::string(PathFileName(path));
  entry.isFolder = isDir;
  return IsScannableEntry(entry, &m_skipped);
}

bool CWatchMonitor::TakesFolder(const std::string& path, dev_t device) const {
  const std::optional<ScanEntry> entry = ReadScanEntry(path);
  return entry && entry->isFolder && entry->device == device && IsScannableEntry(*entry, &m_skipped);
}

int CWatchMonitor::WalkStep(Walk& walk) {
  const std::string current = std::move(walk.pending.back());
  walk.pending.pop_back();
  // The sub-folders go on the stack last name first, so that the walk
  // takes them in name order, the order of a scan walking beside it.
  const std::size_t firstNew = walk.pending.size();
  int result = 0;
  CFolderListing listing;
  const bool read = listing.Read(current, !walk.list);
  ScanEntry entry;
  for (std::size_t i = 0; i < listing.GetCount(); ++i) {
    // Files matter only to a walk that lists them.
    if (!walk.list && !listing.IsFolder(i)) continue;
    listing.GetEntry(i, entry);
    // What a scan would not enter or take is not watched either.
    if (!IsScannableEntry(entry, &m_skipped)) continue;
    if (entry.isFolder) {
      if (entry.device != walk.device) continue;  // another file system
      const int wd = AddOwnedWatch(entry.path, walk.owners, &entry);
      if (wd == -ENOSPC) {
        result = wd;
        break;
      }
      if (wd < 0) {
        WriteTrace(0, "Folder watch: cannot watch %s (error %d)\n", entry.path.c_str(), -wd);
        continue;
      }
      walk.pending.push_back(entry.path);
    } else if (IsSupported(entry.path)) {
      const FileStamp stamp = listing.GetStamp(i);
      if (stamp.size == 0) {
        // Made, not written yet: reported when its writer closes it, as a
        // created file.
        m_created.emplace(entry.path, false);
      } else if (m_listed.emplace(entry.path, walk.listFilter).second) {
        m_listedOrder.push_back(entry.path);
        const Clock::time_point now = Clock::now();
        m_listedStamps[entry.path] = {stamp, now};
        m_listedStampOrder.emplace_back(entry.path, now);
      }
    }
  }
  std::reverse(walk.pending.begin() + static_cast<std::ptrdiff_t>(firstNew), walk.pending.end());
  // A folder removed before its turn needs no word.
  if (!read && DeviceOf(current) != static_cast<dev_t>(-1)) {
    WriteTrace(0, "Folder watch: cannot list %s\n", current.c_str());
  }
  return result;
}

int CWatchMonitor::WatchTree(const std::string& folder, const std::vector<CWatchRecord*>& owners, bool list,
                             DWORD listFilter) {
  const int first = AddOwnedWatch(folder, owners);
  if (first < 0) return first;
  Walk walk{owners, DeviceOf(owners), list, listFilter, {folder}};
  while (!walk.pending.empty()) {
    if (m_stop && m_stop->load()) break;
    if (const int result = WalkStep(walk); result < 0) return result;
  }
  return first;
}

DWORD CWatchMonitor::WatchError(int err, const CWatchRecord& record) {
  if (err == ENOSPC) {
    WriteTrace(0, "Folder watch: the watch limit is reached; %s is not watched\n", record.root.c_str());
    return kWatchLimitError;
  }
  if (err == EMFILE) return 4;  // ERROR_TOO_MANY_OPEN_FILES
  return Win32ErrorFromErrno(err);
}

DWORD CWatchMonitor::AddRecord(CWatchRecord& record) {
  RemoveRecord(record);
  record.device = DeviceOf(record.root);
  const std::vector<CWatchRecord*> owners{&record};
  int result = 0;
  if (record.subtree) {
    result = WatchTree(record.root, owners, false, 0);
  } else {
    result = AddOwnedWatch(record.root, owners);
  }
  if (result < 0) {
    RemoveRecord(record);
    return WatchError(-result, record);
  }
  m_roots[&record] = result;
  return 0;
}

DWORD CWatchMonitor::StartRecord(CWatchRecord& record) {
  RemoveRecord(record);
  record.device = DeviceOf(record.root);
  const int wd = AddOwnedWatch(record.root, {&record});
  if (wd < 0) {
    RemoveRecord(record);
    return WatchError(-wd, record);
  }
  m_roots[&record] = wd;
  if (record.subtree) m_walks.push_back(Walk{{&record}, record.device, false, 0, {record.root}});
  return 0;
}

void CWatchMonitor::ContinueWalks(std::size_t folders) {
  for (std::size_t listed = 0; listed < folders && !m_walks.empty(); ++listed) {
    if (m_stop && m_stop->load()) return;
    if (m_walks.front().pending.empty()) {
      m_walks.pop_front();
      continue;
    }
    if (m_walkHook) m_walkHook(m_walks.front().pending.back());
    if (WalkStep(m_walks.front()) < 0) {
      // Ending the records drops their walk.
      const std::vector<CWatchRecord*> owners = m_walks.front().owners;
      for (CWatchRecord* owner : owners) EndRecord(owner, "reached the watch limit");
      continue;
    }
    if (m_walks.front().pending.empty()) m_walks.pop_front();
  }
}

void CWatchMonitor::DropOwner(int wd, CWatchRecord* record) {
  const auto found = m_watches.find(wd);
  if (found == m_watches.end()) return;
  auto& owners = found->second.owners;
  owners.erase(std::remove(owners.begin(), owners.end(), record), owners.end());
  if (!owners.empty()) return;
  m_backend.RemoveWatch(wd);
  m_watchOfPath.erase(found->second.path);
  m_watches.erase(found);
}

void CWatchMonitor::RemoveRecord(CWatchRecord& record) {
  std::vector<int> held;
  for (const auto& [wd, watch] : m_watches) {
    if (std::find(watch.owners.begin(), watch.owners.end(), &record) != watch.owners.end()) held.push_back(wd);
  }
  for (int wd : held) DropOwner(wd, &record);
  m_roots.erase(&record);
  for (Walk& walk : m_walks) std::erase(walk.owners, &record);
  std::erase_if(m_walks, [](const Walk& walk) { return walk.owners.empty(); });
  // Waiting files of folders no longer watched can never complete.
  const auto unwatched = [this](const std::string& path) {
    return m_watchOfPath.find(std::string(PathFolder(path))) == m_watchOfPath.end();
  };
  std::erase_if(m_created, [&](const auto& entry) { return unwatched(entry.first); });
  std::erase_if(m_listed, [&](const auto& entry) { return unwatched(entry.first); });
}

void CWatchMonitor::EndRecord(CWatchRecord* record, const char* why) {
  WriteTrace(0, "Folder watch: %s %s; it is not watched until watching restarts\n", record->root.c_str(), why);
  record->failed = true;
  RemoveRecord(*record);
}

void CWatchMonitor::EndRecordsRootedAt(int wd, const char* why) {
  std::vector<CWatchRecord*> ended;
  for (const auto& [record, root] : m_roots) {
    if (root == wd) ended.push_back(record);
  }
  for (CWatchRecord* record : ended) EndRecord(record, why);
}

void CWatchMonitor::ForgetFolder(const std::string& folder) {
  std::vector<int> below;
  for (const auto& [wd, watch] : m_watches) {
    if (IsPathInFolder(watch.path, folder)) below.push_back(wd);
  }
  for (int wd : below) {
    EndRecordsRootedAt(wd, "moved away");
    const auto found = m_watches.find(wd);
    if (found == m_watches.end()) continue;
    m_backend.RemoveWatch(wd);
    m_watchOfPath.erase(found->second.path);
    m_watches.erase(found);
  }
  std::erase_if(m_created, [&](const auto& entry) { return IsPathInFolder(entry.first, folder); });
  std::erase_if(m_listed, [&](const auto& entry) { return IsPathInFolder(entry.first, folder); });
  for (Walk& walk : m_walks) {
    std::erase_if(walk.pending, [&](const std::string& path) { return IsPathInFolder(path, folder); });
  }
}

void CWatchMonitor::RenameFolder(const std::string& oldPath, const std::string& newPath) {
  for (auto& [wd, watch] : m_watches) {
    if (!IsPathInFolder(watch.path, oldPath)) continue;
    m_watchOfPath.erase(watch.path);
    watch.path = Rebase(watch.path, oldPath, newPath);
    m_watchOfPath[watch.path] = wd;
  }
  std::unordered_map<std::string, bool> created;
  for (const auto& [path, reported] : m_created) {
    created.emplace(IsPathInFolder(path, oldPath) ? Rebase(path, oldPath, newPath) : path, reported);
  }
  m_created = std::move(created);
  for (Walk& walk : m_walks) {
    for (std::string& path : walk.pending) {
      if (IsPathInFolder(path, oldPath)) path = Rebase(path, oldPath, newPath);
    }
  }
  std::unordered_map<std::string, DWORD> listed;
  for (const auto& [path, filter] : m_listed) {
    listed.emplace(IsPathInFolder(path, oldPath) ? Rebase(path, oldPath, newPath) : path, filter);
  }
  m_listed = std::move(listed);
  for (std::string& path : m_listedOrder) {
    if (IsPathInFolder(path, oldPath)) path = Rebase(path, oldPath, newPath);
  }
}

// ---- notices -----------------------------------------------------------------------------------

void CWatchMonitor::ReportAdded(const std::string& path, DWORD filter) {
  if ((filter & FILE_NOTIFY_CHANGE_FILE_NAME) && IsSupported(path) && TakesPath(path, false)) {
    m_sink.NotifyAdded(path);
  }
}

void CWatchMonitor::ReportRemoved(const std::string& path, bool isDir, DWORD filter) {
  const DWORD needed = isDir ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME;
  if (filter & needed) m_sink.NotifyRemoved(path);
}

void CWatchMonitor::ResolveMove(const WaitingMove& move) {
  ReportRemoved(move.path, move.isDir, move.filter);
  if (move.isDir) {
    ForgetFolder(move.path);
  } else {
    m_created.erase(move.path);
    m_listed.erase(move.path);
  }
}

void CWatchMonitor::MovedIn(const Watch& watch, const std::string& path, std::uint32_t cookie, bool isDir) {
  const DWORD filter = FilterOf(watch);
  const auto partner = std::find_if(m_moves.begin(), m_moves.end(),
                                    [cookie](const WaitingMove& move) { return move.cookie == cookie; });
  if (cookie != 0 && partner != m_moves.end()) {
    const WaitingMove move = *partner;
    m_moves.erase(partner);
    if (!TakesPath(path, isDir)) {
      // Moved where a scan never looks (a skipped folder that a watch of
      // its own covers): gone, as a move out of the watched folders.
      ResolveMove(move);
      return;
    }
    if (isDir) {
      // The kernel refuses to move a folder into itself, so records that say
      // so are damage; followed, they would nest every path of the folder
      // inside itself again at each record.
      if (IsPathInFolder(path, move.path)) return;
      RenameFolder(move.path, path);
      if (m_listMoved && m_listMoved->load()) {
        const std::vector<CWatchRecord*> owners = SubtreeOwners(watch);
        if (!owners.empty()) WatchTree(path, owners, true, filter);
      }
    } else {
      if (const auto created = m_created.find(move.path); created != m_created.end()) {
        const bool reported = created->second;
        m_created.erase(created);
        m_created[path] = reported;
        // Still being written and never reported: its close reports it
        // under the new name.
        if (!reported) return;
      }
      if (const auto listed = m_listed.find(move.path); listed != m_listed.end()) {
        // Found by the listing of a new folder and not reported yet: it is
        // reported under its new name. The rename is reported too, since
        // the listing of a renamed folder finds files the library holds.
        const DWORD listedFilter = listed->second;
        m_listed.erase(listed);
        if (m_listed.emplace(path, listedFilter).second) m_listedOrder.push_back(path);
      } else if (!IsSupported(move.path) && IsSupported(path)) {
        // A finished file that takes a media name (a download or a copy
        // written under a temporary name) is new to the library.
        ReportAdded(path, filter);
        return;
      }
    }
    const DWORD needed = isDir ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME;
    if ((filter | move.filter) & needed) m_sink.NotifyRenamed(move.path, path);
    return;
  }
  // Moved in from outside the watched folders.
  if (isDir) {
    const std::vector<CWatchRecord*> owners = SubtreeOwners(watch);
    if (!owners.empty() && TakesFolder(path, DeviceOf(owners))) WatchTree(path, owners, true, filter);
  } else {
    m_listed.erase(path);
    ReportAdded(path, filter);
  }
}

void CWatchMonitor::HandleEvent(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name,
                                Clock::time_point now) {
  if (mask & IN_Q_OVERFLOW) {
    while (!m_moves.empty()) {
      const WaitingMove move = m_moves.front();
      m_moves.pop_front();
      ResolveMove(move);
    }
    m_sink.NotifyChangesLost();
    return;
  }
  const auto found = m_watches.find(wd);
  if (found == m_watches.end()) return;
  if (mask & (IN_IGNORED | IN_UNMOUNT)) {
    EndRecordsRootedAt(wd, (mask & IN_UNMOUNT) ? "was unmounted" : "was removed");
    const auto still = m_watches.find(wd);
    if (still != m_watches.end()) {
      m_watchOfPath.erase(still->second.path);
      m_watches.erase(still);
    }
    return;
  }
  if (mask & IN_MOVE_SELF) {
    EndRecordsRootedAt(wd, "was moved away");
    return;
  }
  if (mask & IN_DELETE_SELF) return;  // IN_IGNORED follows
  // Copies: the handlers below may change the table.
  const Watch watch = found->second;
  const DWORD filter = FilterOf(watch);
  const bool isDir = (mask & IN_ISDIR) != 0;
  std::string path = watch.path;
  if (!name.empty()) path = PathJoin(watch.path, name);

  if (mask & IN_CREATE) {
    if (isDir) {
      const std::vector<CWatchRecord*> owners = SubtreeOwners(watch);
      if (!owners.empty() && TakesFolder(path, DeviceOf(owners))) WatchTree(path, owners, true, filter);
    } else {
      // Announced by this record: reported when its writer closes it, not
      // by the listing of its folder.
      m_listed.erase(path);
      m_created[path] = false;
    }
  }
  if ((mask & IN_CLOSE_WRITE) && !isDir) {
    if (const auto created = m_created.find(path); created != m_created.end()) {
      // A file made empty and written by a later open (a program that
      // creates its file first, or a copy that opens its target twice) is
      // reported again at that later close.
      if (IsEmptyFile(path)) {
        created->second = true;
      } else {
        m_created.erase(created);
      }
      ReportAdded(path, filter);
    } else if (IsRegularFile(path)) {
      // A file that was there already, written over (a copy over it): its
      // new content is reported as an addition of the path, which the
      // library takes as a new reading of the media it holds there. A file
      // that the listing of its new folder found just before its writer's
      // close is reported by that listing, and again only when it changed
      // since.
      bool changed = true;
      if (const auto listed = m_listedStamps.find(path); listed != m_listedStamps.end()) {
        changed = !(GetFileStamp(path) == listed->second.stamp);
        m_listedStamps.erase(listed);
      }
      if (changed) {
        m_listed.erase(path);
        ReportAdded(path, filter);
      }
    }
  }
  if (mask & IN_MOVED_FROM) m_moves.push_back({cookie, path, isDir, filter, now});
  if (mask & IN_MOVED_TO) MovedIn(watch, path, cookie, isDir);
  if (mask & IN_DELETE) {
    m_created.erase(path);
    m_listed.erase(path);
    ReportRemoved(path, isDir, filter);
    if (isDir) ForgetFolder(path);
  }
}

void CWatchMonitor::Dispatch(const std::uint8_t* data, std::size_t size, Clock::time_point now) {
  for (CFileNotifyReader reader(data, size); reader.IsValid(); reader.Next()) {
    HandleEvent(reader.GetWatch(), reader.GetAction(), reader.GetCookie(), reader.GetFileName(), now);
  }
}

void CWatchMonitor::OnDrained() {
  if (m_listed.empty()) {
    m_listedOrder.clear();
    return;
  }
  std::vector<std::string> order;
  order.swap(m_listedOrder);
  auto listed = std::move(m_listed);
  m_listed.clear();
  for (const std::string& path : order) {
    const auto found = listed.find(path);
    if (found == listed.end()) continue;
    const DWORD filter = found->second;
    listed.erase(found);
    if (IsRegularFile(path)) ReportAdded(path, filter);
  }
}

std::optional<CWatchMonitor::Clock::time_point> CWatchMonitor::NextDeadline() const {
  if (m_moves.empty()) return std::nullopt;
  return m_moves.front().arrived + kMovePairWait;
}

void CWatchMonitor::OnTime(Clock::time_point now) {
  while (!m_moves.empty() && m_moves.front().arrived + kMovePairWait <= now) {
    const WaitingMove move = m_moves.front();
    m_moves.pop_front();
    ResolveMove(move);
  }
  // A writer still busy when its folder was listed closes soon after.
  while (!m_listedStampOrder.empty() && m_listedStampOrder.front().second + kListedCloseWait <= now) {
    const auto& [path, seen] = m_listedStampOrder.front();
    if (const auto listed = m_listedStamps.find(path); listed != m_listedStamps.end() && listed->second.seen == seen) {
      m_listedStamps.erase(listed);
    }
    m_listedStampOrder.pop_front();
  }
}
