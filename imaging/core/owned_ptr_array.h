#pragma once
// COwnedPtrArray: the growable slot array of pointers used throughout the
// program (library tables, scan results, window cells and items).
//
// It is a slot array, not a dense list: an element stays at the index where
// it was stored, a removed element leaves a null slot, and a store at a
// negative index fills the first null slot. It lives in the imaging core so
// that both the imaging code and the media library reach it.
//
// Fields: capacity (slots in the storage), grow-by (slots added when a store
// lands at or past the capacity: three quarters of the initial capacity,
// rounded down, but 2 for capacities 0 to 3), the owns flag, count and upper.
//   - count goes up by one on every store (also of null or over an occupied
//     slot), down by one when a removal clears an occupied slot, and to 0 on
//     RemoveAll/DeleteAll. It equals the number of non-null slots only while
//     nobody stores null or over an occupied slot.
//   - upper is one past the highest index ever stored; it never shrinks.
// The storage is a zero-filled aligned block (memory_blocks.h).
//
// The element kind is a template parameter: Deleter decides how an element
// is deleted (delete of the element type by default; a custom deleter for
// plain heap blocks or records with their own clean-up). The array never
// copies elements.
//
// A store over an occupied slot deletes the element it replaces whatever the
// owns flag says; RemoveAll and DeleteAll delete every element whatever the
// owns flag says and are meant for owning arrays.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include "imaging/core/memory_blocks.h"

template <class T, class Deleter = std::default_delete<T>>
class COwnedPtrArray {
 public:
  explicit COwnedPtrArray(int capacity = 0, bool owns = true)
      : m_capacity(capacity > 0 ? capacity : 0), m_owns(owns) {
    m_growBy = m_capacity * 3 < 12 ? 2 : static_cast<int>(static_cast<std::int64_t>(m_capacity) * 3 / 4);
    m_elements = Allocate(m_capacity);
  }

  ~COwnedPtrArray() { Destroy(); }

  COwnedPtrArray(const COwnedPtrArray&) = delete;
  COwnedPtrArray& operator=(const COwnedPtrArray&) = delete;

  int GetCapacity() const { return m_capacity; }
  int GetGrowBy() const { return m_growBy; }
  bool OwnsObjects() const { return m_owns; }
  int GetCount() const { return m_count; }
  int GetUpper() const { return m_upper; }

  // The first index below upper whose slot is null; when there is none,
  // upper grows by one and the old upper is returned.
  int FindFreeSlot() {
    for (int i = 0; i < m_upper && i < m_capacity; ++i) {
      if (m_elements[i] == nullptr) {
        return i;
      }
    }
    if (m_upper == INT_MAX) {
      throw std::length_error("COwnedPtrArray: no free slot");
    }
    return m_upper++;
  }

  // Stores the pointer at the index (negative: the first free slot), growing
  // the storage when the index is at or past the capacity to the larger of
  // capacity + grow-by and index + 1. An element already in the slot is
  // deleted (unless it is the pointer being stored). Returns the index.
  // Throws std::bad_alloc when the storage cannot grow; the element then
  // stays with the caller.
  int SetAtGrow(T* element, int index) {
    if (index < 0) {
      index = FindFreeSlot();
    }
    if (index == INT_MAX) {
      throw std::length_error("COwnedPtrArray: index out of range");
    }
    if (index >= m_capacity) {
      std::int64_t capacity = static_cast<std::int64_t>(m_capacity) + m_growBy;
      if (capacity < static_cast<std::int64_t>(index) + 1) {
        capacity = static_cast<std::int64_t>(index) + 1;
      }
      Grow(static_cast<int>(capacity));
    }
    if (index >= m_upper) {
      m_upper = index + 1;
    }
    T* old = m_elements[index];
    if (old != nullptr && old != element) {
      m_elements[index] = nullptr;
      Deleter()(old);
    }
    m_elements[index] = element;
    ++m_count;
    return index;
  }

  // Grows the storage to at least `capacity` slots in one step (nothing
  // when it holds that many): a reader that knows how many elements follow
  // stores them without the storage growing by grow-by again and again.
  // Throws std::bad_alloc when the storage cannot grow.
  void Reserve(int capacity) {
    if (capacity > m_capacity) Grow(capacity);
  }

  // The same for an element handed over with its ownership.
  int SetAtGrow(std::unique_ptr<T, Deleter> element, int index) {
    const int stored = SetAtGrow(element.get(), index);
    element.release();
    return stored;
  }

  // The pointer at the index; null for an empty slot or an index outside
  // the storage.
  T* GetAt(int index) const {
    if (index < 0 || index >= m_capacity) {
      return nullptr;
    }
    return m_elements[index];
  }

  // Clears one slot: deletes its element when the array owns it, nulls the
  // slot and lowers count. Nothing for an empty slot.
  void ClearAt(int index) {
    if (index < 0 || index >= m_capacity || m_elements[index] == nullptr) {
      return;
    }
    T* old = m_elements[index];
    m_elements[index] = nullptr;
    --m_count;
    if (m_owns) {
      Deleter()(old);
    }
  }

  // The compacting removal of dense arrays: clears the slot as ClearAt does
  // and moves every later slot below the old count down by one, nulling the
  // slot at the new count. Moves stay within the storage.
  void RemoveAt(int index) {
    if (index < 0 || index >= m_capacity || m_elements[index] == nullptr) {
      return;
    }
    const int oldCount = m_count;
    ClearAt(index);
    const int end = oldCount < m_capacity ? oldCount : m_capacity;
    if (index + 1 < end) {
      for (int i = index; i + 1 < end; ++i) {
        m_elements[i] = m_elements[i + 1];
      }
      // The last slot moved from (the slot at the new count when count is
      // the number of elements) is emptied.
      m_elements[end - 1] = nullptr;
    }
  }

  // Deletes every element below upper, nulls the slots and sets count to 0;
  // storage, capacity and upper stay.
  void RemoveAll() {
    const int end = m_upper < m_capacity ? m_upper : m_capacity;
    for (int i = 0; i < end; ++i) {
      T* old = m_elements[i];
      if (old != nullptr) {
        m_elements[i] = nullptr;
        Deleter()(old);
      }
    }
    m_count = 0;
  }

  // The same as RemoveAll (the name other parts of the program use).
  void DeleteAll() { RemoveAll(); }

  // Deletes the elements when owning, then frees the storage (capacity 0);
  // count and upper are left as they were. A later store allocates anew.
  void Destroy() {
    if (m_elements == nullptr) {
      return;
    }
    if (m_owns) {
      const int end = m_upper < m_capacity ? m_upper : m_capacity;
      for (int i = 0; i < end; ++i) {
        T* old = m_elements[i];
        if (old != nullptr) {
          m_elements[i] = nullptr;
          Deleter()(old);
        }
      }
    }
    AlignedFree(m_elements);
    m_elements = nullptr;
    m_capacity = 0;
  }

 private:
  static T** Allocate(int slotCount) {
    void* block = AlignedAllocZero(static_cast<std::size_t>(slotCount) * sizeof(T*), true);
    if (block == nullptr) {
      throw std::bad_alloc();
    }
    return static_cast<T**>(block);
  }

  void Grow(int capacity) {
    void* block = AlignedReallocZero(m_elements, static_cast<std::size_t>(capacity) * sizeof(T*));
    if (block == nullptr) {
      throw std::bad_alloc();
    }
    m_elements = static_cast<T**>(block);
    m_capacity = capacity;
  }

  int m_capacity = 0;
  int m_growBy = 2;
  bool m_owns = true;
  T** m_elements = nullptr;
  int m_count = 0;
  int m_upper = 0;
};
