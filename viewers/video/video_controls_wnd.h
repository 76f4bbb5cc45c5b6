#pragma once
// CVideoControlsWnd: what the video page and its full-screen tool window
// share. Both carry the same controls under their own ids (VideoControlIds)
// and do the same with them: a video file player of their own painting into
// a display window, play and pause, stop, steps, the previous and next
// media of a scene strip, the position bar with the time code, the volume
// and mute of the sound line, scene break and merge, key frame and
// snapshot, the application commands and the keys.
//
// UI thread only (the player's callbacks only post notices).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "skin/pages/graph_wnd.h"
#include "viewers/video/scene_strip.h"
#include "viewers/video/snapshot_file.h"
#include "viewers/video/video_display_wnd.h"

class CAudioMixer;
class CGraphButton;
class CGraphScrollBar;
class CHaldorVideoPlayer;
class CMediaItem;
class CTimeCodeEdit;
class IViewerHost;

// The command ids of one window's controls.
struct VideoControlIds {
  UINT back;
  UINT audio;
  UINT sceneBreak;
  UINT sceneMerge;
  UINT playPause;
  UINT stop;
  UINT goTop;
  UINT goEnd;
  UINT backward;
  UINT forward;
  UINT keyFrame;
  UINT snapShot;
  UINT positionBar;
  UINT volumeBar;
  UINT stripBar;
};

// The tool tips of the play button.
constexpr int kVideoPlayTip = 12308;
constexpr int kVideoPauseTip = 24416;
// The time code's colours, COLORREF values (0x00BBGGRR): dark grey text on
// light blue (red 0xC3, green 0xD6, blue 0xF3).
constexpr COLORREF kVideoTimeBack = 0xF3D6C3;
constexpr COLORREF kVideoTimeText = 0x525252;

class CVideoControlsWnd : public CGraphWnd, public ISceneStripOwner, public IVideoDisplayOwner {
 public:
  CVideoControlsWnd(const char* section, const GraphControlRow* table, const VideoControlIds& ids,
                    IViewerHost& host);
  ~CVideoControlsWnd() override;

  // The media shown (the page's opener sets it before creation).
  void SetCurrentMediaId(std::int32_t media) { m_currentId = media; }
  std::int32_t GetCurrentMediaId() const { return m_currentId; }
  // Whether the media scan runs (no scene edits then); none: never.
  void SetScanRunningQuery(std::function<bool()> query) { m_isScanRunning = std::move(query); }
  // The volume and mute go to the master of the sound device instead of
  // the wave-out line (the newer systems' way).
  void SetUseMasterVolume(bool master) { m_useMaster = master; }
  // The clock snapshot names are made from.
  void SetSnapshotClock(SnapshotClock clock) { m_snapshotClock = std::move(clock); }

  // Opens the media (-1 clears the display and disables the controls): 1
  // when it opened. Playing goes on when it played before.
  int OpenMedia(std::int32_t media);
  // The player stops where it is, its queued notices are dropped; with
  // `reset` the position bar and the time code go to 0.
  void StopPlaybackQuiet(bool reset);
  void TogglePlay();
  // Stops with rewind (Stop button, End, media stop).
  void StopWithRewind();
  void SceneBreak();
  void SceneMerge();
  void KeyFrame();
  void Snapshot();
  // Resumes a hand-over record: the media opened, the state and position
  // taken over.
  void ResumeHandOver();
  // WM_APPCOMMAND: 1 handled, 0 not.
  LRESULT OnAppCommand(WPARAM wParam, LPARAM lParam);
  // The time typed into the time code: 1 taken (a seek), 0 refused.
  int OnTimeTyped(int ms);

