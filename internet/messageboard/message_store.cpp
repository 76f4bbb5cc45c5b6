/*
 * Runs the merge on a worker thread and hands its results to the windows through shared state.
 * StartMerge ends an earlier run and starts Run, which queries the categories asked for, writes
 * the merged pages, stores the lists and posts to the registered windows; these then read the
 * store with GetCount and GetMessage. The worker holds its own reference to Shared and touches no
 * member of the store, so it can outlive it. The thread object has no lock: Stop, StartMerge and
 * the destructor belong on one thread.
 */
#include "internet/messageboard/message_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "idl/messages.h"
#include "platform/win/drive_model.h"
#include "platform/ui/window/window.h"

namespace {

MessageServiceFactory& RegisteredService() {
  // Built at first use, so a registration made during static initialization finds it ready.
  static MessageServiceFactory factory;
  return factory;
}

}  // namespace

MessageServiceFactory RegisterMessageService(MessageServiceFactory factory) {
  MessageServiceFactory previous = std::move(RegisteredService());
  RegisteredService() = std::move(factory);
  return previous;
}

std::shared_ptr<IMessageService> CreateMessageService() {
  return RegisteredService() ? RegisteredService()() : nullptr;
}

// The mutex guards running, the three lists and the windows. The service and the folder are set
// before a worker exists and only read afterwards; stop is atomic, so the worker can test it
// without the lock.
struct CMessageStore::Shared {
  std::shared_ptr<IMessageService> service;
  std::string dataFolder;
  mutable std::mutex mutex;
  mutable std::condition_variable ended;
  bool running = false;
  std::atomic<bool> stop{false};
  std::vector<MessageRecord> news, solutions, features;
  std::vector<HWND> windows;
};

CMessageStore::CMessageStore(std::shared_ptr<IMessageService> service, std::string dataFolder)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->service = std::move(service);
  m_shared->dataFolder = std::move(dataFolder);
}

CMessageStore::~CMessageStore() {
  Stop();
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->news.clear();
  m_shared->solutions.clear();
  m_shared->features.clear();
  m_shared->windows.clear();
}

bool CMessageStore::Stop() {
  if (!m_worker.joinable()) return m_joined = true;
  m_shared->stop = true;
  std::unique_lock<std::mutex> lock(m_shared->mutex);
  // Stop is seen only between steps, so a query in progress can use up the whole wait. With
  // running false the worker has nothing left to do and the join is short.
  const bool ended = m_shared->ended.wait_for(lock, std::chrono::milliseconds(kMessageJoinMs),
                                               [&] { return !m_shared->running; });
  lock.unlock();
  if (ended) {
    m_worker.join();
  } else {
    // The worker holds the shared state; it ends on its own and writes
    // nothing the store owns.
    std::fprintf(stderr, "message board: the merge did not end within %d ms\n", kMessageJoinMs);
    m_worker.detach();
  }
  return m_joined = ended;
}

void CMessageStore::StartMerge(int, int categories) {
  Stop();
  m_shared->stop = false;
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    // Set before the thread exists, so a WaitIdle right after StartMerge waits for this run and
    // does not return at once.
    m_shared->running = true;
  }
  m_worker = std::thread(&CMessageStore::Run, m_shared, categories, m_drives);
}

// A run takes its own reference at the start, so a change here leaves a run in progress on its old
// drives.
void CMessageStore::SetDriveModel(std::shared_ptr<const CDriveModel> drives) { m_drives = std::move(drives); }

bool CMessageStore::WaitIdle(int ms) const {
  std::unique_lock<std::mutex> lock(m_shared->mutex);
  return m_shared->ended.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !m_shared->running; });
}

