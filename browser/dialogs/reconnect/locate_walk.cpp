/*
 * Searches folder trees level by level for files with wanted names and keeps the hits. Start takes
 * the roots and the names; each Next call then handles one folder, where List puts wanted files
 * into m_found and subfolders into m_nextFolders. When a level is used up, that list becomes the
 * next level. The position stays in the members between calls, so a stopped search can go on at
 * the same folder.
 */
#include "browser/dialogs/reconnect/locate_walk.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// File systems that hold no user files: walking them is pointless and,
// for some, endless.
bool IsPseudoFileSystem(const std::string& folder) {
  static const char* const kSkipped[] = {"/proc", "/sys", "/dev", "/run"};
  for (const char* skipped : kSkipped) {
    if (folder == skipped) return true;
  }
  struct statfs info {};
  // A folder that cannot be queried is not skipped here; the stat in MarkVisited decides about it.
  if (::statfs(folder.c_str(), &info) != 0) return false;
  // The cast makes large numbers such as 0xcafe4a11 match even where f_type is a signed 32-bit
  // type.
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x9fa0:      // proc
    case 0x62656572:  // sysfs
    case 0x1cd1:      // devpts
    case 0x27e0eb:    // cgroup
    case 0x63677270:  // cgroup2
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x73636673:  // securityfs
    case 0x6e736673:  // nsfs
    case 0xcafe4a11:  // bpf
      return true;
    default:
      return false;
  }
}

// Avoids a double separator: "/" and "home" give "/home".
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

// Found returns a reference, so its empty answer must be an object that outlives the call.
const std::vector<std::string> kNoFiles;

}  // namespace

std::string CLocateWalk::Fold(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    // Changes only the bytes A to Z, so UTF-8 sequences stay intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

void CLocateWalk::Start(std::vector<std::string> roots, const std::vector<std::string>& wantedNames) {
  Reset();
  m_started = true;
  m_levelFolders = std::move(roots);
  for (const std::string& name : wantedNames) m_wanted.insert(Fold(name));
}

void CLocateWalk::Reset() {
  m_started = false;
  m_levelFolders.clear();
  m_position = 0;
  m_nextFolders.clear();
  m_level = 0;
  m_listed = 0;
  m_visited.clear();
  m_wanted.clear();
  m_found.clear();
}

bool CLocateWalk::Wants(const std::string& name) const { return m_wanted.count(Fold(name)) != 0; }

const std::vector<std::string>& CLocateWalk::Found(const std::string& name) const {
  const auto found = m_found.find(Fold(name));
  return found == m_found.end() ? kNoFiles : found->second;
}

bool CLocateWalk::MarkVisited(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return false;
  // insert reports false in second when the key was already there, so the check and the marking
  // are one step.
  return m_visited.insert(FolderKey{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)})
      .second;
}

CLocateWalk::Step CLocateWalk::Next(const BeforeFolder& beforeFolder) {
  if (!m_started) return Step::kFinished;
  while (m_position >= m_levelFolders.size()) {
    if (m_nextFolders.empty()) return Step::kFinished;
    m_levelFolders = std::move(m_nextFolders);
    // A moved-from vector has no guaranteed content, so it is cleared before the new level adds to
    // it.
    m_nextFolders.clear();
    m_position = 0;
    ++m_level;
  }
  const int count = static_cast<int>(m_levelFolders.size());
  // Asked before m_position moves on, which is why a cancelled folder comes up again at the next
  // call.
  if (beforeFolder && !beforeFolder(m_level, static_cast<int>(m_position), count)) return Step::kCancelled;
  const std::string folder = std::move(m_levelFolders[m_position++]);
  if (IsPseudoFileSystem(folder) || !MarkVisited(folder)) return Step::kPassedOver;
  List(folder);
  ++m_listed;
  return Step::kListed;
}

void CLocateWalk::List(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // An error ends the loop without throwing, and the names read so far are still used.
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = JoinPath(folder, name);
    std::error_code statusError;
    // No symbolic link is followed: a link's target is searched where it
    // really lies.
    const fs::file_status status = fs::symlink_status(path, statusError);
    if (statusError) continue;
    if (fs::is_regular_file(status)) {
      std::string key = Fold(name);
      // Names are handled in sorted order and folders in walk order, so each list in m_found is in
      // walk order too.
      if (m_wanted.count(key) != 0) m_found[std::move(key)].push_back(path);
    } else if (fs::is_directory(status)) {
      m_nextFolders.push_back(path);
    }
  }
}
