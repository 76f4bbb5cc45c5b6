#pragma once
// CVideoFrameSource: cuts a video into scenes. A source samples the video
// about twice a second, compares each sample with the previous sample and
// with the first sample of the current scene (colour histograms and pixel
// or DC differences) and reports a scene whenever the change is large
// against the recent average. NextScene hands the scenes out one by one, in
// order, as CImageHolder (start ms, length ms, scene picture), and nothing
// once the video is done.
//
// All change values and products are 64-bit: a raw pixel-difference sum of
// a large frame multiplied by a histogram difference does not fit 32 bits.
// Histograms count at most 65,535 samples per frame (a sampling grid over
// larger frames), so that their 16-bit counters never wrap and a frame of
// one colour still compares as one colour.

#include <cstdint>
#include <memory>

#include "library/items/image_holder.h"

class CColorHistogram;

// Told the progress of a detection run; returning false cancels it (the
// source then behaves as if it had reached the end).
class IFrameSourceProgress {
 public:
  virtual ~IFrameSourceProgress() = default;
  virtual bool Report(int elapsedMs, int lengthMs) = 0;
};

// The cut thresholds of one kind of source: set 0 is used without a skip
// after scenes, set 1 with one.
struct SSceneThresholds {
  std::int64_t t1;
  std::int64_t t2;
};

// T1 and T2 of the RGB sources and of the MPEG source.
SSceneThresholds RgbSceneThresholds(int set);
SSceneThresholds MpegSceneThresholds(int set);

// The cut rule: a cut on the first sample, or when
// T1 < sceneChange * min(recentChange / (average + deviation + 100), 6), or
// when T2 < sceneChange. sceneChange compares the sample with the scene's
// first sample, recentChange with the previous sample; average and
// deviation describe the recent change values.
bool IsSceneCut(bool firstSample, const SSceneThresholds& thresholds, std::int64_t sceneChange,
                std::int64_t recentChange, std::int64_t average, std::int64_t deviation);

// The histogram difference as a change value: the sum of absolute count
// differences shifted left by `shift` bits and divided by samples x bins
// (0 when no sample was counted).
std::int64_t HistogramChange(const CColorHistogram& a, const CColorHistogram& b, int level, int shift,
                             std::int64_t samples);

// The scene picture of a frame: half its width and height, or a quarter
// when the frame is 640 pixels wide or more. As a scale shift (1 or 2):
int ScenePictureShift(int frameWidth);

// The largest number of samples a histogram counts per frame.
constexpr std::int64_t kMaxHistogramSamples = 65535;
// The smallest step s of a grid over width x height such that
// ceil(width / s) * ceil(height / s) samples stay within
// kMaxHistogramSamples (1 for frames that fit).
int HistogramSampleStep(int width, int height);

class CVideoFrameSource {
 public:
  virtual ~CVideoFrameSource();
  CVideoFrameSource(const CVideoFrameSource&) = delete;
  CVideoFrameSource& operator=(const CVideoFrameSource&) = delete;

  // The next scene, or none when there are no more.
  virtual std::unique_ptr<CImageHolder> NextScene() { return nullptr; }

  int GetStartMs() const { return m_startMs; }
  int GetEndMs() const { return m_endMs; }
  int GetSampleCount() const { return m_sampleCount; }
  std::int64_t GetChangeAverage() const { return m_average; }
  std::int64_t GetChangeDeviation() const { return m_deviation; }

  // The change window: the last four values move down one place and the
  // value takes the newest; over the newest min(sample count, 4) values the
  // average and the largest distance from it are kept.
  void PushChange(std::int64_t value);

 protected:
  // start and length in ms; the end time is start + length, or 0 when the
  // length is below 1. skip: ms passed over after every cut.
  CVideoFrameSource(int startMs, int lengthMs, int skipMs);

  // Three histograms of 4 x 4 x 4 bins: current sample, previous sample,
  // scene start.
  std::unique_ptr<CColorHistogram> m_current;
  std::unique_ptr<CColorHistogram> m_previous;
  std::unique_ptr<CColorHistogram> m_sceneStart;
  int m_cpuLevel = 0;
  int m_pictureWidth = 0;
  int m_pictureHeight = 0;
  int m_startMs = 0;
  int m_endMs = 0;
  int m_skipMs = 0;
  std::int64_t m_changes[4] = {};
  std::int64_t m_average = 0;
  std::int64_t m_deviation = 0;
  int m_sampleCount = 0;
  int m_thresholdSet = 0;
};
