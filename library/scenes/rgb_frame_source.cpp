/*
 * Finds scene cuts by sampling whole RGB frames and hands out one scene for each NextScene call. A
 * derived source calls Prepare once its reader is open; until that succeeds NextScene returns
 * null. Each sample is compared with the previous one and with the one that opened the scene. The
 * picture of the running scene waits in m_pending until the next cut, or Finish, gives the scene
 * its length.
 */
#include "library/scenes/rgb_frame_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/core/cpu_info.h"
#include "imaging/filters/color_histogram.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/resample.h"

namespace {

// Frames are held at the screen's depth, which the program takes as 32 bits.
constexpr int kFrameBits = 32;
constexpr int kFrameBytesPerPixel = kFrameBits / 8;

}  // namespace

CRgbFrameSource::CRgbFrameSource(IFrameSourceProgress* progress, int startMs, int lengthMs, int skipMs,
                                 int histogramShift)
    : CVideoFrameSource(startMs, lengthMs, skipMs),
      m_progress(progress),
      m_histogramShift(histogramShift),
      m_sceneStartMs(startMs),
      m_lengthMs(lengthMs) {}

CRgbFrameSource::~CRgbFrameSource() = default;

bool CRgbFrameSource::Prepare(int width, int height, double frameRate, double frameDurationMs) {
  if (width <= 0 || height <= 0) return false;
  m_frameWidth = width;
  m_frameHeight = height;
  m_pixelCount = static_cast<std::int64_t>(width) * height;
  m_frameRate = frameRate;
  m_frameDurationMs = frameDurationMs;
  m_sampleStep = HistogramSampleStep(width, height);
  const int shift = ScenePictureShift(width);
  m_pictureWidth = std::max(1, width >> shift);
  m_pictureHeight = std::max(1, height >> shift);
  // The frames start black, so the first sample is compared with defined pixels.
  auto makeFrame = [&]() {
    auto frame = std::make_unique<CImageBuffer>(width, height, kFrameBits);
    if (frame->GetBits() == nullptr) return std::unique_ptr<CImageBuffer>();
    frame->Clear();
    return frame;
  };
  m_previousFrame = makeFrame();
  m_sceneStartFrame = makeFrame();
  auto current = makeFrame();
  if (!m_previousFrame || !m_sceneStartFrame || !current) return false;
  // Set last, because IsReady tests this pointer: a frame that could not be allocated leaves the
  // source not ready.
  m_currentFrame = std::move(current);
  return true;
}

// Images that are missing or differ in size or depth count as no change (0). The fourth byte of a
// 32-bit pixel is left out of the sum.
std::int64_t CRgbFrameSource::FrameDifference(const CImageBuffer& a, const CImageBuffer& b) {
  const BYTE* pa = a.GetBits();
  const BYTE* pb = b.GetBits();
  if (pa == nullptr || pb == nullptr || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() ||
      a.GetBitsPerPixel() != b.GetBitsPerPixel()) {
    return 0;
  }
  const int bytesPerPixel = a.GetBytesPerPixel();
  if (bytesPerPixel < 3) return 0;
  std::int64_t sum = 0;
  for (int y = 0; y < a.GetHeight(); ++y) {
    const BYTE* ra = pa + y * a.GetPitch();
    const BYTE* rb = pb + y * b.GetPitch();
    std::int64_t row = 0;
    for (int x = 0; x < a.GetWidth(); ++x, ra += bytesPerPixel, rb += bytesPerPixel) {
      row += std::abs(ra[0] - rb[0]) + std::abs(ra[1] - rb[1]) + std::abs(ra[2] - rb[2]);
    }
    sum += row;
  }
  return sum;
}

void CRgbFrameSource::CountFrame(const CImageBuffer& frame) {
  // A grid of at most 65,535 pixels keeps every 16-bit counter from
  // wrapping, whatever the frame size.
  const int step = m_sampleStep;
  // Rounds up so that the last partial step still gives a sample: 640 pixels at step 3 give 214
  // columns, x = 0 to 639.
  const int columns = (m_frameWidth + step - 1) / step;
  const int rows = (m_frameHeight + step - 1) / step;
  // The pitch and pixel size are multiplied by the step, so the routine walks the grid as if it
  // were a smaller image.
  m_current->AddRgbPixels(frame.GetBits(), columns, rows, frame.GetPitch() * step, kFrameBytesPerPixel * step);
  m_histogramSamples = static_cast<std::int64_t>(columns) * rows;
}

