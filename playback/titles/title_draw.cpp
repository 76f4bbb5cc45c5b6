/*
 * Places title masks and pictures on a frame using integer geometry. The fly-in, fly-out and
 * centring routines turn the time into a destination column and the range of mask columns in view,
 * then pass both to DrawTitleMaskPart. That function cuts the part to the mask and the frame and
 * ends in DrawTitleMask, which caps the opacity. The fit and scale functions supply the masks,
 * either borrowed from the caller or renderer or owned by the result. Nothing is kept between
 * calls.
 */
#include "playback/titles/title_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_view.h"
#include "imaging/pixels/blit.h"
#include "imaging/pixels/image_blend.h"
#include "playback/effects/pixels/blend_toward.h"
#include "playback/titles/title_renderer.h"

namespace {

int TitleClampInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// The YUV test matters because a YUV frame's bit count does not describe an RGB layout. An RGB
// frame of another depth, such as 16 bits, also gets a 32-bit picture.
int TitlePictureDepth(const CBaseImage& frame) {
  const int bits = frame.GetBitsPerPixel();
  return !frame.IsYuvFormat() && (bits == 24 || bits == 32) ? bits : 32;
}

}  // namespace

int TitlePhase(int d, int standard, int limit, int divisor) {
  // With limit 5000 and divisor 4, a duration of 3000 gives 750, and a duration of 2 gives 0,
  // which is raised to 1. The divisor must not be zero.
  const int c = d <= limit ? d / divisor : standard;
  return std::max(c, 1);
}

std::int64_t TitleFadeIn(std::int64_t t, std::int64_t a, std::int64_t b) {
  // Multiplying before dividing keeps the fraction: t = 50 in the span 0 to 200 gives 16384. The
  // result is negative before a and above 65536 after b, so callers must not take it as already
  // limited.
  return ((t - a) * 65536) / std::max<std::int64_t>(b - a, 1);
}

std::int64_t TitleFadeOut(std::int64_t t, std::int64_t a, std::int64_t b) {
  // Full at a and zero at b: for the span 100 to 200, t = 150 gives -32768 + 65536 = 32768. After
  // b it goes negative, which the drawing functions treat as nothing to draw.
  return ((a - t) * 65536) / std::max<std::int64_t>(b - a, 1) + 65536;
}

