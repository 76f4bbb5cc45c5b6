#pragma once
// CVideoPlayPage: the page that opening a video item shows until the video
// preview pane exists. A video item plays through the video file player
// (CHaldorVideoPlayer, over the video framework, which draws into a child
// window over the picture area); other items, and videos the framework
// cannot open, play through a preview player (mode 0, over the item's
// element) in the picture area. A bar below has a Play/Pause button and the
// position ("m:ss / m:ss") taken from the player's notices. Space toggles
// play and pause, as does the button. Playing starts when the page is made.
//
// UI thread only (the player's thread only posts to the page).

#include <memory>
#include <string>

#include "platform/ui/window/window.h"

class CAudioItem;
class CItemElement;
class CMediaItem;
class CMediaPlayer;
class CPlayerWindow;

class CVideoPlayPage : public CWindow {
 public:
  // Height of the bar below the picture.
  static constexpr int kBarHeight = 32;

  explicit CVideoPlayPage(std::string path);
  ~CVideoPlayPage() override;

  // Null when the file gives no playable element.
  CMediaPlayer* GetPlayer() const { return m_player.get(); }
  // Whether the page plays a music item.
  bool IsMusic() const { return m_music; }
  const std::string& GetPath() const { return m_path; }
  // The text of the bar: the last position reported and the duration.
  const std::string& GetPositionText() const { return m_positionText; }
  // The last position the player reported, in ms.
  unsigned GetReportedPosition() const { return m_reported; }
  bool IsPlaying() const { return m_playing; }
  int GetDuration() const { return m_duration; }
  void TogglePlay();
  // Stops the player (kept at its position).
  void StopPlaying();

  RECT GetPictureRect() const;
  RECT GetButtonRect() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnLButtonDown(UINT flags, POINT point) override;

 private:
  void UpdatePositionText(unsigned positionMs);
  void OpenMusic(CAudioItem& music);

  // The video branch: the video file player in the picture window; false
  // when the item is no video or the framework cannot open it.
  bool OpenVideoFilePlayer();

  std::string m_path;
  std::unique_ptr<CMediaItem> m_item;
  std::unique_ptr<CItemElement> m_element;
  std::shared_ptr<CPlayerWindow> m_window;
  std::unique_ptr<CMediaPlayer> m_player;
  // The window the video file player shows the video in.
  std::unique_ptr<CWindow> m_pictureWindow;
  int m_duration = 0;
  unsigned m_reported = 0;
  bool m_playing = false;
  bool m_music = false;
  std::string m_positionText;
};

// "m:ss / m:ss" for a position and a duration in ms.
std::string FormatPlayPosition(unsigned positionMs, int durationMs);
