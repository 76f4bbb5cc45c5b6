#pragma once
// The outside media framework's video reader: opens a video file (AVI,
// WMV, ASF, MPEG, DVR-MS...) and answers its video information record,
// frames by index and PCM audio by sample position.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/media/media_types.h"

class CFfmpegInput;

// The video information record the framework keeps for an open file.
struct CVideoFileInfo {
  std::int64_t duration = 0;         // 100-ns units
  std::int64_t averageFrameTime = 0;  // 100-ns units, 0 when unknown
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The width the picture is shown at (its sample aspect applied; the
  // stored width for square samples).
  std::int32_t displayWidth = 0;
  WAVEFORMATEX audio{};               // the PCM format ReadAudio delivers
  std::int32_t audioFlag = 0;         // above 0 when the file has audio
};

class CVideoFileReader {
 public:
  CVideoFileReader();
  ~CVideoFileReader();
  CVideoFileReader(const CVideoFileReader&) = delete;
  CVideoFileReader& operator=(const CVideoFileReader&) = delete;

  // S_OK; a negative result when the file cannot be read as video.
  HRESULT OpenFile(const std::string& path);
  // The information record; null before a successful open.
  const CVideoFileInfo* GetVideoInfo() const { return m_open ? &m_info : nullptr; }
  // The frame at an index as rows of bitsPerPixel (24 or 32) bottom-up, as
  // a video sample delivers them. E_FAIL when it cannot be decoded.
  HRESULT GetFrameBottomUp(int index, int bitsPerPixel, std::vector<std::uint8_t>& pixels);
  // PCM bytes from a sample position; the bytes read (fewer at the end).
  HRESULT ReadAudio(std::int64_t samplePosition, int byteCount, std::uint8_t* buffer, int* bytesRead);
  void Close();

 private:
  std::unique_ptr<CFfmpegInput> m_video;
  std::unique_ptr<CFfmpegInput> m_audio;
  std::string m_path;
  CVideoFileInfo m_info;
  bool m_open = false;
  std::int64_t m_audioNext = -1;  // the sample the audio decoder gives next
  std::vector<std::uint8_t> m_pending;
};
