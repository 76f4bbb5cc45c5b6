#pragma once
// CMp3Info: the quick MP3 scanner behind audio durations. It finds the first
// frame header in the first 204,800 bytes, reads a Xing header for the
// frame count of a VBR file and the ID3v1 tag at the end, and works out bit
// rate, frame count and playing time from them and the file size.

#include <cstdint>
#include <string>

#include "burning/project/audio_byte_source.h"

class CMp3Info {
 public:
  // Scan results.
  static constexpr int kOk = 0;
  static constexpr int kCannotOpen = 2;
  static constexpr int kNotLayer3 = 4;
  // The last offset at which a frame header is looked for.
  static constexpr std::uint64_t kSearchLimit = 204800;

  // 0 an MPEG Layer III stream, 4 none, 2 the file could not be opened (the
  // user is told in a message box with the path as caption).
  int Scan(const std::string& path);
  // The same over a source (no message box).
  int Scan(const CAudioByteSource& source);

  // kbit/s: the header's table rate, or the Xing average for a VBR file.
  int GetBitrate() const;
  int GetSampleRate() const;
  int GetFrameCount() const;
  double GetDurationSeconds() const;

  bool IsVbr() const { return m_vbr != 0; }
  bool HasTag() const { return m_tag != 0; }
  int GetXingFrames() const { return m_xingFrames; }
  std::uint32_t GetHeader() const { return m_header; }
  std::uint64_t GetFileSize() const { return m_fileSize; }
  const std::string& GetTitle() const { return m_title; }
  const std::string& GetArtist() const { return m_artist; }
  const std::string& GetAlbum() const { return m_album; }
  const std::string& GetComment() const { return m_comment; }
  int GetYear() const { return m_year; }
  int GetTrack() const { return m_track; }
  float GetTagVersion() const { return m_tagVersion; }
  int GetGenre() const { return m_genre; }

 private:
  void Reset();
  int Version() const { return static_cast<int>((m_header >> 19) & 3); }
  int LayerBits() const { return static_cast<int>((m_header >> 17) & 3); }
  // Bytes per kbit/s and Hz of one frame: 12 (x4) Layer I, 72 for a
  // low-sampling-rate Layer III frame of 576 samples, else 144.
  int FrameFactor() const;
  double ExactBitrate() const;

  std::uint32_t m_header = 0;
  int m_xingFrames = -1;
  std::string m_title, m_artist, m_album, m_comment;
  int m_year = 0;
  int m_track = 0;
  float m_tagVersion = 0.0f;
  signed char m_genre = 0;
  int m_vbr = 0;
  int m_tag = 0;
  std::string m_path;
  std::uint64_t m_fileSize = 0;
};

// The table bit rate (kbit/s) of an MPEG audio header word: version bits
// 3 MPEG-1, 2 MPEG-2, 0 MPEG 2.5; 0 for a reserved field or free format.
int Mp3TableBitrate(int versionBits, int layerBits, int bitrateIndex);
// The sampling rate (Hz); 0 for a reserved version or index.
int Mp3TableSampleRate(int versionBits, int sampleRateIndex);
// An ID3v1 text field (ISO-8859-1) in UTF-8: trailing blanks and NULs
// removed, cut at a NUL.
std::string Mp3TagText(const std::uint8_t* field, int length);
