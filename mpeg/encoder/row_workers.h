#pragma once
// Threads kept by an encoder for the rows of its motion search, so that a
// picture costs no thread start and no stack unmapping. The owner's thread
// takes rows too; rows are handed out one at a time from a shared counter.
//
// The threads wait for work or for the stop flag; the destructor sets the
// flag and joins them, which takes at most the rest of a row (Run returns
// only when every row is done, so no work is running when the owner goes).

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CRowWorkers {
 public:
  // `threads` counts the owner's thread: threads - 1 helpers are started.
  explicit CRowWorkers(int threads);
  ~CRowWorkers();
  CRowWorkers(const CRowWorkers&) = delete;
  CRowWorkers& operator=(const CRowWorkers&) = delete;

  int Threads() const { return static_cast<int>(m_helpers.size()) + 1; }

  // Calls row(r) once for every r in [0, rows), on the helpers and the
  // calling thread, and returns when all calls have returned. Rows are
  // handed out in increasing order, so a row may wait for a row above it:
  // that one has already been taken by a running thread.
  void Run(int rows, const std::function<void(int)>& row);

 private:
  void HelperLoop();
  // Takes rows of the current run until none is left (m_mutex not held).
  void TakeRows();

  std::mutex m_mutex;
  std::condition_variable m_work;
  std::condition_variable m_done;
  std::vector<std::thread> m_helpers;
  bool m_stop = false;
  unsigned m_generation = 0;
  int m_busy = 0;
  const std::function<void(int)>* m_row = nullptr;
  int m_rows = 0;
  int m_next = 0;
};
