/*
 * Remembers view state per tree node in a list searched by key, and moves that list to and from a
 * binary file. SetState updates the entry that Find returns or appends a new one, so a key set
 * through it is not doubled. Save goes through a replacement file that is committed only after
 * every write has been flushed; Load checks lengths against the data left before it allocates.
 */
#include "library/storage/album_list.h"

#include "imaging/core/stream.h"
#include "library/storage/storage_io.h"

// Linear search by whole key: two paths match only with the same pairs in the same order, so a
// parent's path does not match its child's.
CAlbumEntry* CAlbumList::Find(const CAlbumKey& key) const {
  for (int i = 0; i < m_entries.GetUpper(); ++i) {
    CAlbumEntry* entry = m_entries.GetAt(i);
    if (entry != nullptr && entry->m_key == key) return entry;
  }
  return nullptr;
}

// On a miss the outputs are left untouched; a caller may pass null for a value it does not need.
bool CAlbumList::GetState(const CAlbumKey& key, std::int32_t* value1, std::int32_t* value2,
                          std::int32_t* layout) const {
  const CAlbumEntry* entry = Find(key);
  if (entry == nullptr) return false;
  if (value1 != nullptr) *value1 = entry->m_value1;
  if (value2 != nullptr) *value2 = entry->m_value2;
  if (layout != nullptr) *layout = entry->m_layout;
  return true;
}

void CAlbumList::SetState(const CAlbumKey& key, std::int32_t value1, std::int32_t value2, std::int32_t layout) {
  CAlbumEntry* entry = Find(key);
  if (entry == nullptr) {
    auto created = std::make_unique<CAlbumEntry>();
    created->m_key = key;
    // The plain pointer is taken before ownership moves into the list, because the values are
    // filled in below.
    entry = created.get();
    m_entries.SetAtGrow(std::move(created), -1);
  }
  entry->m_value1 = value1;
  entry->m_value2 = value2;
  entry->m_layout = layout;
}

bool CAlbumList::Save(const std::string& folder) {
  std::string target = m_path;
  if (!folder.empty()) {
    target = folder;
    if (target.back() != '/' && target.back() != '\\') target += '/';
    target += kAlbumListFileName;
  }
  CReplaceFile file(target);
  if (!file.Open()) return false;
  CStorageWriter writer(file.Stream());
  writer.WriteI32(m_entries.GetCount());
  for (int i = 0; i < m_entries.GetUpper() && writer.Ok(); ++i) {
    const CAlbumEntry* entry = m_entries.GetAt(i);
    if (entry == nullptr) continue;
    writer.WriteI32(static_cast<std::int32_t>(entry->m_key.size()));
    for (const auto& [field, value] : entry->m_key) {
      writer.WriteI32(field);
      writer.WriteI32(value);
    }
    writer.WriteI32(entry->m_value1);
    writer.WriteI32(entry->m_value2);
    writer.WriteI32(entry->m_layout);
  }
  return writer.Flush() && file.Commit();
}

bool CAlbumList::Load() {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  const FileLoad loaded = LoadFileBytes(m_path, bytes, &error);
  // An empty list taken for an unreadable file would be saved over it.
  if (loaded == FileLoad::kUnreadable) ThrowUnreadableLibraryFile(m_path, error);
  if (loaded == FileLoad::kMissing) return false;
  CMemoryStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  CStorageReader reader(stream);
  std::int32_t count = 0;
  if (!reader.ReadI32(count) || count < 0) return false;
  // The old entries go only after a usable count was read.
  m_entries.RemoveAll();
  for (std::int32_t i = 0; i < count; ++i) {
    // Every entry is checked against the data left, so a count larger
    // than the file ends the load at the end of the data.
    std::int32_t length = 0;
    // 12 bytes are the three values after the key and 8 bytes are one pair: with 28 bytes left, at
    // most (28 - 12) / 8 = 2 pairs fit. This also bounds the resize and covers the unchecked pair
    // reads below.
    if (!reader.ReadI32(length) || length <= 0 || length > (reader.Remaining() - 12) / 8) return false;
    auto entry = std::make_unique<CAlbumEntry>();
    entry->m_key.resize(static_cast<std::size_t>(length));
    for (auto& [field, value] : entry->m_key) {
      std::uint32_t f = 0, v = 0;
      reader.ReadU32(f);
      reader.ReadU32(v);
      field = static_cast<std::uint16_t>(f);
      value = static_cast<std::uint16_t>(v);
    }
    if (!reader.ReadI32(entry->m_value1) || !reader.ReadI32(entry->m_value2) || !reader.ReadI32(entry->m_layout)) {
      return false;
    }
    m_entries.SetAtGrow(std::move(entry), -1);
  }
  return true;
}
