#include "import/detect/watch_monitor.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "imaging/settings/trace_file.h"
#include "import/detect/file_notify_reader.h"
#include "import/detect/path_rule.h"
#include "library/helpers/supported_extensions.h"
#include "platform/win/last_error.h"
#include "platform/win/module_path.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsSupported(const std::string& path) { return IsSupportedMediaFile(path, 1) != 0; }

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

int CWatchMonitor::AddOwnedWatch(const std::string& folder, const std::vector<CWatchRecord*>& owners) {
  const int wd = m_backend.AddWatch(folder);
  if (wd < 0) return wd;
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

int CWatchMonitor::WatchTree(const std::string& folder, const std::vector<CWatchRecord*>& owners, bool list,
                             DWORD listFilter) {
  const int first = AddOwnedWatch(folder, owners);
  if (first < 0) return first;
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    if (m_stop && m_stop->load()) break;
    const std::string current = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    std::filesystem::directory_iterator it(current, ec), end;
    if (ec) {
      WriteTrace(0, "Folder watch: cannot list %s: %s\n", current.c_str(), ec.message().c_str());
      continue;
    }
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      const std::filesystem::file_status status = it->symlink_status(ec);
      if (ec) continue;
      const std::string path = it->path().string();
      if (std::filesystem::is_directory(status)) {
        const int wd = AddOwnedWatch(path, owners);
        if (wd == -ENOSPC) return wd;
        if (wd < 0) {
          WriteTrace(0, "Folder watch: cannot watch %s (error %d)\n", path.c_str(), -wd);
          continue;
        }
        pending.push_back(path);
      } else if (list && std::filesystem::is_regular_file(status) && IsSupported(path)) {
        if (m_listed.emplace(path, listFilter).second) m_listedOrder.push_back(path);
      }
    }
    if (ec) WriteTrace(0, "Folder watch: listing %s stopped: %s\n", current.c_str(), ec.message().c_str());
  }
  return first;
}

DWORD CWatchMonitor::AddRecord(CWatchRecord& record) {
  RemoveRecord(record);
  const std::vector<CWatchRecord*> owners{&record};
  int result = 0;
  if (record.subtree) {
    result = WatchTree(record.root, owners, false, 0);
  } else {
    result = AddOwnedWatch(record.root, owners);
  }
  if (result < 0) {
    const int err = -result;
    RemoveRecord(record);
    if (err == ENOSPC) {
      WriteTrace(0, "Folder watch: the watch limit is reached; %s is not watched\n", record.root.c_str());
      return kWatchLimitError;
    }
    if (err == EMFILE) return 4;  // ERROR_TOO_MANY_OPEN_FILES
    return Win32ErrorFromErrno(err);
  }
  m_roots[&record] = result;
  return 0;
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
  // Waiting files of folders no longer watched can never complete.
  const auto unwatched = [this](const std::string& path) {
    return m_watchOfPath.find(std::string(PathFolder(path))) == m_watchOfPath.end();
  };
  std::erase_if(m_created, unwatched);
  std::erase_if(m_listed, [&](const auto& entry) { return unwatched(entry.first); });
}

void CWatchMonitor::EndRecordsRootedAt(int wd, const char* why) {
  std::vector<CWatchRecord*> ended;
  for (const auto& [record, root] : m_roots) {
    if (root == wd) ended.push_back(record);
  }
  for (CWatchRecord* record : ended) {
    WriteTrace(0, "Folder watch: %s %s; it is not watched until watching restarts\n", record->root.c_str(), why);
    record->failed = true;
    RemoveRecord(*record);
  }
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
  std::erase_if(m_created, [&](const std::string& path) { return IsPathInFolder(path, folder); });
  std::erase_if(m_listed, [&](const auto& entry) { return IsPathInFolder(entry.first, folder); });
}

void CWatchMonitor::RenameFolder(const std::string& oldPath, const std::string& newPath) {
  for (auto& [wd, watch] : m_watches) {
    if (!IsPathInFolder(watch.path, oldPath)) continue;
    m_watchOfPath.erase(watch.path);
    watch.path = Rebase(watch.path, oldPath, newPath);
    m_watchOfPath[watch.path] = wd;
  }
  std::unordered_set<std::string> created;
  for (const std::string& path : m_created) {
    created.insert(IsPathInFolder(path, oldPath) ? Rebase(path, oldPath, newPath) : path);
  }
  m_created = std::move(created);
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
  if ((filter & FILE_NOTIFY_CHANGE_FILE_NAME) && IsSupported(path)) m_sink.NotifyAdded(path);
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
    if (isDir) {
      // The kernel refuses to move a folder into itself, so records that say
      // so are damage; followed, they would nest every path of the folder
      // inside itself again at each record.
      if (IsPathInFolder(path, move.path)) return;
      RenameFolder(move.path, path);
    } else {
      if (m_created.erase(move.path)) {
        // Still being written and never reported: its close reports it
        // under the new name.
        m_created.insert(path);
        return;
      }
      if (const auto listed = m_listed.find(move.path); listed != m_listed.end()) {
        const DWORD listedFilter = listed->second;
        m_listed.erase(listed);
        if (m_listed.emplace(path, listedFilter).second) m_listedOrder.push_back(path);
        return;
      }
      if (!IsSupported(move.path) && IsSupported(path)) {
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
    if (!owners.empty()) WatchTree(path, owners, true, filter);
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
      if (!owners.empty()) WatchTree(path, owners, true, filter);
    } else {
      // Announced by this record: reported when its writer closes it, not
      // by the listing of its folder.
      m_listed.erase(path);
      m_created.insert(path);
    }
  }
  if ((mask & IN_CLOSE_WRITE) && !isDir && m_created.erase(path)) ReportAdded(path, filter);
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
}
