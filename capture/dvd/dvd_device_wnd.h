#pragma once
// CDeviceDVDWnd: the Capture module's page that plays a DVD (a disc in an
// optical drive or a DVD folder on a hard disc) through the DVD player
// control. Skin section "DeviceDVD": the video rectangle "ViewRect" (the
// playback window CPopUpPlayBackBK lies over it as a popup), the time line
// "Scroll_Play", the time, title and chapter texts, the transport buttons,
// the volume slider and the three top buttons (source, title pane, full
// screen). It mirrors the control's play state in its buttons after every
// command and event (UpdateButtons). The title pane (CDVDTitlePane) is made
// on first use at the right edge of the video rectangle.
//
// What lies outside the page (the device tree, the library, the settings,
// the folder browser, message boxes, the dialogs, the context menu, the
// full-screen presenter) is reached through DvdDeviceServices; an empty
// service does nothing.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "capture/dvd/popup_playback_wnd.h"
#include "skin/pages/graph_wnd.h"
#include "capture/dvd/dvd_player_items.h"
#include "capture/dvd/number_entry.h"

class CDVDTitlePane;
class CPageFollower;
class CFont;
class CGraphButton;
class CGraphScrollBar;
class CMenu;

// Commands of the page.
inline constexpr UINT kDvdSelectSource = 4450;
inline constexpr UINT kDvdTitlePaneButton = 4451;
inline constexpr UINT kDvdFullScreen = 4452;
inline constexpr UINT kDvdPlayPause = 4453;
inline constexpr UINT kDvdStop = 4454;
inline constexpr UINT kDvdFastBackward = 4455;
inline constexpr UINT kDvdSpeed = 4456;
inline constexpr UINT kDvdFastForward = 4457;
inline constexpr UINT kDvdPrevChapter = 4458;
inline constexpr UINT kDvdChapterList = 4459;
inline constexpr UINT kDvdNextChapter = 4460;
inline constexpr UINT kDvdDiscMenu = 4461;
inline constexpr UINT kDvdSnapShot = 4462;
inline constexpr UINT kDvdSetting = 4463;
inline constexpr UINT kDvdEject = 4464;
inline constexpr UINT kDvdAudio = 4465;
inline constexpr UINT kDvdTimeSlider = 4466;
inline constexpr UINT kDvdVolumeSlider = 4467;
inline constexpr UINT kDvdShowLeft = 4468;
// Timers: 100 starts playback (one shot), 101 ends a typed chapter number.
inline constexpr UINT_PTR kDvdStartTimer = 100;
inline constexpr UINT kDvdStartMs = 100;
inline constexpr UINT_PTR kDvdNumberTimer = 101;
inline constexpr UINT kDvdNumberMs = 1000;

// A stream's name up to its first "(", trimmed.
std::string DvdStreamLanguage(const std::string& name);

