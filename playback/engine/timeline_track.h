#pragma once
// CTimelineTrack: one track of the timeline, an ordered list of elements
// that it owns. RemoveAt and Clear destroy elements; Detach hands one back.

#include <cstdint>
#include <memory>
#include <vector>

#include "playback/engine/timeline_element.h"

class CTimelineTrack {
 public:
  explicit CTimelineTrack(int index) : m_index(index) {}

  int GetIndex() const { return m_index; }
  int GetCount() const { return static_cast<int>(m_elements.size()); }
  bool IsEmpty() const { return m_elements.empty(); }

  // The element at an index; null when out of range.
  CTimelineElement* GetAt(int index) const;
  // The index of an element; -1 when it is not on the track.
  int IndexOf(const CTimelineElement* element) const;
  // Inserts before the element at `index`, appends when `index` equals the
  // count. The index, or -1 for a null element or an index outside
  // 0..count (the element is then destroyed).
  int InsertAt(std::unique_ptr<CTimelineElement> element, int index);
  // Destroys the element at the index; 0 when the index is out of range.
  int RemoveAt(int index);
  // Unlinks the element at the index and hands it back; null when out of
  // range.
  std::unique_ptr<CTimelineElement> Detach(int index);
  void Clear() { m_elements.clear(); }
  // Destroys every element whose flag is set (`marked` has one flag per
  // element), keeping the others in order, in one pass; the count removed.
  int RemoveMarked(const std::vector<std::uint8_t>& marked);
  // Puts the elements in the order given by `order`, the old index of each
  // new place; false (nothing changed) unless it names every index once.
  bool Rearrange(const std::vector<int>& order);

  // start + duration of the last element, 0 when empty.
  int GetEndTime() const;
  // From `element` to the end of the track every start moves by `delta`
  // (later or earlier); 1, also at once for a delta of 0; 0 when the
  // element is not on the track.
  int ShiftFrom(const CTimelineElement* element, int delta, bool later);
  // The element with start <= time < start + duration; null in a gap or
  // beyond the end.
  CTimelineElement* FindAt(int timeMs) const;
  // The first element whose end lies beyond the time; when the time lies
  // inside it, the element after it. Null when none.
  CTimelineElement* FindNextAt(int timeMs) const;

 private:
  int m_index;
  std::vector<std::unique_ptr<CTimelineElement>> m_elements;
};
