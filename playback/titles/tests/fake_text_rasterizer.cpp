/*
 * Replaces real text drawing with solid boxes and reads the results back from frame pixels. A
 * renderer first measures a line through the fake, then has it fill a mask of the resulting size,
 * and the call counters and last arguments record what was asked. The frame helpers supply zeroed
 * images and lock them to find the drawn box, a single pixel or a checksum.
 */
#include "playback/titles/tests/fake_text_rasterizer.h"

#include <algorithm>
#include <cstring>

#include "imaging/model/image_fill.h"
#include "playback/titles/title_renderer.h"

bool CFakeTitleRasterizer::MeasureLine(const std::string& text, const TitleTextFormat& format,
                                       const TitleLayoutBox& /*box*/, float* width, float* height) {
  ++measureCalls;
  lastText = text;
  lastFormat = format;
  // The call is already counted and recorded when it fails, and the two outputs stay unwritten.
  if (m_failing.count(text) != 0) return false;
  const bool vertical = (format.formatFlags & kTitleFormatVertical) != 0;
  const auto it = m_boxes.find(text);
  int w = 0;
  int h = 0;
  if (it != m_boxes.end()) {
    w = it->second.first;
    h = it->second.second;
  } else {
    // Without a set box the width follows the byte count: "Title" at size 30 gives 5 x 15 + 2 = 77
    // by 30.
    w = static_cast<int>(text.size() * static_cast<std::size_t>(format.size / 2)) + 2;
    h = static_cast<int>(format.size);
    if (vertical) std::swap(w, h);
  }
  *width = static_cast<float>(w - 2) + 0.5f;
  *height = static_cast<float>(vertical ? h - 2 : h) + 0.5f;
  return true;
}

bool CFakeTitleRasterizer::DrawLine(const std::string& text, const TitleTextFormat& /*format*/,
                                    const TitleLayoutBox& /*box*/, CImageBuffer& mask) {
  ++drawCalls;
  if (m_failing.count(text) != 0) return false;
  FillImageRect(mask, 0, 0, mask.GetWidth(), mask.GetHeight(), 0x0000FF);
  return true;
}

std::unique_ptr<CTitleRenderer> MakeFakeTitle(const std::shared_ptr<CFakeTitleRasterizer>& fake, int style) {
  auto renderer = std::make_unique<CTitleRenderer>();
  renderer->SetRasterizer(fake);
  renderer->SetStyle(style);
  // White gives every colour byte the same strength, so reading the first byte is enough.
  renderer->SetTextColor(0xFFFFFF);
  return renderer;
}

std::unique_ptr<CImageBuffer> MakeBlackFrame(int w, int h, int bits) {
  auto frame = std::make_unique<CImageBuffer>(w, h, bits);
  frame->Clear();
  return frame;
}

int TitlePixel(CBaseImage& frame, int x, int y) {
  CImageLock lock(frame);
  // A failed lock or a point outside the frame gives -1, distinct from the 0 of an undrawn pixel.
  if (!lock || x < 0 || y < 0 || x >= frame.GetWidth() || y >= frame.GetHeight()) return -1;
  return lock.Bits()[frame.GetPitch() * y + static_cast<std::int64_t>(x) * frame.GetBytesPerPixel()];
}

DrawnBox FindDrawnBox(CBaseImage& frame) {
  DrawnBox box;
  CImageLock lock(frame);
  if (!lock) return box;
  int left = frame.GetWidth(), top = frame.GetHeight(), right = -1, bottom = -1;
  for (int y = 0; y < frame.GetHeight(); ++y) {
    const BYTE* row = lock.Bits() + frame.GetPitch() * y;
    for (int x = 0; x < frame.GetWidth(); ++x) {
      const int v = row[static_cast<std::int64_t>(x) * frame.GetBytesPerPixel()];
      if (v == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      box.peak = std::max(box.peak, v);
    }
  }
  if (right < 0) return box;
  box.x = left;
  box.y = top;
  // Both edges are inclusive: columns 110 to 209 make a width of 100.
  box.w = right - left + 1;
  box.h = bottom - top + 1;
  return box;
}

std::uint32_t FrameCrc(CBaseImage& frame) {
  static std::uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  CImageLock lock(frame);
  if (!lock) return 0;
  // Only pixel bytes are summed, so padding at the end of a row cannot change the result.
  const std::int64_t rowBytes = static_cast<std::int64_t>(frame.GetWidth()) * frame.GetBytesPerPixel();
  for (int y = 0; y < frame.GetHeight(); ++y) {
    const BYTE* row = lock.Bits() + frame.GetPitch() * y;
    for (std::int64_t i = 0; i < rowBytes; ++i) crc = table[(crc ^ row[i]) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}
