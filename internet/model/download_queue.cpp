/*
 * Holds download entries under one mutex and starts their tasks, either directly or through a
 * scheduler thread. Start(-1) begins the scheduler when more entries are queued than the owner's
 * limit; a pass copies the task pointers, starts new ones up to the limit, and sleeps before the
 * next pass if the limit was reached. Entries leave through Remove or StopAll, which take them out
 * under the lock and destroy them after it is released. The owner must outlive the queue, because
 * the scheduler reads the limit from it.
 */
#include "internet/model/download_queue.h"

#include <chrono>

#include "internet/model/web_grabber.h"

CDownloadQueue::CDownloadQueue(CWebGrabber* owner) : m_owner(owner) {}

CDownloadQueue::~CDownloadQueue() { StopAll(); }

int CDownloadQueue::Add(std::unique_ptr<CDownloadEntry> entry) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool queued = false;
    for (const auto& existing : m_entries) queued |= existing->Url == entry->Url;
    if (!queued) {
      m_entries.push_back(std::move(entry));
      return 0;
    }
  }
  entry.reset();  // outside the lock: its task is stopped and destroyed
  return 1;
}

int CDownloadQueue::Contains(const std::string& url) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& entry : m_entries) {
    if (entry->Url == url) return 1;
  }
  return 0;
}

bool CDownloadQueue::ContainsLow16(std::int32_t id) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& entry : m_entries) {
    // Two ids match when they differ only above bit 15: 0x10005 and 5 both give 5.
    if ((entry->Id & 0xFFFF) == (id & 0xFFFF)) return true;
  }
  return false;
}

int CDownloadQueue::Find(std::int32_t id, int* index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i]->Id == id) {
      if (index) *index = static_cast<int>(i);
      return 1;
    }
  }
  return 0;
}

HRESULT CDownloadQueue::Remove(std::int32_t id) {
  // Declared outside the locked block so the entry outlives the guard; other callers need not wait
  // while its threads are joined.
  std::unique_ptr<CDownloadEntry> removed;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if ((*it)->Id == id) {
        removed = std::move(*it);
        m_entries.erase(it);
        break;
      }
    }
  }
  return removed ? S_OK : E_FAIL;  // `removed` stops and destroys the task here
}

int CDownloadQueue::GetCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_entries.size());
}

std::shared_ptr<CDownloadTask> CDownloadQueue::GetTask(int index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index < 0 || index >= static_cast<int>(m_entries.size())) return nullptr;
  // The copied pointer keeps the task alive even if its entry is removed meanwhile.
  return m_entries[static_cast<std::size_t>(index)]->Task;
}

HRESULT CDownloadQueue::Start(int index) {
  if (index >= 0) {
    const std::shared_ptr<CDownloadTask> task = GetTask(index);
    if (!task) return E_FAIL;
    task->Start();
    return S_OK;
  }
  if (index != -1) return E_FAIL;
  std::vector<std::shared_ptr<CDownloadTask>> tasks;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (static_cast<int>(m_entries.size()) > m_owner->GetMaxConcurrent()) {
      // One scheduler at a time: a start-all while one runs leaves it be.
      if (m_schedulerRunning) return S_OK;
      // Assigning to a std::thread that is still joinable would terminate the process.
      if (m_scheduler.joinable()) m_scheduler.join();  // ended: it cleared the flag
      m_schedulerRunning = true;
      m_scheduler = std::thread([this] { SchedulerThread(); });
      return S_OK;
    }
    for (const auto& entry : m_entries) tasks.push_back(entry->Task);
  }
  for (const auto& task : tasks) task->Start();
  return S_OK;
}

void CDownloadQueue::SchedulerThread() {
  while (m_schedulerRunning) {
    std::vector<std::shared_ptr<CDownloadTask>> tasks;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (const auto& entry : m_entries) tasks.push_back(entry->Task);
    }
    if (tasks.empty()) break;
    int running = 0;
    bool full = false;
    for (const auto& task : tasks) {
      if (!m_schedulerRunning) return;
      const int state = task->GetState();
      if (state == kStateNew && running < m_owner->GetMaxConcurrent()) {
        task->Start();
        ++running;
      } else if (state == kStateStarted || state == kStateReceiving) {
        ++running;
      }
      // Checked after every task, so a limit of 0 is full at the first one and the passes go on
      // without starting anything.
      if (running >= m_owner->GetMaxConcurrent()) {
        full = true;
        break;
      }
    }
    tasks.clear();  // a removed entry's task is released here, outside the lock
    // Below the limit at the end of the list, no task seen as new was left unstarted, so the
    // thread can end.
    if (!full) break;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_passIntervalMs.load()), [this] { return !m_schedulerRunning; });
  }
  m_schedulerRunning = false;
}

int CDownloadQueue::StopAll() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the lock so the change cannot fall between the scheduler's check and its wait,
    // where the notify would be lost.
    m_schedulerRunning = false;
  }
  m_wake.notify_all();
  if (m_scheduler.joinable()) m_scheduler.join();
  std::vector<std::unique_ptr<CDownloadEntry>> entries;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    entries.swap(m_entries);
  }
  entries.clear();  // each task stopped and destroyed, outside the lock
  return 0;
}
