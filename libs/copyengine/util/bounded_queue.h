#pragma once
// A fixed-capacity blocking queue of opaque pointers between the threads of
// a copy (reader and writer; several producers and consumers may share it).
// The queue does not own its items. Close() ends every wait: a closed queue
// refuses Push, and Pop hands out what is left, then the end marker nullptr,
// so a producer never stays blocked once its consumer has gone.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

class CBoundedQueue {
 public:
  explicit CBoundedQueue(std::size_t capacity);
  CBoundedQueue(const CBoundedQueue&) = delete;
  CBoundedQueue& operator=(const CBoundedQueue&) = delete;

  // Blocks while the queue is full; false (item not stored) once closed.
  bool Push(void* item);
  // Blocks while the queue is empty; nullptr once closed and drained.
  void* Pop();
  // Wakes every waiter; later pushes fail.
  void Close();

  std::size_t Count() const;
  std::size_t Capacity() const { return capacity_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable itemReady_;
  std::condition_variable slotFree_;
  std::unique_ptr<void*[]> slots_;
  std::size_t capacity_;
  std::size_t count_ = 0;
  std::size_t readIndex_ = 0;
  std::size_t writeIndex_ = 0;
  bool closed_ = false;
};
