/*
 * Composes the frames in which the two pictures are mixed: a fade, a soft-edged wipe, a diamond, a
 * scaling rectangle and a spin. Each Apply checks the three pictures, clamps the progress and
 * copies a whole picture where an end value needs it, then hands ComposeTransitionFrame a lambda
 * that fills the frame. The end copies must come first, because some of the geometry divides by a
 * scale that is zero there. Apply stores nothing in the object.
 */
#include "playback/effects/transitions/blended_transitions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/model/image_copy.h"
#include "playback/effects/pixels/blend_rows.h"
#include "playback/effects/transitions/transition_frame.h"

namespace {

// The colour bytes of a pixel blended from a toward b.
inline void BlendPixel(BYTE* out, const BYTE* a, const BYTE* b, int weight) {
  for (int c = 0; c < 3; ++c) out[c] = BlendByte(a[c], b[c], weight);
}

// `from` at 0 or below, `to` at `bound` and above. True when handled.
bool CopiedEnd(CBaseImage& from, CBaseImage& to, CBaseImage& destination, int p, int bound) {
  if (p == 0) {
    CopyImageData(destination, from);
    return true;
  }
  if (p >= bound) {
    CopyImageData(destination, to);
    return true;
  }
  return false;
}

inline int Trunc(double value) { return static_cast<int>(TruncateHeld(value)); }

}  // namespace

void CFadeTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  // At 0xFFFF the blend would still fall one short, such as 0 + ((65535 x 255) >> 16) = 254 for a
  // byte going from 0 to 255, so `to` is copied.
  if (p >= 0xFFFF) {
    CopyImageData(*destination, *to);
    return;
  }
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    const BlendRowRoutine blend = SelectRoutine(kBlendRowTable);
    for (int y = 0; y < f.height; ++y)
      blend(f.destination.Row(y), f.from.Row(y), f.to.Row(y), f.width, f.bytes, p);
  });
}

void CWipeTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  // Full progress is copied, not composed: for variants 0 and 2 an odd L would put e at -L + 2h =
  // -1, outside the picture.
  if (CopiedEnd(*from, *to, *destination, p, kFullProgress)) return;
  const int variant = m_variant;
  const int divisor = m_edgeDivisor > 0 ? m_edgeDivisor : 2;
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    const bool rows = variant == 0 || variant == 1;
    const int size = rows ? f.height : f.width;
    const int L = size / divisor;
    const int h = L / 2;
    // s: the band's first line; e: the line after it. Variants 0 and 2 run
    // from `from` (before the band) to `to`; 1 and 3 the other way round.
    int s;
    int e;
    if (variant == 0 || variant == 2) {
      // The band travels size + L lines so that it starts and ends outside the picture. With size
      // 100, L 25 and p 0x8000 it has moved 62 lines, giving s 38 and e 62. The 64-bit product
      // keeps large sizes from overflowing.
      s = size - static_cast<int>((static_cast<std::int64_t>(p) * (size + L)) >> 16);
      e = std::min(s + 2 * h, size);
    } else {
      e = static_cast<int>((static_cast<std::int64_t>(p) * (size + L)) >> 16);
      // s comes from e before e is clipped, so the weights stay tied to the band's true position
      // as it leaves the picture.
      s = e - 2 * h;
      e = std::min(e, size);
    }
    const int bandStart = std::max(s, 0);
    const int before = (variant == 0 || variant == 2) ? kFrom : kTo;
    const int after = before == kFrom ? kTo : kFrom;
    // The weight of band line i; L > 0 whenever the band has a line.
    auto weight = [&](int i) { return static_cast<int>((static_cast<std::int64_t>(i - s) * 65536) / L); };
    if (rows) {
      const BlendRowRoutine blend = SelectRoutine(kBlendRowTable);
      for (int y = 0; y < f.height; ++y) {
        if (y < bandStart) f.CopyRow(y, before, y);
        else if (y >= e) f.CopyRow(y, after, y);
        else if (before == kFrom) blend(f.destination.Row(y), f.from.Row(y), f.to.Row(y), f.width, f.bytes, weight(y));
        else blend(f.destination.Row(y), f.to.Row(y), f.from.Row(y), f.width, f.bytes, weight(y));
      }
      return;
    }
    for (int y = 0; y < f.height; ++y) {
      f.CopySpan(0, y, before, 0, y, bandStart);
      for (int x = bandStart; x < e; ++x) {
        if (before == kFrom) BlendPixel(f.Out(x, y), f.From(x, y), f.To(x, y), weight(x));
        else BlendPixel(f.Out(x, y), f.To(x, y), f.From(x, y), weight(x));
      }
      f.CopySpan(e, y, after, e, y, f.width - e);
    }
  });
}

void CDiamondTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  if (CopiedEnd(*from, *to, *destination, p, 0xFFFF)) return;
  const bool out = m_variant == 0;
  const int inner = out ? kTo : kFrom;
  const int outer = out ? kFrom : kTo;
  const int q = out ? p : kFullProgress - p;
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    const int W = f.width;
    const int H = f.height;
    // d is half the diamond's height and runs up to H, twice the distance from centre to edge,
    // because the slanted sides must pass the corners.
    const int d = static_cast<int>((static_cast<std::int64_t>(H) * q) >> 16);
    const int g = H / 2;
    const double slope = static_cast<double>(W) / H;
    auto edge = [&](int x, int y) {
      BYTE* o = f.Out(x, y);
      const BYTE* i = f.Picture(inner, x, y);
      const BYTE* u = f.Picture(outer, x, y);
      for (int c = 0; c < 3; ++c) o[c] = static_cast<BYTE>(u[c] + ((i[c] - u[c]) >> 1));
    };
    for (int y = 0; y < H; ++y) {
      if (y < g - d || y > g + d) {
        f.CopyRow(y, outer, y);
        continue;
      }
      // k counts rows from the nearer tip. For W 200, H 100 and d 50, row 25 has k 25, hw 50 and s
      // 50: edge pixels at 49 and 149 with 99 inner pixels between.
      const int k = y <= g ? y - (g - d) : (g + d) - y;
      const int hw = Trunc(slope * k);
      const int s = W / 2 - hw;
      // The left edge pixel would fall at column -1 or further out, so the whole row is inner.
      if (s < 1) {
        f.CopyRow(y, inner, y);
        continue;
      }
      f.CopySpan(0, y, outer, 0, y, s - 1);
      edge(s - 1, y);
      // With hw 0 both edges fall on column s - 1, which is already mixed.
      if (hw > 0) {
        f.CopySpan(s, y, inner, s, y, 2 * hw - 1);
        edge(s + 2 * hw - 1, y);
      }
      f.CopySpan(W / 2 + hw, y, outer, W / 2 + hw, y, W - (W / 2 + hw));
    }
  });
}

void CRectangleFadeTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  if (CopiedEnd(*from, *to, *destination, p, 0xFFFF)) return;
  const bool fadeOut = m_variant == 0;
  // The end values have returned above, so scale stays above 0 and 1 / scale is finite.
  const double scale = fadeOut ? (kFullProgress - p) / 65536.0 : p / 65536.0;
  const int background = fadeOut ? kTo : kFrom;
  const int scaled = fadeOut ? kFrom : kTo;
  const int weight = fadeOut ? p : kFullProgress - p;
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    const int W = f.width;
    const int H = f.height;
    // The margins are half of what scaling removes: W 100 at scale 0.25 gives mx 37 and rw 25, so
    // columns 37 to 61 show the scaled picture and x 61 reads source column 24 x 4 = 96.
    const int mx = Trunc((1 - scale) * W) >> 1;
    const int my = Trunc((1 - scale) * H) >> 1;
    const int rw = Trunc(scale * W);
    const int rh = Trunc(scale * H);
    const double inverse = 1 / scale;
    for (int y = 0; y < H; ++y) {
      const bool rowInside = my <= y && y < my + rh;
      const int sy = rowInside ? std::min(H - 1, Trunc((y - my) * inverse)) : 0;
      for (int x = 0; x < W; ++x) {
        BYTE* o = f.Out(x, y);
        const BYTE* g = f.Picture(background, x, y);
        if (!rowInside || x < mx || x >= mx + rw) {
          CopyColour(o, g);
          continue;
        }
        const BYTE* m = f.Picture(scaled, std::min(W - 1, Trunc((x - mx) * inverse)), sy);
        for (int c = 0; c < 3; ++c) o[c] = static_cast<BYTE>(m[c] + ((weight * (g[c] - m[c])) >> 16));
      }
    }
  });
}

void CSpinTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (!TransitionPicturesMatch(from, to, destination)) return;
  const int p = ClampProgress(progress);
  if (CopiedEnd(*from, *to, *destination, p, 0xFFFF)) return;
  const double s = (kFullProgress - p) / 65536.0;
  const double sign = m_variant == 0 ? 1.0 : -1.0;
  const double angle = sign * p * 2 * std::numbers::pi / 65536.0;
  const double cosine = std::cos(angle);
  const double sine = std::sin(angle);
  ComposeTransitionFrame(*from, *to, *destination, [&](const TransitionFrame& f) {
    const int W = f.width;
    const int H = f.height;
    const int cx = W >> 1;
    const int cy = H >> 1;
    const int x0 = Trunc(W * (1 - s)) >> 1;
    const int y0 = Trunc(H * (1 - s)) >> 1;
    const int w = Trunc(W * s);
    const int h = Trunc(H * s);
    const double inverse = 1 / s;
    for (int y = 0; y < H; ++y) {
      const int dy = y - cy;
      for (int x = 0; x < W; ++x) {
        const int dx = x - cx;
        // Each destination pixel is turned back to its place in the unrotated, shrunken picture,
        // so no holes appear. On the centre row at p 0x8000 with W 200, x 120 gives X 80, and with
        // x0 50 it reads source column 60.
        const int X = Trunc(dx * cosine - dy * sine + cx);
        const int Y = Trunc(dx * sine + dy * cosine + cy);
        BYTE* o = f.Out(x, y);
        const BYTE* t = f.To(x, y);
        if (X < x0 || X >= x0 + w || Y < y0 || Y >= y0 + h) {
          CopyColour(o, t);
          continue;
        }
        const BYTE* m = f.From(std::min(W - 1, Trunc((X - x0) * inverse)), std::min(H - 1, Trunc((Y - y0) * inverse)));
        if (p < 0x8000) {
          CopyColour(o, m);
        } else {
          // The weight restarts at 0 half way, in 15-bit steps: at 0xC000 a byte of 200 over 100
          // gives 200 + ((-100 x 16384) >> 15) = 150.
          for (int c = 0; c < 3; ++c) o[c] = static_cast<BYTE>(m[c] + (((t[c] - m[c]) * (p - 0x8000)) >> 15));
        }
      }
    }
  });
}