// What the page reaches outside itself.
struct DvdDeviceServices {
  CDVDDriveList* driveList = nullptr;
  // Device tree: removes the selected item unless it is the DVD node;
  // selects the DVD node again; adds a DVD folder under it and selects it.
  std::function<void()> removeSelectedDvdItem;
  std::function<void()> selectDvdNode;
  std::function<void(const std::string& folder)> addDvdFolder;
  // Shows the module's left pane again (the ShowLeft button).
  std::function<void()> showLeftPane;
  // The folder browser for a DVD folder on a hard disc: empty when
  // cancelled. Its OK stays greyed while the folder it would give is one
  // `canChoose` refuses (the page refuses folders on CD/DVD and removable
  // drives, by `driveType`).
  std::function<std::string(const std::function<bool(const std::string& folder)>& canChoose)> browseDvdFolder;
  // The type of the drive a path lies on (DRIVE_CDROM ...).
  std::function<UINT(const std::string& path)> driveType;
  std::function<void(const std::string& text)> message;
  // Snapshot: the picture folder, whether to ask first (the snapshot dialog,
  // true on OK), and the new file for the library.
  std::function<std::string()> snapshotFolder;
  std::function<bool()> showSnapUI;
  std::function<bool()> runSnapshotDialog;
  std::function<void(const std::string& file)> addToLibrary;
  // The configuration dialog with the control.
  std::function<void(CDravionX* player)> runSettingsDialog;
  // The context menu at a screen point (empty: the page's own menu,
  // CDvdContextMenu, built and tracked there).
  std::function<void(int x, int y)> contextMenu;
  // The context menu's time seek dialog on the control with the title's
  // length in ms (empty: the dialog over the page).
  std::function<void(CDravionX* player, int titleLengthMs)> runTimeSeek;
  // Full screen: runs until full screen is left (the presenter is set on the
  // playback window while it runs).
  std::function<void(CPopUpPlayBackBK* playback)> runFullScreen;
  // The settings' preferred language indexes (AudioLanguage,
  // SubtitleLanguage); -1 when none.
  std::function<int()> audioLanguage;
  std::function<int()> subtitleLanguage;
  // Pop-up menus, tracked with TPM_RETURNCMD: the chosen id or 0. Tests
  // give their own.
  std::function<UINT(CMenu& menu, POINT at, CWindow* owner)> trackMenu;
};

class CDeviceDVDWnd : public CGraphWnd, public IDvdPlaybackOwner {
 public:
  static constexpr const char* kSection = "DeviceDVD";

  explicit CDeviceDVDWnd(DvdDeviceServices services);
  ~CDeviceDVDWnd() override;

  // Makes the page as a hidden child at (0, 0) with its design size.
  BOOL CreateIn(CWindow* parent);
  // The playback window makes the control; `control` null makes it by
  // class id.
  void CreatePlayer(CComPtr<IDravionX> control = {});

  // ---- host operations ----------------------------------------------------------------------
  void ShowLeftButton();
  void HideLeftButton();
  void StartPlaybackSoon();
  void ShowPlayer();
  void HidePlayer();
  void Stop() override;
  bool IsPlaying();
  bool IsFullScreenVisible() const;
  void ShowDiscMenu();
  void ExitFullScreen();
  void SetFolderSource(bool folder);
  void ShowContextMenu(int x, int y) override;
  void HandleMenuKey(UINT key);
  void CallControl102(long a, long b);
  void SetNumberEntryTimer(bool restart);
  // A typed digit (main row or keypad) goes to the number entry and
  // restarts timer 101; false for other keys.
  bool OnDigitKey(UINT key) override;
  bool OnMenuKey(UINT key) override;
  void OnDiscUnreadable() override;
  void FinishNumberEntry();
  void RegisterFocus() override;

  // ---- what the playback window, the bar and the dialogs call ------------------------------
  void SetPlayer(CDravionX* player) override;
  void PlaySource() override;
  void Pause() override;
  void UpdateButtons(BOOL forget) override;
  void RefreshPosition() override;
  void RefreshTitleChapter();
  void OnTimeChanged(long elapsed, long total) override;
  void OnChapterChanged(int chapter) override;
  void OnVolumeChanged(long volume) override;
  void OnMuteChanged(int mute) override;
  void SetDuration(long total) override;
  BOOL ApplyPreferredAudio() override;
  BOOL ApplyPreferredSubtitle() override;
  bool IsTitlePaneVisible() override;
  void ToggleTitlePane() override;
  void EnterFullScreen() override;
  void StepForward() override;
  void StepReverse() override;
  void PreviousChapter() override;
  void NextChapter() override;
  void ToggleMute() override;
  void StepVolume(bool up) override;
  void StartFromSource();
  void ChooseDvdFolder();
  // Whether the folder browser's OK may take the folder: not on a CD/DVD
  // or removable drive.
  bool IsHardDiscFolder(const std::string& folder) const;
  void EjectDisc();
  void TakeSnapshot();
  void ShowSpeedMenu();
  void ShowChapterMenu();
  void OnSpeedCommand(UINT id);

