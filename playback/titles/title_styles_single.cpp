// Static and single-line title styles: 0 to 11 and 13 to 17 (12 is drawn
// with the cards), the boxed logo 35 and the caption 7, which also serves
// every style number of 36 or more.

#include <algorithm>
#include <cstdint>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "playback/titles/title_draw.h"
#include "playback/titles/title_renderer.h"
#include "playback/titles/title_styles.h"

namespace {

// Line 0 fitted into the frame. Line 0 is rendered here when it has no
// image yet: style numbers of 36 or more come through the caption routine
// without the renderer's rendering pass.
TitleMask SingleLineFitted(CTitleRenderer& renderer, const CBaseImage& frame) {
  renderer.RenderFirstLine();
  return FitTitleLine(renderer, 0, frame.GetWidth(), frame.GetHeight());
}

// An empty mask draws nothing, so callers can hand on the result of a fit or a scale without
// testing it first.
void DrawSingleAt(CTitleRenderer& renderer, CBaseImage& frame, const TitleMask& mask, int x, int y,
                  std::int64_t opacity) {
  if (!mask) return;
  DrawTitleMaskPart(frame, x, y, *mask.image, 0, 0, mask.width, mask.height, renderer.GetTextRgb(), opacity);
}

// The rising and falling ramps of the styles that fade in over [0, c] and
// out over [d - c, d].
std::int64_t SingleFadeInOut(std::int64_t t, std::int64_t c, std::int64_t d) {
  // The rise is tested first, so a moment that lies in both ramps counts as fading in. With c =
  // 1500 and d = 6000 the title rises up to 1500, is full between, and falls from 4500 on.
  if (t <= c) return TitleFadeIn(t, 0, c);
  if (t >= d - c) return TitleFadeOut(t, d - c, d);
  return kTitleFull;
}

// P = trunc(t / d x 65536): how far a running title has come.
std::int64_t SingleRunProgress(int t, int d) {
  // A duration of 0 or less cannot be divided by: any time after 0 then counts as finished and the
  // rest as not yet started. Otherwise t = 1500 of d = 6000 gives 16384, a quarter of 0x10000.
  if (d <= 0) return t > 0 ? 0x10000 : 0;
  return TitleTrunc(static_cast<double>(t) / d * 65536.0);
}

// The visible part of a running line (styles 9 and 16) at progress P,
// drawn at row y.
void DrawSingleRunningPart(CTitleRenderer& renderer, CBaseImage& frame, const TitleMask& mask, std::int64_t p,
                           int y) {
  const std::int64_t W = frame.GetWidth();
  const std::int64_t w = mask.width;
  // The line travels W + w columns in all, from just outside the right edge until its last column
  // has left on the left. For W = 640, w = 200 and P = 0x8000, a is 420, so the whole line stands
  // at x = 220.
  const std::int64_t a = (p * (W + w)) >> 16;
  std::int64_t from = 0;
  std::int64_t to = std::min(a, w);
  // Beyond W the line's start has left the frame, so its first a - W columns are skipped and x
  // stays 0. With W = 640, w = 200 and a = 700, columns 60 to 200 are drawn.
  if (a > W) {
    from = a - W;
    to = w;
  }
  // A line wider than the frame shows at most W columns at once: W = 640, w = 1000 and a = 900
  // give columns 260 to 900.
  to = std::min(to, from + W);
  if (to <= from) return;
  const std::int64_t x = std::max<std::int64_t>(W - a, 0);
  DrawTitleMaskPart(frame, static_cast<int>(x), y, *mask.image, static_cast<int>(from), 0,
                    static_cast<int>(to - from), mask.height, renderer.GetTextRgb(), kTitleFull);
}

// Line 0 with a height above the frame's scaled to the frame's height.
TitleMask SingleRunningMask(CTitleRenderer& renderer, const CBaseImage& frame) {
  CImageBuffer* line = renderer.RenderFirstLine();
  if (line == nullptr) return {};
  // Only the height is limited. The width is passed on unchanged, since a running line may be
  // longer than the frame.
  return ScaleTitleLine(renderer, 0, line->GetWidth(), std::min(line->GetHeight(), frame.GetHeight()));
}

}  // namespace

void DrawTitleVerticalLeft(CTitleRenderer& renderer, CBaseImage& frame) {
  const TitleMask m = SingleLineFitted(renderer, frame);
  DrawSingleAt(renderer, frame, m, 0, frame.GetHeight() - m.height, kTitleFull);
}

