/*
 * Keeps an ordered list of media ids with optional groups, while the selection marks are read from
 * and written to the library. Selection queries walk the ids in display order and build on
 * IsSelectedAt; changes go through SetMark. Without a library, therefore, nothing counts as
 * selected and marking does nothing. SetIds replaces ids and groups together because group starts
 * are positions summed from the group counts.
 */
#include "browser/thumbs/media_item_list.h"

#include <algorithm>
#include <unordered_map>

#include "library/media_library.h"

CMediaItemList::CMediaItemList(CThumbnailLayout& layout, CMediaLibrary* library)
    : m_layout(&layout), m_library(library) {}

// The remembered position and the library's marks survive a reset. The layout is kept as a
// pointer, so it must outlive its use here.
void CMediaItemList::Reset(CThumbnailLayout& layout) {
  m_ids.clear();
  m_groups.reset();
  m_layout = &layout;
}

// The former group list is destroyed here, so a pointer taken earlier from GetGroupList must not
// be used afterwards.
void CMediaItemList::SetIds(std::vector<std::int32_t> ids, std::unique_ptr<CGroupList> groups) {
  m_ids = std::move(ids);
  m_groups = std::move(groups);
}

std::int32_t CMediaItemList::GetAt(int index) const {
  return index >= 0 && index < GetCount() ? m_ids[static_cast<std::size_t>(index)] : -1;
}

int CMediaItemList::IndexOf(std::int32_t id) const {
  auto found = std::find(m_ids.begin(), m_ids.end(), id);
  return found == m_ids.end() ? -1 : static_cast<int>(found - m_ids.begin());
}

bool CMediaItemList::IsSelectedAt(int index) const {
  return m_library != nullptr && index >= 0 && index < GetCount() &&
         m_library->IsMediaMarked(m_ids[static_cast<std::size_t>(index)]);
}

std::int32_t CMediaItemList::GetFirstSelectedId(int flag) const {
  if (flag != 0) return -1;
  const int index = GetFirstSelectedIndex();
  return index < 0 ? -1 : GetAt(index);
}

int CMediaItemList::GetFirstSelectedIndex() const {
  for (int i = 0; i < GetCount(); ++i) {
    if (IsSelectedAt(i)) return i;
  }
  return -1;
}

int CMediaItemList::CountSelected() const {
  int count = 0;
  for (int i = 0; i < GetCount(); ++i) count += IsSelectedAt(i) ? 1 : 0;
  return count;
}

std::vector<std::int32_t> CMediaItemList::GetSelectedIds(int* first, int* last) const {
  std::vector<std::int32_t> ids;
  int a = -1, b = -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (!IsSelectedAt(i)) continue;
    // With items 2 and 5 marked, first is 2, last is 5 and two ids are returned; the items between
    // need not be selected.
    if (a < 0) a = i;
    b = i;
    ids.push_back(GetAt(i));
  }
  if (first != nullptr) *first = a;
  if (last != nullptr) *last = b;
  return ids;
}

void CMediaItemList::SetMark(std::int32_t id, bool mark) {
  if (m_library != nullptr) m_library->SetMediaMark(id, mark ? 1 : 0);
}

void CMediaItemList::MarkRange(int a, int b) {
  if (a < 0 || b < 0 || a >= GetCount() || b >= GetCount()) return;
  // The ends may come in either order and both are included: 5 and 2 mark items 2 to 5. Marks
  // outside the range stay.
  for (int i = std::min(a, b); i <= std::max(a, b); ++i) SetMark(GetAt(i), true);
}

void CMediaItemList::ClearMarks() {
  // Only ids in this list are cleared; marks on other media in the library remain.
  for (std::int32_t id : m_ids) SetMark(id, false);
}

void CMediaItemList::SelectOnly(int index) {
  if (index < 0 || index >= GetCount()) return;
  for (int i = 0; i < GetCount(); ++i) SetMark(GetAt(i), i == index);
}

std::int32_t CMediaItemList::GetIdAfterDelete() const {
  const int index = GetFirstSelectedIndex();
  if (index < 0) return -1;
  return index == GetCount() - 1 ? GetAt(0) : GetAt(index);
}

const CGroupRecord* CMediaItemList::GetGroup(int g) const {
  return m_groups && g >= 0 && g < m_groups->GetUpper() ? m_groups->GetAt(g) : nullptr;
}

int CMediaItemList::GetGroupStart(int g) const {
  if (!m_groups || g < 0 || g >= m_groups->GetUpper()) return 0;
  int start = 0;
  // With group counts 3, 5 and 2, group 2 starts at 0 + 3 + 5 = 8. A null group adds nothing.
  for (int i = 0; i < g; ++i) {
    const CGroupRecord* group = m_groups->GetAt(i);
    start += group != nullptr ? group->m_count : 0;
  }
  return start;
}

void CMediaItemList::RememberPosition(std::int32_t firstMedia, std::int32_t groupKey, std::int32_t offset) {
  m_position = RememberedPosition{firstMedia, groupKey, offset};
}

bool CMediaItemList::ShowsMedia() const { return GetCount() > 0 && GetAt(0) >= -1; }
