#pragma once
// CHaldorVideoPlayer: plays one video item (a whole file or one scene of it)
// in a window through the video framework (CLSID_HaldorVideoFramework),
// which decodes and draws the video itself into the window and rectangle it
// is given. The player opens the file there once, plays, pauses and seeks
// between the clip's start and stop, forwards the volume, paints the black
// bands around the picture, turns the framework's callbacks into
// WM_PLAYER_NOTIFY messages to the notify window and copies the current
// frame into an image.
//
// It keeps CMediaPlayer's interface but has no play thread of its own.
// Notices: (position, 40) for every picture shown and from Seek, (0, 40)
// from Stop, (L, L) at the end of play with L the clip's length in ms.
//
// Threads: everything runs on the window thread except the framework's
// callbacks, which only compute the position and post (and set the state
// at the end). The callback object lives apart from the player and is cut
// off from it when the player goes, so a late callback finds nothing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/com_ptr.h"
#include "playback/player/media_player.h"

class CImageBuffer;
class CMediaItem;
struct IWyvDSDVD;
struct IWyvPlayerCallback;

// The frame sizes GetCurrentImage accepts from the framework.
constexpr int kHaldorMaxFrameSide = 16384;

class CHaldorVideoPlayer : public CMediaPlayer {
 public:
  // The item gives the file and the clip (start, length); the display
  // window shows the video, the notify window receives the notices; the
  // fourth value is not used.
  CHaldorVideoPlayer(CMediaItem* item, HWND displayWindow, HWND notifyWindow, int unused = 0);
  ~CHaldorVideoPlayer() override;

  // Creates the framework object and opens the file (once): true on
  // success. A failure leaves the player closed; a later Play tries again.
  bool Open();

  void GoToStart() override;
  void GoToEnd() override;
  int Seek(int timeMs, BOOL render) override;
  int Play() override;
  void Stop(BOOL rewind) override;
  void Pause() override;
  void StepForward() override;
  void StepBackward() override;
  void SetVolume(int volume) override;
  void PlayLoop() override {}
  void Paint(RECT* out, BOOL force) override;
  void SetKeepAspect(int) override {}
  int SetOutputSize(int width, int height, BOOL render) override;
  void GetOutputSize(int* width, int* height) override;
  unsigned GetPosition() override { return m_position; }
  int Reopen() override;
  int GetState() override { return m_state; }
  void SetThreadPriority(int) override {}
  BYTE IsFramePending() override { return 0; }
  int GetFrameInterval() override { return m_step; }

  // The current frame as a new top-down image, or null when the framework
  // gives none or a damaged one.
  std::unique_ptr<CImageBuffer> GetCurrentImage();

  bool IsOpened() const { return m_opened; }
  int GetStep() const { return m_step; }
  int GetVolumeValue() const { return m_volume; }
  // 100-ns units.
  std::int64_t GetStart() const { return m_start; }
  std::int64_t GetLength() const { return m_length; }
  std::int64_t GetStop() const { return m_stop; }
  std::int64_t GetDuration() const { return m_duration; }
  const std::string& GetPath() const { return m_path; }
  RECT GetClientRectAtLayout() const { return m_clientRect; }

  // What the callback object reaches (any thread).
  void OnFrameworkPosition(DWORD time);
  void OnFrameworkEnd();
  HWND GetDisplayWindow() const { return m_displayWnd; }

 private:
  class CCallback;
  void ReadItem();
  void Notify(WPARAM position, LPARAM step);
  bool SetPositions(std::int64_t start, std::int64_t stop);
  bool ReadClientRect(RECT* rect) const;

  CMediaItem* m_item;
  HWND m_displayWnd;
  HWND m_notifyWnd;
  CCallback* m_callback;  // one reference held, released by the destructor
  CComPtr<IWyvDSDVD> m_framework;
  RECT m_clientRect{};
  int m_videoWidth = 0;
  int m_videoHeight = 0;
  std::int64_t m_start = 0;
  std::int64_t m_length = 0;
  std::int64_t m_duration = 0;
  std::int64_t m_stop = 0;
  std::atomic<unsigned> m_position{0};
  int m_step = 40;
  std::string m_path;
  int m_volume = 100;
  std::atomic<int> m_state{2};
  bool m_opened = false;
  bool m_bordersPainted = false;
};
