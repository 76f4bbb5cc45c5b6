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

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win/types.h"

struct _CdIo;
class CPulsePlaybackStream;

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
  bool IsPlaying() const { return m_playing.load(); }
  // The sector playing now (the one heard, when a server plays it).
  std::int64_t Position() const;

  // Whether the last play went to the sound server (false: clock pacing).
  bool PlayedToServer() const { return m_toServer.load(); }

 private:
  void Halt();
  void Run(std::int64_t from, std::int64_t to, HWND notifyWindow);
  bool ReadSectors(std::int64_t from, int count, std::uint8_t* out);

  _CdIo* m_disc = nullptr;
  UINT m_deviceId = 0;
  mutable std::mutex m_readLock;  // libcdio's handle is used by one thread at a time
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_playing{false};
  std::atomic<bool> m_toServer{false};
  std::atomic<std::int64_t> m_position{0};
  std::mutex m_waitLock;
  std::condition_variable m_wake;
};
