/*
 * Keeps device and inode pairs in a set behind one mutex; Add wakes the waiters, and a short timed
 * sleep makes WaitFor ask its end condition again even when nothing is added.
 */
#include "import/detect/watched_folder_set.h"

#include <chrono>

namespace {

// How long a waiter sleeps between two looks at its end condition.
constexpr auto kWaitStep = std::chrono::milliseconds(2);

}  // namespace

void CWatchedFolderSet::SetNoting(bool noting) {
  std::lock_guard lock(m_lock);
  m_noting = noting;
  if (!noting) m_folders.clear();
}

void CWatchedFolderSet::Add(dev_t device, ino_t inode) {
  if (!IsNoting()) return;
  {
    std::lock_guard lock(m_lock);
    // Noting is tested again under the lock, so an Add racing with SetNoting(false) leaves no
    // entry after the clear.
    if (!m_noting || !m_folders.insert(Key{device, inode}).second) return;
  }
  m_added.notify_all();
}

void CWatchedFolderSet::Clear() {
  std::lock_guard lock(m_lock);
  m_folders.clear();
}

bool CWatchedFolderSet::WaitFor(dev_t device, ino_t inode, const std::function<bool()>& over) {
  std::unique_lock lock(m_lock);
  for (;;) {
    if (m_folders.count(Key{device, inode}) != 0) return true;
    if (over()) return false;
    m_added.wait_for(lock, kWaitStep);
  }
}
