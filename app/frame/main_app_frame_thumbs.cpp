// What the thumbnail view asks of the application object and the main
// frame: imports of dropped and pasted files, the task panel and tree
// refreshes, the tag-icon setting, the modal-loop test, and the pages that
// open a media.

#include <QApplication>

#include "app/app_settings.h"
#include "app/browser_panes.h"
#include "app/frame/library_right_pane.h"
#include "app/frame/main_app_frame.h"
#include "app/frame/video_preview_page.h"
#include "app/main_app.h"
#include "app/tasks/task_pages.h"
#include "browser/tags/tag_icon_cache.h"
#include "app/browser_panes.h"
#include "library/media_library.h"
#include "library/storage/media_kind.h"

namespace {

// The file name of the media, for the page that stands in for its viewer.
std::string MediaFileName(CMediaLibrary* library, std::int32_t media) {
  const std::string* path = library != nullptr ? library->GetMediaPath(media) : nullptr;
  if (path == nullptr) return {};
  const std::size_t slash = path->find_last_of('/');
  return slash == std::string::npos ? *path : path->substr(slash + 1);
}

// The library's right pane, which holds the music bar.
CLibraryRightPane* MusicBarPane(CMainApp& app) {
  IBrowserPanes* panes = app.GetBrowserPanes();
  return panes != nullptr ? dynamic_cast<CLibraryRightPane*>(panes->GetMediaPane()) : nullptr;
}

}  // namespace

// A picture opens the picture preview page (library mode), a video or a
// scene the video page. Any other media with a file, or a video whose page
// cannot be made, opens the plain page that plays it, as the frame's single
// page (Escape, the current module's button or a module switch closes it);
// a media without a file gets a page titled with its name.
void CMainAppBrowserHost::ShowPreviewPage(std::int32_t media, int kind) {
  if (kind == 0) {
    m_viewers.ShowPicturePage(media);
    return;
  }
  CMediaLibrary* library = GetMediaLibrary();
  if (library != nullptr && (media < 0 || library->GetMediaKind(media) == kMediaKindVideo) &&
      library->GetMediaPath(media) != nullptr && m_viewers.ShowVideoPage(media)) {
    return;
  }
  const std::string* path = library != nullptr ? library->GetMediaPath(media) : nullptr;
  if (m_frame != nullptr && path != nullptr && !path->empty()) {
    m_frame->ShowSinglePage(std::make_unique<CVideoPreviewPage>(*path), true);
    return;
  }
  ShowMediaPlaceholder(media);
}

// A music item plays in the media pane's music bar (made when the pane has
// none). The view's third value is the bar's hold flag: set when the
// selection moved to the item (a bar the user paused or stopped then opens
// it without playing), clear when the user opened it (it always starts).
void CMainAppBrowserHost::OpenAudioBar(std::int32_t media, int index, bool play) {
  if (CLibraryRightPane* pane = MusicBarPane(m_app)) pane->OpenInAudioBar(media, index, play);
}

void CMainAppBrowserHost::StopAudioBar() {
  if (CLibraryRightPane* pane = MusicBarPane(m_app)) pane->StopAudioBar();
}

void CMainAppBrowserHost::EditPicture(std::int32_t media) { m_viewers.ShowPictureEditor(media); }

void CMainAppBrowserHost::ShowFullScreen(std::int32_t media, int kind, int slideShow) {
  if (kind == 0) {
    m_viewers.ShowFullScreenPicture(media, slideShow != 0);
  } else if (kind == kMediaKindVideo) {
    // The library view asks; it is told when full screen ends and ignores it.
    IBrowserPanes* panes = m_app.GetBrowserPanes();
    IMediaPane* pane = panes != nullptr ? panes->GetMediaPane() : nullptr;
    CWindow* view = pane != nullptr ? dynamic_cast<CWindow*>(pane->GetThumbnailView()) : nullptr;
    m_viewers.ShowFullScreenVideo(media, view);
  }
}

void CMainAppBrowserHost::ShowMediaPlaceholder(std::int32_t media) {
  if (m_frame == nullptr) return;
  const std::string name = MediaFileName(GetMediaLibrary(), media);
  if (name.empty()) return;
  m_frame->ShowSinglePage(std::make_unique<CTaskPlaceholderPage>(name), true);
}

void CMainAppBrowserHost::DropFiles(const std::vector<std::string>& paths) {
  if (m_frame != nullptr && !paths.empty()) m_frame->OnDropFiles(paths);
}

void CMainAppBrowserHost::RefreshTaskPanel() { m_app.RefreshTaskPanel(); }

void CMainAppBrowserHost::RefreshTreeAfterFieldChange(int field, std::int32_t media) {
  m_app.RefreshTreeAfterFieldChange(field, media);
}

bool CMainAppBrowserHost::AreTagIconsShown() const {
  const CAppSettings* settings = m_app.GetSettings();
  return settings != nullptr && settings->ShowTagIcons != 0;
}

void CMainAppBrowserHost::ToggleTagIcons() {
  CAppSettings* settings = m_app.GetSettings();
  if (settings == nullptr) return;
  settings->ShowTagIcons = settings->ShowTagIcons != 0 ? 0 : 1;
  settings->Save();
  // The cache hands out the icons by this setting: it reads it again so the
  // cells drawn next follow the switch.
  if (CTagIconCache* cache = GetTagIconCache()) cache->ReloadSettings();
}

bool CMainAppBrowserHost::IsInModalLoop() const {
  return QApplication::activeModalWidget() != nullptr || (m_frame != nullptr && m_frame->IsInModalLoop());
}
