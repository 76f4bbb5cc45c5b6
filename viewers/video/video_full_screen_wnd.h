#pragma once
// Full-screen video. ShowVideo puts a screen-sized display window up and,
// along the screen's bottom edge, the tool window
// CPreviewVideoFullScreenWnd ("PreviewVideoFullScreen"), which carries the
// video page's controls with a player of its own drawing into that
// display, and slides out of sight when the mouse leaves it. Back (or Esc,
// or the browser-back command) writes the hand-over record back, tells the
// source window (WM_PREVIEW_NOTIFY) and ends the presentation.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "viewers/video/video_controls_wnd.h"

class CFullScreenPresenter;
class CGraphToolTipScope;
class CToolTipCtrl;

constexpr UINT kVideoToolBack = 3520;
constexpr UINT kVideoToolPositionBar = 3521;
constexpr UINT kVideoToolAudio = 3522;
constexpr UINT kVideoToolSceneBreak = 3523;
constexpr UINT kVideoToolSceneMerge = 3524;
constexpr UINT kVideoToolPlayPause = 3525;
constexpr UINT kVideoToolStop = 3526;
constexpr UINT kVideoToolGoTop = 3527;
constexpr UINT kVideoToolGoEnd = 3528;
constexpr UINT kVideoToolBackward = 3529;
constexpr UINT kVideoToolForward = 3530;
constexpr UINT kVideoToolKeyFrame = 3531;
constexpr UINT kVideoToolSnapShot = 3532;
constexpr UINT kVideoToolVolumeBar = 3533;
constexpr UINT kVideoToolStripBar = 3534;
// The auto-hide timer and its period.
constexpr UINT_PTR kVideoToolHideTimer = 280;
constexpr UINT kVideoToolHidePeriod = 2000;

class CPreviewVideoFullScreenWnd : public CVideoControlsWnd {
 public:
  CPreviewVideoFullScreenWnd(IViewerHost& host, CFullScreenPresenter& presenter);
  ~CPreviewVideoFullScreenWnd() override;

  // The presenter's display: stored, and given the player.
  void SetDisplay(CVideoDisplayWnd* display);
  // Takes the hand-over record up: its media, state and position.
  void Start();
  // Back: the record written back, the source told, full screen ended.
  void OnBack() override;
  // One auto-hide try (the timer's work).
  void AutoHide();
  void RegisterFocus() override;

  CVideoDisplayWnd* GetDisplay() const override { return m_display; }
  int GetDesignHeight() const { return GetDesignRect().Height(); }
  bool HasEnded() const { return m_ended; }
  UINT GetAutoHidePeriod() const { return m_autoHidePeriod; }
  // Where the mouse pointer is (screen coordinates); tests hand in their
  // own.
  void SetCursorSource(std::function<POINT()> source) { m_cursor = std::move(source); }
  // The pause per pixel of the slide in ms (1); tests set 0.
  void SetSlidePause(int ms) { m_slidePause = ms; }

  // ---- ISceneStripOwner ----
  StripOwnerKind GetStripOwnerKind() const override { return StripOwnerKind::kFullScreen; }

  // ---- IVideoDisplayOwner ----
  void DisplayDoubleClicked() override { OnBack(); }
  void DisplayMouseMoved() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnMouseMove(UINT flags, POINT point) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool HandleKey(UINT vk) override;
  void OnPlayEnded() override;

 private:
  void StartAutoHide(UINT period);
  void StopAutoHide();

  CFullScreenPresenter& m_presenter;
  CVideoDisplayWnd* m_display = nullptr;
  std::unique_ptr<CToolTipCtrl> m_toolTip;
  std::unique_ptr<CGraphToolTipScope> m_toolTipScope;
  bool m_mouseMoved = false;
  int m_stripRightMargin = 0;
  RECT m_timeRect{};
  bool m_sliding = false;
  bool m_ended = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::function<POINT()> m_cursor;
  int m_slidePause = 1;
  UINT m_autoHidePeriod = 0;
};

// Full screen for the video of the hand-over record (filled by the
// caller): the display and the tool window are made, the record taken up,
// and the presentation runs on `owner`'s modal loop until Back ends it;
// `source` is told (WM_PREVIEW_NOTIFY). False when the windows could not
// be made. `onShown` runs once the windows are up (tests drive from there).
bool ShowVideo(IViewerHost& host, CWindow* owner, CWindow* source,
               std::function<void(CPreviewVideoFullScreenWnd&)> onShown = {});
// Runs, when set, inside every presentation ShowVideo starts (the
// program's test drives full screen from here); returns the one before.
using VideoFullScreenHook = std::function<void(CPreviewVideoFullScreenWnd&)>;
VideoFullScreenHook SetVideoFullScreenHook(VideoFullScreenHook hook);
