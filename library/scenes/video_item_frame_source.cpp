/*
 * Feeds scene detection with frames from the media reader, addressed by frame index. The
 * constructor opens the file and calls Prepare only once frame count, duration and size are known.
 * PositionMs, Forward and GoTo just work on m_frameIndex; ReadFrame alone fetches the picture it
 * points at. A refused move leaves the index where it was.
 */
#include "library/scenes/video_item_frame_source.h"

#include "imaging/model/image_buffer.h"
#include "library/items/video_readers.h"

namespace {

constexpr int kItemHistogramShift = 8;

}  // namespace

CVideoItemFrameSource::CVideoItemFrameSource(const std::string& path, IFrameSourceProgress* progress,
                                             int /*width*/, int /*height*/, int startMs, int lengthMs, int skipMs)
    : CRgbFrameSource(progress, startMs, lengthMs, skipMs, kItemHistogramShift),
      m_reader(std::make_unique<CHaldorVideoReader>()) {
  if (FAILED(m_reader->Open(path, false))) return;
  m_frameCount = m_reader->GetFrameCount();
  if (m_reader->GetDurationMs() <= 0 || m_frameCount <= 0) return;
  int width = 0, height = 0;
  if (FAILED(m_reader->GetSize(&width, &height))) return;
  m_frameTime = m_reader->GetAverageFrameTime();
  if (m_frameTime <= 0) {
    // No frame timing: frames cannot be found by time.
    if (Prepare(width, height, 0, 0)) SetWholeClipOnly();
    return;
  }
  if (!Prepare(width, height, m_reader->GetFrameRate(), m_frameTime / 10000.0)) return;
  GoTo(startMs);
}

CVideoItemFrameSource::~CVideoItemFrameSource() = default;

// Multiplies before dividing, so the rounding does not add up over the frames: frame 10 at 333667
// units is 3336670 / 10000 = 333 ms, not 10 * 33 = 330.
int CVideoItemFrameSource::PositionMs() { return static_cast<int>(m_frameIndex * m_frameTime / 10000); }

bool CVideoItemFrameSource::Forward(int frames) {
  if (m_frameIndex + frames >= m_frameCount) return false;
  m_frameIndex += frames;
  return true;
}

bool CVideoItemFrameSource::GoTo(int ms) {
  int index = 0;
  if (FAILED(m_reader->TimeToFrame(ms, &index)) || index < 0 || index >= m_frameCount) return false;
  m_frameIndex = index;
  return true;
}

bool CVideoItemFrameSource::ReadFrame(CImageBuffer& frame) {
  return SUCCEEDED(m_reader->GetFrame(static_cast<int>(m_frameIndex), frame));
}
