#pragma once
// The download model of the download list pane, queue side: the links the
// last grab found, the download settings (notice target, download folder,
// concurrency limit) and the download queue. Operations run on the
// pane's thread; the queue's scheduler reads the limit from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "internet/download/download_notify.h"
#include "internet/model/download_queue.h"
#include "idl/messages.h"
#include "internet/model/grabbed_link.h"
#include "platform/win/types.h"

class CDownloadEntry;

inline constexpr UINT kDownloadNotifyMessage = WM_DOWNLOAD_NOTIFY;
inline constexpr int kMaxConcurrentLimit = 5;

class CWebGrabber {
 public:
  // A task for an entry instead of the HTTP or FTP task (tests); null
  // keeps the usual one.
  using TaskFactory = std::function<std::unique_ptr<CDownloadTask>(const CDownloadEntry&)>;

  CWebGrabber();
  ~CWebGrabber();
  CWebGrabber(const CWebGrabber&) = delete;
  CWebGrabber& operator=(const CWebGrabber&) = delete;

  // Starts the socket layer: S_OK, or E_FAIL.
  HRESULT Init();
  void SetNotifyTarget(HWND window, UINT message);
  // n when at most 5, else 5 (no lower bound); 0.
  int SetMaxConcurrent(int n);
  int GetMaxConcurrent() const { return m_maxConcurrent.load(); }
  // Trimmed; not empty: the folder, with '/' appended unless it ends with
  // one. Empty keeps the folder.
  void SetDownloadFolder(const std::string& path);
  const std::string& GetDownloadFolder() const { return m_downloadFolder; }
  // The source of the last grab, given to FTP entries.
  void SetGrabSource(const std::string& address, const std::string& user, const std::string& password);

  CGrabbedLinkList* GetLinkList() { return m_links.get(); }
  CDownloadQueue* GetQueue() { return m_queue.get(); }
  // Every marked link becomes a queue entry with a new process-wide id; a
  // link whose address is already queued is dropped from the list. 0.
  int QueueMarkedLinks();
  HRESULT StartTask(int index) { return m_queue->Start(index); }

  HWND GetNotifyWindow() const { return m_notifyWindow; }
  UINT GetNotifyMessage() const { return m_notifyMessage; }
  IDownloadPoster* GetPoster() const { return m_poster; }
  void SetPoster(IDownloadPoster* poster) { m_poster = poster ? poster : &GetWindowPoster(); }
  void SetTaskFactory(TaskFactory factory) { m_taskFactory = std::move(factory); }
  std::unique_ptr<CDownloadTask> MakeTask(const CDownloadEntry& entry) const;

 private:
  std::string m_address;
  std::string m_user;
  std::string m_password;
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = kDownloadNotifyMessage;
  std::string m_downloadFolder;
  std::atomic<int> m_maxConcurrent{kMaxConcurrentLimit};
  IDownloadPoster* m_poster;
  TaskFactory m_taskFactory;
  std::unique_ptr<CGrabbedLinkList> m_links;
  std::unique_ptr<CDownloadQueue> m_queue;  // destroyed first (declared last)
};

// The next entry id of the process (tests set where it continues).
std::int32_t NextDownloadEntryId();
void SetNextDownloadEntryId(std::int32_t id);
