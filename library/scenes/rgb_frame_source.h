#pragma once
// CRgbFrameSource: the scene detection of the sources that read whole RGB
// frames (the QuickTime and the video item sources). Each step reads one
// frame about half a second after the last, counts it into the current
// histogram and compares it with the previous frame and with the frame
// that started the scene:
//   h = histogram difference << shift / (samples x bins), shift 7 or 8 by
//       source;
//   d = sum over all pixels of |dB| + |dG| + |dR|;
//   cut when T1 < d2 h2 min(d1 h1 / (average + deviation + 100), 6) or
//   T2 < d2 h2 (1: against the previous frame, 2: against the scene start).
// Frames are 32-bit images of the video's size; scene pictures are the
// frame scaled to half its size (a quarter from 640 pixels wide).

#include <cstdint>
#include <memory>

#include "library/scenes/video_frame_source.h"

class CImageBuffer;

class CRgbFrameSource : public CVideoFrameSource {
 public:
  ~CRgbFrameSource() override;
  std::unique_ptr<CImageHolder> NextScene() override;

  // Sum over all pixels of |dB| + |dG| + |dR| between two 32-bit frames of
  // the same size.
  static std::int64_t FrameDifference(const CImageBuffer& a, const CImageBuffer& b);

 protected:
  CRgbFrameSource(IFrameSourceProgress* progress, int startMs, int lengthMs, int skipMs, int histogramShift);

  // The reader's operations, by source.
  // The reader's position in ms.
  virtual int PositionMs() = 0;
  // Moves on by a number of frames; false when that seek fails.
  virtual bool Forward(int frames) = 0;
  // Moves to a time; false when that seek fails.
  virtual bool GoTo(int ms) = 0;
  // Reads the frame at the position into the image; false on failure.
  virtual bool ReadFrame(CImageBuffer& frame) = 0;

  // Makes the frames once the reader is open: frame size, frames per
  // second, ms per frame. False (the source stays empty) for an empty size.
  bool Prepare(int width, int height, double frameRate, double frameDurationMs);
  // The reader cannot step by time: the whole clip is the one scene.
  void SetWholeClipOnly() { m_wholeClipOnly = true; }
  bool IsReady() const { return m_currentFrame != nullptr; }
  double FrameDurationMs() const { return m_frameDurationMs; }

 private:
  std::unique_ptr<CImageHolder> Finish(int nowMs, bool sampled);
  std::unique_ptr<CImageBuffer> MakePicture(CImageBuffer& frame);
  void CountFrame(const CImageBuffer& frame);

  IFrameSourceProgress* m_progress = nullptr;
  int m_histogramShift = 8;
  int m_sceneStartMs = 0;
  int m_lengthMs = 0;
  std::unique_ptr<CImageBuffer> m_currentFrame;
  std::unique_ptr<CImageBuffer> m_previousFrame;
  std::unique_ptr<CImageBuffer> m_sceneStartFrame;
  std::unique_ptr<CImageBuffer> m_pending;
  int m_frameWidth = 0;
  int m_frameHeight = 0;
  std::int64_t m_pixelCount = 0;
  std::int64_t m_histogramSamples = 0;
  int m_sampleStep = 1;
  double m_frameRate = 0;
  double m_frameDurationMs = 0;
  bool m_finished = false;
  bool m_wholeClipOnly = false;
  bool m_skipPastEnd = false;
};
