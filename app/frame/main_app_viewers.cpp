/*
 * Carries out what the viewers ask by passing it to the application object, the browser's host or
 * the main frame. Requests that close or replace the asking page go through AfterCurrentMessage,
 * which waits for the event loop and then acts only if that page is still the frame's single page.
 * The page-showing methods build the new page first and hand it to the frame afterwards, so a page
 * that cannot be made leaves the current view alone. Until SetFrame has supplied a frame, the
 * methods that need one do nothing or return false.
 */
#include "app/frame/main_app_viewers.h"

#include <QTimer>
#include <QWidget>

#include <exception>
#include <memory>

#include "app/app_settings.h"
#include "app/browser_panes.h"
#include "app/frame/video_preview_page.h"
#include "app/frame/main_frame.h"
#include "app/main_app.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/library_delete_check.h"
#include "import/detect/media_detect_manager.h"
#include "platform/win/trace_file.h"
#include "viewers/editor/image_edit_wnd.h"
#include "viewers/picture/full_screen_presenter.h"
#include "viewers/picture/preview_picture_wnd.h"
#include "app/frame/app_snapshot_settings.h"
#include "viewers/video/snapshot_dialog.h"
#include "viewers/video/snapshot_request.h"
#include "viewers/video/video_full_screen_wnd.h"
#include "viewers/video/video_hand_over.h"

namespace {

// Runs `step` on the frame once control is back in the event loop, when the
// frame's single page is still the window `page` (a page asks for its own
// closing from inside its command).
template <class Step>
void AfterCurrentMessage(CMainFrame* frame, Step step) {
  // With no frame window there is neither a timer context nor a page to compare, so the request is
  // dropped.
  if (frame == nullptr || frame->GetWidget() == nullptr) return;
  // Handle and page are noted at the time of the request, so the delayed check can tell whether
  // either has changed since.
  const HWND frameHandle = frame->GetSafeHwnd();
  const HWND page = frame->GetSinglePage();
  QTimer::singleShot(0, frame->GetWidget(), [frame, frameHandle, page, step] {
    // The handle lookup must come first: it shows that the frame still exists before the pointer
    // is used to ask for its page. A different page means the request is out of date, and a late
    // close would otherwise hit the page that took its place.
    if (CWindow::FromHandle(frameHandle) != frame || frame->GetSinglePage() != page) return;
    step(*frame);
  });
}

}  // namespace

CMediaLibrary* CMainAppViewerHost::GetMediaLibrary() { return m_app.GetMediaLibrary(); }

std::vector<std::int32_t> CMainAppViewerHost::GetCurrentNodeMediaIds() { return m_app.GetCurrentNodeMediaIds(); }

CWindow* CMainAppViewerHost::GetMainWindow() { return m_frame; }

void CMainAppViewerHost::RefreshMediaCell(std::int32_t media) {
  IBrowserPanes* panes = m_app.GetBrowserPanes();
  if (IMediaPane* pane = panes != nullptr ? panes->GetMediaPane() : nullptr) pane->RefreshMediaCell(media);
}

void CMainAppViewerHost::RefreshMediaTree(int mode) { m_app.RefreshMediaTree(mode); }

bool CMainAppViewerHost::DeleteMediaItems(const std::vector<std::int32_t>& ids, bool deleteFiles) {
  // The refusal check runs before anything is removed; a refused request returns false and never
  // reaches the browser's host.
  if (RefuseLibraryOnlyDelete(m_browser, m_frame != nullptr ? m_frame->GetSafeHwnd() : nullptr, ids, deleteFiles))
    return false;
  return m_browser.DeleteMediaItems(ids, deleteFiles);
}

void CMainAppViewerHost::CloseSinglePage() {
  AfterCurrentMessage(m_frame, [](CMainFrame& frame) { frame.CloseSinglePage(); });
}

void CMainAppViewerHost::OpenPictureEditor(std::int32_t media) {
  IBrowserHost* browser = &m_browser;
  AfterCurrentMessage(m_frame, [browser, media](CMainFrame&) { browser->EditPicture(media); });
}

void CMainAppViewerHost::ShowPicturePane(std::int32_t media) {
  // The page is made on the later turn, so a failure there is only traced and the asker does not
  // learn of it.
  AfterCurrentMessage(m_frame, [this, media](CMainFrame&) { ShowPicturePage(media); });
}

void CMainAppViewerHost::MoveTreeNode(std::int32_t media, std::int32_t other) { m_app.MoveTreeNode(media, other); }

void CMainAppViewerHost::ClearMediaSelection() {
  IBrowserPanes* panes = m_app.GetBrowserPanes();
  if (IMediaPane* pane = panes != nullptr ? panes->GetMediaPane() : nullptr) pane->SelectMedia(-1, false);
}

void CMainAppViewerHost::SetFullScreenActive(bool active) { m_app.SetFullScreenActive(active); }

