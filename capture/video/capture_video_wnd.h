#pragma once
// CCaptureVideoWnd: the child window in which the capture control shows the
// live video of a web camera, DV camcorder or TV tuner, kept at 4:3 with
// black bars, maximised and restored by double-click or system command,
// and turning the keyboard's media keys into the owner's commands.

#include <memory>

#include "platform/ui/window/window.h"
#include "platform/win/types.h"

class IAvControl;

inline constexpr WPARAM SC_CAPTURE_MAXIMIZE = 0xF030;  // SC_MAXIMIZE
inline constexpr WPARAM SC_CAPTURE_RESTORE = 0xF120;   // SC_RESTORE

// Commands of the owners that the media keys run.
inline constexpr UINT kDvCmdMute = 4360;
inline constexpr UINT kDvCmdStopAll = 4352;
inline constexpr UINT kDvCmdPlayPause = 4351;
inline constexpr UINT kDvCmdRecord = 4355;
inline constexpr UINT kDvCmdFastForward = 4357;
inline constexpr UINT kDvCmdRewind = 4356;
inline constexpr UINT kTvCmdMute = 4388;
inline constexpr UINT kTvCmdStopAll = 4382;
inline constexpr UINT kTvCmdRecord = 4380;
inline constexpr UINT kTvCmdChannelUp = 4386;
inline constexpr UINT kTvCmdChannelDown = 4387;

// The device window that owns a video window.
class ICaptureVideoOwner {
 public:
  virtual ~ICaptureVideoOwner() = default;
  // The owner's current capture control; null when none is open.
  virtual IAvControl* GetCurrentControl() = 0;
  // Runs one of the owner's commands (the ids above).
  virtual void RunCommand(UINT id) = 0;
  virtual void VolumeDown() = 0;
  virtual void VolumeUp() = 0;
  virtual bool IsRecording() = 0;
  // The transport state (1 playing, 3 paused, 4 fast forward, 5 rewind).
  virtual int GetTransportState() = 0;
  virtual void SetTransportState(int state) = 0;
};

// The video rectangle of a W x H client area at 4:3 and the two bars.
struct CaptureVideoLayout {
  RECT video;
  RECT bars[2];
};
CaptureVideoLayout ComputeCaptureVideoLayout(int width, int height);

// One media key (WM_APPCOMMAND command) for a TV or DV owner: 1 when
// handled, 0 otherwise.
LRESULT RunCaptureMediaKey(bool tv, ICaptureVideoOwner* owner, int command);

class CCaptureVideoWnd : public CWindow {
 public:
  CCaptureVideoWnd(int tv, ICaptureVideoOwner* owner);
  ~CCaptureVideoWnd() override;

  // The web camera window's own control (the flag also turns the media keys
  // and the double-click off).
  void SetControl(IAvControl* control, int useExplicit);
  // Restarts the preview after an input change.
  void Refresh();
  void Maximize();
  void Restore();

  bool IsMaximized() const { return m_maximized; }
  bool IsTopmost() const { return m_topmost; }
  // Whether the window covers its screen as a window of its own, above
  // the others.
  bool IsFullScreen() const { return m_fullScreen; }
  const RECT& VideoRect() const { return m_video; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  IAvControl* Control() const;
  void Layout(bool restartPreview);
  // Maximised: the window leaves its parent and covers the screen it is
  // on, frameless and above the other windows; restored: back into its
  // parent at its old place.
  void EnterFullScreen();
  void LeaveFullScreen();

  int m_tv;
  ICaptureVideoOwner* m_owner;
  bool m_maximized = false;
  bool m_topmost = false;
  IAvControl* m_explicitControl = nullptr;
  int m_useExplicit = 0;
  RECT m_video{};
  bool m_fullScreen = false;
  struct SavedPlace;
  std::unique_ptr<SavedPlace> m_saved;
};
