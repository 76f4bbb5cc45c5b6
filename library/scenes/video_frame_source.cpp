/*
 * Holds the arithmetic behind scene cuts: thresholds, the cut rule, change values and the sampling
 * grid. The base class keeps the window of recent changes, whose average and deviation raise the
 * bar for a relative cut in restless stretches. A derived source has to raise m_sampleCount before
 * it calls PushChange.
 */
#include "library/scenes/video_frame_source.h"

#include <algorithm>

#include "imaging/core/cpu_info.h"
#include "imaging/filters/color_histogram.h"

namespace {

constexpr int kBins = 4;

}  // namespace

SSceneThresholds RgbSceneThresholds(int set) {
  return set == 0 ? SSceneThresholds{20800, 41600} : SSceneThresholds{25600, 67200};
}

SSceneThresholds MpegSceneThresholds(int set) {
  return set == 0 ? SSceneThresholds{1300, 2600} : SSceneThresholds{1600, 4200};
}

bool IsSceneCut(bool firstSample, const SSceneThresholds& thresholds, std::int64_t sceneChange,
                std::int64_t recentChange, std::int64_t average, std::int64_t deviation) {
  if (firstSample) return true;
  // The quotient is a whole number, so a recent change below the divisor gives 0 and leaves only
  // the T2 test. The 100 keeps the divisor above zero for a still window.
  const std::int64_t relative = std::min<std::int64_t>(recentChange / (average + deviation + 100), 6);
  return thresholds.t1 < sceneChange * relative || thresholds.t2 < sceneChange;
}

std::int64_t HistogramChange(const CColorHistogram& a, const CColorHistogram& b, int level, int shift,
                             std::int64_t samples) {
  if (samples <= 0) return 0;
  const std::int64_t difference = a.Compare(b, level);
  return (difference << shift) / (samples * a.GetTotalBins());
}

int ScenePictureShift(int frameWidth) { return frameWidth >= 640 ? 2 : 1; }

int HistogramSampleStep(int width, int height) {
  if (width <= 0 || height <= 0) return 1;
  int step = 1;
  for (;;) {
    // Rounded up, because a grid that starts at 0 also samples a partial last step: width 5 with
    // step 2 gives 3 columns.
    const std::int64_t columns = (static_cast<std::int64_t>(width) + step - 1) / step;
    const std::int64_t rows = (static_cast<std::int64_t>(height) + step - 1) / step;
    if (columns * rows <= kMaxHistogramSamples) return step;
    ++step;
  }
}

CVideoFrameSource::CVideoFrameSource(int startMs, int lengthMs, int skipMs)
    : m_current(std::make_unique<CColorHistogram>(kBins, kBins, kBins)),
      m_previous(std::make_unique<CColorHistogram>(kBins, kBins, kBins)),
      m_sceneStart(std::make_unique<CColorHistogram>(kBins, kBins, kBins)),
      m_cpuLevel(CCpuInfo().GetLevel()),
      m_startMs(startMs),
      m_endMs(lengthMs < 1 ? 0 : startMs + lengthMs),
      m_skipMs(skipMs),
      m_thresholdSet(skipMs > 0 ? 1 : 0) {}

CVideoFrameSource::~CVideoFrameSource() = default;

void CVideoFrameSource::PushChange(std::int64_t value) {
  for (int i = 0; i < 3; ++i) m_changes[i] = m_changes[i + 1];
  m_changes[3] = value;
  // Until four samples exist, only the filled places at the end count, so the initial zeros do not
  // pull the average down. The lower bound of 1 prevents a division by zero.
  const int n = std::clamp(m_sampleCount, 1, 4);
  std::int64_t sum = 0;
  for (int i = 4 - n; i < 4; ++i) sum += m_changes[i];
  m_average = sum / n;
  m_deviation = 0;
  for (int i = 4 - n; i < 4; ++i) {
    const std::int64_t distance = m_changes[i] > m_average ? m_changes[i] - m_average : m_average - m_changes[i];
    m_deviation = std::max(m_deviation, distance);
  }
}
