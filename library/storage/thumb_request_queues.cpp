/*
 * Passes thumbnail work between threads: media ids wait in one container, and pictures wait in the
 * other until taken by id. The locking methods share one pattern: a local CWaitLock tries for the
 * mutex, Owned() decides whether to go on, and leaving the scope frees it. Queue entries hold raw
 * picture pointers, so the queue must delete or hand out each picture itself.
 */
#include "library/storage/thumb_request_queues.h"

#include <algorithm>

#include "imaging/model/base_image.h"
#include "platform/win/sync.h"

namespace {

class CWaitLock {
 public:
  explicit CWaitLock(CNamedMutex* mutex) : m_mutex(mutex) {
    if (m_mutex == nullptr) return;
    const DWORD result = m_mutex->Wait(kThumbRequestWaitMs);
    // An abandoned mutex still passes to the waiter, so it counts as owned and must be released.
    m_owned = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
  }
  ~CWaitLock() {
    if (m_owned) m_mutex->Release();
  }
  CWaitLock(const CWaitLock&) = delete;
  CWaitLock& operator=(const CWaitLock&) = delete;
  bool Owned() const { return m_owned; }

 private:
  CNamedMutex* m_mutex;
  bool m_owned = false;
};

}  // namespace

CThumbRequestArray::CThumbRequestArray(int capacity)
    : m_mutex(CNamedMutex::CreateInProcess("ScrollThread")),
      m_capacity(capacity > 0 ? capacity : 0),
      m_ids(static_cast<std::size_t>(m_capacity), 0) {}

CThumbRequestArray::~CThumbRequestArray() = default;

// Duplicates are not filtered: an id pushed twice waits twice.
void CThumbRequestArray::Push(std::int32_t mediaId) {
  CWaitLock lock(m_mutex.get());
  if (!lock.Owned() || m_capacity == 0) return;
  if (m_count < m_capacity) {
    m_ids[static_cast<std::size_t>(m_count++)] = mediaId;
    return;
  }
  // Full: the oldest request falls out.
  std::move(m_ids.begin() + 1, m_ids.end(), m_ids.begin());
  // With capacity 3, pushing 8 onto 5, 6, 7 shifts to 6, 7, 7, and this line makes it 6, 7, 8.
  m_ids.back() = mediaId;
}

std::int32_t CThumbRequestArray::Pop() {
  CWaitLock lock(m_mutex.get());
  if (!lock.Owned() || m_count < 1) return -1;
  const std::int32_t id = m_ids[0];
  std::move(m_ids.begin() + 1, m_ids.begin() + m_count, m_ids.begin());
  m_ids[static_cast<std::size_t>(--m_count)] = 0;
  return id;
}

bool CThumbRequestArray::Contains(std::int32_t mediaId) {
  CWaitLock lock(m_mutex.get());
  if (!lock.Owned()) return false;
  // Only the first m_count slots are live; searching the zero-filled rest would find id 0 by
  // mistake.
  return std::find(m_ids.begin(), m_ids.begin() + m_count, mediaId) != m_ids.begin() + m_count;
}

int CThumbRequestArray::CountWaiting() {
  CWaitLock lock(m_mutex.get());
  return lock.Owned() ? m_count : -1;
}

CThumbRequestQueue::CThumbRequestQueue(int capacity)
    : m_entries(capacity, true), m_mutex(CNamedMutex::CreateInProcess("ArrayThread")) {}

// Takes no lock, so no other thread may still be using the queue.
CThumbRequestQueue::~CThumbRequestQueue() {
  // The queue holds its pictures until they are taken: what is left goes
  // with it.
  for (int i = 0; i < m_entries.GetUpper(); ++i) {
    Entry* entry = m_entries.GetAt(i);
    if (entry != nullptr) std::unique_ptr<CBaseImage>(entry->image).reset();
  }
}

bool CThumbRequestQueue::Push(std::int32_t mediaId, std::unique_ptr<CBaseImage>& image) {
  CWaitLock lock(m_mutex.get());
  if (!lock.Owned()) return false;
  auto entry = std::make_unique<Entry>(Entry{mediaId, image.get()});
  m_entries.SetAtGrow(std::move(entry), -1);
  // Released last: if creating the entry throws, the caller still owns the picture.
  image.release();
  return true;
}

std::unique_ptr<CBaseImage> CThumbRequestQueue::Take(std::int32_t mediaId) {
  CWaitLock lock(m_mutex.get());
  if (!lock.Owned()) return nullptr;
  for (int i = 0; i < m_entries.GetUpper(); ++i) {
    Entry* entry = m_entries.GetAt(i);
    if (entry != nullptr && entry->mediaId == mediaId) {
      // Ownership moves out before the slot is cleared; entry is not used after that.
      std::unique_ptr<CBaseImage> image(entry->image);
      m_entries.ClearAt(i);
      return image;
    }
  }
  return nullptr;
}

void CThumbRequestQueue::DeleteImages() {
  CWaitLock lock(m_mutex.get());
  if (!lock.Owned()) return;
  for (int i = 0; i < m_entries.GetUpper(); ++i) {
    Entry* entry = m_entries.GetAt(i);
    if (entry != nullptr) {
      delete entry->image;
      entry->image = nullptr;
    }
  }
  m_entries.RemoveAll();
}
