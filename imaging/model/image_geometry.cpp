/*
 * Works out where a picture lands when it is fitted into a box or made to cover it, and which
 * halving, quartering or eighth reduction suits a target box. Inputs below 1 count as 1, so no
 * division is by zero. Aspect ratios are compared by cross-multiplying in 64 bits, and results are
 * clamped when written back as LONG.
 */
#include "imaging/model/image_geometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

using I64 = std::int64_t;

I64 AtLeastOne(LONG v) { return v < 1 ? 1 : v; }

LONG ToLong(I64 v) {
  constexpr I64 kMax = std::numeric_limits<LONG>::max();
  constexpr I64 kMin = std::numeric_limits<LONG>::min();
  return static_cast<LONG>(std::clamp(v, kMin, kMax));
}

struct Size64 {
  I64 w;
  I64 h;
};

// The picture's size scaled to fit the box (up or down), rounded to nearest.
Size64 FitInto(I64 w, I64 h, I64 boxW, I64 boxH) {
  // 400 x 300 into 200 x 200 compares 80,000 with 60,000: the width is the limit, and the height
  // is (60,000 + 200) / 400 = 150.
  if (h * boxW == w * boxH) return {boxW, boxH};
  if (w * boxH < h * boxW) return {(w * boxH + h / 2) / h, boxH};
  return {boxW, (h * boxW + w / 2) / w};
}

// The picture's size scaled to cover the box, rounded to nearest.
Size64 CoverInto(I64 w, I64 h, I64 boxW, I64 boxH) {
  // The opposite side is matched here: 400 x 300 over 200 x 200 gives (80,000 + 150) / 300 = 267
  // by 200.
  if (h * boxW == w * boxH) return {boxW, boxH};
  if (w * boxH < h * boxW) return {boxW, (h * boxW + w / 2) / w};
  return {(w * boxH + h / 2) / h, boxH};
}

void CentreOnBox(Size64 size, I64 boxW, I64 boxH, RECT* rect) {
  // A covering size makes this negative, and the shift rounds down: (200 - 267) >> 1 is -34, where
  // dividing would give -33.
  const I64 left = (boxW - size.w) >> 1;
  const I64 top = (boxH - size.h) >> 1;
  rect->left = ToLong(left);
  rect->top = ToLong(top);
  rect->right = ToLong(left + size.w);
  rect->bottom = ToLong(top + size.h);
}

}  // namespace

LONG FitSizeCentered(LONG w, LONG h, LONG boxW, LONG boxH, RECT* rect) {
  const I64 pw = AtLeastOne(w), ph = AtLeastOne(h);
  const I64 bw = AtLeastOne(boxW), bh = AtLeastOne(boxH);
  Size64 size{pw, ph};
  // Only a picture larger than the box on some side is scaled; a smaller one is centred at its own
  // size. FitSizeScaled has no such test and enlarges too.
  if (bw < pw || bh < ph) size = FitInto(pw, ph, bw, bh);
  // Rounding can reach 0: 1000 x 1 in a 100 x 100 box gives a height of 600 / 1000 = 0.
  size.w = std::max<I64>(size.w, 1);
  size.h = std::max<I64>(size.h, 1);
  RECT r;
  CentreOnBox(size, bw, bh, &r);
  if (rect) *rect = r;
  return r.right;
}

POINT FitSizeScaled(LONG w, LONG h, LONG boxW, LONG boxH, RECT* rect) {
  const I64 bw = AtLeastOne(boxW), bh = AtLeastOne(boxH);
  Size64 size = FitInto(AtLeastOne(w), AtLeastOne(h), bw, bh);
  size.w = std::max<I64>(size.w, 1);
  size.h = std::max<I64>(size.h, 1);
  RECT r;
  CentreOnBox(size, bw, bh, &r);
  if (rect) *rect = r;
  return POINT{r.right, r.bottom};
}

void CoverSizeCropped(LONG w, LONG h, LONG boxW, LONG boxH, RECT* rect, RECT* crop) {
  const I64 pw = AtLeastOne(w), ph = AtLeastOne(h);
  const I64 bw = AtLeastOne(boxW), bh = AtLeastOne(boxH);
  Size64 size = CoverInto(pw, ph, bw, bh);
  size.w = std::max<I64>(size.w, 1);
  size.h = std::max<I64>(size.h, 1);
  RECT r;
  CentreOnBox(size, bw, bh, &r);
  if (rect) *rect = r;
  if (crop) {
    // The visible part in picture pixels: for 400 x 300 over 200 x 200 the width is 80,000 / 267 =
    // 299, running from 50 to 349.
    const I64 cw = pw * bw / size.w;
    const I64 ch = ph * bh / size.h;
    const I64 left = (pw - cw) >> 1;
    const I64 top = (ph - ch) >> 1;
    crop->left = ToLong(left);
    crop->top = ToLong(top);
    crop->right = ToLong(left + cw);
    crop->bottom = ToLong(top + ch);
  }
}

// The box is both input and output, and a null side counts as 1. The result is a shift count from
// 0 to 3, not the divisor.
int ChooseScaleDenominator(LONG w, LONG h, LONG* boxW, LONG* boxH) {
  const I64 pw = AtLeastOne(w), ph = AtLeastOne(h);
  I64 bw = AtLeastOne(boxW ? *boxW : 1);
  I64 bh = AtLeastOne(boxH ? *boxH : 1);

  if (bw < pw || bh < ph) {
    // Reduce the box side that is too long for the picture's aspect.
    if (pw * bh != ph * bw) {
      if (pw * bh < ph * bw) {
        bw = (pw * bh + ph / 2) / ph;
      } else {
        bh = (ph * bw + pw / 2) / pw;
      }
    }
  } else {
    bw = pw;
    bh = ph;
  }

  int index = 0;
  // The strongest reduction is tried first, and both sides must allow it. 4000 x 3000 for 600 x
  // 600 first narrows the box to 600 x 450; 8 fails, 4 passes, giving 1000 x 750 and index 2.
  if (pw >= 8 * bw && ph >= 8 * bh) {
    // Rounded up, so a partial block still counts: 4001 gives 501.
    bw = (pw + 7) >> 3;
    bh = (ph + 7) >> 3;
    index = 3;
  } else if (pw >= 4 * bw && ph >= 4 * bh) {
    bw = (pw + 3) >> 2;
    bh = (ph + 3) >> 2;
    index = 2;
  } else if (pw >= 2 * bw && ph >= 2 * bh) {
    bw = (pw + 1) >> 1;
    bh = (ph + 1) >> 1;
    index = 1;
  } else {
    bw = pw;
    bh = ph;
  }
  if (boxW) *boxW = ToLong(bw);
  if (boxH) *boxH = ToLong(bh);
  return index;
}
