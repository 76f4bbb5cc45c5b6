#pragma once
// The readers of the video items: CHaldorVideoReader over the media
// framework's video reader (AVI, WMV, ASF, MPEG, DVR-MS) and
// CQuickTimeReader over QuickTime movies. Both hand out frames into the
// program's images and PCM audio blocks. Results are HRESULTs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/media/media_types.h"

class CBaseImage;
class CQuickTimeMovie;
class CVideoFileReader;

// True when the display services are version 9 or later; asked once and
// kept.
bool IsDirectX9Available();
// Asks again at the next call (after the display layer changed its probe).
void ForgetDirectX9Answer();

class CHaldorVideoReader {
 public:
  CHaldorVideoReader();
  ~CHaldorVideoReader();
  CHaldorVideoReader(const CHaldorVideoReader&) = delete;
  CHaldorVideoReader& operator=(const CHaldorVideoReader&) = delete;

  // E_INVALIDARG for a path over 260 characters; the framework's failure
  // when the file cannot be read.
  HRESULT Open(const std::string& path, bool decodeAudio);
  double GetFrameRate() const { return m_frameRate; }
  // 100-ns units.
  std::int64_t GetDuration() const { return m_durationMs * 10000; }
  int GetDurationMs() const { return m_durationMs; }
  HRESULT GetSize(int* width, int* height) const;
  // The size the picture is shown at: its height, and the width its sample
  // aspect gives.
  HRESULT GetDisplaySize(int* width, int* height) const;
  bool GetAudioFormat(WAVEFORMATEX* format) const;
  int GetPositionMs() const { return static_cast<int>(m_position / 10000); }
  std::int64_t GetFrameCount() const { return m_frameCount; }
  std::int64_t GetAverageFrameTime() const { return m_averageFrameTime; }
  // The frame index of a time; an average frame time of 0 counts as 25
  // frames per second.
  HRESULT TimeToFrame(int ms, int* index);
  // The frame at an index into an image of the reader's size (rows turned
  // top-down); other sizes are scaled.
  HRESULT GetFrame(int index, CBaseImage& image);
  HRESULT ReadAudio(std::int64_t samplePosition, int byteCount, std::uint8_t* buffer, int* bytesRead);
  void Release() { Close(); }
  void Close();

 private:
  std::unique_ptr<CVideoFileReader> m_reader;
  int m_durationMs = 0;
  std::int64_t m_frameCount = 0;
  std::int64_t m_position = 0;
  std::int64_t m_averageFrameTime = 0;
  double m_frameRate = 0;
  WAVEFORMATEX m_audio{};
  bool m_hasAudio = false;
  int m_width = 0;
  int m_height = 0;
  int m_displayWidth = 0;
};

class CQuickTimeReader {
 public:
  CQuickTimeReader();
  ~CQuickTimeReader();
  CQuickTimeReader(const CQuickTimeReader&) = delete;
  CQuickTimeReader& operator=(const CQuickTimeReader&) = delete;

  // Modes 0 and 2 also prepare the sound. E_FAIL when already open, for an
  // empty path, a missing file, a file that is no movie or has no video.
  HRESULT Open(const std::string& path, int mode);
  // E_FAIL at or beyond the length.
  HRESULT SetPosition(int ms);
  HRESULT GetFrame(CBaseImage& image);
  // GetFrame, then the frame index advances; E_FAIL past the last frame.
  HRESULT GetNextFrame(CBaseImage& image);
  bool GetAudioFormat(WAVEFORMATEX* format) const;
  int GetLength() const { return m_lengthMs; }
  int GetFrameCount() const { return m_frameCount; }
  double GetFramesPerSecond() const { return m_fps; }
  HRESULT GetSize(int* width, int* height) const;
  // The size the picture is shown at (the track's sample aspect applied).
  HRESULT GetDisplaySize(int* width, int* height) const;
  HRESULT SetAudioBlock(int bytes);
  // One audio block; a short read leaves the rest of the block silent.
  HRESULT ReadAudio(std::uint8_t* buffer, int* bytes);
  // The decode size for a wanted size (the picture's scale rule); one
  // halving more when not exact and the size is still larger than asked.
  void ChooseSize(int* width, int* height, bool exact) const;
  void Close();

 private:
  std::unique_ptr<CQuickTimeMovie> m_movie;
  bool m_opened = false;
  int m_lengthMs = 0;
  int m_frameCount = 1;
  double m_fps = 0;
  int m_frameIndex = 0;
  std::int64_t m_movieTime = 0;
  bool m_hasAudio = false;
  int m_audioBlock = 0;
  int m_width = 0;
  int m_height = 0;
  int m_displayWidth = 0;
};
