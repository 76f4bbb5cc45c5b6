#pragma once
// CFfmpegPlaybackSource: the playback source of every file that is not an
// MPEG program stream, on FFmpeg: one input decodes the pictures, another
// the sound (so each runs at its own pace).

#include <memory>

#include "components/media/video_playback_source.h"

class CFfmpegInput;

class CFfmpegPlaybackSource : public CVideoPlaybackSource {
 public:
  CFfmpegPlaybackSource();
  ~CFfmpegPlaybackSource() override;

  // False when the file has no decodable video.
  bool Open(const std::string& path);

  bool Seek(std::int64_t time) override;
  bool NextPicture(std::vector<std::uint8_t>& pixels, std::int64_t* time) override;
  bool NextSound(std::vector<std::uint8_t>& pcm) override;

 private:
  std::unique_ptr<CFfmpegInput> m_video;
  std::unique_ptr<CFfmpegInput> m_audio;
  // Pictures before this time are skipped, sound before it cut.
  std::int64_t m_seekTime = 0;
  bool m_soundAligned = true;
  std::int64_t m_lastPictureTime = -1;
};
