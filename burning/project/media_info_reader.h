#pragma once
// CMediaInfoReader: bit rate, sample rate, duration, channels and four tag
// texts of a WMA (kind 0) or MP3 (kind 1) file in one record.

#include <cstdint>
#include <string>

#include "burning/project/mp3_header_reader.h"
#include "platform/win/types.h"

struct MediaInfo {
  std::int32_t bitrate = 0;     // bit/s
  std::int32_t sampleRate = 0;  // Hz
  double duration = 0.0;        // seconds
  std::int32_t channels = 0;
  std::string album;
  std::string artist;  // album artist (WMA) or artist (MP3 tag)
  std::string title;
  std::string genre;
};

class CMediaInfoReader {
 public:
  static constexpr int kWma = 0;
  static constexpr int kMp3 = 1;

  virtual ~CMediaInfoReader() = default;
  // S_OK; E_FAIL for a file that cannot be read as that kind (the record is
  // then not to be used). Other kinds leave the record as it is.
  HRESULT GetMediaInfo(const std::string& path, int kind, MediaInfo* info);

 private:
  HRESULT ReadWma(const std::string& path, MediaInfo* info);
  HRESULT ReadMp3(const std::string& path, MediaInfo* info);

  CMp3HeaderReader m_mp3{std::string()};
  int m_kind = -1;
};