void DrawTitlePoetry(CTitleRenderer& renderer, CBaseImage& frame, int variant) {
  const TitleMask m = SingleLineFitted(renderer, frame);
  // Variant 0 stands in the top left corner, every other variant in the top right.
  DrawSingleAt(renderer, frame, m, variant == 0 ? 0 : frame.GetWidth() - m.width, 0, kTitleFull);
}

void DrawTitleLogo(CTitleRenderer& renderer, CBaseImage& frame, int variant, bool timed, int t, int d) {
  const TitleMask m = SingleLineFitted(renderer, frame);
  if (!m) return;
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  // Variants 0 to 3 go clockwise round the corners from the top left; any other number falls back
  // to the top left.
  const int x = variant == 1 || variant == 2 ? W - m.width : 0;
  const int y = variant == 2 || variant == 3 ? H - m.height : 0;
  if (!timed) {
    DrawSingleAt(renderer, frame, m, x, y, kTitleFull);
    return;
  }
  // The boxed logo: the line on a box of the back colour, the frame's
  // corner blended toward it, in to full at the middle and out again.
  auto box = MakeTitlePicture(frame, m.width, m.height, renderer.GetBackRgb());
  if (!box) return;
  // The text goes into the box at full strength, because the blend below applies the fade to box
  // and text together.
  DrawTitleMask(*box, 0, 0, *m.image, renderer.GetTextRgb(), kTitleFull);
  std::int64_t progress = 0x8000;
  if (d != 0) {
    // The product is formed in 64 bits, as t x 0x20000 passes the int range from t = 16384 on.
    // With d = 4000, t = 1000 gives 0x8000, t = 2000 gives 0x10000 and t = 3000 is mirrored back
    // to 0x8000. A duration of 0 skips the division and keeps the half blend.
    const std::int64_t rise = static_cast<std::int64_t>(t) * 0x20000 / d;
    progress = t <= d / 2 ? rise : 0x20000 - rise;
  }
  BlendTitlePicture(frame, x, y, *box, progress);
}

void DrawTitleCaption(CTitleRenderer& renderer, CBaseImage& frame) {
  const TitleMask m = SingleLineFitted(renderer, frame);
  DrawSingleAt(renderer, frame, m, frame.GetWidth() / 2 - m.width / 2, 0, kTitleFull);
}

void DrawTitleStaticBottom(CTitleRenderer& renderer, CBaseImage& frame) {
  CImageBuffer* line = renderer.RenderFirstLine();
  const TitleMask m = SingleLineFitted(renderer, frame);
  if (!m) return;
  // The place comes from the line's own size, also when it was fitted.
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  const int w = line->GetWidth();
  const int h = line->GetHeight();
  // A twentieth of the frame height stays free below the line: H = 480 and h = 40 give row 416.
  // When that would start above the frame the gap is dropped, so h = 470 gives row 10, and a line
  // taller than the frame starts at row 0.
  int y = H - H / 20 - h;
  if (y < 0) y = std::max(H - h, 0);
  DrawSingleAt(renderer, frame, m, std::max(W / 2 - w / 2, 0), y, kTitleFull);
}

void DrawTitleNewsBanner(CTitleRenderer& renderer, CBaseImage& frame) {
  const TitleMask m = SingleLineFitted(renderer, frame);
  if (!m) return;
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  // The band covers about two thirds of the width, 427 of 640 columns, and is at most a twelfth of
  // the frame high.
  const int bw = W - W / 3;
  const int bh = std::min(H / 12, m.height);
  int y = H - H / 20 - m.height;
  if (y < H / 2) y = H - bh / 4 - bh;
  FillImageRect(frame, 0, y, bw, bh, renderer.GetBackRgb());
  // A line that fits is set against the band's right end at its own size; one too wide or too high
  // is scaled to the band's exact size.
  if (m.width <= bw && m.height <= bh) {
    DrawSingleAt(renderer, frame, m, bw - m.width, y, kTitleFull);
  } else {
    const TitleMask banded = ScaleTitleMask(m.image, bw, bh);
    DrawSingleAt(renderer, frame, banded, 0, y, kTitleFull);
  }
}

