#pragma once
// CPreviewVideoWnd: the video page ("PreviewVideo"). One video of the
// library plays in a display window (CVideoDisplayWnd) over "PreviewRect";
// the scene strip under it holds the current tree node's media. The page
// plays as soon as it opens, steps, cuts and joins scenes, sets the key
// frame, takes snapshots, sets the sound line's volume and mute, deletes
// the selected media and goes to full screen, from which it takes the
// media, the play state and the position back. The main frame shows it as
// its single page.
//
// UI thread only.

#include <cstdint>
#include <memory>

#include "viewers/video/video_controls_wnd.h"

class CFont;

// The page's commands and scroll bars.
constexpr UINT kVideoPageBack = 1100;
constexpr UINT kVideoPageFullScreen = 1101;
constexpr UINT kVideoPagePositionBar = 1102;
constexpr UINT kVideoPageAudio = 1103;
constexpr UINT kVideoPageSceneBreak = 1104;
constexpr UINT kVideoPageSceneMerge = 1105;
constexpr UINT kVideoPagePlayPause = 1106;
constexpr UINT kVideoPageStop = 1107;
constexpr UINT kVideoPageGoTop = 1108;
constexpr UINT kVideoPageGoEnd = 1109;
constexpr UINT kVideoPageBackward = 1110;
constexpr UINT kVideoPageForward = 1111;
constexpr UINT kVideoPageKeyFrame = 1112;
constexpr UINT kVideoPageSnapShot = 1113;
constexpr UINT kVideoPageVolumeBar = 1114;
constexpr UINT kVideoPageStripBar = 1115;
constexpr UINT kVideoPageDelete = 1116;
// The page's title "Preview", and the timer that opens the first media.
constexpr UINT kVideoPageTitleText = 12312;
constexpr UINT_PTR kVideoPageStartTimer = 1;
constexpr UINT kVideoPageStartDelay = 10;

class CPreviewVideoWnd : public CVideoControlsWnd {
 public:
  explicit CPreviewVideoWnd(IViewerHost& host);
  ~CPreviewVideoWnd() override;

  // Stops with rewind and opens the current media again (the main frame
  // stops the page this way).
  void StopPlayback();
  // Full screen: the hand-over record is filled, the page's player stopped,
  // and the presentation runs until it ends.
  void OnFullScreen();
  void RegisterFocus() override;

  CVideoDisplayWnd* GetDisplay() const override { return m_display.get(); }
  COLORREF GetTitleColour() const { return m_titleColour; }

  // ---- ISceneStripOwner ----
  StripOwnerKind GetStripOwnerKind() const override { return StripOwnerKind::kPane; }
  bool CanDeleteStripItem() const override { return true; }

  // ---- IVideoDisplayOwner ----
  void DisplayDoubleClicked() override { OnFullScreen(); }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnBack() override;

 private:
  std::unique_ptr<CVideoDisplayWnd> m_display;
  std::unique_ptr<CFont> m_titleFont;
  COLORREF m_titleColour = RGB(255, 255, 255);
  SIZE m_displaySize{};
  RECT m_displayRect{};
  RECT m_stripRect{};
  RECT m_timeRect{};
};