int TitleTrunc(double value) {
  // NaN would fail both range tests and reach the cast, which is undefined for it and for values
  // outside the int range.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

void DrawTitleMask(CBaseImage& frame, int x, int y, CBaseImage& mask, DWORD color, std::int64_t opacity) {
  if (opacity <= 0) return;
  // The cap is applied in 64 bits before narrowing, so a ramp far past its end cannot wrap to a
  // wrong opacity.
  DrawAlphaMask(frame, x, y, mask, color, static_cast<int>(std::min<std::int64_t>(opacity, kTitleFull)));
}

void DrawTitleMaskPart(CBaseImage& frame, int x, int y, CBaseImage& mask, int left, int top, int width, int height,
                       DWORD color, std::int64_t opacity) {
  // Bounds of the part inside the mask, with right and bottom exclusive. The sums are 64-bit, so
  // left + width cannot overflow.
  const std::int64_t l = std::max(left, 0);
  const std::int64_t tp = std::max(top, 0);
  const std::int64_t r = std::min<std::int64_t>(static_cast<std::int64_t>(left) + width, mask.GetWidth());
  const std::int64_t b = std::min<std::int64_t>(static_cast<std::int64_t>(top) + height, mask.GetHeight());
  if (r <= l || b <= tp || opacity <= 0) return;
  // Cut what lies right of or below the frame, and left of or above it.
  std::int64_t dx = x + (l - left);
  // Cutting the left or top of the part moves the destination by as much, so the remaining pixels
  // stay in place: left = -10 with x = 5 gives l = 0 and dx = 15.
  std::int64_t dy = y + (tp - top);
  std::int64_t sl = l, st = tp, sr = r, sb = b;
  // A destination of -30 skips 30 more mask columns and starts at frame column 0.
  if (dx < 0) {
    sl -= dx;
    dx = 0;
  }
  if (dy < 0) {
    st -= dy;
    dy = 0;
  }
  // This must follow the cuts above, since it uses the final start and destination. With a frame
  // 100 wide, dx = 80 and sl = 0, at most 20 columns remain; a destination past the edge leaves
  // none.
  sr = std::min<std::int64_t>(sr, sl + (frame.GetWidth() - dx));
  sb = std::min<std::int64_t>(sb, st + (frame.GetHeight() - dy));
  if (sr <= sl || sb <= st) return;
  const RECT rect{static_cast<LONG>(sl), static_cast<LONG>(st), static_cast<LONG>(sr), static_cast<LONG>(sb)};
  CImageView view(mask, &rect);
  DrawTitleMask(frame, static_cast<int>(dx), static_cast<int>(dy), view, color, opacity);
}

TitleMask FitTitleMask(CBaseImage* mask, int wl, int hl) {
  TitleMask fitted;
  if (mask == nullptr || wl < 1 || hl < 1) return fitted;
  const int w = mask->GetWidth();
  const int h = mask->GetHeight();
  if (w <= wl && h <= hl) {
    // The result only borrows the caller's mask here, so that mask must outlive it.
    fitted.image = mask;
    fitted.width = w;
    fitted.height = h;
    return fitted;
  }
  // Each side is limited by itself, so proportions can change: an 800 x 50 mask fitted into 400 x
  // 100 becomes 400 x 50.
  return ScaleTitleMask(mask, std::min(w, wl), std::min(h, hl));
}

TitleMask ScaleTitleMask(CBaseImage* mask, int w, int h) {
  TitleMask scaled;
  if (mask == nullptr || w < 1 || h < 1) return scaled;
  if (mask->GetWidth() == w && mask->GetHeight() == h) {
    scaled.image = mask;
    scaled.width = w;
    scaled.height = h;
    return scaled;
  }
  auto copy = std::make_unique<CImageBuffer>(w, h, 32);
  if (copy->GetBits() == nullptr) return scaled;
  copy->Clear();
  BlitImage(*copy, nullptr, *mask, nullptr);
  // Take the raw pointer before the move empties copy. It stays valid when the TitleMask itself is
  // moved, because the buffer is on the heap.
  scaled.image = copy.get();
  scaled.owned = std::move(copy);
  scaled.width = w;
  scaled.height = h;
  return scaled;
}

TitleMask ScaleTitleLine(CTitleRenderer& renderer, int index, int w, int h) {
  TitleMask scaled;
  scaled.image = renderer.GetScaledLineImage(index, w, h);
  if (scaled.image != nullptr) {
    scaled.width = w;
    scaled.height = h;
  }
  return scaled;
}

TitleMask FitTitleLine(CTitleRenderer& renderer, int index, int wl, int hl) {
  CImageBuffer* line = renderer.GetLineImage(index);
  // Nothing is rendered here: a line whose image has not been made yet gives an empty mask.
  if (line == nullptr || wl < 1 || hl < 1) return {};
  return ScaleTitleLine(renderer, index, std::min(line->GetWidth(), wl), std::min(line->GetHeight(), hl));
}

std::unique_ptr<CImageBuffer> MakeTitlePicture(const CBaseImage& frame, int w, int h, DWORD color) {
  if (w < 1 || h < 1) return nullptr;
  auto picture = std::make_unique<CImageBuffer>(w, h, TitlePictureDepth(frame));
  if (picture->GetBits() == nullptr) return nullptr;
  picture->Clear();
  if (color != 0) FillImageRect(*picture, 0, 0, w, h, color);
  return picture;
}

void BlendTitlePicture(CBaseImage& frame, int x, int y, CBaseImage& picture, std::int64_t progress) {
  if (progress <= 0) return;
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  // The right edge is summed in 64 bits and clamped before it is compared with the frame.
  const int right = std::min<int>(TitleClampInt(static_cast<std::int64_t>(x) + picture.GetWidth()), frame.GetWidth());
  const int bottom =
      std::min<int>(TitleClampInt(static_cast<std::int64_t>(y) + picture.GetHeight()), frame.GetHeight());
  if (right <= left || bottom <= top) return;
  const RECT frameRect{left, top, right, bottom};
  // The same rectangle in picture coordinates, so both views have equal size. With x = -20 and a
  // picture 100 wide, frame columns 0 to 80 meet picture columns 20 to 100.
  const RECT pictureRect{left - x, top - y, right - x, bottom - y};
  CImageView frameView(frame, &frameRect);
  CImageView pictureView(picture, &pictureRect);
  BlendImageToward(&frameView, &pictureView, static_cast<int>(std::min<std::int64_t>(progress, kTitleFull)));
}

void DrawTitleFlyInLeft(CBaseImage& frame, const TitleMask& mask, int y, std::int64_t t, std::int64_t s,
                        std::int64_t c, DWORD color, std::int64_t opacity) {
  if (!mask) return;
  const std::int64_t g = mask.width;
  // The mask's right edge on the frame: 0 at s, and the centred position at s + c. For W = 320, g
  // = 100 and c = 1000, the edge is at 42 after 200, so mask columns 58 to 100 are drawn at column
  // 0; after 500 it is at 105 and the whole mask is drawn at 5.
  const std::int64_t o = (t - s) * (frame.GetWidth() / 2 + g / 2) / std::max<std::int64_t>(c, 1);
  const std::int64_t part = std::min(g, o);
  if (part < 1) return;
  DrawTitleMaskPart(frame, TitleClampInt(std::max<std::int64_t>(o - g, 0)), y, *mask.image,
                    static_cast<int>(g - part), 0, static_cast<int>(part), mask.height, color, opacity);
}

void DrawTitleFlyInRight(CBaseImage& frame, const TitleMask& mask, int y, std::int64_t t, std::int64_t s,
                         std::int64_t c, DWORD color, std::int64_t opacity) {
  if (!mask) return;
  const std::int64_t g = mask.width;
  // Here o is the distance of the mask's left edge from the frame's right edge. With W = 320, g =
  // 100 and c = 1000, after 200 the first 42 mask columns are drawn at 278.
  const std::int64_t o = (t - s) * (frame.GetWidth() / 2 + g / 2) / std::max<std::int64_t>(c, 1);
  const std::int64_t part = std::min(g, o);
  if (part < 1) return;
  DrawTitleMaskPart(frame, TitleClampInt(frame.GetWidth() - o), y, *mask.image, 0, 0, static_cast<int>(part),
                    mask.height, color, opacity);
}

void DrawTitleFlyOutRight(CBaseImage& frame, const TitleMask& mask, int y, std::int64_t t, std::int64_t s,
                          std::int64_t c, DWORD color, std::int64_t opacity) {
  if (!mask) return;
  const std::int64_t g = mask.width;
  const std::int64_t halfW = frame.GetWidth() / 2;
  // The distance moved from the centre. For W = 320 and g = 100, u = 150 puts the mask at 260 with
  // 60 columns left in view; at u = 210 nothing remains.
  const std::int64_t u = (t - s) * (g / 2 + halfW) / std::max<std::int64_t>(c, 1);
  const std::int64_t x = halfW + u - g / 2;
  std::int64_t part = g;
  if (halfW - g / 2 < u) part = g / 2 + halfW - u;
  if (part < 1) return;
  DrawTitleMaskPart(frame, TitleClampInt(x), y, *mask.image, 0, 0, static_cast<int>(std::min(part, g)), mask.height,
                    color, opacity);
}

void DrawTitleFlyOutLeft(CBaseImage& frame, const TitleMask& mask, int y, std::int64_t t, std::int64_t s,
                         std::int64_t c, DWORD color, std::int64_t opacity) {
  if (!mask) return;
  const std::int64_t g = mask.width;
  const std::int64_t halfW = frame.GetWidth() / 2;
  const std::int64_t u = (t - s) * (g / 2 + halfW) / std::max<std::int64_t>(c, 1);
  const std::int64_t x = std::max<std::int64_t>(halfW - g / 2 - u, 0);
  std::int64_t from = 0;
  // Columns that have already passed the left edge. For W = 320 and g = 100, u = 150 gives from =
  // 40, and the remaining 60 columns are drawn at 0.
  if (halfW - g / 2 < u) from = g / 2 + u - halfW;
  if (from >= g) return;
  DrawTitleMaskPart(frame, TitleClampInt(x), y, *mask.image, static_cast<int>(std::max<std::int64_t>(from, 0)), 0,
                    static_cast<int>(g - std::max<std::int64_t>(from, 0)), mask.height, color, opacity);
}

void DrawTitleCentredX(CBaseImage& frame, const TitleMask& mask, int y, DWORD color, std::int64_t opacity) {
  if (!mask) return;
  // A mask wider than the frame gets a negative column, and DrawTitleMaskPart then cuts both
  // sides.
  DrawTitleMaskPart(frame, frame.GetWidth() / 2 - mask.width / 2, y, *mask.image, 0, 0, mask.width, mask.height,
                    color, opacity);
}
