/*
 * Runs one copy body on its own thread and ends it by flag, timed wait and join.
 */
#include "libs/copyengine/control/copy_thread.h"

#include <cstdio>
#include <utility>

CCopyThread::~CCopyThread() { StopAndJoin(); }

bool CCopyThread::Start(std::function<void(const std::atomic<bool>& stop)> body) {
  if (m_thread.joinable()) return false;
  m_stop.store(false);
  {
    // Cleared before the thread exists; cleared later, it could overwrite the true set by a body
    // that returns at once.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = false;
  }
  m_thread = std::thread([this, body = std::move(body)] {
    body(m_stop);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
    m_ended.notify_all();
  });
  return true;
}

bool CCopyThread::Finished() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_finished;
}

void CCopyThread::StopAndJoin(std::chrono::milliseconds bound) {
  if (!m_thread.joinable()) return;
  m_stop.store(true);
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate catches a body that finished before this wait began, when its notification has
    // already passed.
    if (!m_ended.wait_for(lock, bound, [this] { return m_finished; })) {
      std::fprintf(stderr, "copy engine: the copy thread did not end within %lld ms of the stop; waiting on\n",
                   static_cast<long long>(bound.count()));
    }
  }
  m_thread.join();
}
