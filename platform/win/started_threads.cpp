/*
 * Finds the threads a call started by comparing the ids listed under /proc/self/task before and
 * after it, then polls until those entries are gone.
 */
#include "platform/win/started_threads.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <thread>

std::set<pid_t> ThreadIdsOfProcess() {
  std::set<pid_t> ids;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return ids;
  while (const dirent* entry = ::readdir(tasks)) {
    char* end = nullptr;
    const long id = std::strtol(entry->d_name, &end, 10);
    // Drops "." and "..", where strtol consumes nothing.
    if (end != entry->d_name && *end == '\0' && id > 0) ids.insert(static_cast<pid_t>(id));
  }
  ::closedir(tasks);
  return ids;
}

CStartedThreads::CStartedThreads() : m_before(ThreadIdsOfProcess()) {}

void CStartedThreads::TakeStarted() {
  m_started.clear();
  for (pid_t id : ThreadIdsOfProcess()) {
    if (m_before.count(id) == 0) m_started.insert(id);
  }
}

bool CStartedThreads::WaitEnded(std::chrono::milliseconds bound) const {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // One deadline covers all ids together. Each entry is checked before the clock, so threads that
  // have already ended pass even with a bound of zero.
  for (pid_t id : m_started) {
    const std::string path = "/proc/self/task/" + std::to_string(id);
    struct stat info {};
    // A thread's entry goes when the thread has ended (the library's
    // threads are detached: nothing waits to join them).
    while (::stat(path.c_str(), &info) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}
