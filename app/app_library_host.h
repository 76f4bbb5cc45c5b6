#pragma once
// CAppLibraryHelperHost: what the library's helpers (library/helpers) ask
// of the program, answered by the application object. Rotating a picture
// stops folder watching while the file is replaced, a one-file import
// pauses the running scan, thumbnails of files outside the library leave
// the excluded media alone and carry the missing-file and media-kind
// badges, and refreshed records redraw their cells and the media pane's
// view.
//
// The application installs it when the library opens and removes it before
// the services it reaches go (library_host.h). Media detection and the
// views are asked on the UI thread. The excluded-media list and the badges
// may be asked from any thread: the list takes its own lock, and the
// badges are copies of the tag icon cache's pictures, taken once on the UI
// thread when the main window exists (TakeBadges) and kept unchanged.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "library/helpers/library_host.h"

class CBaseImage;
class CExcludedMediaList;
class CMainApp;
class IBrowserPanes;

class CAppLibraryHelperHost : public ILibraryHelperHost {
 public:
  // The list (may be null: nothing is excluded) outlives the host.
  CAppLibraryHelperHost(CMainApp& app, CExcludedMediaList* excluded);
  ~CAppLibraryHelperHost() override;
  CAppLibraryHelperHost(const CAppLibraryHelperHost&) = delete;
  CAppLibraryHelperHost& operator=(const CAppLibraryHelperHost&) = delete;

  // Through the application's media detection manager (quiet while there
  // is none).
  bool IsScanRunning() const override;
  void PauseMediaDetection(bool pause) override;
  bool IsWatching() const override;
  // True when watching ran and has stopped.
  bool StopWatching() override;
  void StartWatching() override;

  // The media pane redraws the media's cell; its thumbnail view, while
  // visible, draws again.
  void OnMediaUpdated(std::int32_t media) override;
  void RefreshMediaPaneView() override;

  bool IsExcludedMedia(const std::string& path) const override;
  void ExcludeMedia(const std::string& path) override;

  // The copies TakeBadges made; null before.
  CBaseImage* GetMissingBadge() override;
  CBaseImage* GetMediaKindIcon(int kind) override;
  // Copies the missing-file badge and the video and scene marks of the
  // panes' tag icon cache, once (UI thread). Later calls keep the first
  // copies, so that a picture handed out stays valid while the host lives.
  void TakeBadges(IBrowserPanes& panes);

 private:
  CMainApp& m_app;
  CExcludedMediaList* m_excluded;
  bool m_badgesTaken = false;
  std::unique_ptr<CBaseImage> m_missing;
  std::unique_ptr<CBaseImage> m_video;
  std::unique_ptr<CBaseImage> m_scene;
  // Published after the copies are complete; read from any thread.
  std::atomic<CBaseImage*> m_missingShown{nullptr};
  std::atomic<CBaseImage*> m_videoShown{nullptr};
  std::atomic<CBaseImage*> m_sceneShown{nullptr};
};
