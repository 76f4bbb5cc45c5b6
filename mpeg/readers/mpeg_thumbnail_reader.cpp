#include "mpeg/readers/mpeg_thumbnail_reader.h"

#include <algorithm>
#include <exception>

#include "imaging/core/cpu_info.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_geometry.h"
#include "mpeg/demux/gop_time_code.h"
#include "mpeg/demux/mpeg_demuxer.h"
#include "mpeg/video/aspect_ratio.h"
#include "mpeg/video/mpeg_video_decoder.h"
#include "mpeg/video/picture_conversion.h"

CMpegThumbnailReader::CMpegThumbnailReader() = default;

CMpegThumbnailReader::~CMpegThumbnailReader() {
  // The decoder was built on a raw pointer to the demuxer, so it goes first.
  m_decoder.reset();
  m_demuxer.reset();
}

bool CMpegThumbnailReader::Open(const char* path, int mode, CStream* stream) {
  if (!AttachStream(path, mode, stream)) return false;
  m_fileSize = m_stream->GetSize();
  try {
    m_demuxer = std::make_unique<CMpegDemuxer>(m_stream);
    m_decoder = std::make_unique<CMpegVideoDecoder>(m_demuxer.get());
  } catch (const EMyError&) {
    m_decoder.reset();
    m_demuxer.reset();
    return false;
  } catch (const std::exception&) {
    m_decoder.reset();
    m_demuxer.reset();
    return false;
  }
  m_demuxer->skipAudio = 1;
  m_demuxer->audioStreamNumber = 1;
  m_demuxer->isMpeg2 = static_cast<std::uint8_t>(m_decoder->isMpeg2);
  m_demuxer->pesAware = m_decoder->isSystemStream ? 1 : 0;
  m_width = m_decoder->codedWidth;
  m_height = m_decoder->codedHeight;
  m_bitsPerPixel = 24;
  NoteSizes(*m_decoder, DisplayAspectCode(m_decoder->isMpeg2 != 0, m_decoder->aspect_ratio_information,
                                          m_decoder->horizontal_size, m_decoder->vertical_size));
  return true;
}

// m_width and m_height must be set before the call, as they cap the header's size: coded height
// 1088 with header height 1080 gives 1080, and a header height of 0 gives 1088.
void CMpegThumbnailReader::NoteSizes(const CMpegVideoDecoder& decoder, int displayAspectCode) {
  // A header's size lies inside the coded size; without one the coded size
  // stands for it.
  m_pictureWidth = decoder.horizontal_size > 0 ? std::min(decoder.horizontal_size, m_width) : m_width;
  m_pictureHeight = decoder.vertical_size > 0 ? std::min(decoder.vertical_size, m_height) : m_height;
  m_displayWidth = DisplayWidthForAspectCode(displayAspectCode, m_pictureWidth, m_pictureHeight);
}

void CMpegThumbnailReader::GetPictureSize(int& width, int& height) const {
  width = m_pictureWidth;
  height = m_pictureHeight;
}

void CMpegThumbnailReader::GetDisplaySize(int& width, int& height) const {
  width = m_displayWidth;
  height = m_pictureHeight;
}

std::int64_t CMpegThumbnailReader::Encode(CBaseImage&, int) { return 1; }

// Returns the number of halvings. For a coded width of 720, an image 720 wide gives 0, 360 gives
// 1, 180 gives 2 and 179 gives 3, which is also the answer for anything narrower.
int CMpegThumbnailReader::ScaleForWidth(int imageWidth, int codedWidth) {
  if (imageWidth >= codedWidth) return 0;
  if (2 * imageWidth >= codedWidth) return 1;
  if (4 * imageWidth >= codedWidth) return 2;
  return 3;
}

bool CMpegThumbnailReader::ConvertInto(CBaseImage& image, std::uint8_t* const planes[3]) {
  const int format = image.GetFormat();
  // True here means no failure, though no pixel is written; false is kept for an image that cannot
  // be locked.
  if (format != kImageFormatMemory && format != kImageFormatRgbSurface) return true;
  const int bits = image.GetBitsPerPixel();
  if (bits != 24 && bits != 32) return true;
  CImageLock lock(image);
  if (!lock) return false;
  const int level = CCpuInfo().GetLevel();
  if (bits == 24) {
    ConvertYuv420ToRgb24(level, planes, image.GetWidth(), image.GetHeight(), lock.Bits(), image.GetPitch());
  } else {
    ConvertYuv420ToRgb32(level, planes, image.GetWidth(), image.GetHeight(), lock.Bits(), image.GetPitch());
  }
  return true;
}