bool CMainAppViewerHost::ShowPictureFiles(const std::vector<std::string>& paths) {
  if (m_frame == nullptr) return false;
  std::unique_ptr<CPreviewPictureWnd> page;
  try {
    page = std::make_unique<CPreviewPictureWnd>(*this);
  } catch (const std::exception& error) {
    WriteTrace(0, "The picture preview page cannot be made: %s\n", error.what());
    return false;
  }
  page->SetLibraryMode(false);
  // Only the first path gets true: three paths are added with true, false, false. An empty list
  // still leads to a page, with no file added.
  for (std::size_t i = 0; i < paths.size(); ++i) page->AddFile(paths[i].c_str(), i == 0);
  m_frame->SetPictureEditorFlag(0);
  return m_frame->ShowSinglePage(std::move(page)) != nullptr;
}

bool CMainAppViewerHost::ShowPicturePage(std::int32_t media) {
  if (m_frame == nullptr) return false;
  std::unique_ptr<CPreviewPictureWnd> page;
  try {
    page = std::make_unique<CPreviewPictureWnd>(*this);
  } catch (const std::exception& error) {
    WriteTrace(0, "The picture preview page cannot be made: %s\n", error.what());
    return false;
  }
  page->SetCurrentMediaId(media);
  m_frame->SetPictureEditorFlag(0);
  return m_frame->ShowSinglePage(std::move(page)) != nullptr;
}

bool CMainAppViewerHost::ShowPictureEditor(std::int32_t media) {
  if (m_frame == nullptr) return false;
  std::unique_ptr<CImageEditWnd> page;
  try {
    page = std::make_unique<CImageEditWnd>(*this);
  } catch (const std::exception& error) {
    WriteTrace(0, "The picture editor cannot be made: %s\n", error.what());
    return false;
  }
  page->SetMediaId(media);
  // The editor flag is set only after the frame has accepted the page, so a failed show does not
  // leave the frame marked as holding an editor.
  if (m_frame->ShowSinglePage(std::move(page)) == nullptr) return false;
  m_frame->SetPictureEditorFlag(1);
  return true;
}

void CMainAppViewerHost::ShowFullScreenPicture(std::int32_t media, bool slideShow) {
  // A frame already in a modal loop gets no full screen on top of it.
  if (m_frame == nullptr || m_frame->IsInModalLoop()) return;
  try {
    // The presenter is a local object, so it is destroyed when ShowPictures returns or throws.
    CFullScreenPresenter presenter(*this);
    presenter.CreatePictureToolBar();
    if (!presenter.ShowPictures(m_frame, m_frame, media, slideShow)) {
      WriteTrace(0, "Full screen could not be shown for media %d\n", static_cast<int>(media));
    }
  } catch (const std::exception& error) {
    WriteTrace(0, "Full screen cannot be shown: %s\n", error.what());
  }
}

bool CMainAppViewerHost::IsScanRunning() const {
  const CMediaDetectManager* detect = m_app.GetMediaDetectManager();
  // No detection manager counts as no scan running.
  return detect != nullptr && detect->IsScanRunning();
}

// The callback holds the application pointer, not this host, so the application has to outlive the
// installed asker.
void CMainAppViewerHost::InstallSnapshotAsker() {
  // Installed again for every page: the asker reaches this application.
  CMainApp* app = &m_app;
  // The snapshot dialog asks first while ShowSnapUI says so; a folder it
  // chooses is kept in the settings.
  SetSnapshotAsker([app](CWindow* parent, CSnapshotRequest* request) {
    // The store is built for each request, so the settings are fetched when the question is asked
    // and not when the asker is installed.
    CAppSnapshotSettings store(app->GetSettings());
    return AskSnapshotWithSettings(parent, store, request);
  });
}

bool CMainAppViewerHost::ShowVideoPage(std::int32_t media) {
  if (m_frame == nullptr) return false;
  InstallSnapshotAsker();
  std::unique_ptr<CVideoPreviewPane> page;
  try {
    page = std::make_unique<CVideoPreviewPane>(*this);
  } catch (const std::exception& error) {
    WriteTrace(0, "The video page cannot be made: %s\n", error.what());
    return false;
  }
  page->SetCurrentMediaId(media);
  // The query calls back into this host, so the host must live as long as the page can ask.
  page->SetScanRunningQuery([this] { return IsScanRunning(); });
  m_frame->SetPictureEditorFlag(0);
  return m_frame->ShowSinglePage(std::move(page)) != nullptr;
}

void CMainAppViewerHost::ShowFullScreenVideo(std::int32_t media, CWindow* source) {
  if (m_frame == nullptr || m_frame->IsInModalLoop()) return;
  InstallSnapshotAsker();
  // ShowVideo takes no media id; the shared hand-over record carries the video, its play state and
  // its start position, and must be filled in before the call.
  CVideoHandOver& record = VideoHandOver();
  record.mediaId = media;
  record.playState = kVideoPlaying;
  record.position = 0;
  try {
    // Without a source window the frame itself is passed in its place.
    if (!ShowVideo(*this, m_frame, source != nullptr ? source : m_frame)) {
      WriteTrace(0, "Full screen could not be shown for video %d\n", static_cast<int>(media));
    }
  } catch (const std::exception& error) {
    WriteTrace(0, "Full screen cannot be shown: %s\n", error.what());
  }
}
