/*
 * Keeps the sort settings of the process behind one mutex and compares tag values by a copy of
 * them. Current copies the three settings under a single lock, and Before then works on its copy
 * without locking. CValueOrderMap takes such a copy when its first key goes in, so a later change
 * of the settings leaves its order alone. The lock covers the pointers and not the objects behind
 * them, which must stay alive while a map compares with them.
 */
#include "library/storage/sort_orders.h"

#include <mutex>

#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "platform/win/text.h"

namespace {

std::mutex g_settingsMutex;
const CTagTable* g_tags = nullptr;
int g_field = -1;
const ILibrarySortServices* g_library = nullptr;

}  // namespace

void SetGroupSortField(const CTagTable* tags, int field) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_tags = tags;
  g_field = field;
}

void SetSortLibrary(const ILibrarySortServices* library) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_library = library;
}

CFieldValueOrder CFieldValueOrder::Current() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  CFieldValueOrder order;
  order.tags = g_tags;
  order.field = g_field;
  order.library = g_library;
  return order;
}

bool CFieldValueOrder::Before(std::int32_t a, std::int32_t b) const {
  if (tags != nullptr && library != nullptr && field >= 0 &&
      field == tags->GetFieldIndexBySlot(kSlotAutoCategorize)) {
    const CMediaTable* table = library->GetSortMediaTable();
    auto value = [&](std::int32_t media) -> std::uint32_t {
      const std::int32_t v = table != nullptr ? table->GetFieldValue(media, field) : -1;
      // Only the low 16 bits count, unsigned: the -1 used when there is no table becomes 65535 and
      // sorts after smaller values.
      return static_cast<std::uint32_t>(v) & 0xFFFF;
    };
    const std::uint32_t va = value(a), vb = value(b);
    if (va != vb) return va < vb;
    return library->CompareFaceCount(a, b) < 0;
  }
  if (tags == nullptr || field == tags->GetFieldIndexBySlot(kSlotRating)) {
    return static_cast<std::uint16_t>(a) < static_cast<std::uint16_t>(b);
  }
  const std::string* nameA = tags->GetTagValueName(field, a);
  const std::string* nameB = tags->GetTagValueName(field, b);
  // Testing a first makes two nameless keys equal, while a nameless key sorts after a named one.
  if (nameA == nullptr) return false;
  if (nameB == nullptr) return true;
  const int order = CompareNoCase(*nameA, *nameB);
  if (field == tags->GetFieldIndexBySlot(kSlotYear) || field == tags->GetFieldIndexBySlot(kSlotImportHistory)) {
    // These two fields run backwards, so that "2021" comes before "2019".
    return order > 0;
  }
  return order < 0;
}

void CValueOrderMap::Insert(std::int32_t key, std::int32_t item) {
  // key_comp returns a copy, but the copy points to the same settings. Changing them with keys in
  // the map would break its order, hence the test for empty.
  if (m_map.empty()) *m_map.key_comp().order = CFieldValueOrder::Current();
  m_map.emplace(key, item);
}

bool CNoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return CompareNoCase(a, b) < 0;
}

void CSortedStringSet::Insert(const std::string& text) {
  m_set.insert(text);
}

const std::string* CSortedStringSet::First() {
  m_cursor = m_set.begin();
  return m_cursor == m_set.end() ? nullptr : &*m_cursor;
}

const std::string* CSortedStringSet::Next() {
  if (m_cursor == m_set.end()) return nullptr;
  ++m_cursor;
  return m_cursor == m_set.end() ? nullptr : &*m_cursor;
}

void CSortedStringSet::Clear() {
  m_set.clear();
  // The cursor may stand on a text that was just freed, so it must be moved off it.
  m_cursor = m_set.end();
}
