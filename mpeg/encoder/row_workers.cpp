/*
 * Shares rows among threads through one mutex. Run publishes a job and raises the generation,
 * which wakes the helpers; caller and helpers then draw rows in TakeRows, and the last to finish
 * wakes Run. Runs must not overlap, since they share the job fields.
 */
#include "mpeg/encoder/row_workers.h"

CRowWorkers::CRowWorkers(int threads) {
  for (int t = 1; t < threads; ++t) {
    m_helpers.emplace_back([this] { HelperLoop(); });
  }
}

CRowWorkers::~CRowWorkers() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stop = true;
  }
  m_work.notify_all();
  for (std::thread& helper : m_helpers) {
    helper.join();
  }
}

void CRowWorkers::Run(int rows, const std::function<void(int)>& row) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_row = &row;
    m_rows = rows;
    m_next = 0;
    ++m_generation;
  }
  m_work.notify_all();
  TakeRows();
  std::unique_lock<std::mutex> lock(m_mutex);
  // Every row was handed out; wait for the helpers still inside one.
  m_done.wait(lock, [&] { return m_busy == 0; });
  m_row = nullptr;
  m_rows = 0;
}

void CRowWorkers::TakeRows() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (m_next < m_rows) {
    const int r = m_next++;
    // Stays valid while unlocked: m_busy, raised first, keeps Run from returning.
    const std::function<void(int)>& row = *m_row;
    ++m_busy;
    lock.unlock();
    row(r);
    lock.lock();
    if (--m_busy == 0 && m_next >= m_rows) {
      m_done.notify_all();
    }
  }
}

void CRowWorkers::HelperLoop() {
  unsigned seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_work.wait(lock, [&] { return m_stop || m_generation != seen; });
      if (m_stop) return;
      // Late wakers find no row left and wait again.
      seen = m_generation;
    }
    TakeRows();
  }
}
