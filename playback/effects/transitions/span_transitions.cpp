/*
 * Composes each frame by copying unscaled rows or pixel spans from the two pictures, the split
 * between them set by the progress. Every Apply first rejects pictures that do not match, then
 * clamps the progress and hands ComposeTransitionFrame a function that fills the destination; that
 * function runs only once all three pictures are locked. Nothing is kept between calls, so a frame
 * depends only on its pictures, progress and variant.
 */
#include "playback/effects/transitions/span_transitions.h"

#include "imaging/model/image_copy.h"
#include "playback/effects/transitions/transition_frame.h"

void CSlideTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  const int variant = m_variant;
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    const int W = f.width;
    const int H = f.height;
    // With H = 480 and p = 0x8000, n is 240: variant 0 leaves rows 0 to 239 on `from` and fills
    // row 240 from row 0 of `to`.
    const int n = ProgressShare(H, p);
    const int k = ProgressShare(W, p);
    for (int y = 0; y < H; ++y) {
      switch (variant) {
        case 0:
          if (y < H - n) f.CopyRow(y, kFrom, y);
          else f.CopyRow(y, kTo, y - (H - n));
          break;
        case 1:
          if (y < n) f.CopyRow(y, kTo, H - n + y);
          else f.CopyRow(y, kFrom, y);
          break;
        case 2:
          // The two counts add up to W, so each pixel of the row is written once. CopySpan skips a
          // count of 0, which covers k = 0 and k = W.
          f.CopySpan(0, y, kFrom, 0, y, W - k);
          f.CopySpan(W - k, y, kTo, 0, y, k);
          break;
        default:
          f.CopySpan(0, y, kTo, W - k, y, k);
          f.CopySpan(k, y, kFrom, k, y, W - k);
          break;
      }
    }
  });
}

void CPushTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  if (p == 0) {
    CopyImageData(*destination, *from);
    return;
  }
  if (p >= kFullProgress) {
    CopyImageData(*destination, *to);
    return;
  }
  const int variant = m_variant;
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    const int W = f.width;
    const int H = f.height;
    const int n = ProgressShare(H, p);
    const int k = ProgressShare(W, p);
    for (int y = 0; y < H; ++y) {
      switch (variant) {
        case 0:
          f.CopySpan(0, y, kTo, W - k, y, k);
          // `from` is read from column 0 although it lands at k, which makes it move; the slide
          // reads it at k and so keeps it still.
          f.CopySpan(k, y, kFrom, 0, y, W - k);
          break;
        case 1:
          f.CopySpan(0, y, kFrom, k, y, W - k);
          f.CopySpan(W - k, y, kTo, 0, y, k);
          break;
        case 2:
          if (y < n) f.CopyRow(y, kTo, H - n + y);
          else f.CopyRow(y, kFrom, y - n);
          break;
        default:
          if (y < H - n) f.CopyRow(y, kFrom, y + n);
          else f.CopyRow(y, kTo, y - (H - n));
          break;
      }
    }
  });
}

void CSplitHorizontalTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    const int n = ProgressShare(f.height, p);
    // An odd remainder puts the extra row below the band: height 5 with n = 2 gives m = 1, so rows
    // 1 and 2 show `to`, with one row above and two below.
    const int m = (f.height - n) / 2;
    for (int y = 0; y < f.height; ++y) f.CopyRow(y, (y >= m && y < m + n) ? kTo : kFrom, y);
  });
}

void CSplitVerticalTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    const int k = ProgressShare(f.width, p);
    const int m = (f.width - k) / 2;
    for (int y = 0; y < f.height; ++y) {
      f.CopySpan(0, y, kFrom, 0, y, m);
      f.CopySpan(m, y, kTo, m, y, k);
      // The last count is what remains of the width, so it takes up the pixel lost when m is
      // rounded down.
      f.CopySpan(m + k, y, kFrom, m + k, y, f.width - m - k);
    }
  });
}

void CBlindTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  if (p == 0) {
    CopyImageData(*destination, *from);
    return;
  }
  // The stripes alone cannot finish the picture, since the rows or columns past the sixteenth
  // stripe show `from` even when t equals S.
  if (p >= 0xFFFF) {
    CopyImageData(*destination, *to);
    return;
  }
  const int variant = m_variant;
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    const int W = f.width;
    const int H = f.height;
    if (variant == 0 || variant == 1) {
      // A height of 1080 gives S = 67, so the stripes cover 1072 rows and the last 8 lie outside
      // them; at p = 0x8000, t is 33.
      const int S = H / 16;
      const int t = ProgressShare(S, p);
      for (int y = 0; y < H; ++y) {
        // Below 16 rows S is 0; the divisor 1 avoids a division by zero, and the test against 16 *
        // S then leaves every row on `from`.
        const int row = y - (y / (S > 0 ? S : 1)) * S;  // row within its stripe
        bool fromTo = false;
        if (y < 16 * S) fromTo = variant == 0 ? row < t : row >= S - t;
        f.CopyRow(y, fromTo ? kTo : kFrom, y);
      }
      return;
    }
    const int S = W / 16;
    const int t = ProgressShare(S, p);
    for (int y = 0; y < H; ++y) {
      for (int i = 0; i < 16 && S > 0; ++i) {
        const int x = i * S;
        if (variant == 2) {
          f.CopySpan(x, y, kTo, x, y, t);
          f.CopySpan(x + t, y, kFrom, x + t, y, S - t);
        } else {
          f.CopySpan(x, y, kFrom, x, y, S - t);
          f.CopySpan(x + S - t, y, kTo, x + S - t, y, t);
        }
      }
      // With S = 0 the stripe loop is skipped and this span copies the whole row.
      f.CopySpan(16 * S, y, kFrom, 16 * S, y, W - 16 * S);
    }
  });
}
