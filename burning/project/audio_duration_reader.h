#pragma once
// CAudioDurationReader: the playing time of any audio file, and the ID3v1
// texts of MP3 files. MP3 files are measured by CMp3Info; the others by the
// audio-duration class when it is registered, else through the audio graph's
// seeking interface.

#include <cstdint>
#include <string>

#include "burning/project/burn_node.h"
#include "burning/project/mp3_info.h"
#include "components/media/audio_duration_object.h"
#include "platform/com/com_ptr.h"

class CAudioDurationReader {
 public:
  // File types by the path's last four characters.
  static constexpr int kMp3 = 0;
  static constexpr int kWave = 1;
  static constexpr int kOther = 2;

  CAudioDurationReader();
  ~CAudioDurationReader();
  CAudioDurationReader(const CAudioDurationReader&) = delete;
  CAudioDurationReader& operator=(const CAudioDurationReader&) = delete;

  // 1 when the duration was read, 0 when not.
  int GetAudioDuration(const std::string& path);
  int GetDurationMs() const { return m_durationMs; }
  int GetFileType() const { return m_fileType; }
  const std::string& GetPath() const { return m_path; }
  const std::string& GetTitle() const { return m_title; }
  const std::string& GetArtist() const { return m_artist; }
  const std::string& GetAlbum() const { return m_album; }
  const std::string& GetComment() const { return m_comment; }
  bool HasDurationObject() const { return static_cast<bool>(m_durationObject); }

  // ".mp3" 0, ".wav" 1, anything else 2 (case ignored).
  static int FileTypeOf(const std::string& path);

 private:
  bool ReadThroughGraph();

  std::string m_title, m_artist, m_album, m_comment;
  CMp3Info m_mp3;
  int m_fileType = kOther;
  std::string m_path;
  int m_durationMs = 0;
  CComPtr<IAudioDuration> m_durationObject;
};

// Whether a file can be an audio track: its extension begins with ".mp3",
// ".wma" or ".wav" (any case); a WAV holds PCM (format tag 1 at offset 20)
// of at most 32 bits (offset 34), and a file shorter than those 36 bytes is
// refused; and its duration reads as more than 0 ms.
bool IsSupportedAudioTrackFile(const std::string& path);

// The audio track reader of the project (SetAudioInfoReader): length,
// title and artist of a file through CAudioDurationReader.
bool ReadAudioTrackInfo(const std::string& path, AudioInfo* info);
