#pragma once
// CWatchRecord: one watched folder of the directory watcher, shared between
// the thread that watches or unwatches it and the monitor thread.
//
// The folder, filter and subtree flag never change. The monitor answers a
// record's start and close requests through its answer (result, then the
// signal); it marks a record whose folder can no longer be watched as
// failed, and the closing side removes it.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/win/types.h"

// Notify filter bits kept by the watcher.
constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x001;
constexpr DWORD FILE_NOTIFY_CHANGE_DIR_NAME = 0x002;
constexpr DWORD FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x004;
constexpr DWORD FILE_NOTIFY_CHANGE_SIZE = 0x008;
constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x010;

struct CWatchRecord {
  // Operation codes of the handshake.
  enum Operation { kNone = 0, kStart = 1, kClose = 2 };

  CWatchRecord(std::string folderPath, DWORD notifyFilter, BOOL watchSubtree);

  const std::string folder;  // as given to WatchDirectory
  const std::string root;    // the folder without trailing separators
  const DWORD filter;
  const BOOL subtree;

  // Set by the monitor when the folder cannot be watched any more (it was
  // removed, moved away or unmounted, or the watch limit was reached while
  // its subtree was being watched); the record keeps no watch then.
  std::atomic<bool> failed{false};
  // Whether the start is answered once the folder itself is watched, the
  // folders below it following on the monitor thread (set by the watching
  // side before the start is sent).
  bool walkInBackground = false;
  // The file system of the folder, read by the monitor when it starts the
  // record (monitor thread only): a subtree watch stays on it, as a scan.
  dev_t device = static_cast<dev_t>(-1);

  // ---- handshake ----
  // The caller sets the operation and queues the record; the monitor
  // stores the result and signals.
  void Request(Operation operation);
  void Answer(DWORD answer);
  // Waits until answered or `give_up` returns true (checked every 10 ms,
  // after `between` ran); returns whether it was answered.
  template <class GiveUp, class Between>
  bool WaitAnswer(GiveUp give_up, Between between);
  DWORD GetResult();
  Operation GetOperation();

 private:
  std::mutex m_lock;
  std::condition_variable m_answered;
  bool m_done = false;
  Operation m_operation = kNone;
  DWORD m_result = 0;
};

template <class GiveUp, class Between>
bool CWatchRecord::WaitAnswer(GiveUp give_up, Between between) {
  for (;;) {
    {
      std::unique_lock lock(m_lock);
      if (m_answered.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_done; })) return true;
    }
    if (give_up()) {
      std::lock_guard lock(m_lock);
      return m_done;
    }
    between();
  }
}
