#pragma once
// CWatchedFolderSet: the folders the watcher's monitor has watched so far,
// by device and inode, for a scan that walks a tree while the monitor is
// still watching it. The scan reads a folder only once its watch exists,
// so that a change made in the folder after the scan read it is reported;
// it does not wait for the whole tree first, and the two walks go on side
// by side on their own threads.
//
// The monitor notes each watch while noting is on; turning it off forgets
// what was noted, and so does the end of the monitor thread (its watches
// end with it). Any thread.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_set>

class CWatchedFolderSet {
 public:
  void SetNoting(bool noting);
  bool IsNoting() const { return m_noting.load(std::memory_order_relaxed); }
  // Notes a watched folder (nothing while noting is off).
  void Add(dev_t device, ino_t inode);
  // Forgets every folder noted.
  void Clear();
  // Waits until the folder is noted (true) or `over` returns true (false):
  // `over` tells that no watch is coming any more (the monitor's walks are
  // done or the watch ended) or that the waiter stops. It is asked at once
  // and then every few milliseconds, and at each new note.
  bool WaitFor(dev_t device, ino_t inode, const std::function<bool()>& over);

 private:
  struct Key {
    dev_t device;
    ino_t inode;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<ino_t>()(key.inode) * 31u + std::hash<dev_t>()(key.device);
    }
  };

  std::atomic<bool> m_noting{false};
  std::mutex m_lock;
  std::condition_variable m_added;
  std::unordered_set<Key, KeyHash> m_folders;
};
