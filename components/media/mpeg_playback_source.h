#pragma once
// CMpegPlaybackSource: the playback source of MPEG program streams, on the
// program's own readers. One reader decodes the pictures (video only, one
// picture a step, in display order), another the sound (audio only, 16-bit
// stereo blocks from the demultiplexer's PCM ring).
//
// Positions are counted in display order: the readers' own time seek lands
// a picture or two off around reordered pictures, so a seek goes there
// through a point before the target and then follows the display order
// (each picture's number is its group's time code plus its temporal
// reference; a reference picture is shown when the next one is decoded)
// up to the target; near seeks forwards read on. The sound is read again
// from the start of the stream for a seek backwards.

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
  // Moves the picture reader to just before the picture `target` through
  // the reader's own seek (a point before it), following the display order
  // to know where it stands; false when that fails.
  bool JumpBefore(std::int64_t target);
  // The number of the picture the next decoding step shows (-1 unknown),
  // given the number of the last reference picture decoded.
  std::int64_t UpcomingFrame(std::int64_t previousReference);
  // The number of the picture the next decoding step decodes.
  std::int64_t UpcomingOwnFrame();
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
