/*
 * Keeps a track's elements in a vector of owning pointers whose order is the track order. Lookups
 * hand out raw pointers; inserting, erasing and rearranging move the owners but not the elements,
 * so such a pointer holds until its element is destroyed. Inserting and removing leave the start
 * times as they are, so the caller has to bring them in step, for which ShiftFrom moves a whole
 * tail.
 */
#include "playback/engine/timeline_track.h"

CTimelineElement* CTimelineTrack::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_elements[static_cast<std::size_t>(index)].get();
}

int CTimelineTrack::IndexOf(const CTimelineElement* element) const {
  if (element == nullptr) return -1;
  for (std::size_t i = 0; i < m_elements.size(); ++i)
    if (m_elements[i].get() == element) return static_cast<int>(i);
  return -1;
}

int CTimelineTrack::InsertAt(std::unique_ptr<CTimelineElement> element, int index) {
  if (!element || index < 0 || index > GetCount()) return -1;
  m_elements.insert(m_elements.begin() + index, std::move(element));
  return index;
}

int CTimelineTrack::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return 0;
  m_elements.erase(m_elements.begin() + index);
  return 1;
}

std::unique_ptr<CTimelineElement> CTimelineTrack::Detach(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  std::unique_ptr<CTimelineElement> element = std::move(m_elements[static_cast<std::size_t>(index)]);
  m_elements.erase(m_elements.begin() + index);
  return element;
}

int CTimelineTrack::RemoveMarked(const std::vector<std::uint8_t>& marked) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < m_elements.size(); ++i) {
    // A `marked` shorter than the track keeps the elements beyond its end.
    if (i < marked.size() && marked[i] != 0) continue;
    // With flags 0, 1, 0 element 2 moves into slot 1, which destroys the flagged element there;
    // the resize then drops the emptied slot 2.
    if (kept != i) m_elements[kept] = std::move(m_elements[i]);
    ++kept;
  }
  const int removed = static_cast<int>(m_elements.size() - kept);
  m_elements.resize(kept);
  return removed;
}

bool CTimelineTrack::Rearrange(const std::vector<int>& order) {
  if (order.size() != m_elements.size()) return false;
  std::vector<std::uint8_t> seen(order.size(), 0);
  // The whole order is checked before the first move, because moving empties the old slots. Equal
  // sizes with no repeat and no index out of range mean that each element is named once.
  for (const int from : order) {
    if (from < 0 || from >= GetCount() || seen[static_cast<std::size_t>(from)] != 0) return false;
    seen[static_cast<std::size_t>(from)] = 1;
  }
  std::vector<std::unique_ptr<CTimelineElement>> arranged;
  arranged.reserve(order.size());
  for (const int from : order) arranged.push_back(std::move(m_elements[static_cast<std::size_t>(from)]));
  m_elements = std::move(arranged);
  return true;
}

int CTimelineTrack::GetEndTime() const {
  if (m_elements.empty()) return 0;
  return m_elements.back()->End();
}

int CTimelineTrack::ShiftFrom(const CTimelineElement* element, int delta, bool later) {
  if (delta == 0) return 1;
  const int from = IndexOf(element);
  if (from < 0) return 0;
  for (std::size_t i = static_cast<std::size_t>(from); i < m_elements.size(); ++i)
    m_elements[i]->start += later ? delta : -delta;
  return 1;
}

CTimelineElement* CTimelineTrack::FindAt(int timeMs) const {
  // Where two elements overlap, the earlier one in track order is returned.
  for (const auto& element : m_elements)
    if (element->start <= timeMs && timeMs < element->End()) return element.get();
  return nullptr;
}

CTimelineElement* CTimelineTrack::FindNextAt(int timeMs) const {
  for (std::size_t i = 0; i < m_elements.size(); ++i) {
    if (m_elements[i]->End() > timeMs) {
      if (m_elements[i]->start <= timeMs) return i + 1 < m_elements.size() ? m_elements[i + 1].get() : nullptr;
      return m_elements[i].get();
    }
  }
  return nullptr;
}
