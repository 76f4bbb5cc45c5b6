#pragma once
// A circular, doubly linked list of owned items with a current position:
// one thread may append while another walks it with First and Next. Items
// derive from CQueueItem and are destroyed through its virtual destructor.

#include <cstddef>
#include <mutex>

class CQueueItem {
 public:
  virtual ~CQueueItem() = default;
  virtual int OnQueued() { return 0; }
  virtual int OnRemoved() { return 0; }

 private:
  friend class CRingList;
  CQueueItem* previous_ = nullptr;
  CQueueItem* next_ = nullptr;
};

class CRingList {
 public:
  CRingList() = default;
  ~CRingList();
  CRingList(const CRingList&) = delete;
  CRingList& operator=(const CRingList&) = delete;

  // Takes ownership; -1 (nothing changed) for a null item, else 0. The new
  // item goes after the last one and becomes current.
  int Append(CQueueItem* item);
  // The first item, made current; nullptr when empty.
  CQueueItem* First();
  // The item after the current one, made current; nullptr (current kept)
  // when that would be the first again or the list is empty.
  CQueueItem* Next();
  // Destroys every item; 0.
  int RemoveAll();
  std::size_t Count() const;

 private:
  CQueueItem* current_ = nullptr;
  CQueueItem* first_ = nullptr;
  mutable std::mutex lock_;
  std::size_t count_ = 0;
};
