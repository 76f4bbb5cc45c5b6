/*
 * Feeds QuickTime frames to the base class's scene detection. The constructor opens the movie,
 * seeks to the start and calls Prepare last, so a failure on the way leaves IsReady false and
 * NextScene gives nothing. After that the base class moves through Forward and GoTo, which share
 * m_positionMs.
 */
#include "library/scenes/quicktime_frame_source.h"

#include <cmath>

#include "imaging/model/image_buffer.h"
#include "library/items/video_readers.h"

namespace {

constexpr int kQuickTimeHistogramShift = 7;
// Opened without sound.
constexpr int kVideoOnly = 1;

}  // namespace

CQuickTimeFrameSource::CQuickTimeFrameSource(const std::string& path, IFrameSourceProgress* progress, int /*width*/,
                                             int /*height*/, int startMs, int lengthMs, int skipMs)
    : CRgbFrameSource(progress, startMs, lengthMs, skipMs, kQuickTimeHistogramShift),
      m_reader(std::make_unique<CQuickTimeReader>()) {
  if (FAILED(m_reader->Open(path, kVideoOnly))) return;
  const int duration = m_reader->GetLength();
  const int frames = m_reader->GetFrameCount();
  if (duration <= 0 || frames <= 0) return;
  const double frameRate = frames * 1000.0 / duration;
  if (!GoTo(startMs)) return;
  int width = 0, height = 0;
  if (FAILED(m_reader->GetSize(&width, &height))) return;
  Prepare(width, height, frameRate, static_cast<double>(GetEndMs()) / frames);
}

CQuickTimeFrameSource::~CQuickTimeFrameSource() = default;

bool CQuickTimeFrameSource::Forward(int frames) {
  // Steps by time, rounded to whole ms: 15 frames of 33.37 ms make 500.55, so the position moves
  // on by 501.
  return GoTo(m_positionMs + static_cast<int>(std::lround(frames * FrameDurationMs())));
}

bool CQuickTimeFrameSource::GoTo(int ms) {
  if (FAILED(m_reader->SetPosition(ms))) return false;
  // Set after a successful seek, so a failed one keeps the old position.
  m_positionMs = ms;
  return true;
}

bool CQuickTimeFrameSource::ReadFrame(CImageBuffer& frame) { return SUCCEEDED(m_reader->GetFrame(frame)); }
