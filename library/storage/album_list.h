#pragma once
// CAlbumList: the view state of every tree node the user has opened (two
// view values and the layout), keyed by the node's field path, kept in
// Active.abm.
//
// Active.abm, little-endian int32 throughout: entry count, then per entry
// the key length n, n pairs (field id, tag value id; readers keep the low
// 16 bits of each), view value 1, view value 2 and layout.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/owned_ptr_array.h"

inline constexpr char kAlbumListFileName[] = "Active.abm";

using CAlbumKey = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

struct CAlbumEntry {
  CAlbumKey m_key;
  std::int32_t m_value1 = 0;
  std::int32_t m_value2 = 0;
  std::int32_t m_layout = -1;
};

class CAlbumList {
 public:
  explicit CAlbumList(std::string path) : m_path(std::move(path)) {}

  void SetPath(const std::string& path) { m_path = path; }
  const std::string& GetPath() const { return m_path; }

  // Writes Active.abm in `folder` (or at the stored path when empty); true
  // when every entry was written and the file replaced.
  bool Save(const std::string& folder = {});
  // True when the whole file was read. A negative or impossible count, an
  // empty key or data cut short ends the load as a failure; the entries
  // read before stay. A file that cannot be opened leaves the list as it
  // was.
  bool Load();
  void Clear() { m_entries.RemoveAll(); }
  CAlbumEntry* Find(const CAlbumKey& key) const;
  bool GetState(const CAlbumKey& key, std::int32_t* value1, std::int32_t* value2, std::int32_t* layout) const;
  void SetState(const CAlbumKey& key, std::int32_t value1, std::int32_t value2, std::int32_t layout);
  int GetCount() const { return m_entries.GetCount(); }

 private:
  std::string m_path;
  COwnedPtrArray<CAlbumEntry> m_entries{1000};
};
