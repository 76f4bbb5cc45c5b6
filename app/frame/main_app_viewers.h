#pragma once
// What the viewers ask of the application and its main frame (IViewerHost),
// over the application object, the library browser's host and the frame.
//
// UI thread only.

#include <cstdint>
#include <vector>

#include "viewers/viewer_host.h"

class CMainApp;
class CMainFrame;
class IBrowserHost;

class CMainAppViewerHost : public IViewerHost {
 public:
  CMainAppViewerHost(CMainApp& app, IBrowserHost& browser) : m_app(app), m_browser(browser) {}
  void SetFrame(CMainFrame* frame) { m_frame = frame; }

  CMediaLibrary* GetMediaLibrary() override;
  std::vector<std::int32_t> GetCurrentNodeMediaIds() override;
  CWindow* GetMainWindow() override;
  void RefreshMediaCell(std::int32_t media) override;
  void RefreshMediaTree(int mode) override;
  // The check every removal runs first (media of a watched folder leave
  // the library only with their files), then the frame's removal.
  bool DeleteMediaItems(const std::vector<std::int32_t>& ids, bool deleteFiles) override;
  // After the page's current message: the page asks from its own command.
  void CloseSinglePage() override;
  void OpenPictureEditor(std::int32_t media) override;
  // After the current message: the editor asks from its own command.
  void ShowPicturePane(std::int32_t media) override;
  void MoveTreeNode(std::int32_t media, std::int32_t other) override;
  void ClearMediaSelection() override;
  void SetFullScreenActive(bool active) override;

  // The picture preview page of the media in library mode as the frame's
  // single page; false when it could not be made (the library view stays).
  // The files in the picture preview page, outside the library (the first
  // shown); false when the page cannot be made.
  bool ShowPictureFiles(const std::vector<std::string>& paths);
  bool ShowPicturePage(std::int32_t media);
  // The picture editor on the media as the frame's single page, marked as
  // the editor (the frame routes WM_APPCOMMAND to it); false when it could
  // not be made (the library view stays).
  bool ShowPictureEditor(std::int32_t media);
  // The media's picture full screen over the main window (a slide show
  // from it with `slideShow`, when one can be made); returns when full
  // screen ends. The library view that asks ignores the return message.
  void ShowFullScreenPicture(std::int32_t media, bool slideShow);
  // The video page of a video or scene as the frame's single page; false
  // when it could not be made (the library view stays).
  bool ShowVideoPage(std::int32_t media);
  // The video full screen from its start, playing, over the main window;
  // `source` (the library view) is told when it ends and ignores it.
  void ShowFullScreenVideo(std::int32_t media, CWindow* source);

 private:
  // What a snapshot of the video page asks, from the snapshot settings.
  void InstallSnapshotAsker();
  bool IsScanRunning() const;

  CMainApp& m_app;
  IBrowserHost& m_browser;
  CMainFrame* m_frame = nullptr;
};
