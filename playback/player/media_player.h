#pragma once
// CMediaPlayer: plays a frame source (any CTimelineElement: the timeline
// engine of a slide show or a storyboard, or a media item's element) into a
// window. A play thread of its own pulls one frame and its sound at a time,
// renders the frame into the back one of two surfaces and hands it over
// (the front surface is what Paint shows; one paint is asked for however
// many frames came), writes the sound into the six-segment output whose
// segment events pace the frames, and reports its progress with
// WM_PLAYER_NOTIFY (wParam the position in ms, lParam the step; (0, 0) when
// it stopped on nothing). Without a sound server or device the frames are
// paced by the clock and play silently.
//
// Modes: 0 plain player (drawn at most at the item's size), 1 storyboard
// preview (with the music track), 2 slide show (no notice at the end); the
// preview and the show are drawn at the size of the picture shown.
//
// Threads: the public operations and Paint run on the UI thread; the play
// thread renders. Stop, Seek and the destructor wait for the play thread at
// most GetStopTimeout() (40,000 ms); a thread that does not end in time is
// reported and left to end by itself, keeping what it uses alive (but not
// the source, which the caller owns). A play thread that gets no segment
// event within two segment lengths + 100 ms (+ kPlayerSoundStartMs for the
// first event after the output started) counts its output as failed and
// goes on paced by the clock.

#include <memory>

#include "platform/win/types.h"
#include "playback/player/player_services.h"

class CTimelineElement;
struct COutputPreset;

// Bounded waits of the player.
constexpr DWORD kPlayerStopTimeoutMs = 40000;
constexpr int kPlayerSegmentSlackMs = 100;
// The first segment event after the output starts (or resumes) may take as
// long as the sound server needs to start a stream: a server that renders
// ahead while idle (a null sink renders up to 2 s) plays the new stream
// only after that. The first wait allows this much more.
constexpr int kPlayerSoundStartMs = 2000;
// Sound segments of the output and the segment the first write goes to.
constexpr int kPlayerSegments = 6;

class CMediaPlayer {
 public:
  // A player over its services: the window (display and notices), the
  // clock, the sound output and the music of mode 1.
  CMediaPlayer(CTimelineElement* source, int mode, PlayerServices services);
  CMediaPlayer(const CMediaPlayer&) = delete;
  CMediaPlayer& operator=(const CMediaPlayer&) = delete;

  // The operations, in the order of their slots.
  virtual ~CMediaPlayer();
  virtual void GoToStart();
  virtual void GoToEnd();
  virtual int Seek(int timeMs, BOOL render);
  virtual int Play();
  virtual void Stop(BOOL rewind);
  virtual void Pause();
  virtual void StepForward();
  virtual void StepBackward();
  virtual void SetVolume(int volume);
  // The body of the play thread (runs on the calling thread).
  virtual void PlayLoop();
  virtual void Paint(RECT* out, BOOL force);
  virtual void SetKeepAspect(int flag);
  virtual int SetOutputSize(int width, int height, BOOL render);
  virtual void GetOutputSize(int* width, int* height);
  virtual unsigned GetPosition();
  virtual int Reopen();
  virtual void InvalidateBorders();
  virtual int GetState();
  virtual void SetThreadPriority(int priority);
  virtual BYTE IsFramePending();
  virtual int GetFrameInterval();
  virtual void SetNoRefreshOnLoss(int flag);

  // Beyond the slots.
  int GetVolume() const;
  int GetMode() const;
  int GetThreadPriority() const;
  bool IsPrepared() const;
  bool IsPlayThreadRunning() const;
  bool IsYuvPath() const;
  // The preset handed to the source when it was opened.
  const COutputPreset& GetPreset() const;
  // The size of the front surface (0, 0 without one).
  void GetSurfaceSize(int* width, int* height) const;
  // Whether the sound output is ready (false: clock pacing); after the play
  // thread ended, whether it still had its sound at the end.
  bool IsSoundReady() const;
  // The stop bound (tests shorten it).
  void SetStopTimeout(DWORD ms);
  DWORD GetStopTimeout() const;
  // Play threads of every player still running (orphans included).
  static int LivePlayThreads();

 private:
  struct Core;
  bool AwaitThread();
  int Prepare(BOOL render, bool noSeek);
  void DeleteSurfaces();

  std::shared_ptr<Core> m_core;
};
