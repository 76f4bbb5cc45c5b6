/*
 * Turns the sections of an ini file into collection records. Load checks a section's level count
 * before making its record, because that count bounds the writes into the fixed m_fields array; a
 * negative collection count reads nothing.
 */
#include "library/storage/collection_config.h"

#include <algorithm>
#include <cstdio>

#include "imaging/settings/ini_settings.h"

namespace {

std::string CutCollectionName(const std::string& name) {
  if (name.size() <= kCollectionNameBytes) return name;
  std::size_t end = kCollectionNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

}  // namespace

void CCollectionConfig::Load(const std::string& path, CMediaTree* tree, const CTagTable* tags) {
  m_path = path;
  const int count = std::min(IniReadInt(path, "Default", "CollectionNumber", 0), kMaxCollections);
  for (int i = 0; i < count; ++i) {
    char section[32];
    std::snprintf(section, sizeof(section), "Collection%d", i);
    const int levels = IniReadInt(path, section, "Levels", 0);
    // A skipped section leaves no gap, so a record's index can be lower than its section number:
    // if Collection1 is skipped, Collection2 follows Collection0 at index 1.
    if (levels < 0 || levels >= kMaxCollectionLevels) continue;
    auto record = std::make_unique<CCollectionRecord>();
    record->m_tree = tree;
    record->m_tags = tags;
    record->m_levelCount = levels;
    std::string name;
    IniReadString(path, section, "Name", "Collection", name);
    record->m_name = CutCollectionName(name);
    record->m_userDefined = IniReadInt(path, section, "UserDefine", 0);
    for (int level = 1; level <= levels; ++level) {
      char key[16];
      // Keys count from 1 and the array from 0: Field1 goes to m_fields[0].
      std::snprintf(key, sizeof(key), "Field%d", level);
      record->m_fields[static_cast<std::size_t>(level - 1)] = IniReadInt(path, section, key, 0);
    }
    m_records.SetAtGrow(std::move(record), -1);
  }
}
