#pragma once
// One engine's copy thread: a stop flag the thread polls, and a join with a
// bound. Every engine's destructor calls StopAndJoin before it frees what
// the thread reads, so a client that releases the control mid-copy never
// leaves a thread running on freed state.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CCopyThread {
 public:
  CCopyThread() = default;
  CCopyThread(const CCopyThread&) = delete;
  CCopyThread& operator=(const CCopyThread&) = delete;
  ~CCopyThread();

  // Starts `body` on a new thread with the stop flag cleared; false while a
  // thread is held (started and not yet joined).
  bool Start(std::function<void(const std::atomic<bool>& stop)> body);
  // True while a thread is held, running or finished but not joined.
  bool Held() const { return m_thread.joinable(); }
  // True once the held thread's body has returned.
  bool Finished() const;
  void RequestStop() { m_stop.store(true); }
  bool StopRequested() const { return m_stop.load(); }
  // Asks the thread to stop and joins it. When it has not ended within
  // `bound` a trace line names the wait, and the join goes on: the thread
  // reads the engine, so it must end before the engine goes.
  void StopAndJoin(std::chrono::milliseconds bound = std::chrono::milliseconds(10000));

 private:
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_finished = true;
};
