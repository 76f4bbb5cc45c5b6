#include "library/storage/path_index.h"

#include <algorithm>

bool CPathIndex::Insert(std::string_view path, std::int32_t index) {
  return m_map.emplace(std::string(path), index).second;
}

void CPathIndex::InsertMany(std::vector<std::pair<std::string_view, std::int32_t>>& entries) {
  // A stable sort keeps equal paths in their given order, so the first of
  // them is inserted and the later ones are refused, as one by one.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto hint = m_map.end();
  for (const auto& [path, index] : entries) {
    // In key order each entry goes in at the end of those before it: the
    // hint makes the insert cost no search.
    hint = m_map.emplace_hint(hint, std::string(path), index);
    ++hint;
  }
}

void CPathIndex::Erase(std::string_view path) {
  const auto found = m_map.find(path);
  if (found == m_map.end()) return;
  if (m_cursor == found) m_cursor = m_map.end();
  m_map.erase(found);
}

std::int32_t CPathIndex::Find(std::string_view path) const {
  const auto found = m_map.find(path);
  return found == m_map.end() ? -1 : found->second;
}

std::int32_t CPathIndex::Seek(std::string_view path) {
  const auto found = m_map.find(path);
  if (found == m_map.end()) return -1;
  m_cursor = found;
  return found->second;
}

std::int32_t CPathIndex::First(std::string* path) {
  m_cursor = m_map.begin();
  if (m_cursor == m_map.end()) return -1;
  if (path != nullptr) *path = m_cursor->first;
  return m_cursor->second;
}

std::int32_t CPathIndex::Next(std::string* path) {
  if (m_cursor == m_map.end()) return -1;
  ++m_cursor;
  if (m_cursor == m_map.end()) return -1;
  if (path != nullptr) *path = m_cursor->first;
  return m_cursor->second;
}

void CPathIndex::Clear() {
  m_map.clear();
  m_cursor = m_map.end();
}
