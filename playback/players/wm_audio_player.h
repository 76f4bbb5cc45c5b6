#pragma once
// CWMAudioPlayer: plays a Windows Media audio file by reading its samples
// with the asynchronous reader (components/media/wm_reader.h) and writing
// them to the wave output (wave_out.h). The audio preview bar uses it for
// .wma files whose header says they are protected; it offers the same
// operations as CDShowAudioPlayer, whose picture it keeps.
//
// Notices (WM_PLAYER_NOTIFY) always carry lParam 1000: (playPosition,
// 1000) for every sample written, (0, 1000) once the attributes are read
// and when the player stops, (resumePosition, 1000) for a seek while
// paused or stopped (which only moves the resume position).
// A sample still on its way when Pause is asked for is written to play on
// resume but moves no position; the samples of a stream that a start or
// stop replaced (each start passes its own number as the reader's
// context) are dropped, so no position from before a seek or stop is
// reported after it.
//
// playState: 0 closed, 1 stopped or ended, 2 paused, 3 playing, 4
// starting, 7 stopping, 8 stopped by the player, 9 buffering. Play acts by
// it: closed opens the file and starts at 0; stopped or ended starts at
// the resume position (at 0 when it is where the last sample was, so Play
// after the end starts again); paused resumes (or starts at a new resume
// position). A start in the last second of the file moves to one second
// before the end, never before 0.
//
// Threads: the operations on the UI thread, which waits for the reader's
// open, close and stop at most the wait bound (10 s), pumping its messages
// meanwhile (SetMessagePump), then reports the time-out and closes the
// reader; the reader's callbacks on its thread; the wave output's returned
// blocks on a wave message thread of the player's own, ended by WOM_CLOSE
// (awaited at most the wait bound, never killed).

#include <functional>
#include <memory>

#include "playback/players/dshow_audio_player.h"

constexpr int kWMPlayerNotifyStep = 1000;
constexpr int kWMPlayerWaitMs = 10000;

class CWMAudioPlayer : public CDShowAudioPlayer {
 public:
  CWMAudioPlayer(CMediaItem* item, PlayerServices services, int unused = 0);
  ~CWMAudioPlayer() override;

  void GoToEnd() override;
  int Seek(int timeMs, BOOL render) override;
  int Play() override;
  void Stop(BOOL rewind) override;
  void Pause() override;
  // Makes the reader; 1, or 0 when it cannot be made (then nothing plays).
  int SetOutputSize(int width, int height, BOOL render) override;
  unsigned GetPosition() override;
  int GetState() override;
  int GetLength() override;

  int GetPlayState() const;
  unsigned GetResumePosition() const;
  int IsSeekable() const;
  int IsBroadcast() const;
  // Blocks written and not yet returned.
  int GetPendingBuffers() const;
  // Called while the UI thread waits for the reader (the program passes
  // the window layer's PumpMessages).
  void SetMessagePump(std::function<void()> pump) { m_pump = std::move(pump); }
  // The bound of the waits for the reader (tests shorten it).
  void SetWaitBound(int ms) { m_waitMs = ms; }

  struct Core;

 private:
  HRESULT OpenFile();
  HRESULT CloseReader();
  HRESULT StartAt(QWORD time);
  // Waits for the reader's completion event; false on time-out (reported).
  bool AwaitReader(const char* what);
  void EndWaveThread();

  std::shared_ptr<Core> m_core;
  std::function<void()> m_pump;
  int m_waitMs = kWMPlayerWaitMs;
};
