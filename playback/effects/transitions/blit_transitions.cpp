/*
 * Composes frames out of rectangles that together cover the destination, taken from the two
 * pictures either scaled through BlitImage or copied unscaled through CopyRects. Each Apply checks
 * the pictures, turns the clamped progress into pixel distances with ProgressShare, lets CopiedEnd
 * deal with the ends and then lays out its rectangles by variant. Neighbouring rectangles are
 * built from the same edge values, which is what keeps gaps and overlaps out of the frame.
 */
#include "playback/effects/transitions/blit_transitions.h"

#include <cstdint>
#include <initializer_list>

#include "imaging/model/image_copy.h"
#include "imaging/pixels/blit.h"
#include "playback/effects/transitions/transition_frame.h"

namespace {

inline RECT Rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

// The whole source into a destination rectangle.
void BlitWhole(CBaseImage& destination, const RECT& into, CBaseImage& source) {
  // At small progress a rectangle can still be zero pixels wide, and then nothing is drawn.
  if (into.right <= into.left || into.bottom <= into.top) return;
  BlitImage(destination, &into, source, nullptr);
}

// A source rectangle into a destination rectangle.
void BlitPart(CBaseImage& destination, const RECT& into, CBaseImage& source, const RECT& part) {
  // The first source half is empty when the picture is one pixel wide or high, since 1 / 2 is 0.
  if (into.right <= into.left || into.bottom <= into.top || part.right <= part.left || part.bottom <= part.top)
    return;
  BlitImage(destination, &into, source, &part);
}

// A rectangle of the destination copied from the same-sized rectangle of
// `from` (kFrom) or `to` (kTo) whose top left corner is (sourceX, sourceY).
struct RectCopy {
  int which;
  RECT into;
  int sourceX;
  int sourceY;
};

// The same rectangle of a picture.
RectCopy Same(int which, const RECT& rect) { return RectCopy{which, rect, rect.left, rect.top}; }

// Copies each rectangle in turn (an empty one writes nothing).
void CopyRects(CBaseImage& from, CBaseImage& to, CBaseImage& destination, std::initializer_list<RectCopy> copies) {
  ComposeTransitionFrame(from, to, destination, [&](const TransitionFrame& f) {
    for (const RectCopy& c : copies) f.CopyRect(c.into, c.which, c.sourceX, c.sourceY);
  });
}

// The shared end values: `from` at 0, `to` when `done`. True when handled.
bool CopiedEnd(CBaseImage& from, CBaseImage& to, CBaseImage& destination, int p, bool done) {
  if (p == 0) {
    CopyImageData(destination, from);
    return true;
  }
  // The done flag lets a class finish before the progress is full, once its whole-pixel distance
  // has covered the picture.
  if (p >= kFullProgress || done) {
    CopyImageData(destination, to);
    return true;
  }
  return false;
}

}  // namespace

void CStretchTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  const int W = destination->GetWidth();
  const int H = destination->GetHeight();
  const bool across = m_variant == 0 || m_variant == 1;
  // For W 200 and p 0x4000, a is 50: variant 0 squeezes all of `to` into columns 0 to 49 and all
  // of `from` into 50 to 199.
  const int a = ProgressShare(across ? W : H, p, 16);
  if (CopiedEnd(*from, *to, *destination, p, a >= (across ? W : H))) return;
  switch (m_variant) {
    case 0:
      BlitWhole(*destination, Rect(0, 0, a, H), *to);
      BlitWhole(*destination, Rect(a, 0, W, H), *from);
      break;
    case 1:
      BlitWhole(*destination, Rect(W - a, 0, W, H), *to);
      BlitWhole(*destination, Rect(0, 0, W - a, H), *from);
      break;
    case 2:
      BlitWhole(*destination, Rect(0, 0, W, a), *to);
      BlitWhole(*destination, Rect(0, a, W, H), *from);
      break;
    default:
      BlitWhole(*destination, Rect(0, H - a, W, H), *to);
      BlitWhole(*destination, Rect(0, 0, W, H - a), *from);
      break;
  }
}

void CStretchDoorTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  const int W = destination->GetWidth();
  const int H = destination->GetHeight();
  const bool across = m_variant == 0 || m_variant == 1;
  const int covered = ProgressShare(across ? W : H, p, 16);
  // Equality is enough: p is at most 0x10000, so covered cannot pass the size.
  if (CopiedEnd(*from, *to, *destination, p, covered == (across ? W : H))) return;
  switch (m_variant) {
    case 0: {
      // What `from` still holds is split in two, and an odd remainder goes to the middle. W 200
      // with covered 50 gives a 75, so `to` fills 75 to 124; covered 51 gives a 74 and a middle 52
      // wide.
      const int a = (W - covered) / 2;
      BlitPart(*destination, Rect(0, 0, a, H), *from, Rect(0, 0, W / 2, H));
      BlitWhole(*destination, Rect(a, 0, W - a, H), *to);
      BlitPart(*destination, Rect(W - a, 0, W, H), *from, Rect(W / 2, 0, W, H));
      break;
    }
    case 1: {
      // Here covered belongs to the outer halves: 50 gives each half of `to` 25 columns and leaves
      // 25 to 174 to `from`.
      const int a = covered;
      BlitPart(*destination, Rect(0, 0, a / 2, H), *to, Rect(0, 0, W / 2, H));
      BlitWhole(*destination, Rect(a / 2, 0, W - a / 2, H), *from);
      BlitPart(*destination, Rect(W - a / 2, 0, W, H), *to, Rect(W / 2, 0, W, H));
      break;
    }
    case 2: {
      const int a = (H - covered) / 2;
      BlitPart(*destination, Rect(0, 0, W, a), *from, Rect(0, 0, W, H / 2));
      BlitWhole(*destination, Rect(0, a, W, H - a), *to);
      BlitPart(*destination, Rect(0, H - a, W, H), *from, Rect(0, H / 2, W, H));
      break;
    }
    default: {
      const int a = covered;
      BlitPart(*destination, Rect(0, 0, W, a / 2), *to, Rect(0, 0, W, H / 2));
      BlitWhole(*destination, Rect(0, a / 2, W, H - a / 2), *from);
      BlitPart(*destination, Rect(0, H - a / 2, W, H), *to, Rect(0, H / 2, W, H));
      break;
    }
  }
}

void CDiagonalTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  const int W = destination->GetWidth();
  const int H = destination->GetHeight();
  const int x = ProgressShare(W, p, 16);
  const int y = ProgressShare(H, p, 16);
  // Both directions must have arrived, since either one alone still leaves `from` visible.
  if (CopiedEnd(*from, *to, *destination, p, x >= W && y >= H)) return;
  switch (m_variant) {
    case 0:
      BlitWhole(*destination, Rect(0, H - y, x, H), *to);
      // `from` fills an L around the scaled part: the full-width band first, then the piece beside
      // it. W 200 and H 100 at p 0x8000 put `to` in columns 0 to 99 of rows 50 to 99.
      CopyRects(*from, *to, *destination, {Same(kFrom, Rect(0, 0, W, H - y)), Same(kFrom, Rect(x, H - y, W, H))});
      break;
    case 1:
      BlitWhole(*destination, Rect(W - x, H - y, W, H), *to);
      CopyRects(*from, *to, *destination,
                {Same(kFrom, Rect(0, 0, W, H - y)), Same(kFrom, Rect(0, H - y, W - x, H))});
      break;
    case 2:
      BlitWhole(*destination, Rect(0, 0, x, y), *to);
      CopyRects(*from, *to, *destination, {Same(kFrom, Rect(0, y, W, H)), Same(kFrom, Rect(x, 0, W, y))});
      break;
    default:
      BlitWhole(*destination, Rect(W - x, 0, W, y), *to);
      CopyRects(*from, *to, *destination, {Same(kFrom, Rect(0, y, W, H)), Same(kFrom, Rect(0, 0, W - x, y))});
      break;
  }
}

void CLensTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  const int W = destination->GetWidth();
  const int H = destination->GetHeight();
  // The shift of 17 halves the distance, as a quarter travels only to the centre; moveX therefore
  // never exceeds W / 2 and d never drops below 0.
  const int moveX = ProgressShare(W, p, 17);
  const int moveY = ProgressShare(H, p, 17);
  if (CopiedEnd(*from, *to, *destination, p, moveX >= W / 2 && moveY >= H / 2)) return;
  // Lens in moves the quarters of `from` inward over `to`; lens out moves
  // the quarters of `to` out of the centre inside a frame of `from`.
  const int quarters = m_variant == 0 ? kFrom : kTo;
  const int frame = m_variant == 0 ? kTo : kFrom;
  const int d = m_variant == 0 ? moveX : (W >> 1) - moveX;
  const int e = m_variant == 0 ? moveY : (H >> 1) - moveY;
  // Each quarter is shifted by d and e and cropped at the centre lines: W 200 and d 50 put source
  // columns 0 to 49 at 50 to 99, and 150 to 199 at 100 to 149. The side strips of the frame cover
  // only the rows between the top and bottom strips, so no pixel is written twice.
  CopyRects(*from, *to, *destination,
            {RectCopy{quarters, Rect(d, e, W / 2, H / 2), 0, 0},
             RectCopy{quarters, Rect(W / 2, e, W - d, H / 2), W / 2 + d, 0},
             RectCopy{quarters, Rect(d, H / 2, W / 2, H - e), 0, H / 2 + e},
             RectCopy{quarters, Rect(W / 2, H / 2, W - d, H - e), W / 2 + d, H / 2 + e},
             Same(frame, Rect(0, 0, W, e)), Same(frame, Rect(0, H - e, W, H)), Same(frame, Rect(0, e, d, H - e)),
             Same(frame, Rect(W - d, e, W, H - e))});
}

void CLensSplitTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  const int W = destination->GetWidth();
  const int H = destination->GetHeight();
  const bool across = m_variant == 0 || m_variant == 1;
  const int a = ProgressShare(across ? W : H, p, 17);
  // An odd size needs the early end. W 5 reaches a 2 from p 52429 on, and variant 0 would then
  // still leave column 4 to `from`.
  if (CopiedEnd(*from, *to, *destination, p, a >= (across ? W / 2 : H / 2))) return;
  switch (m_variant) {
    case 0:
      // `from` stays in place while the halves of `to` slide out from the centre line, outer edges
      // first: W 200 with a 50 shows `to` columns 0 to 49 at 50 to 99, and 150 to 199 at 100 to
      // 149.
      CopyRects(*from, *to, *destination,
                {Same(kFrom, Rect(0, 0, W / 2 - a, H)), RectCopy{kTo, Rect(W / 2 - a, 0, W / 2, H), 0, 0},
                 RectCopy{kTo, Rect(W / 2, 0, W / 2 + a, H), W - a, 0}, Same(kFrom, Rect(W / 2 + a, 0, W, H))});
      break;
    case 1:
      // The reverse: `to` is uncovered in place at both sides while the halves of `from` move
      // inward by a and are cropped at the centre.
      CopyRects(*from, *to, *destination,
                {Same(kTo, Rect(0, 0, a, H)), RectCopy{kFrom, Rect(a, 0, W / 2, H), 0, 0},
                 RectCopy{kFrom, Rect(W / 2, 0, W - a, H), W / 2 + a, 0}, Same(kTo, Rect(W - a, 0, W, H))});
      break;
    case 2:
      CopyRects(*from, *to, *destination,
                {Same(kFrom, Rect(0, 0, W, H / 2 - a)), RectCopy{kTo, Rect(0, H / 2 - a, W, H / 2), 0, 0},
                 RectCopy{kTo, Rect(0, H / 2, W, H / 2 + a), 0, H - a}, Same(kFrom, Rect(0, H / 2 + a, W, H))});
      break;
    default:
      CopyRects(*from, *to, *destination,
                {Same(kTo, Rect(0, 0, W, a)), RectCopy{kFrom, Rect(0, a, W, H / 2), 0, 0},
                 RectCopy{kFrom, Rect(0, H / 2, W, H - a), 0, H / 2 + a}, Same(kTo, Rect(0, H - a, W, H))});
      break;
  }
}
