#pragma once
// CAudioBarWnd: the music bar at the bottom of the library's media pane
// (skin section "AudioBar"). It plays the music item the library view opens
// in it: the title of the piece, a seek slider, an editable time display,
// Play/Pause, Stop, previous and next, a mute button and a volume slider.
//
// A .wma whose header says it is protected plays through the Windows Media
// player, every other file through the audio graph player
// (playback/players). Volume and mute act on the sound server's wave-out
// line (CAudioMixer), or on the master volume and mute when the host says
// so. The bar asks its parent (the media pane) for the next or previous
// piece with WM_AUDIO_PREVIEW_NEXT (0 or 1 next, -1 previous); the end of a
// piece asks for the next one 500 ms later (timer 100). A user pause or
// stop holds the bar, so that an open with the hold flag (the selection
// moving through the view) does not start playing.
//
// UI thread only; the players post their progress (WM_PLAYER_NOTIFY).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/gdi/gdi_types.h"
#include "playback/players/music_players.h"
#include "skin/pages/graph_wnd.h"
#include "viewers/audio/audio_bar_state.h"

class CAudioMixer;
class CDShowAudioPlayer;
class CFont;
class CGraphButton;
class CGraphScrollBar;
class CGraphToolTipScope;
class CMediaItem;
class CMediaLibrary;
class CTimeCodeEdit;
class CToolTipCtrl;

// Controls of the bar.
constexpr UINT kAudioBarSeekSlider = 1151;
constexpr UINT kAudioBarMute = 1152;
constexpr UINT kAudioBarPlayPause = 1153;
constexpr UINT kAudioBarStop = 1154;
constexpr UINT kAudioBarPrevious = 1155;
constexpr UINT kAudioBarNext = 1156;
constexpr UINT kAudioBarVolumeSlider = 1157;
constexpr UINT kAudioBarTimeDisplay = 1158;
// Tool tips of Play/Pause.
constexpr UINT kAudioBarPlayTip = 12308;
constexpr UINT kAudioBarPauseTip = 24416;
// Player kinds.
constexpr int kAudioBarGraphPlayer = 0;
constexpr int kAudioBarWindowsMediaPlayer = 1;

// What the bar asks of the application.
class IAudioBarHost {
 public:
  virtual ~IAudioBarHost() = default;
  // The library, or null when none is open.
  virtual CMediaLibrary* GetMediaLibrary() = 0;
  // The main window: it gets WM_LIBRARY_UPDATED (id, 0) for a missing file
  // and is disabled while a piece starts; null when none.
  virtual CWindow* GetMainWindow() = 0;
  // The first selected media of the media pane that the library still
  // holds; -1 when none.
  virtual std::int32_t GetFirstValidSelectedId() = 0;
  // Whether volume and mute are the master ones instead of the wave-out
  // line's.
  virtual bool UsesMasterVolume() { return false; }
};

class CAudioBarWnd : public CGraphWnd {
 public:
  // Makes the player of an item: the Windows Media player when
  // `windowsMedia`, else the audio graph player; progress to `notify`.
  using PlayerMaker =
      std::function<std::unique_ptr<CDShowAudioPlayer>(CMediaItem* item, HWND notify, bool windowsMedia)>;

  explicit CAudioBarWnd(IAudioBarHost& host);
  ~CAudioBarWnd() override;

  // Tests put a player of their own, or the header reader's answer, in
  // place of the real ones (before Open).
  void SetPlayerMaker(PlayerMaker maker) { m_playerMaker = std::move(maker); }
  void SetProtectionReader(WmaProtectionReader reader) { m_protectionReader = std::move(reader); }

  // Opens the media (the second value is the pane's and ignored) and plays
  // it unless `hold` is set while the bar is held. 1 when the file is open,
  // 0 when it is missing (the main window is told) or no player can be
  // prepared (the title stays, nothing plays).
  int Open(std::int32_t media, int ignored, int hold);
  // Stops playback with rewind (held).
  void Stop();
  // The media keys (HIWORD(lParam) & 0xFFF): 1 when handled.
  int OnAppCommand(WPARAM wParam, LPARAM lParam);

  void RegisterFocus() override;

  int GetPlayState() const { return m_state.GetPlayState(); }
  bool IsHeld() const { return m_state.IsHeld(); }
  bool IsSeeking() const { return m_seeking; }
  int GetPlayerKind() const { return m_playerKind; }
  CDShowAudioPlayer* GetPlayer() const { return m_player.get(); }
  std::int32_t GetMediaId() const { return m_mediaId; }
  const std::string& GetTitle() const { return m_title; }
  const RECT& GetTitleRect() const { return m_titleRect; }
  int GetVolume() const { return m_volume; }
  int GetMute() const { return m_mute; }
  CGraphScrollBar* GetSeekSlider() const { return m_seekSlider; }
  CGraphScrollBar* GetVolumeSlider() const { return m_volumeSlider; }
  CTimeCodeEdit* GetTimeDisplay() const { return m_timeDisplay.get(); }
  CAudioMixer* GetMixer() const { return m_mixer.get(); }
  CGraphButton* GetButton(const char* name) const;
  CToolTipCtrl* GetToolTip() const { return m_toolTip.get(); }

  // The time display's check of a typed time: 0 refused (no player, or at
  // or past the length), 1 taken (the player seeks there).
  int OnTimeTyped(int timeMs);

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void PlayPause();
  // The first selected id, else the bar's own; -1 when neither.
  std::int32_t IdToPlay();
  void AskNeighbour(int which);
  void UpdatePlayButton();
  void EnableButton(const char* name, bool enabled);
  void EnableSeeking(bool enabled);
  void OnProgress(unsigned positionMs, int stepMs);
  void OnSeekScroll(int code);
  void SeekToSlider();
  void OnVolumeScroll();
  void ToggleMute();
  void ReadMixer();
  void OnMixerChange(LPARAM control);
  void StepVolume(int delta);
  int LengthMs() const;
  void FreePlayer();
  // The default maker: the program's players with the bar as notify window
  // and no display window.
  std::unique_ptr<CDShowAudioPlayer> MakePlayer(CMediaItem* item, bool windowsMedia);

  IAudioBarHost& m_host;
  CGraphScrollBar* m_seekSlider = nullptr;
  CGraphScrollBar* m_volumeSlider = nullptr;
  std::unique_ptr<CToolTipCtrl> m_toolTip;
  std::unique_ptr<CGraphToolTipScope> m_toolTipScope;
  std::unique_ptr<CMediaItem> m_item;
  std::int32_t m_mediaId = -1;
  int m_volume = 60;
  CAudioBarState m_state;
  bool m_seeking = false;
  int m_mute = 0;
  std::unique_ptr<CTimeCodeEdit> m_timeDisplay;
  std::unique_ptr<CAudioMixer> m_mixer;
  bool m_mixerOpen = false;
  POINT m_timePos{};
  std::string m_title;
  RECT m_titleRect{};
  RECT m_designTitleRect{};
  std::unique_ptr<CFont> m_titleFont;
  COLORREF m_titleColour = 0;
  int m_playerKind = kAudioBarGraphPlayer;
  std::unique_ptr<CDShowAudioPlayer> m_player;
  PlayerMaker m_playerMaker;
  WmaProtectionReader m_protectionReader = ReadWmaProtection;
};
