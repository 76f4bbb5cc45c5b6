#pragma once
// CDSoundOutput: the sound output of the preview player. A buffer of six
// equal segments, each holding the sound of exactly one video frame, played
// in a loop; each time the play cursor leaves a segment the owner's event
// is set, and the owner writes the next frame's sound into a segment that is
// not playing. So the sound clock paces the frames.
//
// The six-segment ring lives in this process. A playback stream to the
// sound server (CPulsePlaybackStream) takes whole segments from it in ring
// order, looping, with at most two queued at the server. The play cursor is
// the ring offset of what the server has taken and played: a segment counts
// as left when the server asks for the next one. The event is set once per
// segment left (the cursor passing segmentBytes x (i + 1) - 1).
//
// Used by one thread (the player's play thread); the server's requests run
// on the connection's thread under its lock, which also guards the ring.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/com/unknown.h"  // CO_E_NOTINITIALIZED
#include "platform/win/types.h"

class CAutoResetEvent;
class CPulsePlaybackStream;

constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;

constexpr int kSoundSegmentCount = 6;
// A lost buffer is restored at most this many times, this far apart.
constexpr int kSoundRestoreTries = 5;
constexpr int kSoundRestoreSpacingMs = 10;

// Bytes of one segment: bits / 8 x round(rate / frameRate) x channels.
std::size_t SoundSegmentBytes(int channels, int rate, int bits, double frameRate);
// The buffer volume of a user volume of 0..100, in hundredths of a
// decibel: ((100 - v) / 100)^3 x -10000, rounded (-10000 silent, 0 full).
LONG SoundVolumeLevel(int volume);

class CDSoundOutput {
 public:
  explicit CDSoundOutput(HWND window);
  ~CDSoundOutput();
  CDSoundOutput(const CDSoundOutput&) = delete;
  CDSoundOutput& operator=(const CDSoundOutput&) = delete;

  // Create, then CreateBuffer with the event; the first failure.
  HRESULT Open(CAutoResetEvent* event, int channels, int rate, int bits, double frameRate);
  // Connects to the sound server (DSERR_NODRIVER without one), keeps the
  // frame rate and sets the format.
  HRESULT Create(HWND window, int channels, int rate, int bits, double frameRate);
  // The format and segmentBytes; CO_E_NOTINITIALIZED before Create, E_INVALIDARG
  // for a format without a whole sample frame per segment.
  HRESULT SetFormat(int channels, int rate, int bits);
  // Makes the ring (silent) and its corked stream, at play position 0.
  HRESULT CreateBuffer(CAutoResetEvent* event);

  // Starts or resumes the loop; after Pause it starts again at position 0.
  HRESULT Play();
  // Corks the stream where it stands.
  HRESULT Stop();
  // Corks the stream; a second Pause does nothing.
  HRESULT Pause();
  BOOL IsPlaying();
  // The segment being played (cursor / segmentBytes); CO_E_NOTINITIALIZED
  // without a buffer.
  int GetPlaySegment();
  // The play cursor in bytes from the ring's start; CO_E_NOTINITIALIZED
  // without a buffer.
  int GetPlayCursor();
  // Copies one segment of sound into segment `index`. `bytes` below a
  // segment is padded with its last sample frame (silence when empty);
  // more is cut. A lost buffer is restored first.
  HRESULT Write(const BYTE* data, std::size_t bytes, int index);
  // Fills every segment with silence: 0x80 at 8 bits, else 0.
  HRESULT Clear(int bits);
  HRESULT SetVolumePercent(int volume);
  // Reopens a lost buffer (at most kSoundRestoreTries tries,
  // kSoundRestoreSpacingMs apart); DSERR_BUFFERLOST when it stays lost.
  HRESULT Restore();
  // True when the stream broke (the server went away).
  bool IsLost();

  std::size_t GetSegmentBytes() const { return m_segmentBytes; }
  double GetFrameRate() const { return m_frameRate; }
  int GetChannels() const { return m_channels; }
  int GetRate() const { return m_rate; }
  int GetBits() const { return m_bits; }
  LONG GetVolumeLevel() const { return m_volumeLevel; }
  bool HasBuffer() const { return m_stream != nullptr; }
  // The playback stream (tests read its volume and position).
  CPulsePlaybackStream* GetStream() const { return m_stream.get(); }
  // Segments left since position 0 (events due).
  long GetSegmentsPlayed() const;
  // A copy of one segment of the ring.
  std::vector<BYTE> ReadSegment(int index) const;

 private:
  friend struct DSoundRing;
  HRESULT OpenStream();
  // Hands whole segments to the server while it takes them (lock held).
  void HandSegments(std::size_t writable);
  void ResetRing();

  HWND m_window;
  bool m_created = false;
  bool m_paused = false;
  bool m_running = false;
  // Play was asked for (and not undone by Stop or Pause): a restored
  // buffer plays on.
  bool m_playWanted = false;
  CAutoResetEvent* m_event = nullptr;
  int m_channels = 0;
  int m_rate = 0;
  int m_bits = 0;
  double m_frameRate = 0.0;
  std::size_t m_segmentBytes = 0;
  LONG m_volumeLevel = 0;
  bool m_volumeSet = false;
  std::vector<BYTE> m_ring;
  std::unique_ptr<CPulsePlaybackStream> m_stream;
  // Ring state (connection lock): segments handed since position 0, the
  // next ring segment to hand, and how many the first hand-over holds.
  long m_handed = 0;
  int m_nextHand = 0;
  long m_initialSegments = 2;
};
