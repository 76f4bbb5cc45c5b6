#pragma once
// CMediaIdList: a singly linked list of media ids, the form of the library's
// view lists (search result, sorted list, scene list). Elements are indexes
// into the list's own pool, so a position stays valid while the list grows
// and a group of a list can be named by its first element. -1 ends the
// list.

#include <cstdint>
#include <vector>

class CMediaIdList {
 public:
  // Appends an id; its element.
  std::int32_t Append(std::int32_t id);
  // Unlinks the first element holding the id; that element, or -1 when the
  // list does not hold it.
  std::int32_t RemoveFirst(std::int32_t id);
  void Clear();

  std::int32_t Head() const { return m_head; }
  std::int32_t Tail() const { return m_tail; }
  std::int32_t Count() const { return m_count; }
  // The element after one; -1 at the end or for an element of no list.
  std::int32_t Next(std::int32_t element) const;
  // The id of an element; -1 for an element of no list.
  std::int32_t Id(std::int32_t element) const;
  // Every id in order.
  std::vector<std::int32_t> Ids() const;

 private:
  struct Element {
    std::int32_t id = -1;
    std::int32_t next = -1;
  };
  std::vector<Element> m_elements;
  std::int32_t m_head = -1;
  std::int32_t m_tail = -1;
  std::int32_t m_count = 0;
};