  int GetPlayState() const { return m_playState; }
  bool IsDragging() const { return m_dragging; }
  bool IsMuted() const { return m_mute; }
  int GetVolume() const { return m_volume; }
  CHaldorVideoPlayer* GetPlayer() const { return m_player.get(); }
  CMediaItem* GetItem() const { return m_item.get(); }
  CSceneStrip* GetStrip() const { return m_strip.get(); }
  CTimeCodeEdit* GetTimeCode() const { return m_timeCode.get(); }
  CGraphScrollBar* GetPositionBar() const { return m_positionBar; }
  CGraphScrollBar* GetVolumeBar() const { return m_volumeBar; }
  CGraphScrollBar* GetStripBar() const { return m_stripBar; }
  CGraphButton* GetButton(const char* name) const;
  bool IsButtonEnabled(const char* name) const;
  const VideoControlIds& GetIds() const { return m_ids; }
  virtual CVideoDisplayWnd* GetDisplay() const = 0;
  void UpdateStripScrollBar() override;

  // ---- ISceneStripOwner ----
  CMediaLibrary* GetStripLibrary() override;
  void SetStripScrollPos(int position) override;
  void ShowStripItem(std::int32_t item) override { OpenMedia(item); }
  bool IsStripSlideShowRunning() const override { return false; }
  void SlideShowClicked(int) override {}
  void RestartSlideShowAt(int) override {}
  bool CanDeleteStripItem() const override { return false; }
  bool DeleteStripMedia(std::int32_t, bool) override { return false; }
  CPictureViewWnd* GetBrowseView() override { return nullptr; }
  CThumbnailStrip* GetBrowseStrip() override { return m_strip.get(); }
  void RefreshBrowseState() override {}
  void SceneSelectionChanged(bool canMerge) override;
  bool DeleteSceneMedia(const std::vector<std::int32_t>& ids, bool deleteFiles,
                        std::vector<std::int32_t>* remaining) override;

  // ---- IVideoDisplayOwner ----
  void DisplayKey(UINT vk) override { HandleKey(vk); }

 protected:
  // Makes the controls shared by both windows: the strip in "Rect_Thumb"
  // over the picture of `backgroundGroup`, the bars, the time code, the
  // mixer. -1 when something the window needs is missing.
  int CreateControls(const char* backgroundGroup);
  // Back (the page's 1100, the tool window's 3520).
  virtual void OnBack() = 0;
  // A notice that reached the end of the media.
  virtual void OnPlayEnded();
  // The keys of both windows; true when taken.
  virtual bool HandleKey(UINT vk);
  void RefreshPlayButton();
  void EnableButton(const char* name, bool enabled);
  void EnableSceneBreak(bool enabled) { EnableButton("SceneBreak", enabled); }
  // Rewinds after the end: QuickTime movies are opened again.
  void Rewind();
  // Reads the mixer's volume and mute into the bar and the button.
  void ReadMixer();
  void SetMute(bool mute);
  void SetVolume(int volume);
  // After a break or a merge: the strip refilled with `media` selected and
  // shown.
  void ShowAfterEdit(std::int32_t media);
  int CreationFails(const char* element);
  IViewerHost& Host() { return m_host; }
  double MsPerStep() const { return m_msPerStep; }
  // The player's and the item's duration in ms.
  std::int64_t Duration() const;
  void SetPlayState(int state) { m_playState = state; }

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;

 private:
  void OnPlayerNotify(std::int64_t position, std::int64_t step);
  void OnPositionScroll(int code);
  void OnMixerChange(LPARAM control);
  void EnableControls(bool enabled);
  void StepPlayer(bool forward);

  IViewerHost& m_host;
  VideoControlIds m_ids;
  int m_playState = 2;
  bool m_dragging = false;
  bool m_mute = false;
  bool m_useMaster = false;
  CGraphScrollBar* m_stripBar = nullptr;
  CGraphScrollBar* m_positionBar = nullptr;
  CGraphScrollBar* m_volumeBar = nullptr;
  std::int32_t m_currentId = -1;
  double m_msPerStep = 25.0;
  int m_volume = 0;
  std::function<bool()> m_isScanRunning;
  SnapshotClock m_snapshotClock;
  std::unique_ptr<CHaldorVideoPlayer> m_player;
  std::unique_ptr<CMediaItem> m_item;
  std::unique_ptr<CTimeCodeEdit> m_timeCode;
  std::unique_ptr<CAudioMixer> m_mixer;
  std::unique_ptr<CSceneStrip> m_strip;
};
