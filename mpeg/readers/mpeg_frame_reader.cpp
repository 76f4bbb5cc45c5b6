/*
 * Serves one picture of a file at a stored time by driving a file reader it owns and finishing
 * with the base class's conversion. Open must succeed first, since it creates that reader and
 * copies the video size from which Decode later picks a scale. The inherited demuxer and decoder
 * stay null here, so the inherited duration and frame rate queries answer 0.
 */
#include "mpeg/readers/mpeg_frame_reader.h"

#include <exception>

#include "imaging/core/my_error.h"
#include "imaging/model/base_image.h"
#include "mpeg/readers/mpeg_file_reader.h"
#include "mpeg/video/mpeg_video_decoder.h"

CMpegFrameReader::CMpegFrameReader() = default;

CMpegFrameReader::~CMpegFrameReader() {
  if (m_fileReader) m_fileReader->Close();
}

bool CMpegFrameReader::Open(const char* path, int /*mode*/, CStream* /*stream*/) {
  if (path == nullptr) return false;
  m_fileReader = std::make_unique<CMpegFileReader>();
  if (m_fileReader->Open(std::string(path)) != S_OK) return false;
  int width = 0;
  int height = 0;
  m_fileReader->GetVideoSize(width, height);
  m_width = width;
  m_height = height;
  m_bitsPerPixel = 24;
  if (const CMpegVideoDecoder* decoder = m_fileReader->Decoder()) {
    int code = 0;
    m_fileReader->GetAspectRatioCode(&code);
    NoteSizes(*decoder, code);
  }
  return true;
}

bool CMpegFrameReader::SetPositionMs(int ms) {
  if (!m_fileReader) return false;
  // Only stores the time, unchecked; the seek happens in Decode, so the last value set before it
  // counts.
  m_positionMs = ms;
  return true;
}

bool CMpegFrameReader::Decode(CBaseImage& target) {
  if (!m_fileReader || !m_fileReader->Decoder()) return false;
  try {
    CMpegFileReader& r = *m_fileReader;
    const int scale = ScaleForWidth(target.GetWidth(), m_width);
    r.SetAudioEnabled(false);
    r.SelectAudioStream(1);
    r.SetOutputScale(scale, 0, 0);
    r.SeekTo(m_positionMs, false);
    r.SetAudioEnabled(false);
    std::uint8_t* planes[3] = {};
    if (r.GetFrameBuffers(&planes[0], &planes[1], &planes[2], true) != S_OK || planes[0] == nullptr) return false;
    // The planes hold the decoded size: the image must have its width and
    // no more rows.
    const CMpegVideoDecoder* decoder = r.Decoder();
    if (target.GetWidth() != decoder->outputWidth || target.GetHeight() > decoder->outputHeight) return false;
    return ConvertInto(target, planes);
  } catch (const EMyError&) {
    // Errors thrown while seeking or decoding end as false, like a refused image size.
    return false;
  } catch (const std::exception&) {
    return false;
  }
}