  CDravionX* GetPlayer() const { return m_player; }
  CPopUpPlayBackBK* GetPlayback() const { return m_playback.get(); }
  CDVDTitlePane* GetTitlePane() const { return m_titlePane.get(); }
  CNumberEntry& GetNumberEntry() { return m_numberEntry; }
  CGraphButton* GetButton(const char* name) const;
  CGraphScrollBar* GetTimeSlider() const { return m_timeSlider; }
  CGraphScrollBar* GetVolumeSlider() const { return m_volumeSlider; }
  CGraphButton* GetShowLeftButton() const { return m_showLeft.get(); }
  const std::string& GetSourcePath() const { return m_sourcePath; }
  void SetSourcePath(const std::string& path) { m_sourcePath = path; }
  const std::string& GetChosenFolder() const { return m_chosenFolder; }
  void SetChosenFolder(const std::string& folder) { m_chosenFolder = folder; }
  bool IsFolderSource() const { return m_folderSource; }
  long GetSpeed() const { return m_speed; }
  long GetTitleLengthMs() const { return m_titleLengthMs; }
  bool IsDragging() const { return m_dragging; }
  const RECT& GetViewRect() const { return m_viewRect; }
  const RECT& GetTimeRect() const { return m_timeRect; }
  const RECT& GetTitleRect() const { return m_titleRect; }
  const RECT& GetChapterRect() const { return m_chapterRect; }
  const std::string& GetTimeText() const { return m_timeText; }
  const std::string& GetTitleText() const { return m_titleText; }
  const std::string& GetChapterText() const { return m_chapterText; }
  bool IsNumberTimerRunning() const { return m_numberTimer != 0; }

  // The time slider's scroll (tests call it with the code).
  void OnTimeScroll(UINT code);
  void OnVolumeScroll();

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnMove(int x, int y) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void EnableButton(const char* name, bool enabled);
  void PlayLook();
  void SetZeroTexts();
  void SetTitleText(long title);
  void SetChapterText(long chapter);
  void InvalidateTexts();
  RECT ScreenViewRect() const;
  // Shows the picture's window over the part of the video rectangle the
  // user can see, and the title pane over the part of its place at the
  // rectangle's right edge; each is hidden when none of it can be seen or
  // it is not wanted.
  void FollowPage();
  void CreateTitlePane();
  UINT TrackMenu(CMenu& menu, CWindow* button);

  DvdDeviceServices m_services;
  CNumberEntry m_numberEntry;
  UINT_PTR m_numberTimer = 0;
  CGraphScrollBar* m_timeSlider = nullptr;
  CGraphScrollBar* m_volumeSlider = nullptr;
  RECT m_viewRect{};
  RECT m_timeRect{};
  RECT m_titleRect{};
  RECT m_chapterRect{};
  RECT m_skinTimeRect{};
  RECT m_skinTitleRect{};
  RECT m_skinChapterRect{};
  long m_titleLengthMs = 0;
  std::unique_ptr<CGraphButton> m_showLeft;
  std::string m_sourcePath;
  std::string m_chosenFolder;
  CDravionX* m_player = nullptr;
  long m_speed = 1000;
  bool m_dragging = false;
  std::string m_timeText;
  std::string m_titleText;
  std::string m_chapterText;
  std::unique_ptr<CFont> m_font;
  bool m_folderSource = false;
  std::unique_ptr<CPopUpPlayBackBK> m_playback;
  std::unique_ptr<CDVDTitlePane> m_titlePane;
  std::unique_ptr<CPageFollower> m_follower;
  bool m_pictureWanted = false;
  // The title pane as the user set it with its button (it shows while the
  // page can be seen).
  bool m_paneWanted = false;
  bool m_inFullScreen = false;
};
