/*
 * Links owned items into a ring through pointers inside the items themselves, with one lock around
 * each operation. First and Next walk by moving current_, which Append also moves to the new item.
 */
#include "libs/copyengine/util/ring_list.h"

CRingList::~CRingList() { RemoveAll(); }

int CRingList::Append(CQueueItem* item) {
  if (item == nullptr) return -1;
  std::lock_guard<std::mutex> lock(lock_);
  if (first_ == nullptr) {
    item->previous_ = item;
    item->next_ = item;
    first_ = item;
  } else {
    CQueueItem* last = first_->previous_;
    item->previous_ = last;
    item->next_ = first_;
    last->next_ = item;
    first_->previous_ = item;
  }
  current_ = item;
  ++count_;
  return 0;
}

CQueueItem* CRingList::First() {
  std::lock_guard<std::mutex> lock(lock_);
  current_ = first_;
  return first_;
}

CQueueItem* CRingList::Next() {
  std::lock_guard<std::mutex> lock(lock_);
  // The last item's next_ is first_, so meeting it ends the walk.
  if (current_ == nullptr || current_->next_ == first_) return nullptr;
  current_ = current_->next_;
  return current_;
}

int CRingList::RemoveAll() {
  std::lock_guard<std::mutex> lock(lock_);
  CQueueItem* item = first_;
  for (std::size_t i = 0; i < count_; ++i) {
    // The link is read before the delete. OnRemoved runs with lock_ held, so it must not call back
    // into the list.
    CQueueItem* next = item->next_;
    item->OnRemoved();
    delete item;
    item = next;
  }
  first_ = current_ = nullptr;
  count_ = 0;
  return 0;
}

std::size_t CRingList::Count() const {
  std::lock_guard<std::mutex> lock(lock_);
  return count_;
}
