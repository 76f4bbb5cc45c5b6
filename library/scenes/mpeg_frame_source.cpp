#include "library/scenes/mpeg_frame_source.h"

#include <algorithm>

#include "imaging/core/cpu_info.h"
#include "imaging/core/sum_abs_diff.h"
#include "imaging/filters/color_histogram.h"
#include "imaging/model/yuv_image.h"
#include "mpeg/readers/mpeg_file_reader.h"
#include "mpeg/video/mpeg_video_decoder.h"

namespace {

constexpr int kHistogramShift = 12;
constexpr int kIPicture = 1;
constexpr int kPlanarOutput = 3;   // decoder output: Y, U, V planes
constexpr int kYuv420 = 3;         // scene picture sub-type
constexpr int kFailureRetries = 30;
constexpr int kEndRetries = 4;
// The count of repeats at one time that is tolerated; the eighth in a row ends the clip.
constexpr int kMaxStuckSteps = 7;
// An end of the stream further than this before its duration is tried again.
constexpr int kEarlyEndMs = 3000;

}  // namespace

CMpegFrameSource::CMpegFrameSource(const std::string& path, IFrameSourceProgress* progress, int /*width*/,
                                   int /*height*/, int startMs, int lengthMs, int skipMs)
    : CVideoFrameSource(startMs, lengthMs, skipMs),
      m_reader(std::make_unique<CMpegFileReader>()),
      m_progress(progress),
      m_lengthMs(lengthMs),
      m_sceneStartMs(startMs) {
  m_endMs = startMs + lengthMs;
  if (m_reader->Open(path) != S_OK) return;
  int width = 0, height = 0;
  const CMpegVideoDecoder* decoder = m_reader->Decoder();
  if (m_reader->GetVideoSize(width, height) != S_OK || decoder == nullptr) return;
  // One DC value per 8 x 8 block: four luminance blocks and one block of
  // each chroma plane per macroblock, as the decoder writes them.
  const std::int64_t macroblocks = static_cast<std::int64_t>(decoder->mbWidth) * decoder->mbHeight;
  if (macroblocks <= 0) return;
  m_planeSize = macroblocks * 4;
  m_y.assign(static_cast<std::size_t>(m_planeSize), 0);
  m_previousY.assign(static_cast<std::size_t>(m_planeSize), 0);
  m_sceneStartY.assign(static_cast<std::size_t>(m_planeSize), 0);
  m_u.assign(static_cast<std::size_t>(macroblocks), 0);
  m_v.assign(static_cast<std::size_t>(macroblocks), 0);
  // Every counted macroblock adds four samples: keep them within the
  // 16-bit counters.
  while ((macroblocks + m_macroblockStep - 1) / m_macroblockStep * 4 > kMaxHistogramSamples) ++m_macroblockStep;
  // Rounded up like the sampling loop in NextScene, which starts at macroblock 0: 1619 macroblocks
  // with a step of 2 means 810 visited and 3240 samples.
  m_histogramSamples = (macroblocks + m_macroblockStep - 1) / m_macroblockStep * 4;

  const int shift = ScenePictureShift(width);
  m_pictureWidth = std::max(1, width >> shift);
  m_pictureHeight = std::max(1, height >> shift);
  if (m_reader->SetOutputScale(shift, kPlanarOutput, static_cast<int>(GetPlaneRowBytes(kYuv420, m_pictureWidth))) !=
      S_OK) {
    return;
  }
  m_reader->SetAudioEnabled(false);
  m_durationMs = m_reader->DurationMs();
  // Times count from the first picture, whatever its time code.
  if (m_reader->SeekToByte(0) != S_OK) return;
  if (m_reader->SkipToPicture(kIPicture) == S_OK) m_reader->GetCurrentTimeMs(m_timeBaseMs);
  // An approximate seek lands somewhat early: pictures before the start
  // are passed over.
  const HRESULT seek = startMs > 0 ? m_reader->SeekTo(startMs, true) : m_reader->SeekToByte(0);
  if (seek != S_OK) return;
  m_nextSampleMs = startMs;
  // Set last, so each early return above skips it, and NextScene gives nothing unless it is set.
  m_open = true;
}

CMpegFrameSource::~CMpegFrameSource() = default;

