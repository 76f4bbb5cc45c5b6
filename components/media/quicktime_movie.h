#pragma once
// A QuickTime movie (.mov, .qt): its longest video track (the enabled one
// with the most samples), frames at movie times, and its first sound track
// converted to 16-bit stereo PCM at the track's own rate.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/media/media_types.h"

class CFfmpegInput;

class CQuickTimeMovie {
 public:
  CQuickTimeMovie();
  ~CQuickTimeMovie();
  CQuickTimeMovie(const CQuickTimeMovie&) = delete;
  CQuickTimeMovie& operator=(const CQuickTimeMovie&) = delete;

  // S_OK; E_FAIL when the file is missing, not a movie or has no video.
  HRESULT Open(const std::string& path);
  void Close();

  int GetSampleCount() const { return m_samples; }  // of the chosen track, at least 1
  int GetTrackIndex() const { return m_track; }
  std::int64_t GetDuration() const { return m_duration; }  // in time-scale units
  int GetTimeScale() const { return m_timeScale; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  // The width the picture is shown at (the track's sample aspect applied).
  int GetDisplayWidth() const { return m_displayWidth; }
  bool HasSound() const { return m_sound != nullptr; }
  // The converted sound format (format tag 1, 2 channels, 16 bits).
  const WAVEFORMATEX& GetSoundFormat() const { return m_soundFormat; }

  // The frame shown at a movie time (time-scale units) as top-down rows.
  HRESULT GetFrameAt(std::int64_t movieTime, int bitsPerPixel, std::vector<std::uint8_t>& pixels);
  // The next PCM bytes of the sound; the bytes produced (0 at the end).
  int ReadSound(std::uint8_t* buffer, int byteCount);
  // Positions the sound at a movie time.
  bool SeekSound(std::int64_t movieTime);

 private:
  std::unique_ptr<CFfmpegInput> m_video;
  std::unique_ptr<CFfmpegInput> m_sound;
  std::vector<std::uint8_t> m_pending;
  std::int64_t m_skipBytes = 0;
  int m_samples = 1;
  int m_track = -1;
  std::int64_t m_duration = 0;
  int m_timeScale = 600;
  int m_width = 0;
  int m_height = 0;
  int m_displayWidth = 0;
  WAVEFORMATEX m_soundFormat{};
};