void CMessageStore::Run(std::shared_ptr<Shared> shared, int categories, std::shared_ptr<const CDriveModel> drives) {
  // Each way out of Run must pass through here, or Stop and WaitIdle would wait in vain. The
  // windows are copied under the lock but posted to outside it. The list is emptied after each
  // run, so a window must register again to hear of the next one.
  const auto finish = [&](bool notify) {
    std::vector<HWND> windows;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (notify && !shared->stop) windows = shared->windows;
      shared->windows.clear();
    }
    for (HWND window : windows) ::PostMessage(window, WM_MESSAGES_MERGED, 0, 0);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->running = false;
    shared->ended.notify_all();
  };
  if (!shared->service) {
    finish(false);  // no service: nothing is queried
    return;
  }
  const std::string application = "Corvala Gallery";
  struct Step {
    int bit;
    const char* category;
    std::vector<MessageRecord> Shared::*list;
    const char* file;
    const char* open;
    const char* close;
  } steps[] = {
      {kMessageNews, "news", &Shared::news, nullptr, nullptr, nullptr},
      {kMessageSolution, "solution", &Shared::solutions, "SolutionMergeTemp.html", "<td>", "</td>"},
      {kMessageFeature, "feature", &Shared::features, "FeatureMergeTemp.html", "<tr>", "</tr>"},
  };
  // The machine's drives as they are now, unless given.
  if (!drives) drives = std::make_shared<const CDriveModel>();
  // Follows the last category asked for: news with messages followed by no features ends as E_FAIL
  // and posts nothing.
  HRESULT result = S_OK;
  for (const Step& step : steps) {
    if (!(categories & step.bit)) continue;
    if (shared->stop) {
      finish(false);
      return;
    }
    std::vector<MessageRecord> messages;
    // A failed query ends the run without a notice; lists already stored by earlier steps stay.
    if (FAILED(shared->service->Query(step.category, application, &messages))) {
      finish(false);
      return;
    }
    if (messages.empty()) {
      result = E_FAIL;  // a category without messages keeps its old list
      continue;
    }
    result = S_OK;
    if (step.file && !messages.front().Address.empty()) {
      std::vector<std::string> addresses;
      for (const MessageRecord& message : messages) addresses.push_back(message.Address);
      const std::string path = shared->dataFolder + "/" + step.file;
      if (FAILED(WriteMergedPage(path, addresses, step.open, step.close, drives.get()))) {
        finish(false);
        return;
      }
      // The first record now stands for the whole page. The others stay in the list, but GetCount
      // counts the category as one.
      messages.front().Address = path;
    }
    // Locked only for the move, so readers do not wait for the query or the file writing.
    std::lock_guard<std::mutex> lock(shared->mutex);
    (*shared).*step.list = std::move(messages);
  }
  finish(SUCCEEDED(result));
}

HRESULT CMessageStore::GetMessage(int index, MessageRecord* record, int category) const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  // The first matching bit wins: category 6 reads the features, not the solutions.
  const std::vector<MessageRecord>* list = (category & kMessageFeature)    ? &m_shared->features
                                           : (category & kMessageSolution) ? &m_shared->solutions
                                           : (category & kMessageNews)     ? &m_shared->news
                                                                           : nullptr;
  if (!list || list->empty() || index < 0 || static_cast<std::size_t>(index) >= list->size()) return E_FAIL;
  *record = (*list)[static_cast<std::size_t>(index)];
  return S_OK;
}

int CMessageStore::GetCount(int categories) const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  // Three news and two solutions count as 4 for the bits 3.
  int count = 0;
  if (categories & kMessageNews) count += static_cast<int>(m_shared->news.size());
  if ((categories & kMessageSolution) && !m_shared->solutions.empty()) ++count;
  if ((categories & kMessageFeature) && !m_shared->features.empty()) ++count;
  return count;
}

void CMessageStore::AddNotifyWindow(HWND window) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->windows.push_back(window);
}

void CMessageStore::RemoveNotifyWindow(HWND window) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->windows.erase(std::remove(m_shared->windows.begin(), m_shared->windows.end(), window),
                          m_shared->windows.end());
}
