#pragma once
// The pages that play a media as the frame's single page; the frame stops
// their preview when the module changes. CVideoPreviewPane is the video
// page of a video or scene; CVideoPreviewPage plays a music item until the
// audio bar takes it.

#include <string>

#include "app/frame/pane_hooks.h"
#include "viewers/video/preview_video_wnd.h"
#include "viewers/video/video_play_page.h"

class CVideoPreviewPane : public CPreviewVideoWnd, public IPreviewPage {
 public:
  explicit CVideoPreviewPane(IViewerHost& host) : CPreviewVideoWnd(host) {}
  void StopPreview() override { StopPlayback(); }
};

class CVideoPreviewPage : public CVideoPlayPage, public IPreviewPage {
 public:
  explicit CVideoPreviewPage(std::string path) : CVideoPlayPage(std::move(path)) {}
  void StopPreview() override { StopPlaying(); }
};
