// Two-line title styles 20 to 25: an upper line (line 0) standing on row
// 3H/5 and a lower line (line 1) hanging from row 2H/3, each fading or
// flying in and out in its own phase.

#include <cstdint>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "playback/titles/title_draw.h"
#include "playback/titles/title_renderer.h"
#include "playback/titles/title_styles.h"

namespace {

// How a line moves in one span of its life.
enum class TwoLineMove { kNone, kFadeIn, kFadeOut, kStand, kFlyInLeft, kFlyInRight, kFlyOutRight, kFlyOutLeft };

// One stretch of a line's life, in the same time unit as t. The user of a span counts both ends as
// part of it.
struct TwoLineSpan {
  std::int64_t from;
  std::int64_t to;
  TwoLineMove move;
};

void DrawTwoLineSpan(CBaseImage& frame, const TitleMask& mask, int y, std::int64_t t, const TwoLineSpan& span,
                     DWORD color) {
  // The fades take the start and end of the span, the flights its start and length. Standing needs
  // neither.
  const std::int64_t c = span.to - span.from;
  switch (span.move) {
    case TwoLineMove::kNone: break;
    case TwoLineMove::kStand: DrawTitleCentredX(frame, mask, y, color, kTitleFull); break;
    case TwoLineMove::kFadeIn: DrawTitleCentredX(frame, mask, y, color, TitleFadeIn(t, span.from, span.to)); break;
    case TwoLineMove::kFadeOut: DrawTitleCentredX(frame, mask, y, color, TitleFadeOut(t, span.from, span.to)); break;
    case TwoLineMove::kFlyInLeft: DrawTitleFlyInLeft(frame, mask, y, t, span.from, c, color, kTitleFull); break;
    case TwoLineMove::kFlyInRight: DrawTitleFlyInRight(frame, mask, y, t, span.from, c, color, kTitleFull); break;
    case TwoLineMove::kFlyOutRight: DrawTitleFlyOutRight(frame, mask, y, t, span.from, c, color, kTitleFull); break;
    case TwoLineMove::kFlyOutLeft: DrawTitleFlyOutLeft(frame, mask, y, t, span.from, c, color, kTitleFull); break;
  }
}

// A line's life: it enters over `in`, leaves over `out` and stands between;
// before in.from and after out.to it is not drawn. The entry wins where the
// two spans meet.
void DrawTwoLineLife(CBaseImage& frame, const TitleMask& mask, int y, std::int64_t t, const TwoLineSpan& in,
                     const TwoLineSpan& out, DWORD color) {
  if (!mask || t < in.from || t > out.to) return;
  // The entry includes its last moment, so at t = in.to the line is drawn by the entry move, and
  // standing begins just after it.
  if (t <= in.to) {
    DrawTwoLineSpan(frame, mask, y, t, in, color);
  } else if (t >= out.from) {
    DrawTwoLineSpan(frame, mask, y, t, out, color);
  } else {
    // Only the move matters here; the two times merely fill the span.
    DrawTwoLineSpan(frame, mask, y, t, {in.to, out.from, TwoLineMove::kStand}, color);
  }
}

}  // namespace

void DrawTitleTwoLines(CTitleRenderer& renderer, CBaseImage& frame, int style, int t, int d) {
  // Style 20 goes on at the very ends, where its fades run out by themselves; the other styles
  // draw only strictly between 0 and d.
  if (style != 20 && (t <= 0 || t >= d)) return;
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  // Each line is fitted to the room on its side of the gap. For H = 480 the upper line has 288
  // rows and ends at row 288; the lower one has 160, from row 320 to the bottom.
  const TitleMask upper = FitTitleLine(renderer, 0, 4 * W / 5, 3 * H / 5);
  const TitleMask lower = FitTitleLine(renderer, 1, 4 * W / 5, H - (2 * H) / 3);
  const int upperY = 3 * H / 5 - upper.height;
  const int lowerY = (2 * H) / 3;
  const DWORD color = renderer.GetTextRgb();
  // Every entry and exit below lasts one phase c. The upper line enters in the first phase and the
  // lower one in the second, so the styles differ in their moves and in the order of leaving.
  const std::int64_t c = style == 20 ? TitlePhase(d, 1000, 4000, 4) : TitlePhase(d, 1000, 3000, 3);
  const std::int64_t D = d;
  using M = TwoLineMove;
  switch (style) {
    case 20:
      // The lines leave in reverse order. With c = 1000 and d = 6000 the upper line fades in over
      // 0 to 1000 and the lower over 1000 to 2000; the lower fades out over 4000 to 5000 and the
      // upper over 5000 to 6000.
      DrawTwoLineLife(frame, upper, upperY, t, {0, c, M::kFadeIn}, {D - c, D, M::kFadeOut}, color);
      DrawTwoLineLife(frame, lower, lowerY, t, {c, 2 * c, M::kFadeIn}, {D - 2 * c, D - c, M::kFadeOut}, color);
      break;
    case 21:
      // Here, as in style 22, both lines fade out together in the last phase.
      DrawTwoLineLife(frame, upper, upperY, t, {0, c, M::kFlyInLeft}, {D - c, D, M::kFadeOut}, color);
      DrawTwoLineLife(frame, lower, lowerY, t, {c, 2 * c, M::kFadeIn}, {D - c, D, M::kFadeOut}, color);
      break;
    case 22:
      DrawTwoLineLife(frame, upper, upperY, t, {0, c, M::kFlyInLeft}, {D - c, D, M::kFadeOut}, color);
      DrawTwoLineLife(frame, lower, lowerY, t, {c, 2 * c, M::kFlyInLeft}, {D - c, D, M::kFadeOut}, color);
      break;
    case 23:
      // The lower line leaves one phase before the upper, as in style 20, but both fly out.
      DrawTwoLineLife(frame, upper, upperY, t, {0, c, M::kFadeIn}, {D - c, D, M::kFlyOutRight}, color);
      DrawTwoLineLife(frame, lower, lowerY, t, {c, 2 * c, M::kFadeIn}, {D - 2 * c, D - c, M::kFlyOutRight}, color);
      break;
    case 24:
      // The upper line, first to come, is also first to go; the lower one follows in the last
      // phase.
      DrawTwoLineLife(frame, upper, upperY, t, {0, c, M::kFlyInLeft}, {D - 2 * c, D - c, M::kFlyOutRight}, color);
      DrawTwoLineLife(frame, lower, lowerY, t, {c, 2 * c, M::kFlyInLeft}, {D - c, D, M::kFlyOutRight}, color);
      break;
    case 25:
      // The lines enter and leave by opposite moves, and the lower one goes first.
      DrawTwoLineLife(frame, upper, upperY, t, {0, c, M::kFlyInLeft}, {D - c, D, M::kFlyOutLeft}, color);
      DrawTwoLineLife(frame, lower, lowerY, t, {c, 2 * c, M::kFlyInRight}, {D - 2 * c, D - c, M::kFlyOutRight},
                      color);
      break;
    default: break;
  }
}
