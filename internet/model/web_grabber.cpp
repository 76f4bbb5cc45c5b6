/*
 * Owns the link list, the download settings and the queue, and turns marked links into queue
 * entries. QueueMarkedLinks takes ids from a process-wide counter and hands each entry the stored
 * grab source, so SetGrabSource has to come first for entries to carry that login. The queue reads
 * the concurrency limit back through its owner pointer.
 */
#include "internet/model/web_grabber.h"

#include "internet/download/download_names.h"
#include "internet/model/download_entry.h"
#include "platform/net/sock.h"
#include "platform/win/temp_file.h"

namespace {

std::atomic<std::int32_t> g_nextEntryId{0};

// The model's default folder: the user's own temporary folder.
std::string TemporaryFolder() { return GetTempPath(); }

}  // namespace

std::int32_t NextDownloadEntryId() { return g_nextEntryId++; }
void SetNextDownloadEntryId(std::int32_t id) { g_nextEntryId = id; }

CWebGrabber::CWebGrabber()
    : m_downloadFolder(TemporaryFolder()),
      m_poster(&GetWindowPoster()),
      m_links(std::make_unique<CGrabbedLinkList>()),
      m_queue(std::make_unique<CDownloadQueue>(this)) {}

CWebGrabber::~CWebGrabber() {
  // The scheduler thread reads the limit from this object, so it is ended while all members still
  // exist.
  m_queue->StopAll();
  m_queue.reset();
}

HRESULT CWebGrabber::Init() { return SockStartup() == 0 ? S_OK : E_FAIL; }

void CWebGrabber::SetNotifyTarget(HWND window, UINT message) {
  m_notifyWindow = window;
  m_notifyMessage = message;
}

int CWebGrabber::SetMaxConcurrent(int n) {
  m_maxConcurrent = n <= kMaxConcurrentLimit ? n : kMaxConcurrentLimit;
  return 0;
}

void CWebGrabber::SetDownloadFolder(const std::string& path) {
  std::string folder = TrimSpace(path);
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  m_downloadFolder = folder;
}

void CWebGrabber::SetGrabSource(const std::string& address, const std::string& user, const std::string& password) {
  m_address = address;
  m_user = user;
  m_password = password;
}

std::unique_ptr<CDownloadTask> CWebGrabber::MakeTask(const CDownloadEntry& entry) const {
  return m_taskFactory ? m_taskFactory(entry) : nullptr;
}

int CWebGrabber::QueueMarkedLinks() {
  for (int i = 0; i < m_links->GetCount();) {
    CGrabbedLink& link = m_links->GetAt(i);
    if (!link.Marked) {
      ++i;
      continue;
    }
    // Only the low 16 bits reach the window: an id that would look like a
    // queued entry's is skipped.
    std::int32_t id = NextDownloadEntryId();
    // If id 5 is queued and the counter gives 0x10005, that id is passed over and 0x10006 is
    // tried. The bound ends the search even when every low value is taken.
    for (int tries = 0; tries < 0x10000 && m_queue->ContainsLow16(id); ++tries) id = NextDownloadEntryId();
    link.Id = id;
    // A link with a host becomes an FTP entry. Add takes ownership either way, so a refused entry
    // needs no cleanup here.
    auto entry = std::make_unique<CDownloadEntry>(this, id, link.Url, m_address, m_user, m_password,
                                                  link.Host.empty() ? 0 : 1, link.Folder);
    if (m_queue->Add(std::move(entry)) == 1) {
      m_links->RemoveAt(i);  // the link that moves up is examined next
      continue;
    }
    ++i;
  }
  return 0;
}
