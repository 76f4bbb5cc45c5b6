// Segmented title styles 26 to 29: line 0 alone, then the other lines two
// at a time, each pair in a segment of its own that it enters and leaves.

#include <algorithm>
#include <cstdint>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"
#include "playback/titles/title_draw.h"
#include "playback/titles/title_renderer.h"
#include "playback/titles/title_styles.h"

namespace {

// A black mask of w x h, or empty.
TitleMask SegmentBlock(int w, int h) {
  TitleMask block;
  if (w < 1 || h < 1) return block;
  auto image = std::make_unique<CImageBuffer>(w, h, 32);
  if (image->GetBits() == nullptr) return block;
  image->Clear();
  block.image = image.get();
  block.owned = std::move(image);
  block.width = w;
  block.height = h;
  return block;
}

// The line scaled into the rectangle of the block (nothing when empty).
void ScaleIntoSegmentBlock(TitleMask& block, CBaseImage* line, int left, int top, int right, int bottom) {
  if (!block || line == nullptr || right <= left || bottom <= top) return;
  const RECT rect{left, top, right, bottom};
  BlitImage(*block.image, &rect, *line, nullptr);
}

// Two copies entering from the two edges, meeting in the centre (v the
// distance come), or crossing and leaving (u the distance gone), as the
// mirror fly-in of style 15.
void DrawSegmentMirrorIn(CBaseImage& frame, const TitleMask& m, int y, std::int64_t v, DWORD color,
                         std::int64_t opacity) {
  const std::int64_t W = frame.GetWidth();
  const std::int64_t w = m.width;
  const std::int64_t k = std::min(w, v);
  if (k < 1) return;
  DrawTitleMaskPart(frame, static_cast<int>(v - k), y, *m.image, static_cast<int>(std::max<std::int64_t>(w - v, 0)),
                    0, static_cast<int>(k), m.height, color, opacity);
  DrawTitleMaskPart(frame, static_cast<int>(W - v), y, *m.image, 0, 0, static_cast<int>(k), m.height, color,
                    opacity);
}

void DrawSegmentMirrorOut(CBaseImage& frame, const TitleMask& m, int y, std::int64_t u, DWORD color,
                          std::int64_t opacity) {
  const std::int64_t W = frame.GetWidth();
  const std::int64_t w = m.width;
  const std::int64_t g = w / 2 + W / 2;
  const std::int64_t k = std::min(g - u, w);
  if (k < 1) return;
  DrawTitleMaskPart(frame, static_cast<int>(W / 2 + u - w / 2), y, *m.image, 0, 0, static_cast<int>(k), m.height,
                    color, opacity);
  DrawTitleMaskPart(frame, static_cast<int>(std::max<std::int64_t>(W / 2 - w / 2 - u, 0)), y, *m.image,
                    static_cast<int>(w - k), 0, static_cast<int>(k), m.height, color, opacity);
}

// The times of a segmented title of n lines and duration d at time t: a
// segment lasts D (line 0, then a pair of lines each), s is the segment at
// t and s0 its start; a segment enters during its first P and leaves during
// its last P.
struct SSegmentTiming {
  std::int64_t D = 1;
  std::int64_t s = 0;
  std::int64_t s0 = 0;
  std::int64_t P = 1;
};

SSegmentTiming SegmentTimingAt(int n, int t, int d) {
  SSegmentTiming timing;
  const std::int64_t halfN = n / 2;
  const std::int64_t k = halfN + 1;
  timing.D = std::max<std::int64_t>(d / k, 1);
  timing.s = t / timing.D;
  timing.s0 = timing.s * timing.D;
  std::int64_t P = 1500;
  if (d < halfN * 3000 + 3000) P = d / (2 * halfN + 2);
  timing.P = std::max<std::int64_t>(P, 1);
  return timing;
}

// Segment 0: line 0 alone in the middle, faded in and out; style 26 flies
// it in from both edges and out across.
void DrawFirstSegment(CTitleRenderer& renderer, CBaseImage& frame, int style, int t, const SSegmentTiming& timing,
                      DWORD color) {
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  const std::int64_t D = timing.D;
  const std::int64_t P = timing.P;
  renderer.RenderLineWindow(1, 0, false);
  const TitleMask m = FitTitleLine(renderer, 0, W - W / 5, H - H / 5);
  if (!m) return;
  const int x = W / 2 - m.width / 2;
  const int y = H / 2 - m.height / 2;
  std::int64_t opacity = kTitleFull;
  if (t <= P) {
    opacity = TitleFadeIn(t, 0, P);
  } else if (t >= D - P) {
    opacity = TitleFadeOut(t, D - P, D);
  }
  if (style == 26) {
    const std::int64_t g = m.width / 2 + W / 2;
    if (t <= P) {
      DrawSegmentMirrorIn(frame, m, y, g * t / P, color, opacity);
    } else if (t > D - P) {
      DrawSegmentMirrorOut(frame, m, y, g * (t - (D - P)) / P, color, opacity);
    } else {
      DrawTitleMaskPart(frame, x, y, *m.image, 0, 0, m.width, m.height, color, opacity);
    }
  } else {
    DrawTitleMaskPart(frame, x, y, *m.image, 0, 0, m.width, m.height, color, opacity);
  }
}

// The pair of lines of a later segment: line a (A) and a + 1 (B), either
// may be missing; A is drawn gw x gh, B hb high.
struct SSegmentPair {
  int a = 0;
  CImageBuffer* lineA = nullptr;
  CImageBuffer* lineB = nullptr;
  int gw = 0;
  int gh = 0;
  int hb = 0;
  int limitW = 0;
};

SSegmentPair MeasureSegmentPair(CTitleRenderer& renderer, const CBaseImage& frame, int a) {
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  SSegmentPair pair;
  pair.a = a;
  pair.lineA = renderer.GetLineImage(a);
  pair.lineB = renderer.GetLineImage(a + 1);
  pair.limitW = W - W / 5;
  const int limitH = H - H / 5;
  pair.hb = pair.lineB != nullptr ? std::min(pair.lineB->GetHeight(), limitH * 6 / 11) : 0;
  if (pair.lineA != nullptr) {
    pair.gw = std::min(pair.lineA->GetWidth(), pair.limitW);
    pair.gh = std::min(pair.lineA->GetHeight(), limitH * 5 / 11) / 2;
    if (pair.lineB == nullptr) pair.hb = H < 3 * pair.gh ? H - pair.gh : 2 * pair.gh;
  } else if (pair.lineB != nullptr) {
    pair.gw = std::min(pair.lineB->GetWidth(), pair.limitW);
    pair.gh = limitH * 5 / 22;
  }
  return pair;
}

// Styles 26 and 27: A over B in one block in the middle, faded in and out;
// style 26 flies the block in from both edges and out across.
void DrawSegmentPairBlock(CBaseImage& frame, const SSegmentPair& pair, int style, int t,
                          const SSegmentTiming& timing, DWORD color) {
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  const std::int64_t s0 = timing.s0;
  const std::int64_t P = timing.P;
  const std::int64_t inEnd = s0 + P;
  const std::int64_t outStart = s0 + timing.D - P;
  const std::int64_t end = s0 + timing.D;
  TitleMask block = SegmentBlock(pair.gw, pair.gh + pair.hb);
  if (!block) return;
  ScaleIntoSegmentBlock(block, pair.lineA, pair.gw / 4, 0, 3 * pair.gw / 4, pair.gh);
  ScaleIntoSegmentBlock(block, pair.lineB, 0, pair.gh, pair.gw, pair.gh + pair.hb);
  const int x = W / 2 - block.width / 2;
  const int y = H / 2 - block.height / 2;
  std::int64_t opacity = kTitleFull;
  if (t <= inEnd) {
    opacity = TitleFadeIn(t, s0, inEnd);
  } else if (t >= outStart) {
    opacity = TitleFadeOut(t, outStart, end);
  }
  if (style == 27) {
    DrawTitleMaskPart(frame, x, y, *block.image, 0, 0, block.width, block.height, color, opacity);
    return;
  }
  const std::int64_t g = block.width / 2 + W / 2;
  if (t <= inEnd) {
    DrawSegmentMirrorIn(frame, block, y, g * (t - s0) / P, color, opacity);
  } else if (t > outStart) {
    DrawSegmentMirrorOut(frame, block, y, g * (t - outStart) / P, color, opacity);
  } else {
    DrawTitleMaskPart(frame, x, y, *block.image, 0, 0, block.width, block.height, color, opacity);
  }
}

// Styles 28 and 29: A above the middle row, B below it. Style 28 flies both
// in from opposite sides together and out again; style 29 brings A in,
// then B, and takes B out, then A.
void DrawSegmentPairApart(CTitleRenderer& renderer, CBaseImage& frame, const SSegmentPair& pair, int style, int t,
                          const SSegmentTiming& timing, DWORD color) {
  const int H = frame.GetHeight();
  const std::int64_t s0 = timing.s0;
  const std::int64_t P = timing.P;
  const std::int64_t inEnd = s0 + P;
  const std::int64_t outStart = s0 + timing.D - P;
  const std::int64_t end = s0 + timing.D;
  TitleMask blockA;
  if (pair.lineA != nullptr) {
    blockA = SegmentBlock(pair.gw, pair.gh);
    ScaleIntoSegmentBlock(blockA, pair.lineA, pair.gw / 4, 0, 3 * pair.gw / 4, pair.gh);
  }
  TitleMask blockB;
  if (pair.lineB != nullptr)
    blockB = ScaleTitleLine(renderer, pair.a + 1, std::min(pair.lineB->GetWidth(), pair.limitW), pair.hb);
  const int yA = H / 2 - pair.gh;
  const int yB = H / 2;
  if (style == 28) {
    if (t <= inEnd) {
      const std::int64_t opacity = TitleFadeIn(t, s0, inEnd);
      DrawTitleFlyInLeft(frame, blockA, yA, t, s0, P, color, opacity);
      DrawTitleFlyInRight(frame, blockB, yB, t, s0, P, color, opacity);
    } else if (t >= outStart) {
      const std::int64_t opacity = TitleFadeOut(t, outStart, end);
      DrawTitleFlyOutLeft(frame, blockA, yA, t, outStart, P, color, opacity);
      DrawTitleFlyOutRight(frame, blockB, yB, t, outStart, P, color, opacity);
    } else {
      DrawTitleCentredX(frame, blockA, yA, color, kTitleFull);
      DrawTitleCentredX(frame, blockB, yB, color, kTitleFull);
    }
    return;
  }
  const std::int64_t p2 = std::max<std::int64_t>(P / 2, 1);
  if (t <= s0 + p2) {
    DrawTitleFlyInLeft(frame, blockA, yA, t, s0, p2, color, TitleFadeIn(t, s0, s0 + p2));
  } else if (t <= inEnd) {
    DrawTitleCentredX(frame, blockA, yA, color, kTitleFull);
    DrawTitleFlyInRight(frame, blockB, yB, t, s0 + p2, P - p2, color, TitleFadeIn(t, s0 + p2, inEnd));
  } else if (t < outStart) {
    DrawTitleCentredX(frame, blockA, yA, color, kTitleFull);
    DrawTitleCentredX(frame, blockB, yB, color, kTitleFull);
  } else if (t <= end - p2) {
    DrawTitleCentredX(frame, blockA, yA, color, kTitleFull);
    DrawTitleFlyOutRight(frame, blockB, yB, t, outStart, P - p2, color, TitleFadeOut(t, outStart, end - p2));
  } else {
    DrawTitleFlyOutLeft(frame, blockA, yA, t, end - p2, p2, color, TitleFadeOut(t, end - p2, end));
  }
}

}  // namespace

void DrawTitleSegments(CTitleRenderer& renderer, CBaseImage& frame, int style, int t, int d) {
  if (t <= 0 || t >= d) return;
  const int n = renderer.GetLineCount();
  const SSegmentTiming timing = SegmentTimingAt(n, t, d);
  const DWORD color = renderer.GetTextRgb();
  if (timing.s == 0) {
    DrawFirstSegment(renderer, frame, style, t, timing, color);
    return;
  }
  const std::int64_t first = 2 * timing.s - 1;
  if (first >= n) return;
  const int a = static_cast<int>(first);
  renderer.RenderLineWindow(a, 2, true);
  const SSegmentPair pair = MeasureSegmentPair(renderer, frame, a);
  if (pair.lineA == nullptr && pair.lineB == nullptr) return;
  if (style == 26 || style == 27) {
    DrawSegmentPairBlock(frame, pair, style, t, timing, color);
  } else {
    DrawSegmentPairApart(renderer, frame, pair, style, t, timing, color);
  }
}
