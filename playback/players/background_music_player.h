#pragma once
// CBackgroundMusicPlayer: plays the music track of a timeline engine file
// after file on a thread of its own, kept in step with a storyboard
// preview: Play(ms) starts (or resumes) at a track time, Pause and Stop end
// the thread, Seek moves the start. The thread polls every 10 ms (100 ms
// while paused): it opens the element whose span holds the position (then
// each next one: the element that begins after the middle of the current
// one), seeks into it, and moves on when the graph reports the end. With
// `loop` it starts again at the first element after the last. A file that
// does not open, or a seek inside a file that fails, moves on to the next
// element.
//
// Starting and stopping are serialised by a lock. Stop waits for the
// thread at most 19,999 ms (10 ms polls); a thread that does not end in
// time is reported and left to end with its own shared part (never
// killed). The player owns the thread, so a Stop never acts on a thread
// that already ended and went away.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "playback/player/player_services.h"

class CDShowGraphPlayer;
class CTimelineElement;
class CTimelineTrack;

constexpr int kMusicPollMs = 10;
constexpr int kMusicPausedPollMs = 100;
constexpr int kMusicStopTimeoutMs = 19999;

class CBackgroundMusicPlayer {
 public:
  // `track` (not owned) must outlive the player.
  CBackgroundMusicPlayer(const CTimelineTrack* track, int loop);
  // Stops the thread.
  ~CBackgroundMusicPlayer();
  CBackgroundMusicPlayer(const CBackgroundMusicPlayer&) = delete;
  CBackgroundMusicPlayer& operator=(const CBackgroundMusicPlayer&) = delete;

  // Plays from `ms` (track time): resumes a running thread, else starts
  // one. False for a missing or empty track.
  bool Play(int ms);
  // Starts the thread playing (flag set) or paused; false for a missing or
  // empty track.
  bool Start(bool play);
  // Ends the thread; the next start is at track time 0.
  void Stop();
  // The same as Stop.
  void Pause() { Stop(); }
  // Stops and moves the start to `ms`; false for a missing or empty track
  // or a time at or past the track's end.
  bool Seek(int ms);
  // Passed to the file being played and kept for the next ones.
  void SetVolume(int volume);

  int GetState() const;
  bool IsThreadRunning() const;
  // The element being played (null before the first).
  const CTimelineElement* GetCurrent() const;
  unsigned GetPosition() const;
  // The stop bound (tests shorten it).
  void SetStopTimeout(int ms) { m_stopTimeoutMs = ms; }

  struct Shared;

 private:
  static void RunThread(const std::shared_ptr<Shared>& shared);
  bool HasMusic() const;
  void StartThread();

  std::shared_ptr<Shared> m_shared;
  std::mutex m_lock;  // starting and stopping the thread
  std::thread m_thread;
  int m_stopTimeoutMs = kMusicStopTimeoutMs;
};

// The background music of a storyboard preview over the music track of
// the engine that the player plays (loop flag 0); null music for any other
// source.
std::unique_ptr<IBackgroundMusic> MakeStoryboardMusic(CTimelineElement* source);
