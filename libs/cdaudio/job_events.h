#pragma once
// The two signals between an audio CD copy job's client and its worker:
// stop (set by Stop, Close and the destructor, never reset while a worker
// runs) and run (reset by Pause and before a disc change, set by Start).
// Every wait ends on stop as well as on what it waits for.

#include <chrono>
#include <condition_variable>
#include <mutex>

class CJobEvents {
 public:
  void SetStop() { Change([this] { m_stop = true; }); }
  void SetRun() { Change([this] { m_run = true; }); }
  void ResetRun() { Change([this] { m_run = false; }); }
  // Sets run; true when it was reset (a paused worker or one waiting for
  // the next disc goes on), false when the worker was running already.
  bool Release() {
    bool wasReset = false;
    Change([this, &wasReset] {
      wasReset = !m_run;
      m_run = true;
    });
    return wasReset;
  }
  // Before a new worker: not stopped, running.
  void Rearm() {
    Change([this] {
      m_stop = false;
      m_run = true;
    });
  }
  // True when stop was set within `bound`.
  bool WaitStop(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, bound, [this] { return m_stop; });
  }
  // Waits until run or stop is set: true for run, false for stop.
  bool WaitRunOrStop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stop || m_run; });
    return !m_stop;
  }

 private:
  template <class F>
  void Change(F change) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      change();
    }
    m_changed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stop = false;
  bool m_run = true;
};
