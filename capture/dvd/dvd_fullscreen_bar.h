#pragma once
// CDVDFullScreenBar: the transport bar at the bottom of the screen while a
// DVD plays full screen (skin section "DeviceDVDFullScreen"). It repeats
// the DVD device window's controls on the same player control: back to the
// window, play/pause, stop, fast backward and forward, speed and chapter
// menus, previous and next chapter, the disc's root menu, snapshot,
// settings, eject, mute, the time line and the volume. It slides into view
// on the control's activity event (ShowBar) and slides out again after 5 s
// unless the cursor rests on it or a dialog opened from it is open.
//
// The presenter makes it as a popup at the bottom of the screen and calls
// SetFocusWnd with the playback window right after. UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "capture/dvd/dvd_player_items.h"
#include "capture/dvd/popup_playback_wnd.h"
#include "skin/pages/graph_wnd.h"

class CFont;
class CGraphButton;
class CGraphScrollBar;

inline constexpr UINT kDvdBarBack = 4520;
inline constexpr UINT kDvdBarPlayPause = 4523;
inline constexpr UINT kDvdBarStop = 4524;
inline constexpr UINT kDvdBarFastBackward = 4525;
inline constexpr UINT kDvdBarSpeed = 4526;
inline constexpr UINT kDvdBarFastForward = 4527;
inline constexpr UINT kDvdBarPrevChapter = 4528;
inline constexpr UINT kDvdBarChapterList = 4529;
inline constexpr UINT kDvdBarNextChapter = 4530;
inline constexpr UINT kDvdBarDiscMenu = 4531;
inline constexpr UINT kDvdBarSnapShot = 4532;
inline constexpr UINT kDvdBarSetting = 4533;
inline constexpr UINT kDvdBarEject = 4534;
inline constexpr UINT kDvdBarAudio = 4535;
inline constexpr UINT kDvdBarTimeSlider = 4536;
inline constexpr UINT kDvdBarVolumeSlider = 4537;
// The bar's chapter menu numbers its items from 4000 (chapter = id - 3999);
// the speed menu from kDvdSpeedMenuBase (the speed table's index).
inline constexpr UINT kDvdBarChapterMenuBase = 4000;
inline constexpr UINT_PTR kDvdBarHideTimer = 110;
inline constexpr UINT kDvdBarHideMs = 5000;

// What the bar needs of the program around it: the snapshot settings, the
// media library and the dialogs (each may be left empty: nothing happens).
struct DvdBarServices {
  std::function<std::string()> snapshotFolder;  // CapturePicPath
  std::function<bool()> showSnapUI;             // ShowSnapUI
  std::function<void(const std::string&)> addToLibrary;
  // The snapshot dialog; true on OK.
  std::function<bool()> runSnapshotDialog;
  // The configuration dialog on the control.
  std::function<void(CDravionX*)> runConfigurationDialog;
  // A message box (a refused snapshot).
  std::function<void(const std::string&)> message;
};

class CDVDFullScreenBar : public CGraphWnd, public IDvdFullScreenBar {
 public:
  static constexpr const char* kSection = "DeviceDVDFullScreen";

  explicit CDVDFullScreenBar(DvdBarServices services = {});
  ~CDVDFullScreenBar() override;

  // Makes the bar as a popup owned by `owner` at the bottom of the screen,
  // screen wide at its design height (not shown).
  BOOL CreateAtBottom(CWindow* owner);
  SIZE GetDesignSize() const;

  // Keeps the playback window and its control, and gives it the focus.
  void SetFocusWnd(CPopUpPlayBackBK* playback);
  CDravionX* GetPlayer() const { return m_player; }

  // ---- the playback window's calls ----
  void UpdateButtons(BOOL forget) override;
  void OnChapterChanged(int chapter) override;
  void OnTimeChanged(long elapsed, long total) override;
  void OnVolumeChanged(long volume) override;
  void OnMuteChanged(int mute) override;
  void ToggleMute() override;
  void StepVolume(bool up) override;
  void NextChapter() override;
  void PreviousChapter() override;
  void Stop() override;
  void Pause() override;
  void StepForward() override;
  void StepReverse() override;
  void ShowBar() override;
  RECT GetBarScreenRect() override;
  bool IsDialogOpen() override { return m_dialogOpen; }
  void SetEjectEnabled(bool enabled) override;
  void EnableEject(bool folder) { SetEjectEnabled(!folder); }
  // The cursor lies on the bar, or a dialog opened from it is open.
  bool IsCursorOver();

  // Around the time seek dialog: the bar stays in view while it is open.
  void SuspendAutoHide();
  void ResumeAutoHide();

  void RefreshPosition();
  void RefreshTitleChapter();
  void ShowSpeedMenu();
  void ShowChapterMenu();
  void OnSpeedCommand(UINT id);
  void OnChapterCommand(UINT id);
  void TakeSnapshot();

  long GetSpeed() const { return m_speed; }
  bool IsDragging() const { return m_dragging; }
  bool IsHideTimerArmed() const { return m_hideTimerArmed; }
  const std::string& GetTimeText() const { return m_timeText; }
  const std::string& GetTitleText() const { return m_titleText; }
  const std::string& GetChapterText() const { return m_chapterText; }
  const RECT& GetTimeRect() const { return m_timeRect; }
  CGraphButton* GetButton(const char* name) const;
  CGraphScrollBar* GetTimeSlider() const { return m_timeSlider; }
  CGraphScrollBar* GetVolumeSlider() const { return m_volumeSlider; }

  // The screen's size, the cursor's place and the 10 ms wait of the slide
  // (tests give their own).
  void SetScreenSizeSource(std::function<SIZE()> source) { m_screenSize = std::move(source); }
  void SetCursorSource(std::function<POINT()> source) { m_cursorPos = std::move(source); }
  void SetSlideWait(std::function<void()> wait) { m_slideWait = std::move(wait); }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnHScroll(UINT code, HWND from);
  void SetSpeed(long speed);
  void PlayLook();
  void Enable(const char* name, bool enabled);
  void SetTexts(long elapsed, int title, int chapter);
  void ArmHideTimer();
  void KillHideTimer();
  void SlideOut();
  POINT MenuPointOf(const char* button) const;

  DvdBarServices m_services;
  CPopUpPlayBackBK* m_playback = nullptr;
  CDravionX* m_player = nullptr;
  CGraphScrollBar* m_timeSlider = nullptr;
  CGraphScrollBar* m_volumeSlider = nullptr;
  RECT m_timeDesign{};
  RECT m_titleDesign{};
  RECT m_chapterDesign{};
  RECT m_timeRect{};
  RECT m_titleRect{};
  RECT m_chapterRect{};
  long m_speed = 1000;
  bool m_dragging = false;
  bool m_dialogOpen = false;
  bool m_hideTimerArmed = false;
  std::string m_timeText;
  std::string m_titleText;
  std::string m_chapterText;
  std::unique_ptr<CFont> m_font;
  std::function<SIZE()> m_screenSize;
  std::function<POINT()> m_cursorPos;
  std::function<void()> m_slideWait;
};