void DrawTitleRunning(CTitleRenderer& renderer, CBaseImage& frame, int t, int d, bool banner) {
  const TitleMask m = SingleRunningMask(renderer, frame);
  if (!m) return;
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  const int y = std::max(H - H / 20 - m.height, 0);
  // The band is filled before the progress test, so it is also there at the start and end, when
  // the text is outside the frame.
  if (banner) FillImageRect(frame, 0, y, W, m.height, renderer.GetBackRgb());
  const std::int64_t p = SingleRunProgress(t, d);
  if (p <= 0 || p >= 0x10000) return;
  DrawSingleRunningPart(renderer, frame, m, p, y);
}

void DrawTitleRollLeft(CTitleRenderer& renderer, CBaseImage& frame, int t, int d) {
  const TitleMask m = SingleRunningMask(renderer, frame);
  if (!m) return;
  const std::int64_t p = SingleRunProgress(t, d);
  if (p < 1 || p > 0xFFFF) return;
  DrawSingleRunningPart(renderer, frame, m, p, frame.GetHeight() / 2 - m.height / 2);
}

void DrawTitleFlyDiagonal(CTitleRenderer& renderer, CBaseImage& frame, int t, int d) {
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  const TitleMask m = FitTitleLine(renderer, 0, W - W / 5, H - H / 5);
  if (!m) return;
  const std::int64_t c = TitlePhase(d, 1500, 3000, 2);
  const std::int64_t w = m.width;
  const std::int64_t h = m.height;
  // g and l are the columns and rows between the line touching a frame corner from outside and
  // standing centred. W = 640 and w = 200 give g = 420.
  const std::int64_t g = w / 2 + W / 2;
  const std::int64_t l = h / 2 + H / 2;
  // Rows per column of the flight; deriving the vertical way from the horizontal one keeps the
  // path straight and ends both together.
  const double q = g > 0 ? static_cast<double>(l) / static_cast<double>(g) : 0.0;
  const DWORD color = renderer.GetTextRgb();
  if (t <= c) {
    const std::int64_t A = TitleTrunc(static_cast<double>(g) * t / static_cast<double>(c));
    const std::int64_t D = TitleTrunc(q * static_cast<double>(A));
    // (A, D) is the line's lower right corner, so at first only its lower right part lies inside
    // the frame. At A = g = 420 with w = 200 the left edge is at 220, the centred place, and the
    // standing span takes over without a jump.
    const std::int64_t pw = std::min(w, A);
    const std::int64_t ph = std::min(h, D);
    if (pw < 1 || ph < 1) return;
    DrawTitleMaskPart(frame, static_cast<int>(A - pw), static_cast<int>(D - ph), *m.image,
                      static_cast<int>(w - pw), static_cast<int>(h - ph), static_cast<int>(pw),
                      static_cast<int>(ph), color, TitleFadeIn(t, 0, c));
  } else if (t <= d - c) {
    DrawTitleMaskPart(frame, W / 2 - m.width / 2, H / 2 - m.height / 2, *m.image, 0, 0, m.width, m.height, color,
                      kTitleFull);
  } else {
    const std::int64_t B = TitleTrunc(static_cast<double>(g) * (t - (d - c)) / static_cast<double>(c));
    const std::int64_t C = TitleTrunc(static_cast<double>(B) * q);
    // On the way out the line's right and lower parts leave first, so its upper left part is kept.
    // g - B is the room left between the line's left edge and the frame's right edge.
    const std::int64_t pw = std::min(g - B, w);
    const std::int64_t ph = std::min(l - C, h);
    if (pw < 1 || ph < 1) return;
    DrawTitleMaskPart(frame, static_cast<int>(B + W / 2 - w / 2), static_cast<int>(C + H / 2 - h / 2), *m.image, 0,
                      0, static_cast<int>(pw), static_cast<int>(ph), color, TitleFadeOut(t, d - c, d));
  }
}

