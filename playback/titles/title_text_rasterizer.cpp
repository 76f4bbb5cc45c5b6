/*
 * Holds the program's shared title rasterizer behind a mutex and turns one line of text into a
 * mask image. The rendering routine works on the rasterizer passed to it: it cuts the text,
 * measures it, sizes a cleared image from the result and draws with the same format and layout. A
 * failure at any step yields null.
 */
#include "playback/titles/title_text_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "imaging/model/image_buffer.h"
#include "platform/win/text.h"

namespace {

std::mutex g_titleRasterizerMutex;
std::shared_ptr<ITitleTextRasterizer> g_titleRasterizer;

// (int) of a measured extent, 0 for values that are not finite or below 0.
int TitleExtent(float value) {
  if (!std::isfinite(value) || value <= 0.0f) return 0;
  // Capped before the cast, as converting a float outside the int range is undefined; the cap also
  // leaves room for the margin added later.
  if (value >= 1.0e9f) return 1000000000;
  return static_cast<int>(value);
}

}  // namespace

void SetTitleTextRasterizer(std::shared_ptr<ITitleTextRasterizer> rasterizer) {
  std::lock_guard<std::mutex> lock(g_titleRasterizerMutex);
  g_titleRasterizer = std::move(rasterizer);
}

std::shared_ptr<ITitleTextRasterizer> GetTitleTextRasterizer() {
  std::lock_guard<std::mutex> lock(g_titleRasterizerMutex);
  // The caller gets a share of its own, so a later replacement cannot destroy a rasterizer still
  // in use.
  return g_titleRasterizer;
}

std::string CutTitleText(const std::string& text, int count) {
  std::size_t pos = 0;
  for (int i = 0; i < count && pos < text.size(); ++i) pos = NextUtf8Char(text, pos);
  return text.substr(0, pos);
}

std::unique_ptr<CImageBuffer> RenderTextLine(ITitleTextRasterizer* rasterizer, const std::string& text,
                                             const TitleTextFormat& format, const TitleLayoutBox* box) {
  if (rasterizer == nullptr) return nullptr;
  const TitleLayoutBox layout = box != nullptr ? *box : TitleLayoutBox{};
  const std::string line = CutTitleText(text, kTitleRenderedCharacters);
  float measuredWidth = 0.0f;
  float measuredHeight = 0.0f;
  if (!rasterizer->MeasureLine(line, format, layout, &measuredWidth, &measuredHeight)) return nullptr;
  // An extent of 100.7 gives a width of 102. The height is raised to at least 1, so an empty
  // measurement still gives a valid image.
  int w = TitleExtent(measuredWidth) + 2;
  int h = TitleExtent(measuredHeight) + ((format.formatFlags & kTitleFormatVertical) != 0 ? 2 : 0);
  w = std::min(w, kTitleMaskMaxWidth);
  h = std::clamp(h, 1, kTitleMaskMaxHeight);
  auto mask = std::make_unique<CImageBuffer>(w, h, 32);
  if (mask->GetBits() == nullptr) return nullptr;
  mask->Clear();
  if (!rasterizer->DrawLine(line, format, layout, *mask)) return nullptr;
  return mask;
}
