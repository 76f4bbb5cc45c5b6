/*
 * Keeps the waiting paths in three structures that must agree: a hash map from path to arrival
 * number, a numbered arrival list, and a count of waiting paths per parent folder. Removals and
 * renames go through Add and Forget, which change the map and the counts together. Forget leaves
 * its entry in the arrival list, so readers check each entry's number against the map, and
 * CompactOrder sweeps out dead entries later.
 */
#include "import/files/pending_path_set.h"

#include <algorithm>

#include "imaging/settings/path_helpers.h"
#include "import/detect/path_rule.h"

bool CPendingPathSet::Add(const std::string& path) {
  const auto [slot, added] = m_set.try_emplace(path, m_next);
  if (!added) return false;
  m_order.emplace_back(path, m_next++);
  ++m_folders[GetParentFolder(path)];
  return true;
}

void CPendingPathSet::Forget(const std::string& path) {
  const std::string parent = GetParentFolder(path);
  if (m_set.erase(path) == 0) return;
  const auto folder = m_folders.find(parent);
  if (folder != m_folders.end() && --folder->second == 0) m_folders.erase(folder);
}

bool CPendingPathSet::HasPathsBelow(const std::string& path) const {
  // Few folders hold the waiting files, however many files wait.
  return std::any_of(m_folders.begin(), m_folders.end(),
                     [&](const auto& folder) { return IsPathInFolder(folder.first, path); });
}

void CPendingPathSet::RemoveBelow(const std::string& path) {
  if (Contains(path)) {
    // A file: nothing lies below it.
    Forget(path);
  } else if (HasPathsBelow(path)) {
    for (auto it = m_set.begin(); it != m_set.end();) {
      // Copied and stepped past first, because Forget erases this element and with it the key and
      // its iterator.
      const std::string waiting = (it++)->first;
      if (IsPathInFolder(waiting, path)) Forget(waiting);
    }
  }
  CompactOrder();
}

void CPendingPathSet::RenameBelow(const std::string& oldPath, const std::string& newPath) {
  if (Contains(oldPath)) {
    Forget(oldPath);
    Add(newPath);
  } else if (HasPathsBelow(oldPath)) {
    const std::string_view oldFolder = TrimTrailingSeparators(oldPath);
    std::vector<std::string> moved;
    // Gathered before any change, since Add appends to m_order and could invalidate this loop.
    for (const auto& [path, number] : m_order) {
      const auto found = m_set.find(path);
      if (found != m_set.end() && found->second == number && IsPathInFolder(path, oldFolder)) moved.push_back(path);
    }
    for (const std::string& path : moved) {
      Forget(path);
      // From "/a/" to "/c", "/a/b.jpg" becomes "/c/b.jpg"; a new name that already waits keeps its
      // earlier place.
      Add(newPath + path.substr(oldFolder.size()));
    }
  }
  CompactOrder();
}

std::vector<std::string> CPendingPathSet::Paths() const {
  std::vector<std::string> paths;
  paths.reserve(m_set.size());
  for (const auto& [path, number] : m_order) {
    // A path added as 0, forgotten and added again as 5 has two entries; just the second matches.
    const auto found = m_set.find(path);
    if (found != m_set.end() && found->second == number) paths.push_back(path);
  }
  return paths;
}

std::vector<std::string> CPendingPathSet::Take() {
  std::vector<std::string> paths;
  paths.reserve(m_set.size());
  for (auto& [path, number] : m_order) {
    const auto found = m_set.find(path);
    if (found != m_set.end() && found->second == number) paths.push_back(std::move(path));
  }
  Clear();
  return paths;
}

void CPendingPathSet::Clear() {
  m_set.clear();
  m_order.clear();
  m_folders.clear();
}

void CPendingPathSet::CompactOrder() {
  // Removals leave dead entries in the order; they go once they outnumber
  // the waiting paths, so the order never grows past twice the set.
  if (m_order.size() <= 2 * m_set.size() + 64) return;
  // With 100 waiting paths this sweep starts at 265 entries; the spare 64 keeps small sets from
  // being swept at each removal.
  std::erase_if(m_order, [&](const auto& entry) {
    const auto found = m_set.find(entry.first);
    return found == m_set.end() || found->second != entry.second;
  });
}
