/*
 * Ids are chained by index through a vector that grows with each append and shrinks only in Clear,
 * while the head, tail and count follow every change.
 */
#include "library/media_id_list.h"

std::int32_t CMediaIdList::Append(std::int32_t id) {
  const auto element = static_cast<std::int32_t>(m_elements.size());
  m_elements.push_back({id, -1});
  if (m_tail >= 0) {
    m_elements[static_cast<std::size_t>(m_tail)].next = element;
  } else {
    m_head = element;
  }
  m_tail = element;
  ++m_count;
  return element;
}

// With ids 5, 7, 5, removing 5 returns element 0 and moves the head to 1; the next append still
// gets element 3.
std::int32_t CMediaIdList::RemoveFirst(std::int32_t id) {
  std::int32_t previous = -1;
  for (std::int32_t e = m_head; e >= 0; previous = e, e = Next(e)) {
    if (m_elements[static_cast<std::size_t>(e)].id != id) continue;
    const std::int32_t next = m_elements[static_cast<std::size_t>(e)].next;
    if (previous >= 0) {
      m_elements[static_cast<std::size_t>(previous)].next = next;
    } else {
      m_head = next;
    }
    // Removing the sole element sets the tail to -1, which makes the next Append set the head
    // again.
    if (m_tail == e) m_tail = previous;
    // The element leaves the list for good; its slot stays unused.
    m_elements[static_cast<std::size_t>(e)] = {-1, -1};
    --m_count;
    return e;
  }
  return -1;
}

// Element numbers restart at 0, so positions kept from before may name new entries.
void CMediaIdList::Clear() {
  m_elements.clear();
  m_head = m_tail = -1;
  m_count = 0;
}

std::int32_t CMediaIdList::Next(std::int32_t element) const {
  if (element < 0 || element >= static_cast<std::int32_t>(m_elements.size())) return -1;
  return m_elements[static_cast<std::size_t>(element)].next;
}

std::int32_t CMediaIdList::Id(std::int32_t element) const {
  if (element < 0 || element >= static_cast<std::int32_t>(m_elements.size())) return -1;
  return m_elements[static_cast<std::size_t>(element)].id;
}

std::vector<std::int32_t> CMediaIdList::Ids() const {
  std::vector<std::int32_t> ids;
  ids.reserve(static_cast<std::size_t>(m_count));
  // The count also bounds the walk, so it ends even if the links do not.
  for (std::int32_t e = m_head; e >= 0 && ids.size() < static_cast<std::size_t>(m_count); e = Next(e)) {
    ids.push_back(Id(e));
  }
  return ids;
}
