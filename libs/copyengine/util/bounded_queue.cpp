/*
 * Push and Pop pass pointers through a circular array under one mutex: each waits on its own
 * condition variable, moves its own index, and then signals the other side.
 */
#include "libs/copyengine/util/bounded_queue.h"

// A capacity of 0 becomes 1, because the index steps take a remainder by capacity_.
CBoundedQueue::CBoundedQueue(std::size_t capacity)
    : slots_(new void*[capacity == 0 ? 1 : capacity]()), capacity_(capacity == 0 ? 1 : capacity) {}

bool CBoundedQueue::Push(void* item) {
  std::unique_lock<std::mutex> lock(mutex_);
  slotFree_.wait(lock, [this] { return closed_ || count_ < capacity_; });
  if (closed_) return false;
  slots_[writeIndex_] = item;
  writeIndex_ = (writeIndex_ + 1) % capacity_;
  ++count_;
  lock.unlock();
  itemReady_.notify_one();
  return true;
}

void* CBoundedQueue::Pop() {
  std::unique_lock<std::mutex> lock(mutex_);
  itemReady_.wait(lock, [this] { return closed_ || count_ > 0; });
  // Close also ends the wait, so the count decides here: stored items still come out after a
  // close, and nullptr follows once none are left.
  if (count_ == 0) return nullptr;
  void* item = slots_[readIndex_];
  slots_[readIndex_] = nullptr;
  readIndex_ = (readIndex_ + 1) % capacity_;
  --count_;
  lock.unlock();
  slotFree_.notify_one();
  return item;
}

void CBoundedQueue::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  itemReady_.notify_all();
  slotFree_.notify_all();
}

std::size_t CBoundedQueue::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}