int CMpegFrameSource::StreamTime() {
  int ms = 0;
  m_reader->GetCurrentTimeMs(ms);
  // With a first picture at time code 1000, one at 5000 is at 4000 ms.
  return ms - m_timeBaseMs;
}

HRESULT CMpegFrameSource::NextSample(int& timeMs) {
  int endTries = 0;
  for (;;) {
    HRESULT result = E_FAIL;
    for (int attempt = 0; attempt < kFailureRetries && result == E_FAIL; ++attempt) {
      result = m_reader->SkipToPicture(kIPicture);
    }
    if (result == E_FAIL) return 1;
    timeMs = StreamTime();
    if (result != S_OK) {
      // With a duration of 60000, an end reported at 50000 is tried again three times and accepted
      // the fourth time, while one at 58000 is accepted at once.
      if (timeMs < m_durationMs - kEarlyEndMs && ++endTries < kEndRetries) continue;
      return 1;
    }
    // The count lives in members, so it also catches a stream that stands still across NextScene
    // calls.
    if (timeMs == m_lastTimeMs) {
      if (++m_stuckSteps > kMaxStuckSteps) return 1;
    } else {
      m_stuckSteps = 0;
    }
    m_lastTimeMs = timeMs;
    return S_OK;
  }
}

HRESULT CMpegFrameSource::ReadPlanes() {
  const CMpegVideoDecoder* decoder = m_reader->Decoder();
  // A picture of another size than the planes were made for is not read:
  // its blocks would not fit them.
  if (decoder == nullptr || static_cast<std::int64_t>(decoder->mbWidth) * decoder->mbHeight * 4 != m_planeSize) {
    return E_FAIL;
  }
  const HRESULT result = m_reader->DecodeDcImage(m_y.data(), m_u.data(), m_v.data());
  // NextScene takes a result of 1 as the end of the clip and other failures as a picture to pass
  // over.
  if (result != S_OK) return result;
  // Sample values only, also from a damaged stream: the sums and the
  // unsigned differences below rely on it.
  auto clamp = [](std::vector<std::int16_t>& plane) {
    for (std::int16_t& value : plane) value = std::clamp<std::int16_t>(value, 0, 255);
  };
  clamp(m_y);
  clamp(m_u);
  clamp(m_v);
  return S_OK;
}

// Moves the reader to `position` and decodes from there, so the caller's place in the stream is
// lost. If the seek fails, the black picture is returned.
std::unique_ptr<CYuvImage> CMpegFrameSource::DecodePicture(std::int64_t position) {
  auto picture = std::make_unique<CYuvImage>(m_pictureWidth, m_pictureHeight, kYuv420);
  if (picture->GetBlock() == nullptr) return picture;
  // Black until the picture is decoded into it.
  picture->Clear();
  picture->FillChromaGrey();
  if (m_reader->SeekToByte(position) == S_OK) m_reader->DecodeNextIFrame(picture.get());
  return picture;
}

