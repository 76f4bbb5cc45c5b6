#pragma once
// CVideoItemFrameSource: scene detection over the media framework's video
// reader (.avi, .wmv, .asf, .vob, .dat, .dvr-ms). Histogram differences are
// shifted by 8 bits. A file without frame timing cannot be stepped through
// by time: its whole clip is the one scene.

#include <cstdint>
#include <memory>
#include <string>

#include "library/scenes/rgb_frame_source.h"

class CHaldorVideoReader;

class CVideoItemFrameSource : public CRgbFrameSource {
 public:
  // width and height are not used (see CQuickTimeFrameSource). A file that
  // cannot be opened, has no length or no frames gives no scenes.
  CVideoItemFrameSource(const std::string& path, IFrameSourceProgress* progress, int width, int height,
                        int startMs, int lengthMs, int skipMs);
  ~CVideoItemFrameSource() override;

 protected:
  int PositionMs() override;
  bool Forward(int frames) override;
  bool GoTo(int ms) override;
  bool ReadFrame(CImageBuffer& frame) override;

 private:
  std::unique_ptr<CHaldorVideoReader> m_reader;
  std::int64_t m_frameIndex = 0;
  std::int64_t m_frameCount = 0;
  std::int64_t m_frameTime = 0;  // 100-ns units
};