void DrawTitleZoomIn(CTitleRenderer& renderer, CBaseImage& frame, int t, int d, bool flyUp) {
  CImageBuffer* line = renderer.RenderFirstLine();
  if (line == nullptr) return;
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  const std::int64_t c = TitlePhase(d, 1500, 3000, 2);
  const int w0 = std::min(line->GetWidth(), W);
  const int h0 = std::min(line->GetHeight(), H);
  // The size is the divisor of the ratio below, so an empty line or frame has to end here.
  if (w0 < 1 || h0 < 1) return;
  int width = w0;
  int height = h0;
  int y = H / 2 - h0 / 2;
  std::int64_t opacity = kTitleFull;
  if (t <= c) {
    // The width grows evenly with time and the height follows from the ratio. A 300 x 60 line at t
    // = 750 of c = 1500 is 150 x 30.
    const std::int64_t z = static_cast<std::int64_t>(t) * w0 / c;
    width = static_cast<int>(std::clamp<std::int64_t>(z, -1, w0));
    height = TitleTrunc(static_cast<double>(h0) / w0 * static_cast<double>(width));
    if (width < 1 || height < 1) return;
    if (flyUp) {
      // The top row moves from H at t = 0 to the centred row at t = c, at full opacity. H = 480
      // and a centred row of 210 give 345 half way.
      y = static_cast<int>(H - (H - static_cast<std::int64_t>(y)) * t / c);
    } else {
      opacity = TitleFadeIn(t, 0, c);
      y = H / 2 - height / 2;
    }
  } else if (t >= d - c) {
    opacity = TitleFadeOut(t, d - c, d);
  }
  if (opacity <= 0) return;
  const TitleMask m = ScaleTitleMask(line, width, height);
  DrawSingleAt(renderer, frame, m, W / 2 - width / 2, y, opacity);
}

void DrawTitleMirrorFlyIn(CTitleRenderer& renderer, CBaseImage& frame, int t, int d) {
  if (t <= 0) return;
  const TitleMask m = SingleLineFitted(renderer, frame);
  if (!m) return;
  const std::int64_t W = frame.GetWidth();
  const std::int64_t c = TitlePhase(d, 1500, 3000, 2);
  const std::int64_t w = m.width;
  const std::int64_t g = w / 2 + W / 2;
  const int y = frame.GetHeight() / 2 - m.height / 2;
  const DWORD color = renderer.GetTextRgb();
  if (t <= c) {
    // Two copies come in from opposite sides: l is the right edge of the left copy, W - l the left
    // edge of the right one. With W = 640, w = 200 and l = g = 420 both start at 220 and cover
    // each other.
    const std::int64_t l = TitleTrunc(static_cast<double>(t) / static_cast<double>(c) * static_cast<double>(g));
    const std::int64_t k = std::min(w, l);
    if (k < 1) return;
    const std::int64_t opacity = TitleFadeIn(t, 0, c);
    DrawTitleMaskPart(frame, static_cast<int>(l - k), y, *m.image, static_cast<int>(std::max<std::int64_t>(w - l, 0)),
                      0, static_cast<int>(k), m.height, color, opacity);
    DrawTitleMaskPart(frame, static_cast<int>(W - l), y, *m.image, 0, 0, static_cast<int>(k), m.height, color,
                      opacity);
  } else if (t <= d - c) {
    DrawSingleAt(renderer, frame, m, static_cast<int>(W / 2 - w / 2), y, kTitleFull);
  } else {
    const std::int64_t mm = TitleTrunc(static_cast<double>(g) * (t - (d - c)) / static_cast<double>(c));
    // The copies part again, mm columns each way, and k columns of each remain visible. With g =
    // 420, w = 200 and mm = 300, k is 120: the right copy shows its first 120 columns at 520, the
    // left copy its last 120 at 0.
    const std::int64_t k = std::min(g - mm, w);
    if (k < 1) return;
    const std::int64_t opacity = TitleFadeOut(t, d - c, d);
    DrawTitleMaskPart(frame, static_cast<int>(W / 2 + mm - w / 2), y, *m.image, 0, 0, static_cast<int>(k), m.height,
                      color, opacity);
    DrawTitleMaskPart(frame, static_cast<int>(std::max<std::int64_t>(W / 2 - w / 2 - mm, 0)), y, *m.image,
                      static_cast<int>(w - k), 0, static_cast<int>(k), m.height, color, opacity);
  }
}

void DrawTitleFade(CTitleRenderer& renderer, CBaseImage& frame, int t, int d) {
  const TitleMask m = SingleLineFitted(renderer, frame);
  if (!m) return;
  const std::int64_t c = TitlePhase(d, 1500, 3000, 2);
  DrawSingleAt(renderer, frame, m, frame.GetWidth() / 2 - m.width / 2, frame.GetHeight() / 2 - m.height / 2,
               SingleFadeInOut(t, c, d));
}
