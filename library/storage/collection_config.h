#pragma once
// CCollectionConfig: the named groupings of the media tree, each a sequence
// of up to seven fields (one per tree level), read from Collection.cfg:
//   [Default]        CollectionNumber=<n>
//   [Collection<i>]  Levels=<k> (sections with 8 or more, or fewer than 0,
//                    are skipped), Name=<text> (default "Collection", at
//                    most 63 characters kept), UserDefine=<0|1>,
//                    Field1..Field<k>=<field id>

#include <array>
#include <cstdint>
#include <string>

#include "imaging/core/owned_ptr_array.h"

class CMediaTree;
class CTagTable;

inline constexpr int kMaxCollectionLevels = 8;
// Collections read from one file at most; the count comes from the file, and
// a damaged count must not keep the reader looping over missing sections.
inline constexpr int kMaxCollections = 1000;
inline constexpr std::size_t kCollectionNameBytes = 63;

struct CCollectionRecord {
  CMediaTree* m_tree = nullptr;
  const CTagTable* m_tags = nullptr;
  std::string m_name;
  std::int32_t m_levelCount = 0;
  std::array<std::int32_t, kMaxCollectionLevels> m_fields{};
  std::int32_t m_userDefined = 0;
};

class CCollectionConfig {
 public:
  CCollectionConfig() = default;

  // Reads every collection of the file (a missing file gives none).
  void Load(const std::string& path, CMediaTree* tree, const CTagTable* tags);
  // The collection at an index, or null.
  const CCollectionRecord* GetCollection(int index) const { return m_records.GetAt(index); }
  int GetCount() const { return m_records.GetCount(); }
  const std::string& GetPath() const { return m_path; }

 private:
  COwnedPtrArray<CCollectionRecord> m_records{kMaxCollections};
  std::string m_path;
};
