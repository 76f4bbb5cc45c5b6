#pragma once
// CMpegPlaybackSource: the playback source of MPEG program streams, on the
// program's own readers. One reader decodes the pictures (video only, one
// picture a step, in display order), another the sound (audio only, 16-bit
// stereo blocks from the demultiplexer's PCM ring).
//
// Positions are counted from the start of the stream: the readers' own time
// seek lands a picture or two off around reordered pictures, so a seek
// backwards reads again from the start and a seek forwards reads on; the
// pictures and sound passed over are decoded and dropped.

#include <memory>

#include "components/media/video_playback_source.h"

class CImageBuffer;
class CMpegFileReader;

class CMpegPlaybackSource : public CVideoPlaybackSource {
 public:
  CMpegPlaybackSource();
  ~CMpegPlaybackSource() override;

  bool Open(const std::string& path);

  bool Seek(std::int64_t time) override;
  bool NextPicture(std::vector<std::uint8_t>& pixels, std::int64_t* time) override;
  bool NextSound(std::vector<std::uint8_t>& pcm) override;

 private:
  bool DecodePicture();
  bool DecodeSound(std::vector<std::int16_t>& block);

  std::unique_ptr<CMpegFileReader> m_reader;
  std::unique_ptr<CMpegFileReader> m_soundReader;
  std::unique_ptr<CImageBuffer> m_image;
  double m_fps = 25.0;
  int m_blockUnits = 0;
  std::int64_t m_frameCount = 0;
  std::int64_t m_nextFrame = 0;   // the picture the next decode gives
  std::int64_t m_nextSample = 0;  // the sample frame the next sound starts with
  std::int64_t m_cutSamples = 0;  // sample frames still to drop after a seek
  bool m_ended = false;
  bool m_soundEnded = false;
};