bool CMpegThumbnailReader::Decode(CBaseImage& target) {
  if (!m_decoder) return false;
  try {
    const int scale = ScaleForWidth(target.GetWidth(), m_decoder->codedWidth);
    m_demuxer->skipAudio = 1;
    m_demuxer->audioStreamNumber = 1;
    m_decoder->SetOutputScale(scale, 0, 0);
    // The conversion reads as many pixels as the image has: it must have
    // the decoded width and no more rows.
    if (target.GetWidth() != m_decoder->outputWidth || target.GetHeight() > m_decoder->outputHeight) return false;
    // Starts again from the first byte, whatever was read before; bits the decoder still holds
    // belong to the old position and must be dropped before the search.
    m_demuxer->SeekToByte(0);
    m_decoder->ResetBitWindow();
    if (m_decoder->NextPicture(1, true) != 1) return false;
    std::uint8_t* planes[3] = {};
    m_decoder->DecodeToPlanes(&planes[0], &planes[1], &planes[2]);
    return ConvertInto(target, planes);
  } catch (const EMyError&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

HRESULT CMpegThumbnailReader::GetFrameRate(double& fps) {
  fps = m_decoder ? m_decoder->frameRate1024 / 1024.0 : 0.0;
  return S_OK;
}

int CMpegThumbnailReader::ChooseScale(int& width, int& height, bool exact) {
  const int wantedWidth = width;
  const int wantedHeight = height;
  LONG boxW = width;
  LONG boxH = height;
  const int scale = ChooseScaleDenominator(m_width, m_height, &boxW, &boxH);
  width = static_cast<int>(boxW);
  height = static_cast<int>(boxH);
  if (exact) return scale;
  // One extra halving at most, rounded up: 176 x 144 for a 100 x 100 box becomes 88 x 72, and a
  // side of 45 becomes 23.
  if (width > wantedWidth || height > wantedHeight) {
    width = (width + 1) / 2;
    height = (height + 1) / 2;
    return scale + 1;
  }
  return scale;
}

int CMpegThumbnailReader::GetDurationMs() {
  if (!m_decoder) return 0;
  try {
    CMpegDemuxer& d = *m_demuxer;
    d.isMpeg2 = static_cast<std::uint8_t>(m_decoder->isMpeg2);
    d.pesAware = m_decoder->isSystemStream ? 1 : 0;
    const int rate = m_decoder->frameRate1024;
    int h = 0, m = 0, s = 0, p = 0;
    UnpackTimeCode(d.FirstGopTimeCode(), h, m, s, p);
    const int first = TimeCodeToMs(h, m, s, p, rate);
    int after = 0;
    UnpackTimeCode(d.LastGopTimeCode(after), h, m, s, p);
    // Pictures after the last GOP code count too: 00:00:10:00 and 12 more at 25 frames/s make
    // 10,000 + 12 x 40 = 10,480 ms.
    const int last = TimeCodeToMs(h, m, s, p + after, rate);
    m_decoder->ResetBitWindow();
    const int fps = rate >> 10;
    // h, m and s now hold the last time code, not the first. The size estimate divides by fps,
    // hence the test for 0. At 25 frames/s, 20,480,000 bytes are 10,000 units of 2048, so 1400 +
    // 16,233.3 is cut to 17,633 ms.
    if ((first >= last || (h == 0 && m == 0 && s == 0)) && m_decoder->isMpeg2 && d.navPacketsSeen && fps > 0) {
      return static_cast<int>(35000 / fps + static_cast<double>(m_fileSize >> 11) * 146.1 / 90);
    }
    return std::max(last - first, 0);
  } catch (const EMyError&) {
    return 0;
  } catch (const std::exception&) {
    return 0;
  }
}

HRESULT CMpegThumbnailReader::GetStreamInfo(int& kind, int& rate, int& layer, int& bitRate, int& channels) {
  if (!m_demuxer) return E_FAIL;
  const HRESULT result = m_demuxer->ProbeAudioFormat(kind, rate, layer, bitRate, channels);
  if (m_decoder) m_decoder->ResetBitWindow();
  return result;
}
