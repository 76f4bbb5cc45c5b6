#include "library/storage/path_index.h"

bool CPathIndex::Insert(std::string_view path, std::int32_t index) {
  return m_map.emplace(std::string(path), index).second;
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
