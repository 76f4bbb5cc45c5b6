#pragma once
// CMp3HeaderReader: walks every frame header of an MP3 file for its frame
// count, average bit rate and playing time, and reads its ID3v1 tag.

#include <cstdint>
#include <string>

#include "burning/project/audio_byte_source.h"

class CMp3HeaderReader {
 public:
  // Status bits.
  static constexpr int kTagRead = 1;
  static constexpr int kFramesRead = 2;
  // Bytes tried by one sync search.
  static constexpr int kSyncSteps = 10000;

  CMp3HeaderReader() = default;
  // Reads the file at once (an empty path reads nothing).
  explicit CMp3HeaderReader(const std::string& path);

  // 1 when the file was opened (whatever it held), 0 when not.
  int Read(const std::string& path);
  int Read(const CAudioByteSource& source);

  int GetStatus() const { return m_status; }
  const std::string& GetTitle() const { return m_title; }
  const std::string& GetArtist() const { return m_artist; }
  const std::string& GetAlbum() const { return m_album; }
  const std::string& GetYear() const { return m_year; }
  const std::string& GetComment() const { return m_comment; }
  int GetTrack() const { return m_track; }
  int GetGenre() const { return m_genre; }
  // The genre's name; "Unknown" outside the list.
  std::string GetGenreName() const;
  int GetFrameCount() const { return m_frames; }
  int GetDurationSeconds() const { return m_seconds; }
  // 3 MPEG-1, 2 MPEG-2, 1 MPEG 2.5, 0 reserved.
  int GetVersion() const { return m_version; }
  // 1, 2, 3; 0 reserved.
  int GetLayer() const { return m_layer; }
  int GetProtection() const { return m_protection; }
  int GetBitrate() const { return m_bitrate; }
  int GetSampleRate() const { return m_sampleRate; }
  int GetChannelMode() const { return m_channelMode < 0 ? 0 : m_channelMode; }
  // 1 for a mono stream, 2 for the other modes, 0 before a frame.
  int GetChannels() const;
  int GetEmphasis() const { return m_emphasis; }
  int GetCopyright() const { return m_copyright; }
  int GetOriginal() const { return m_original; }
  const std::string& GetPath() const { return m_path; }

 private:
  void Reset();
  void WalkFrames(const CAudioByteSource& source);
  void ReadTag(const CAudioByteSource& source);

  std::string m_path;
  int m_status = 0;
  std::string m_title, m_artist, m_album, m_year, m_comment;
  int m_track = 0;
  int m_genre = 255;
  int m_frames = 0;
  int m_seconds = 0;
  int m_version = 0;
  int m_layer = 0;
  int m_protection = 0;
  int m_bitrate = 0;
  int m_sampleRate = 0;
  int m_channelMode = -1;
  int m_emphasis = 0;
  int m_copyright = 0;
  int m_original = 0;
};
