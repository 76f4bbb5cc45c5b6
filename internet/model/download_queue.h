#pragma once
// The download queue: entries in queueing order, each address once, and
// the scheduler that starts waiting entries while fewer than the owner's
// limit run.
//
// One lock guards the entry list; task Start and Stop run outside it (a
// start may take long, a stop joins threads). The scheduler works on a
// snapshot of the tasks taken under the lock and waits between passes on a
// condition StopAll wakes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internet/model/download_entry.h"
#include "platform/win/types.h"

class CWebGrabber;

class CDownloadQueue {
 public:
  explicit CDownloadQueue(CWebGrabber* owner);
  ~CDownloadQueue();
  CDownloadQueue(const CDownloadQueue&) = delete;
  CDownloadQueue& operator=(const CDownloadQueue&) = delete;

  // 1 when an entry with the address is queued (the new one is discarded:
  // its task stopped and destroyed); 0 when appended.
  int Add(std::unique_ptr<CDownloadEntry> entry);
  int Contains(const std::string& url) const;
  // Whether a queued entry's id has these low 16 bits.
  bool ContainsLow16(std::int32_t id) const;
  // 1 and the index of the first entry with the id, else 0.
  int Find(std::int32_t id, int* index) const;
  // S_OK, or E_FAIL when no entry has the id.
  HRESULT Remove(std::int32_t id);
  // index >= 0: that entry's task (E_FAIL past the end); -1: every task
  // directly when no more than the limit are queued, else the scheduler;
  // other negatives: E_FAIL.
  HRESULT Start(int index);
  // Ends the scheduler, then removes every entry. 0.
  int StopAll();

  int GetCount() const;
  std::shared_ptr<CDownloadTask> GetTask(int index) const;
  bool IsSchedulerRunning() const { return m_schedulerRunning.load(); }
  // The wait between scheduler passes (5,000 ms).
  void SetPassInterval(int ms) { m_passIntervalMs = ms; }

 private:
  void SchedulerThread();

  CWebGrabber* m_owner;
  mutable std::mutex m_mutex;
  std::vector<std::unique_ptr<CDownloadEntry>> m_entries;
  std::atomic<bool> m_schedulerRunning{false};
  std::condition_variable m_wake;
  std::thread m_scheduler;
  std::atomic<int> m_passIntervalMs{5000};
};
