#pragma once
// CPathIndex: an ordered map from a path text to a media index, with a
// cursor for walking it in order. Keys are ordered and matched byte by byte
// (case matters: "C:\a" and "c:\a" are two keys). Inserting a key that is
// present keeps the present entry.
//
// The index always keeps its own copies of the keys, so a key can never
// outlive the text it was made from; the copying flag of the constructor
// only says how the caller thinks of it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CPathIndex {
 public:
  explicit CPathIndex(bool copying = true) : m_copying(copying) {}

  // False (nothing changed) when the path is present.
  bool Insert(std::string_view path, std::int32_t index);
  // Inserts every entry as Insert would one by one in the given order (a
  // path given twice keeps its first index). The entries are sorted first
  // and go in in key order: far cheaper than as many single inserts when
  // the index is empty, as it is when a table is loaded. `entries` is left
  // sorted.
  void InsertMany(std::vector<std::pair<std::string_view, std::int32_t>>& entries);
  void Erase(std::string_view path);
  // The index, -1 when absent.
  std::int32_t Find(std::string_view path) const;
  // Like Find, and leaves the cursor on the entry when found.
  std::int32_t Seek(std::string_view path);
  // The first entry's index (-1 when empty) with its path; cursor on it.
  std::int32_t First(std::string* path = nullptr);
  // The entry after the cursor (-1 at the end).
  std::int32_t Next(std::string* path = nullptr);
  void Clear();

  std::size_t GetCount() const { return m_map.size(); }
  bool IsCopying() const { return m_copying; }

  using Map = std::map<std::string, std::int32_t, std::less<>>;
  const Map& Entries() const { return m_map; }

 private:
  bool m_copying;
  Map m_map;
  Map::const_iterator m_cursor = m_map.end();
};
