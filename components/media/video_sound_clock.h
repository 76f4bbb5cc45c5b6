#pragma once
// CVideoSoundClock: the video framework's sound output and the clock its
// pictures follow. With a sound server the clock is the sound's played
// position (the server's read index since the last Reset, turned into
// time), read at most every 20 ms while running and carried on by the
// monotonic clock in between (each read is a round trip to the server);
// without a server, or once the stream fails, it is the monotonic clock,
// carried on from the last value the sound gave.
//
// One thread at a time (the framework serialises its calls).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

class CPulsePlaybackStream;

class CVideoSoundClock {
 public:
  CVideoSoundClock();
  ~CVideoSoundClock();
  CVideoSoundClock(const CVideoSoundClock&) = delete;
  CVideoSoundClock& operator=(const CVideoSoundClock&) = delete;

  // Opens the output for 16-bit PCM; false (monotonic clock) without a
  // server or for a format it refuses.
  bool Open(int rate, int channels);
  void Close();
  // Whether sound is being played (false once the stream failed).
  bool HasSound();

  // The clock stands at `time` (100-ns units); queued sound is dropped.
  void Reset(std::int64_t time);
  void Resume();
  void Pause();
  bool IsRunning() const { return m_running; }

  // Bytes of sound the output takes now (0 without sound).
  std::size_t Writable();
  void Write(const std::uint8_t* data, std::size_t bytes);
  int BytesPerSecond() const { return m_bytesPerSecond; }

  // The clock, 100-ns units.
  std::int64_t Now();

  // 0 (silent) to 100 (full): ((100 - v) / 100)^3 x -10000 hundredths of a
  // decibel.
  void SetVolume(int volume);
  static double VolumeToDecibels(int volume);

 private:
  void FallBackToMonotonic();

  std::unique_ptr<CPulsePlaybackStream> m_stream;
  bool m_sound = false;
  bool m_running = false;
  int m_bytesPerSecond = 0;
  int m_volume = 100;
  std::int64_t m_base = 0;       // the clock at the last Reset
  std::int64_t m_baseIndex = 0;  // the read index at the last Reset
  std::int64_t m_last = 0;       // the last value the clock gave
  // The last read of the played position and when it was made.
  std::int64_t m_readValue = 0;
  std::chrono::steady_clock::time_point m_readAt;
  // Monotonic clock: its value when it last stood and since when it runs.
  std::int64_t m_standing = 0;
  std::chrono::steady_clock::time_point m_since;
};
