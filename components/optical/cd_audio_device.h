#pragma once
// CCdAudioDevice: the "cdaudio" device of the player: it plays a range of a
// disc's audio sectors into a sound server stream (44,100 Hz, 16-bit
// stereo, CPulsePlaybackStream) on a thread of its own, and when the range
// has played it posts MM_MCINOTIFY (MCI_NOTIFY_SUCCESSFUL, the device id)
// to the window given to Play. Without a sound server it paces the same
// range by the clock (75 sectors a second) and plays nothing.
//
// Positions are disc sectors (LSN). The device opens its own handle on the
// drive (a device node or a disc image) so that it reads apart from the
// engine. Calls come from one thread (the UI's); the notice is posted from
// the playing thread.
//
// Stopping (Stop, Pause, Seek, Close, a new Play) waits a bounded time for
// the playing thread. A read of the drive that does not come back within
// it leaves the thread to end by itself: it owns its state and the drive
// handle, which the device gives up (the device is closed then, so that no
// later call waits on the hanging drive), and it posts no notice.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/win/types.h"


constexpr UINT MM_MCINOTIFY = 0x03B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_ABORTED = 0x0004;

class CCdAudioDevice {
 public:
  static constexpr int kSectorsPerSecond = 75;

  CCdAudioDevice();
  ~CCdAudioDevice();
  CCdAudioDevice(const CCdAudioDevice&) = delete;
  CCdAudioDevice& operator=(const CCdAudioDevice&) = delete;

  // Opens the disc of a device node or an image file; false when there is
  // no readable disc. `deviceId` is what the notices carry.
  bool Open(const std::string& source, bool image, UINT deviceId);
  void Close();
  bool IsOpen() const { return m_disc != nullptr; }

  int FirstTrack() const;
  int TrackCount() const;
  bool IsAudioTrack(int track) const;
  // The track's first sector and its number of sectors; false for a track
  // the disc does not have or one that starts before the disc (a cue sheet
  // track without its INDEX 01).
  bool TrackRange(int track, std::int64_t* first, std::int64_t* sectors) const;

  // Plays [from, to) (sectors) and posts the notice to `notifyWindow` at
  // the end; a play that runs is stopped first (without a notice).
  bool Play(std::int64_t from, std::int64_t to, HWND notifyWindow);
  // Stops playing and keeps the position reached.
  void Pause();
  // Stops playing and keeps the position.
  void Stop();
  // Moves the position (stops a play that runs).
  void Seek(std::int64_t sector);
  bool IsPlaying() const;
  // The sector playing now (the one heard, when a server plays it).
  std::int64_t Position() const;

  // Whether the last play went to the sound server (false: clock pacing).
  bool PlayedToServer() const;

  // How long a stop waits for the playing thread (default one second).
  void SetStopLimit(std::chrono::milliseconds limit) { m_stopLimit = limit; }
  // Called on the playing thread before each read of the drive with its
  // first sector (tests hold a read there).
  using ReadHook = std::function<void(std::int64_t sector)>;
  void SetReadHook(ReadHook hook) { m_readHook = std::move(hook); }

 private:
  struct Disc;
  struct PlayState;
  void Halt();

  std::shared_ptr<Disc> m_disc;
  UINT m_deviceId = 0;
  std::shared_ptr<PlayState> m_play;  // the play that runs or last ran, until a stop
  std::thread m_thread;
  std::int64_t m_position = 0;  // while no play is there
  bool m_toServer = false;
  std::chrono::milliseconds m_stopLimit{1000};
  ReadHook m_readHook;
};
