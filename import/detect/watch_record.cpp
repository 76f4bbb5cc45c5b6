/*
 * Carries one folder's watch settings and a one-slot exchange under a lock: Request posts an
 * operation, Answer stores its result and wakes waiters.
 */
#include "import/detect/watch_record.h"

#include <utility>

#include "import/detect/path_rule.h"

// The root is trimmed from folder because folderPath has been moved from.
CWatchRecord::CWatchRecord(std::string folderPath, DWORD notifyFilter, BOOL watchSubtree)
    : folder(std::move(folderPath)),
      root(TrimTrailingSeparators(folder)),
      filter(notifyFilter),
      subtree(watchSubtree) {}

void CWatchRecord::Request(Operation operation) {
  std::lock_guard lock(m_lock);
  m_operation = operation;
  // Ends the previous answer's validity; m_result still holds the old value until Answer runs.
  m_done = false;
}

void CWatchRecord::Answer(DWORD answer) {
  std::lock_guard lock(m_lock);
  m_result = answer;
  m_done = true;
  m_answered.notify_all();
}

DWORD CWatchRecord::GetResult() {
  std::lock_guard lock(m_lock);
  return m_result;
}

CWatchRecord::Operation CWatchRecord::GetOperation() {
  std::lock_guard lock(m_lock);
  return m_operation;
}
