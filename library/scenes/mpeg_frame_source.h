#pragma once
// CMpegFrameSource: scene detection over the program's own MPEG reader
// (.mpg, .mpeg). It samples every I picture and works on its DC planes (one
// value per 8 x 8 block) without decoding it fully:
//   h = histogram difference << 12 / (samples x bins);
//   g = sum of the Y plane; s = sum of |dY| (CPU-level routine);
//   e = h1 (s1 / (((g + previous g) >> 7) + 1)),
//   f = h2 (s2 / (((g + scene-start g) >> 7) + 1));
//   cut when T1 < f min(e / (average + deviation + 100), 6) or T2 < f.
// Scene pictures are 4:2:0 YUV images decoded at half the coded size (a
// quarter from 640 pixels wide). A scene is at least 40 ms long.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/scenes/video_frame_source.h"

class CMpegFileReader;
class CYuvImage;

class CMpegFrameSource : public CVideoFrameSource {
 public:
  // width and height are not used (see CQuickTimeFrameSource). A file that
  // cannot be opened or decoded gives no scenes.
  CMpegFrameSource(const std::string& path, IFrameSourceProgress* progress, int width, int height, int startMs,
                   int lengthMs, int skipMs);
  ~CMpegFrameSource() override;

  std::unique_ptr<CImageHolder> NextScene() override;

  // The shortest scene handed out, in ms.
  static constexpr int kMinSceneMs = 40;

 private:
  // Moves to the next I picture and reads its time: 0 found, 1 the end of
  // the stream (or the source stops), E_FAIL a picture that failed.
  HRESULT NextSample(int& timeMs);
  // Reads the DC planes of the current picture into the current planes:
  // 0, 1 at the end, E_FAIL for a picture that cannot be read.
  HRESULT ReadPlanes();
  // Decodes the picture at the byte position into a new scene picture.
  std::unique_ptr<CYuvImage> DecodePicture(std::int64_t position);
  std::unique_ptr<CImageHolder> Finish();
  int StreamTime();
  // Passes over the skip after a cut: the reader goes to time + skip, or
  // the detection ends when that is past the end.
  void Skip(int timeMs);

  std::unique_ptr<CMpegFileReader> m_reader;
  IFrameSourceProgress* m_progress = nullptr;
  std::unique_ptr<CYuvImage> m_pending;
  std::int64_t m_planeSize = 0;  // P: 8 x 8 blocks of the frame
  std::vector<std::int16_t> m_y, m_u, m_v, m_previousY, m_sceneStartY;
  std::int64_t m_previousLuma = 0;
  std::int64_t m_sceneStartLuma = 0;
  int m_lengthMs = 0;
  int m_durationMs = 0;
  int m_timeBaseMs = 0;  // the time of the first picture
  int m_sceneStartMs = 0;
  int m_lastTimeMs = -1;
  // Samples before this time are passed over: those at or before the last
  // analysed sample (the reader was sent back to decode a scene picture, or
  // an approximate seek landed early) and those inside a skip.
  int m_nextSampleMs = 0;
  bool m_skipPastEnd = false;
  int m_stuckSteps = 0;
  int m_macroblockStep = 1;
  std::int64_t m_histogramSamples = 0;
  bool m_open = false;
  bool m_finished = false;
};
