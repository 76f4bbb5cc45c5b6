/*
 * Finds the media links of a page, lists them with their downloads and hands saved pictures to a
 * preview. A grab takes one of two routes: the document the browser shows is read at once on the
 * UI thread, anything else goes to a worker thread with a model of its own. The worker leaves the
 * pane's objects alone and posts a message when done; the UI thread then joins it and takes the
 * links over into m_grabber. m_work holds the grab under way, and whoever ends it, by finishing or
 * stopping, moves it out first.
 */
#include "internet/panes/internet_download_wnd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "idl/messages.h"
#include "internet/download/download_names.h"
#include "internet/grabber/grab_address.h"
#include "internet/grabber/media_grabber.h"
#include "internet/model/web_grabber.h"
#include "internet/panes/download_file_list.h"
#include "platform/net/sock.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "platform/win/temp_file.h"
#include "resources/strings/string_table.h"
#include "skin/pages/graph_button.h"

namespace {

const GraphControlRow* DownloadPaneTable() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
      {"Top", 3, 0, 0, 0, 0, 0},
      {"Preview", 0, static_cast<std::int32_t>(kDownloadPreviewCommand), 12445, 0, 0, 0},
      {"Download", 0, static_cast<std::int32_t>(kDownloadStartCommand), 12444, 0, 0, 0},
      {"Close", 0, static_cast<std::int32_t>(kDownloadCloseCommand), 12002, 0, 0, 0},
      {"Rect_Title", 4, 0, 0, 0, 0, 0},
      {"LeftMargin", 3, 0, 0, 0, 0, 0},
      {"RightMargin", 3, 0, 0, 0, 0, 0},
      {"ViewRect", 4, 0, 0, 0, 0, 0},
  });
}

}  // namespace

// A grab on the worker: its own model and grabber, a stop flag and a
// cancel descriptor that ends the worker's socket waits.
struct CInternetDownloadWnd::GrabWork {
  // Atomic because the UI thread sets it while the worker reads it.
  std::atomic<bool> stop{false};
  int cancel = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  CWebGrabber model;
  std::string source;  // the address the grab leaves as the links' source
  // Must be joined before this struct is destroyed: destroying a joinable std::thread ends the
  // program, and the thread still uses the members above.
  std::thread thread;

  ~GrabWork() {
    if (cancel >= 0) ::close(cancel);
  }
};

CInternetDownloadWnd::CInternetDownloadWnd(DownloadPaneServices services)
    : CGraphWnd(kSection, DownloadPaneTable()), m_services(std::move(services)) {}

CInternetDownloadWnd::~CInternetDownloadWnd() { DestroyWindow(); }

int CInternetDownloadWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) != 0) return -1;
  m_grabber = std::make_unique<CWebGrabber>();
  m_grabber->Init();
  m_media = std::make_unique<CMediaGrabber>(*m_grabber);
  RECT view{};
  if (!GetLayout().FindRect("ViewRect", &view)) return 0;  // no list: the commands do nothing
  // The list and m_media both keep a reference to *m_grabber, so the model is created before them
  // and must outlive them.
  m_list = std::make_unique<CDownLoadFileList>(*m_grabber);
  if (!m_list->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, view,
                      kDownloadListId)) {
    m_list.reset();
    return 0;
  }
  m_list->InitColumns();
  m_list->SetLibraryAdder([this](const std::string& path) {
    if (m_services.addToLibrary) m_services.addToLibrary(path);
  });
  m_list->SetDownloadButton([this](bool enable) { EnableDownloadButton(enable); });
  // Needs the list's window handle, so it comes after Create; the download notices go straight to
  // the list and not through this pane.
  m_grabber->SetNotifyTarget(m_list->GetSafeHwnd(), WM_DOWNLOAD_NOTIFY);
  m_grabber->SetMaxConcurrent(5);
  return 0;
}

void CInternetDownloadWnd::OnDestroy() {
  // The worker is ended first, while the window it posts to still exists; then go the users of the
  // model, and the model itself last.
  StopGrab();
  if (m_list) m_list->DestroyWindow();
  m_list.reset();
  m_media.reset();
  m_grabber.reset();  // stops and discards every download
  CGraphWnd::OnDestroy();
}

void CInternetDownloadWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  RECT view{};
  if (m_list && GetLayout().FindRect("ViewRect", &view)) {
    m_list->MoveWindow(view.left, view.top, std::max(0, cx - static_cast<int>(view.left)),
                       std::max(0, cy - static_cast<int>(view.top)));
    m_list->ShowWindow(SW_SHOW);
  }
}

BOOL CInternetDownloadWnd::OnEraseBkgnd(CDC&) { return FALSE; }

BOOL CInternetDownloadWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kDownloadPreviewCommand:
      Preview();
      return TRUE;
    case kDownloadStartCommand:
      Download();
      return TRUE;
    case kDownloadCloseCommand:
      // Posted and not sent, because the parent answers by destroying this pane, which must not
      // happen inside the pane's own command handler.
      if (CWindow* parent = GetParent()) parent->PostMessage(WM_CLOSE_DOWNLOAD_PANE, 0, 0);
      return TRUE;
    default:
      return CGraphWnd::OnCommand(wParam, lParam);
  }
}

void CInternetDownloadWnd::EnableDownloadButton(bool enable) {
  // The cast yields null both for a missing element and for one of another type, and the call then
  // does nothing.
  if (auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButtonElement("Download"))) {
    button->SetEnabled(enable ? TRUE : FALSE, TRUE);
  }
}

