#pragma once
// CCDAudioPlayer: plays one track of an audio CD through the engine's
// "cdaudio" device (CCdAudioDevice), with the calls and time formats of a
// CD player device: positions as minutes and seconds of the track, a
// track's length as minutes and seconds, and MM_MCINOTIFY
// (MCI_NOTIFY_SUCCESSFUL) posted to the notify window when the track has
// played to its end. One player plays one track.
//
// UI thread.

#include <cstdint>
#include <memory>

#include "platform/win/types.h"

class CCdAudioDevice;
class IBurnDiscEngine;

class CCDAudioPlayer {
 public:
  CCDAudioPlayer(IBurnDiscEngine* engine, int drive, int track, HWND notifyWindow);
  virtual ~CCDAudioPlayer();
  CCDAudioPlayer(const CCDAudioPlayer&) = delete;
  CCDAudioPlayer& operator=(const CCDAudioPlayer&) = delete;

  // Opens the drive's device and seeks to the start of the disc; 1 when
  // open (also when it already was), else 0.
  int Open();
  void Close();
  // Plays to the end of the track: from its start (`fromStart`), from
  // second `seconds` when that is 0 or more, else from the position. 0 when
  // the device cannot be opened or the track is not audio.
  int Play(int fromStart, int seconds);
  // Stops and goes back to the start of the disc.
  void Stop();
  void Pause();
  // Moves to second m x 60 + s and frame f of track t (pausing a play
  // first and playing on after); 0 when not open.
  int SeekTo(int track, int minutes, int seconds, int frames);
  // Whether it plays; `paused` whether that play is paused.
  bool GetState(bool* paused) const;
  // The length of track t; -1 and -1 when not open or for a track the disc
  // does not have.
  void GetTrackLength(int track, int* minutes, int* seconds) const;
  // The position in the track; -1 when not open.
  int GetPositionMinutes() const;
  int GetPositionSeconds() const;
  bool IsAudioTrack(int track) const;

  int GetTrack() const { return m_track; }
  int GetDrive() const { return m_drive; }
  bool IsOpen() const { return m_open; }
  UINT GetDeviceId() const { return m_deviceId; }

 private:
  // The position in sectors from the start of the track, within 0..length.
  std::int64_t PositionInTrack() const;

  IBurnDiscEngine* m_engine;
  int m_drive;
  int m_track;
  HWND m_notifyWindow;
  UINT m_deviceId = 0;
  std::unique_ptr<CCdAudioDevice> m_device;
  bool m_open = false;
  bool m_playing = false;
  bool m_paused = false;
};