// Returns one scene per call and nullptr once there are no more. All progress is kept in members,
// so a call resumes after the sample where the last one stopped.
std::unique_ptr<CImageHolder> CMpegFrameSource::NextScene() {
  if (!m_open || m_finished) return nullptr;
  const SSceneThresholds thresholds = MpegSceneThresholds(m_thresholdSet);
  const SumAbsDiffWordsRoutine difference = SelectRoutine(SumAbsDiffWordsTable, m_cpuLevel);
  const std::size_t plane = static_cast<std::size_t>(m_planeSize);
  const std::int64_t macroblocks = m_planeSize / 4;
  int failures = 0;
  for (;;) {
    if (m_skipPastEnd) return Finish();
    int time = 0;
    const bool stop = NextSample(time) != S_OK;
    const bool cancelled = m_progress != nullptr && !m_progress->Report(time - m_startMs, m_lengthMs);
    if (stop || cancelled || time >= m_endMs) return Finish();
    if (time < m_nextSampleMs) continue;
    const HRESULT planes = ReadPlanes();
    if (planes == 1) return Finish();
    if (planes != S_OK) {
      // Only failures in a row count: the 31st ends the clip, and one readable picture resets the
      // count.
      if (++failures > kFailureRetries) return Finish();
      continue;
    }
    failures = 0;

    // Luminance is stored by macroblock, so the four values of macroblock i start at i * 4, next
    // to single chroma values at i.
    for (std::int64_t i = 0; i < macroblocks; i += m_macroblockStep) {
      m_current->AddYuvPixels(&m_y[static_cast<std::size_t>(i * 4)], &m_u[static_cast<std::size_t>(i)],
                              &m_v[static_cast<std::size_t>(i)], 1);
    }
    const std::int64_t h1 = HistogramChange(*m_current, *m_previous, m_cpuLevel, kHistogramShift, m_histogramSamples);
    const std::int64_t h2 =
        HistogramChange(*m_current, *m_sceneStart, m_cpuLevel, kHistogramShift, m_histogramSamples);
    const std::int64_t g = SumShorts(m_y.data(), plane);
    // The planes hold 0..255, so the unsigned 16-bit differences are exact.
    auto words = [](const std::vector<std::int16_t>& values) {
      return reinterpret_cast<const std::uint16_t*>(values.data());
    };
    const auto s1 = static_cast<std::int64_t>(difference(words(m_y), words(m_previousY), plane));
    const auto s2 = static_cast<std::int64_t>(difference(words(m_y), words(m_sceneStartY), plane));
    // The difference is divided by the brightness of both pictures, so dark scenes weigh as much
    // as bright ones. With s1 = 64000 and luminance sums of 640000 each, the divisor is 10001 and
    // the factor 6; at half the brightness it is 5001 and 12. The + 1 avoids a division by zero on
    // black pictures.
    const std::int64_t e = h1 * (s1 / (((g + m_previousLuma) >> 7) + 1));
    const std::int64_t f = h2 * (s2 / (((g + m_sceneStartLuma) >> 7) + 1));

    std::unique_ptr<CImageHolder> scene;
    const bool cut = IsSceneCut(m_sampleCount == 0, thresholds, f, e, m_average, m_deviation);
    if (cut) {
      // Copied, not swapped: the current histogram and plane are still needed as the previous ones
      // below.
      m_sceneStart->CopyFrom(*m_current);
      m_sceneStartY = m_y;
      m_sceneStartLuma = g;
      std::int64_t position = 0;
      m_reader->GetGopPosition(position);
      auto picture = DecodePicture(position);
      // The scene returned is the one this cut ends, with the picture taken at its own start.
      // Started at 0 and cut at 4200, it is (0, 4200). At the first cut nothing is pending, so the
      // scene start stays at the clip's start.
      if (m_pending) {
        scene = std::make_unique<CImageHolder>(m_sceneStartMs, std::max(time - m_sceneStartMs, kMinSceneMs),
                                               std::move(m_pending));
        m_sceneStartMs = std::min(time, m_durationMs);
      }
      m_pending = std::move(picture);
    }

    // The current histogram becomes the previous one, and the older one is reset below for reuse.
    // The luminance planes swap likewise, and the next ReadPlanes overwrites the old one.
    std::swap(m_current, m_previous);
    ++m_sampleCount;
    m_previousLuma = g;
    PushChange(e);
    std::swap(m_previousY, m_y);
    m_current->Reset();
    // Keeps a picture met again after DecodePicture has moved the reader from being sampled twice.
    // Skip may raise this time further, so it has to run afterwards.
    m_nextSampleMs = time + 1;
    if (cut) Skip(time);
    if (scene) return scene;
  }
}

void CMpegFrameSource::Skip(int timeMs) {
  if (m_skipMs <= 0) return;
  const int target = timeMs + m_skipMs;
  // A cut at 4200 with a skip of 10000 aims at 14200. If the clip ends at 12000 there is no seek,
  // and the next pass of NextScene finishes.
  if (target >= m_endMs) {
    m_skipPastEnd = true;
    return;
  }
  m_reader->SeekTo(target, true);
  m_nextSampleMs = target;
}

// Shared by the normal end, cancelling and giving up. The pending scene is handed out here, and
// m_finished makes the next call return nullptr.
std::unique_ptr<CImageHolder> CMpegFrameSource::Finish() {
  m_finished = true;
  if (m_pending) {
    // The last scene runs to the end of the clip.
    return std::make_unique<CImageHolder>(m_sceneStartMs, std::max(m_endMs - m_sceneStartMs, 0),
                                          std::move(m_pending));
  }
  if (m_sampleCount > 0) return nullptr;
  // Not one sample could be read, so the whole length becomes a single scene with the picture at
  // the start of the stream.
  return std::make_unique<CImageHolder>(0, m_lengthMs, DecodePicture(0));
}
