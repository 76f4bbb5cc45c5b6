#pragma once
// CDeviceAudioWnd: the audio CD window of the devices module's right pane
// (skin section "DeviceAudio"). It holds the track list (control 4430 in
// "ViewRect"), plays tracks through a CCDAudioPlayer over the engine's
// "cdaudio" device, shows the track's name ("Rect_Name") and the elapsed
// time ("Rect_Time", "%02d:%02d:%02d"), drives the seek bar "Scroll_Play"
// (4420) and the volume bar "Scroll_AudioControl" (4429) over the
// speakers' mixer line, ejects the disc (4427) and rips tracks (4425).
//
// Commands: 4421 play or pause, 4422 stop, 4423 previous, 4424 next, 4425
// rip, 4426 nothing, 4427 eject, 4428 mute, 4431 the ShowLeft button. The
// end of a track (timer 100 every 200 ms, or the device's notice) plays the
// next one, the last one the first.
//
// The pane calls: Create at a rectangle under a parent, ShowWindow,
// ShowLeftButton / HideLeftButton, LoadDisc when the window is shown for
// the selected drive, Hide (which stops playback) for any other kind,
// StopPlayback when the module is left, GetMediaKeyTarget for the media
// keys.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/audiocd/audio_cd_list_view.h"
#include "platform/ui/gdi/gdi_types.h"
#include "skin/pages/graph_wnd.h"

class CAudioMixer;
class CCDAudioPlayer;
class CFont;
class CGraphButton;
class CGraphScrollBar;
class COpticalDriveList;
class IAudioCdHost;

inline constexpr UINT_PTR kAudioCdTimer = 100;
inline constexpr UINT kAudioCdTimerMs = 200;
// Play states.
inline constexpr int kAudioCdStopped = 0;
inline constexpr int kAudioCdPlaying = 1;
inline constexpr int kAudioCdPaused = 2;
// WM_DEVICECHANGE: a volume is about to go.
inline constexpr WPARAM kAudioCdRemovePending = 0x8003;

// An item of the device tree's "My Audio CD" category: "E:\" and the
// volume label, code 0xF4000001 + its index.
struct AudioCdTreeItem {
  std::string text;
  std::uint32_t code = 0;
};
// Refreshes the drive list and gives the category's items.
std::vector<AudioCdTreeItem> ListAudioCdTreeItems(COpticalDriveList& drives);

class CDeviceAudioWnd : public CGraphWnd, public IAudioCdListOwner {
 public:
  static constexpr const char* kSection = "DeviceAudio";

  // `drives` gives the engine and the selected drive (not owned; may be
  // null: no disc is ever read).
  CDeviceAudioWnd(IAudioCdHost& host, COpticalDriveList* drives);
  ~CDeviceAudioWnd() override;

  // Makes the window under `parent` at `rect` (not visible); at (0, 0)
  // with the design size without a rectangle.
  BOOL CreateIn(CWindow* parent, const RECT& rect);
  BOOL CreateIn(CWindow* parent);

  // The pane's calls.
  void LoadDisc();
  void Hide();
  void StopPlayback();
  void ShowLeftButton();
  void HideLeftButton();
  CAudioCDListView* GetMediaKeyTarget() const { return m_list.get(); }
  bool IsMediaKeyTargetVisible() const;
  // A media key for the window: given to the list while it is visible;
  // true when taken.
  bool RouteAppCommand(WPARAM wParam, LPARAM lParam);
  // The end of the session (or of the program): a running rip is aborted
  // and playback stops.
  void StopForSession();
  // The skin section's design size: the pane never makes it smaller.
  SIZE GetDesignSize() const;
  void RegisterFocus() override;

  // The list's calls.
  void ToggleMute() override;
  void StepVolume(int delta) override;
  void NextTrack() override;
  void PreviousTrack() override;
  void PlayOrPause() override;
  void PlayOnly() override;
  void PauseOnly() override;
  void PlaySelected() override;
  void StopTrack() override { Stop(); }
  void UpdateTrackTitle() override;

  void Stop();
  void Eject();
  void Rip();
  void PlayTrack(int track);
  // The rip folder of today under `base` (made when missing).
  std::string MakeDatedFolder(const std::string& base);

  int GetPlayState() const { return m_playState; }
  int GetCurrentTrack() const { return m_currentTrack; }
  int GetDrive() const { return m_drive; }
  int GetMute() const { return m_mute; }
  int GetVolume() const { return m_volume; }
  const std::string& GetTrackName() const { return m_trackName; }
  const std::string& GetTimeText() const { return m_timeText; }
  CCDAudioPlayer* GetPlayer() const { return m_player.get(); }
  CAudioCDListView* GetList() const { return m_list.get(); }
  CGraphScrollBar* GetSeekBar() const { return m_seekBar; }
  CGraphScrollBar* GetVolumeBar() const { return m_volumeBar; }
  CGraphButton* GetButton(const char* name) const;
  CGraphButton* GetShowLeftButton() const { return m_showLeft.get(); }
  CAudioMixer* GetMixer() const { return m_mixerOpen ? m_mixer.get() : nullptr; }
  const RECT& GetNameRect() const { return m_nameRect; }
  const RECT& GetTimeRect() const { return m_timeRect; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnShowWindow(BOOL show, UINT status) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  IBurnDiscEngine* Engine() const;
  void EnableTransport(bool enabled);
  void StepTrack(bool forward);
  void UpdatePlayButton();
  void SetTimeText(int minutes, int seconds);
  void WriteMute();
  void ReadMixerVolume();
  void OnHScroll(UINT code, HWND bar);
  void OnTrackEnd();
  void OnMixerChange(LPARAM control);
  int TrackLengthSeconds() const;

  IAudioCdHost& m_host;
  COpticalDriveList* m_drives;
  CGraphScrollBar* m_seekBar = nullptr;
  CGraphScrollBar* m_volumeBar = nullptr;
  std::unique_ptr<CCDAudioPlayer> m_player;
  std::unique_ptr<CAudioMixer> m_mixer;
  bool m_mixerOpen = false;
  std::string m_timeText = "00:00:00";
  RECT m_timeDesign{-1, -1, -1, -1};
  RECT m_nameDesign{-1, -1, -1, -1};
  RECT m_timeRect{-1, -1, -1, -1};
  RECT m_nameRect{-1, -1, -1, -1};
  RECT m_viewDesign{-1, -1, -1, -1};
  std::string m_trackName;
  std::unique_ptr<CGraphButton> m_showLeft;
  std::unique_ptr<CFont> m_font;
  std::unique_ptr<CAudioCDListView> m_list;
  int m_mute = 0;
  int m_volume = 60;
  SIZE m_designSize{};
  int m_currentTrack = 0;
  int m_drive = 0;
  int m_playState = kAudioCdStopped;
};
