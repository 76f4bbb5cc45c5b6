#pragma once
// CVideoPreviewPage: the video page as the frame's single page; the frame
// stops its preview when the module changes.

#include <string>

#include "app/frame/pane_hooks.h"
#include "viewers/video/video_play_page.h"

class CVideoPreviewPage : public CVideoPlayPage, public IPreviewPage {
 public:
  explicit CVideoPreviewPage(std::string path) : CVideoPlayPage(std::move(path)) {}
  void StopPreview() override { StopPlaying(); }
};
