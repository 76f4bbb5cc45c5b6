/*
 * Answers the library's helpers by looking up the detection manager or media pane afresh on each
 * call, so a service that does not exist yet simply gives false or does nothing. The badges work
 * differently: TakeBadges copies them once, keeps them in owning pointers and then publishes raw
 * pointers through atomics, which the getters read.
 */
#include "app/app_library_host.h"

#include "app/browser_panes.h"
#include "app/main_app.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "import/detect/excluded_media_list.h"
#include "import/detect/media_detect_manager.h"

namespace {

// The media kinds that have a badge: a video and a video scene.
constexpr int kVideoKind = 1;
constexpr int kSceneKind = 3;

// The caller owns the copy; a missing picture stays null, and its badge is then null as well.
std::unique_ptr<CBaseImage> CopyOf(CBaseImage* image) {
  if (image == nullptr) return nullptr;
  return CImageBufferCopy(*image);
}

// Null while there are no panes or the panes have no media pane; callers must test it.
IMediaPane* MediaPaneOf(const CMainApp& app) {
  IBrowserPanes* panes = app.GetBrowserPanes();
  return panes != nullptr ? panes->GetMediaPane() : nullptr;
}

}  // namespace

CAppLibraryHelperHost::CAppLibraryHelperHost(CMainApp& app, CExcludedMediaList* excluded)
    : m_app(app), m_excluded(excluded) {}

CAppLibraryHelperHost::~CAppLibraryHelperHost() = default;

bool CAppLibraryHelperHost::IsScanRunning() const {
  const CMediaDetectManager* manager = m_app.GetMediaDetectManager();
  return manager != nullptr && manager->IsScanRunning();
}

void CAppLibraryHelperHost::PauseMediaDetection(bool pause) { m_app.PauseMediaDetection(pause); }

bool CAppLibraryHelperHost::IsWatching() const {
  const CMediaDetectManager* manager = m_app.GetMediaDetectManager();
  return manager != nullptr && manager->IsWatching();
}

// False also when there was nothing to stop, so a caller can tell from true that it has watching
// to start again.
bool CAppLibraryHelperHost::StopWatching() {
  CMediaDetectManager* manager = m_app.GetMediaDetectManager();
  if (manager == nullptr || !manager->IsWatching()) return false;
  manager->StopWatching();
  return !manager->IsWatching();
}

void CAppLibraryHelperHost::StartWatching() {
  if (CMediaDetectManager* manager = m_app.GetMediaDetectManager()) manager->StartWatching();
}

void CAppLibraryHelperHost::OnMediaUpdated(std::int32_t media) {
  if (IMediaPane* pane = MediaPaneOf(m_app)) pane->RefreshMediaCell(media);
}

void CAppLibraryHelperHost::RefreshMediaPaneView() {
  IMediaPane* pane = MediaPaneOf(m_app);
  IThumbnailView* view = pane != nullptr ? pane->GetThumbnailView() : nullptr;
  if (view != nullptr && view->IsVisible()) view->Redraw();
}

bool CAppLibraryHelperHost::IsExcludedMedia(const std::string& path) const {
  return m_excluded != nullptr && m_excluded->Contains(path);
}

void CAppLibraryHelperHost::ExcludeMedia(const std::string& path) {
  if (m_excluded != nullptr) m_excluded->Add(path, true);
}

CBaseImage* CAppLibraryHelperHost::GetMissingBadge() { return m_missingShown.load(std::memory_order_acquire); }

// Kinds other than 1 and 3 have no mark: kind 2, for example, gives null.
CBaseImage* CAppLibraryHelperHost::GetMediaKindIcon(int kind) {
  if (kind == kVideoKind) return m_videoShown.load(std::memory_order_acquire);
  if (kind == kSceneKind) return m_sceneShown.load(std::memory_order_acquire);
  return nullptr;
}

void CAppLibraryHelperHost::TakeBadges(IBrowserPanes& panes) {
  if (m_badgesTaken) return;
  // Set before copying and never cleared, so a badge that was null on this first call stays null
  // for the life of the host.
  m_badgesTaken = true;
  m_missing = CopyOf(panes.GetMissingBadge());
  m_video = CopyOf(panes.GetMediaKindIcon(kVideoKind));
  m_scene = CopyOf(panes.GetMediaKindIcon(kSceneKind));
  // The release store pairs with the getters' acquire load: a thread that sees the pointer also
  // sees the finished picture behind it.
  m_missingShown.store(m_missing.get(), std::memory_order_release);
  m_videoShown.store(m_video.get(), std::memory_order_release);
  m_sceneShown.store(m_scene.get(), std::memory_order_release);
}
