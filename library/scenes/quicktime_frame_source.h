#pragma once
// CQuickTimeFrameSource: scene detection over a QuickTime movie (.mov,
// .qt) through the QuickTime item's reader. Histogram differences are
// shifted by 7 bits.

#include <memory>
#include <string>

#include "library/scenes/rgb_frame_source.h"

class CQuickTimeReader;

class CQuickTimeFrameSource : public CRgbFrameSource {
 public:
  // width and height are not used: the scene pictures take their size from
  // the frames. A movie that cannot be opened, has no length or no frames
  // gives no scenes.
  CQuickTimeFrameSource(const std::string& path, IFrameSourceProgress* progress, int width, int height,
                        int startMs, int lengthMs, int skipMs);
  ~CQuickTimeFrameSource() override;

 protected:
  int PositionMs() override { return m_positionMs; }
  bool Forward(int frames) override;
  bool GoTo(int ms) override;
  bool ReadFrame(CImageBuffer& frame) override;

 private:
  std::unique_ptr<CQuickTimeReader> m_reader;
  int m_positionMs = 0;
};