std::string CInternetDownloadWnd::DownloadFolder() const {
  std::string folder = m_services.downloadPath ? m_services.downloadPath() : std::string();
  std::error_code error;
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    // A failure here is not reported: the configured path is returned all the same, and the
    // temporary folder is used only when no path is configured.
    std::filesystem::create_directories(folder, error);
  }
  if (folder.empty()) folder = GetTempPath();  // the user's own temporary folder
  if (folder.back() != '/') folder += '/';
  return folder;
}

void CInternetDownloadWnd::GrabPage(const std::string& address) {
  if (!m_grabber || !m_list) return;
  // Blocks until an earlier worker has ended, so there is at most one worker at a time and m_work
  // is free to be set below.
  StopGrab();
  std::string trimmed = address;
  // An https address does not match this prefix and takes the worker route below.
  if (!IsFtpAddress(trimmed) && StartsWithNoCase(trimmed, "http://")) {
    // An http page is read from the document the browser shows.
    CComPtr<IHtmlDocument> document = m_services.document ? m_services.document() : CComPtr<IHtmlDocument>();
    if (!document) return;
    std::string location;
    // The document counts only if it is at the requested address; when the browser is showing
    // another page, the grab falls through to the worker.
    if (SUCCEEDED(document->GetLocation(&location)) && location == TrimSpace(address)) {
      m_media->SetDocument(document);
      m_media->Grab(address, "", "", DownloadFolder());
      m_list->AddLinkRows();
      return;
    }
  }
  // Anything else asks a server: on the worker.
  auto work = std::make_unique<GrabWork>();
  // The thread gets the plain pointer, which stays valid when the owner moves into m_work; both
  // FinishGrab and StopGrab join before the object is freed.
  GrabWork* job = work.get();
  const HWND window = GetSafeHwnd();
  // Worked out here and copied into the thread, so the worker does not call the pane's services or
  // touch its members.
  const std::string folder = DownloadFolder();
  job->thread = std::thread([job, window, address, folder] {
    SockSetThreadCancel(job->cancel);
    CMediaGrabber grabber(job->model);
    grabber.SetStopFlag(&job->stop);
    grabber.Grab(address, "", "", folder);
    // Written before the post and read after the join, so it needs no lock.
    job->source = grabber.GetAddress();
    ::PostMessage(window, WM_INTERNET_GRAB_DONE, 0, 0);
  });
  // The worker may have posted its message already, but this thread handles it only after
  // returning to its message loop, when m_work is set.
  m_work = std::move(work);
}

LRESULT CInternetDownloadWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INTERNET_GRAB_DONE) {
    FinishGrab();
    return 0;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

void CInternetDownloadWnd::FinishGrab() {
  if (!m_work) return;  // a stopped grab's late notice
  std::unique_ptr<GrabWork> work = std::move(m_work);
  if (work->thread.joinable()) work->thread.join();
  if (!m_grabber || !m_list) return;
  // The worker's links become the model's, as a grab on this thread would
  // have left them.
  CGrabbedLinkList& links = *m_grabber->GetLinkList();
  // The new links replace those of the previous grab; AddLinkRows reads this list, so it has to be
  // filled before that call.
  links.RemoveAll();
  CGrabbedLinkList& found = *work->model.GetLinkList();
  for (int i = 0; i < found.GetCount(); ++i) links.Add(found.GetAt(i));
  m_grabber->SetDownloadFolder(work->model.GetDownloadFolder());
  m_grabber->SetGrabSource(work->source, "", "");
  m_list->AddLinkRows();
}

void CInternetDownloadWnd::StopGrab() {
  if (!m_work) return;
  std::unique_ptr<GrabWork> work = std::move(m_work);
  // Set before the wake-up, so that a worker roused from a socket wait already finds the stop
  // flag.
  work->stop = true;
  const std::uint64_t one = 1;
  // An eventfd takes exactly eight bytes, hence the 64-bit value. If the write fails, the join
  // below just lasts until the worker's waits time out.
  [[maybe_unused]] const ssize_t written = ::write(work->cancel, &one, sizeof(one));
  // Every wait of the worker ends at the cancel or at its own time-out.
  if (work->thread.joinable()) work->thread.join();
}

void CInternetDownloadWnd::Download() {
  if (!m_grabber || !m_list) return;
  // Fetched anew for each start, so a folder changed since the grab applies to the downloads
  // queued now.
  m_grabber->SetDownloadFolder(DownloadFolder());
  m_list->Download();
}

void CInternetDownloadWnd::Prune() {
  if (m_grabber && m_list) m_list->Prune();
}

void CInternetDownloadWnd::Preview() {
  if (!m_list) return;
  std::vector<std::string> pictures;
  bool any = false;
  for (int row = 0; row < m_list->GetItemCount(); ++row) {
    const std::string path = m_list->GetItemText(row, CDownLoadFileList::kColumnSavedPath);
    if (path.empty()) continue;
    // Set for a saved file of whatever kind: the message appears only when nothing is saved yet,
    // while saved music alone passes an empty list to showPictures.
    any = true;
    if (CDownLoadFileList::GetMediaType(path) == LoadResString(13010)) pictures.push_back(path);
  }
  if (!any) {
    MessageBox(GetSafeHwnd(), LoadResString(24414), "", MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (m_services.showPictures) m_services.showPictures(pictures);
}