std::unique_ptr<CImageBuffer> CRgbFrameSource::MakePicture(CImageBuffer& frame) {
  auto picture = std::make_unique<CImageBuffer>(m_pictureWidth, m_pictureHeight, kFrameBits);
  picture->Clear();
  SelectRoutine(ResizeImageTable, m_cpuLevel)(*picture, frame);
  return picture;
}

std::unique_ptr<CImageHolder> CRgbFrameSource::NextScene() {
  if (m_finished || !IsReady()) return nullptr;
  // Finish sets m_finished, so the next call returns null.
  if (m_wholeClipOnly) return Finish(m_endMs, false);
  const SSceneThresholds thresholds = RgbSceneThresholds(m_thresholdSet);
  for (;;) {
    if (m_skipPastEnd) return Finish(m_endMs, true);
    const bool first = m_sampleCount == 0;
    int now = PositionMs();
    if (!first) {
      // About half a second, but at least 5 frames: 29.97 frames per second give 14, while 8 per
      // second would give 4 and are raised to 5.
      const int frames = std::max(static_cast<int>(m_frameRate * 0.5), 5);
      now = Forward(frames) ? PositionMs() : m_endMs;
    }
    const bool read = now < m_endMs && ReadFrame(*m_currentFrame);
    // A progress report that returns false ends the detection as if the clip's end were reached;
    // the pending scene is still handed out.
    if (m_progress != nullptr && !m_progress->Report(now - m_startMs, m_lengthMs)) now = m_endMs;
    if (!read || now >= m_endMs) return Finish(now, !first);

    CountFrame(*m_currentFrame);
    const std::int64_t h1 =
        HistogramChange(*m_current, *m_previous, m_cpuLevel, m_histogramShift, m_histogramSamples);
    const std::int64_t h2 =
        HistogramChange(*m_current, *m_sceneStart, m_cpuLevel, m_histogramShift, m_histogramSamples);
    const std::int64_t d1 = FrameDifference(*m_currentFrame, *m_previousFrame);
    const std::int64_t d2 = FrameDifference(*m_currentFrame, *m_sceneStartFrame);
    // The change against the previous sample; it is used in the cut test and then joins the change
    // history.
    const std::int64_t recent = d1 * h1;

    std::unique_ptr<CImageHolder> scene;
    if (IsSceneCut(first, thresholds, d2 * h2, recent, m_average, m_deviation)) {
      m_sceneStart->CopyFrom(*m_current);
      auto picture = MakePicture(*m_currentFrame);
      // The pending picture belongs to the scene that ends here. With a start of 0 and a cut at
      // 4500, the scene handed out is 0 to 4500 and the next starts at 4500. Without a pending
      // picture nothing is handed out yet.
      if (m_pending) {
        scene = std::make_unique<CImageHolder>(m_sceneStartMs, now - m_sceneStartMs, std::move(m_pending));
        m_sceneStartMs = std::min(now, m_endMs);
      }
      m_sceneStartFrame->CopyBitsFrom(m_currentFrame->GetBits());
      m_pending = std::move(picture);
      // The first frame was read where the reader stands; the next step
      // goes on from the start.
      if (first) GoTo(m_startMs);
      // A skip that cannot be made reaches past the end of the clip.
      if (m_skipMs > 0 && !GoTo(now + m_skipMs)) m_skipPastEnd = true;
    }

    // The histogram just counted becomes the previous one. The older one is reset below before
    // CountFrame adds to it again.
    std::swap(m_current, m_previous);
    ++m_sampleCount;
    // Pushed after the cut test, so a sample is not judged against a history that already holds
    // it.
    PushChange(recent);
    std::swap(m_currentFrame, m_previousFrame);
    m_current->Reset();
    if (scene) return scene;
  }
}

// With a pending picture the last scene runs to nowMs. Otherwise sampled decides between no scene
// and the whole-clip scene, so a clip whose first frame fails still gives one.
std::unique_ptr<CImageHolder> CRgbFrameSource::Finish(int nowMs, bool sampled) {
  m_finished = true;
  if (m_pending) {
    return std::make_unique<CImageHolder>(m_sceneStartMs, std::max(nowMs - m_sceneStartMs, 0), std::move(m_pending));
  }
  if (sampled) return nullptr;
  // Nothing was analysed: the whole clip is the one scene, shown by its
  // first frame (black when even that cannot be read).
  GoTo(0);
  if (!ReadFrame(*m_currentFrame)) m_currentFrame->Clear();
  return std::make_unique<CImageHolder>(0, m_lengthMs, MakePicture(*m_currentFrame));
}
