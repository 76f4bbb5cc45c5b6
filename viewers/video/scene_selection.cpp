/*
 * Keeps the strip's media ids, a parallel list of marks, the current index and the first visible
 * index, and changes them together for each user action. The mark and the current item are
 * separate: an item can be current without being marked, as after a press outside every item.
 * Indexes count from 0 in strip order, and the number of slots shown is passed in by the caller
 * where it is needed.
 */
#include "viewers/video/scene_selection.h"

#include <algorithm>
#include <unordered_set>

// If selectedId is in the list, its first occurrence becomes marked and current: ids 7, 9, 12 with
// 9 give current 1. Otherwise nothing is marked and index 0 is current, or -1 for an empty list.
// The view restarts at 0 even if the selected item lies further on.
void CSceneSelection::Reset(const std::vector<std::int32_t>& ids, std::int32_t selectedId) {
  m_ids = ids;
  m_selected.assign(ids.size(), false);
  m_current = ids.empty() ? -1 : 0;
  m_firstVisible = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == selectedId) {
      SelectOnly(static_cast<int>(i));
      break;
    }
  }
}

std::int32_t CSceneSelection::GetCurrentId() const {
  return m_current >= 0 && m_current < GetCount() ? m_ids[m_current] : -1;
}

void CSceneSelection::SetFirstVisible(int first) {
  // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs a low bound
  // no greater than the high one.
  m_firstVisible = std::clamp(first, 0, std::max(0, GetCount() - 1));
}

bool CSceneSelection::IsSelected(int index) const {
  return index >= 0 && index < GetCount() && m_selected[index];
}

std::vector<std::int32_t> CSceneSelection::GetSelectedIds() const {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < GetCount(); ++i) {
    if (m_selected[i]) ids.push_back(m_ids[i]);
  }
  return ids;
}

// An index out of range still clears the marks but leaves the current item as it was.
void CSceneSelection::SelectOnly(int index) {
  std::fill(m_selected.begin(), m_selected.end(), false);
  if (index < 0 || index >= GetCount()) return;
  m_selected[index] = true;
  m_current = index;
}

// Moves the view as little as possible: with 4 slots from index 0, item 6 makes 3 the first
// visible, showing 3 to 6.
void CSceneSelection::ScrollIntoView(int index, int slots) {
  if (slots <= 0 || index < 0) return;
  if (index < m_firstVisible) m_firstVisible = index;
  if (index >= m_firstVisible + slots) m_firstVisible = index - slots + 1;
}

void CSceneSelection::ClickOutside() {
  std::fill(m_selected.begin(), m_selected.end(), false);
  m_current = GetCount() > 0 ? 0 : -1;
}

void CSceneSelection::Click(int index, bool shift, bool ctrl) {
  if (index < 0 || index >= GetCount()) return;
  if (shift) {
    if (m_current < 0 || m_current >= GetCount()) {
      SelectOnly(index);
      return;
    }
    const int step = index >= m_current ? 1 : -1;
    int last = -1;
    // The walk starts at the current item itself, which may be unmarked. With current 1 marked and
    // a click on 4, items 2 to 4 become marked and 4 is current; had 4 been marked before, 3 would
    // become current instead.
    for (int i = m_current;; i += step) {
      if (!m_selected[i]) {
        m_selected[i] = true;
        last = i;
      }
      if (i == index) break;
    }
    if (last >= 0) m_current = last;
    return;
  }
  if (ctrl) {
    m_selected[index] = !m_selected[index];
    // Removing a mark leaves the current item alone, so it may now be unmarked.
    if (m_selected[index]) m_current = index;
    return;
  }
  SelectOnly(index);
}

void CSceneSelection::Band(int firstMet, int lastMet, int lastVisible) {
  const int last = std::min(lastVisible, GetCount() - 1);
  bool currentSet = false;
  for (int i = m_firstVisible; i <= last; ++i) {
    const bool met = firstMet <= lastMet && i >= firstMet && i <= lastMet;
    m_selected[i] = met;
    if (met && !currentSet) {
      m_current = i;
      currentSet = true;
    }
  }
}

bool CSceneSelection::Step(bool previous, int slots) {
  const int target = previous ? m_current - 1 : m_current + 1;
  if (target < 0 || target >= GetCount()) return false;
  SelectOnly(target);
  ScrollIntoView(target, slots);
  return true;
}

void CSceneSelection::Page(bool back, int slots) {
  if (slots <= 0) return;
  if (back) {
    m_firstVisible = std::max(0, m_firstVisible - slots);
  } else if (m_firstVisible + 2 * slots < GetCount()) {
    // Paging forward stops at a full last page: with 10 items and 4 slots the first visible goes
    // 0, 4, 6.
    m_firstVisible += slots;
  } else {
    m_firstVisible = std::max(0, GetCount() - slots);
  }
}

bool CSceneSelection::KeepOnly(const std::vector<std::int32_t>& remaining, int slots) {
  const std::unordered_set<std::int32_t> kept(remaining.begin(), remaining.end());
  int firstSelected = -1;
  for (int i = 0; i < GetCount() && firstSelected < 0; ++i) {
    if (m_selected[i]) firstSelected = i;
  }
  // With nothing marked, the current item stands in for the first marked one.
  if (firstSelected < 0) firstSelected = std::max(0, m_current);
  std::vector<std::int32_t> ids;
  for (const std::int32_t id : m_ids) {
    if (kept.count(id) != 0) ids.push_back(id);
  }
  // Filtering can only drop ids, so equal sizes mean nothing was removed; returning here leaves
  // marks and view untouched.
  if (ids.size() == m_ids.size()) return false;
  m_ids = std::move(ids);
  m_selected.assign(m_ids.size(), false);
  if (m_ids.empty()) {
    m_current = -1;
    m_firstVisible = 0;
    return true;
  }
  // The old index is reused in the shorter list. If items 1 and 3 of five go, index 1 now names
  // the former item 2; if items 3 and 4 go, 3 is limited to 2.
  const int index = std::min(firstSelected, GetCount() - 1);
  SelectOnly(index);
  m_firstVisible = std::min(m_firstVisible, GetCount() - 1);
  ScrollIntoView(index, slots);
  return true;
}
