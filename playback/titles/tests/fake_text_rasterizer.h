#pragma once
// Test support for the titles: a text engine whose masks are solid boxes of
// chosen sizes (so geometry tests do not depend on fonts), black frames,
// and reading back the drawn box and its strength from a frame's pixels.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "imaging/model/image_buffer.h"
#include "playback/titles/title_text_rasterizer.h"

class CTitleRenderer;

class CFakeTitleRasterizer : public ITitleTextRasterizer {
 public:
  // The mask of `text` is exactly w x h (for any format).
  void SetBox(const std::string& text, int w, int h) { m_boxes[text] = {w, h}; }
  // Measuring `text` fails.
  void SetFailing(const std::string& text) { m_failing[text] = true; }

  bool MeasureLine(const std::string& text, const TitleTextFormat& format, const TitleLayoutBox& box, float* width,
                   float* height) override;
  bool DrawLine(const std::string& text, const TitleTextFormat& format, const TitleLayoutBox& box,
                CImageBuffer& mask) override;

  int measureCalls = 0;
  int drawCalls = 0;
  std::string lastText;
  TitleTextFormat lastFormat;

 private:
  std::map<std::string, std::pair<int, int>> m_boxes;
  std::map<std::string, bool> m_failing;
};

// A renderer drawing through the fake engine, with white text.
std::unique_ptr<CTitleRenderer> MakeFakeTitle(const std::shared_ptr<CFakeTitleRasterizer>& fake, int style);

// A black frame of the depth.
std::unique_ptr<CImageBuffer> MakeBlackFrame(int w, int h, int bits = 32);

// The box of pixels whose first byte is not 0 (x, y, w, h; w = 0 when none)
// and the largest first byte in it.
struct DrawnBox {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int peak = 0;
};
DrawnBox FindDrawnBox(CBaseImage& frame);
// The first byte of a pixel.
int TitlePixel(CBaseImage& frame, int x, int y);

// CRC-32 (IEEE) of the frame's rows.
std::uint32_t FrameCrc(CBaseImage& frame);
