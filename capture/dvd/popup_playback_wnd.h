#pragma once
// CPopUpPlayBackBK: the borderless popup laid over the DVD device window's
// video rectangle. It hosts the DVD player control (CDravionX, control id
// 20) over its whole client area, passes the control's events on (to the
// full-screen bar while full screen, else to the device window), opens
// sources, switches full screen through the presenter, hides the cursor
// after 5 s of stillness in full screen and turns the media keys into
// player commands. UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "capture/dvd/dravionx.h"
#include "platform/ui/window/window.h"

class CDVDDriveList;

// What events and media keys reach: the device window, or in full screen
// the bar.
class IDvdPlaybackTarget {
 public:
  virtual ~IDvdPlaybackTarget() = default;
  virtual void UpdateButtons(BOOL forget) = 0;
  virtual void OnChapterChanged(int chapter) = 0;
  virtual void OnTimeChanged(long elapsed, long total) = 0;
  virtual void OnVolumeChanged(long volume) = 0;
  virtual void OnMuteChanged(int mute) = 0;
  virtual void ToggleMute() = 0;
  virtual void StepVolume(bool up) = 0;
  virtual void NextChapter() = 0;
  virtual void PreviousChapter() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void StepForward() = 0;
  virtual void StepReverse() = 0;
};

// The DVD device window as its playback window uses it.
class IDvdPlaybackOwner : public virtual IDvdPlaybackTarget {
 public:
  // Keeps the control (and sets the volume slider from its volume).
  virtual void SetPlayer(CDravionX* player) = 0;
  virtual void PlaySource() = 0;
  virtual void RefreshPosition() = 0;
  virtual void EnterFullScreen() = 0;
  virtual void SetDuration(long total) = 0;
  // TRUE once the preferred language was applied.
  virtual BOOL ApplyPreferredAudio() = 0;
  virtual BOOL ApplyPreferredSubtitle() = 0;
  virtual bool IsTitlePaneVisible() = 0;
  virtual void ToggleTitlePane() = 0;
  // A right click on the picture: the owner's menu at the screen point.
  virtual void ShowContextMenu(int /*x*/, int /*y*/) {}
  // A key typed on the picture; true when the owner took it (a digit of a
  // chapter number).
  virtual bool OnDigitKey(UINT /*key*/) { return false; }
  // An arrow key or Return typed on the picture; true when the owner took
  // it (a disc menu shows: the keys move between its buttons and run one).
  virtual bool OnMenuKey(UINT /*key*/) { return false; }
  // The control could not read the disc on (its reader ended on a damaged
  // disc): the disc is closed; the owner tells the user.
  virtual void OnDiscUnreadable() {}
};

// The full-screen bar as the playback window uses it.
class IDvdFullScreenBar : public virtual IDvdPlaybackTarget {
 public:
  virtual void ShowBar() = 0;
  virtual RECT GetBarScreenRect() = 0;
  virtual bool IsDialogOpen() = 0;
  virtual void SetEjectEnabled(bool enabled) = 0;
};

// The presenter while the picture is full screen.
class IDvdFullScreenPresenter {
 public:
  virtual ~IDvdFullScreenPresenter() = default;
  // Ends the modal loop and puts the playback window back.
  virtual void Restore() = 0;
  // The bar, null when the presenter has none.
  virtual IDvdFullScreenBar* GetDvdBar() = 0;
};

// The device centre's parts the window reaches.
struct DvdPlaybackServices {
  CDVDDriveList* driveList = nullptr;  // may be null
  // Removes the device tree's selected item unless it is the DVD node.
  std::function<void()> removeSelectedDvdItem;
};

inline constexpr UINT kDvdPlayerControlId = 20;
inline constexpr UINT_PTR kDvdCursorTimer = 400;
inline constexpr UINT kDvdCursorHideMs = 5000;

class CPopUpPlayBackBK : public CWindow, private IDravionXEvents {
 public:
  CPopUpPlayBackBK(IDvdPlaybackOwner* owner, DvdPlaybackServices services);
  ~CPopUpPlayBackBK() override;

  // Makes the control (once): hidden, given to the drive list and the
  // owner, then EnablePlayer(TRUE). `control` null makes it by class id.
  void CreatePlayer(CComPtr<IDravionX> control = {});
  CDravionX* GetPlayer() const { return m_player.get(); }
  BOOL OpenSource(const std::string& path);
  void Play();
  void SourceChanged(BOOL forget);
  void ExitFullScreen();
  void ToggleFullScreen();
  void GetPosition(long* elapsed, long* total) const;
  void SetFolderSource(bool folder);
  bool IsFolderSource() const { return m_folderSource; }
  // The owner's EnterFullScreen sets the presenter while its loop runs.
  void SetPresenter(IDvdFullScreenPresenter* presenter);
  IDvdFullScreenPresenter* GetPresenter() const { return m_presenter; }
  bool IsFullScreen() const { return m_presenter != nullptr; }
  BOOL OnAppCommand(LPARAM lParam);
  void SetMenuOpen(bool open) { m_menuOpen = open; }

  const std::string& GetSourcePath() const { return m_sourcePath; }
  int GetCurrentChapter() const { return m_chapter; }
  int GetCurrentSubtitleEntry() const { return m_subtitleEntry; }
  int GetCurrentAudioStream() const { return m_audioStream; }
  bool IsAudioPending() const { return m_audioPending; }
  bool IsSubtitlePending() const { return m_subtitlePending; }
  bool IsCursorHidden() const { return m_cursorHidden; }

  // The screen's size and the cursor's place (tests give their own).
  void SetScreenSizeSource(std::function<SIZE()> source) { m_screenSize = std::move(source); }
  void SetCursorSource(std::function<POINT()> source) { m_cursorPos = std::move(source); }

  // One control event as the sink receives it (tests call it directly).
  void OnControlEvent(int id, const std::vector<CComVariant>& args) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnMove(int x, int y) override;
  void OnTimer(UINT_PTR id) override;

 private:
  IDvdPlaybackTarget* Target();
  void ShowCursorAgain();
  void HideCursorNow();

  IDvdPlaybackOwner* m_owner;
  DvdPlaybackServices m_services;
  std::unique_ptr<CDravionX> m_player;
  IDvdFullScreenPresenter* m_presenter = nullptr;
  long m_elapsed = 0;
  long m_total = 0;
  bool m_audioPending = true;
  bool m_subtitlePending = true;
  bool m_folderSource = false;
  std::string m_sourcePath;
  int m_chapter = 0;
  int m_subtitleEntry = 0;
  int m_audioStream = 0;
  bool m_menuOpen = false;
  bool m_cursorHidden = false;
  std::function<SIZE()> m_screenSize;
  std::function<POINT()> m_cursorPos;
};
