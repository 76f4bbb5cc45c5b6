/*
 * Works out the frame a transition should show at progress p, for tests to compare with.
 * ReferenceTransition turns the type number into a kind, a variant and an edge divisor, then goes
 * over the pixels and decides for each whether it shows from, to or a mix. The kinds that scale or
 * move whole rectangles go through BlitFrame instead, once BlitClassDone has ruled out that to
 * already fills the frame. Some formulas divide by values that reach zero at an end of the
 * progress, so the early copies at the ends must stay ahead of them.
 */
#include "playback/effects/tests/transition_reference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/pixels/blit.h"

namespace effects_test {

namespace {

using K = TransitionKind;

// Copies every byte of the pixel, the fourth of a 32-bit one included.
void Whole(Picture& out, int x, int y, const Picture& source, int sx, int sy) {
  for (int c = 0; c < out.bytes; ++c) out.At(x, y)[c] = source.At(sx, sy)[c];
}

// Leaves the fourth byte of a 32-bit pixel as out held it, unlike Whole, so the two are not
// interchangeable.
void Colour(Picture& out, int x, int y, int b0, int b1, int b2) {
  out.At(x, y)[0] = static_cast<BYTE>(b0);
  out.At(x, y)[1] = static_cast<BYTE>(b1);
  out.At(x, y)[2] = static_cast<BYTE>(b2);
}

// a + ((w (b - a)) >> 16) of each colour byte.
void Blend(Picture& out, int x, int y, const Picture& a, const Picture& b, std::int64_t w) {
  // w is a share of 0x10000. The shift rounds down, so a falling byte moves at once: 200 towards
  // 100 with w = 1 gives 199.
  for (int c = 0; c < 3; ++c) {
    const int va = a.At(x, y)[c];
    const int vb = b.At(x, y)[c];
    out.At(x, y)[c] = static_cast<BYTE>(va + ((w * (vb - va)) >> 16));
  }
}

int Tr(double v) { return static_cast<int>(v); }

// The blits of one frame on memory images.
struct Blitter {
  // The struct owns its three buffers. out starts as the old destination, so an area that no blit
  // covers keeps those pixels.
  std::unique_ptr<CImageBuffer> from;
  std::unique_ptr<CImageBuffer> to;
  std::unique_ptr<CImageBuffer> out;

  // The whole picture into (l, t, r, b).
  void Into(CImageBuffer& source, int l, int t, int r, int b) {
    const RECT into{l, t, r, b};
    // Near the ends of the progress a rectangle can shrink to nothing, and such a blit is left
    // out.
    if (r <= l || b <= t) return;
    BlitImage(*out, &into, source, nullptr);
  }
  // Part (sl, st, sr, sb) of the picture into (l, t, r, b).
  void Part(CImageBuffer& source, int l, int t, int r, int b, int sl, int st, int sr, int sb) {
    const RECT into{l, t, r, b};
    const RECT part{sl, st, sr, sb};
    if (r <= l || b <= t || sr <= sl || sb <= st) return;
    BlitImage(*out, &into, source, &part);
  }
  void Same(CImageBuffer& source, int l, int t, int r, int b) { Part(source, l, t, r, b, l, t, r, b); }
};

Picture BlitFrame(const TransitionType& type, const Picture& fromPicture, const Picture& toPicture,
                  const Picture& before, int p) {
  const int W = before.width;
  const int H = before.height;
  Blitter b{BufferOf(fromPicture), BufferOf(toPicture), BufferOf(before)};
  CImageBuffer& F = *b.from;
  CImageBuffer& T = *b.to;
  const int v = type.variant;
  switch (type.kind) {
    case K::kStretch: {
      // Columns or rows given to the new picture. Both pictures are squeezed, not cut: 320 wide at
      // 0x4000, to is drawn into 80 columns and from into the other 240.
      const int a = static_cast<int>((static_cast<std::int64_t>(p) * ((v <= 1) ? W : H)) >> 16);
      if (v == 0) {
        b.Into(T, 0, 0, a, H);
        b.Into(F, a, 0, W, H);
      } else if (v == 1) {
        b.Into(T, W - a, 0, W, H);
        b.Into(F, 0, 0, W - a, H);
      } else if (v == 2) {
        b.Into(T, 0, 0, W, a);
        b.Into(F, 0, a, W, H);
      } else {
        b.Into(T, 0, H - a, W, H);
        b.Into(F, 0, 0, W, H - a);
      }
      break;
    }
    case K::kStretchDoor: {
      // The even variants open: from's halves are squeezed to the sides while to widens from the
      // middle. Width 320 at 0x8000 gives a = 80, so to fills 80 to 240. The odd variants close,
      // with to's halves growing inwards from the sides.
      if (v == 0) {
        const int a = (W - static_cast<int>((static_cast<std::int64_t>(p) * W) >> 16)) / 2;
        b.Part(F, 0, 0, a, H, 0, 0, W / 2, H);
        b.Into(T, a, 0, W - a, H);
        b.Part(F, W - a, 0, W, H, W / 2, 0, W, H);
      } else if (v == 1) {
        const int a = static_cast<int>((static_cast<std::int64_t>(p) * W) >> 16);
        b.Part(T, 0, 0, a / 2, H, 0, 0, W / 2, H);
        b.Into(F, a / 2, 0, W - a / 2, H);
        b.Part(T, W - a / 2, 0, W, H, W / 2, 0, W, H);
      } else if (v == 2) {
        const int a = (H - static_cast<int>((static_cast<std::int64_t>(p) * H) >> 16)) / 2;
        b.Part(F, 0, 0, W, a, 0, 0, W, H / 2);
        b.Into(T, 0, a, W, H - a);
        b.Part(F, 0, H - a, W, H, 0, H / 2, W, H);
      } else {
        const int a = static_cast<int>((static_cast<std::int64_t>(p) * H) >> 16);
        b.Part(T, 0, 0, W, a / 2, 0, 0, W, H / 2);
        b.Into(F, 0, a / 2, W, H - a / 2);
        b.Part(T, 0, H - a / 2, W, H, 0, H / 2, W, H);
      }
      break;
    }
    case K::kDiagonal: {
      const int x = static_cast<int>((static_cast<std::int64_t>(p) * W) >> 16);
      const int y = static_cast<int>((static_cast<std::int64_t>(p) * H) >> 16);
      // to is scaled into a rectangle growing out of one corner, and two unscaled pieces of from
      // fill the L-shaped rest, so the three blits meet without overlap.
      if (v == 0) {
        b.Into(T, 0, H - y, x, H);
        b.Same(F, 0, 0, W, H - y);
        b.Same(F, x, H - y, W, H);
      } else if (v == 1) {
        b.Into(T, W - x, H - y, W, H);
        b.Same(F, 0, 0, W, H - y);
        b.Same(F, 0, H - y, W - x, H);
      } else if (v == 2) {
        b.Into(T, 0, 0, x, y);
        b.Same(F, 0, y, W, H);
        b.Same(F, x, 0, W, y);
      } else {
        b.Into(T, W - x, 0, W, y);
        b.Same(F, 0, y, W, H);
        b.Same(F, 0, 0, W - x, y);
      }
      break;
    }
    case K::kLens: {
      // Q's four quarters keep their scale and are cut at the centre lines as they move inwards,
      // with R showing around them. Width 320 at 0x8000 gives d = 80: columns 0 to 80 of Q land on
      // 80 to 160. Variant 1 counts d and e down instead, so to comes out from the centre over
      // from.
      CImageBuffer& Q = v == 0 ? F : T;  // the quarters
      CImageBuffer& R = v == 0 ? T : F;  // the frame
      int d = static_cast<int>((static_cast<std::int64_t>(p) * W) >> 17);
      int e = static_cast<int>((static_cast<std::int64_t>(p) * H) >> 17);
      if (v == 1) {
        d = (W >> 1) - d;
        e = (H >> 1) - e;
      }
      b.Part(Q, d, e, W / 2, H / 2, 0, 0, W / 2 - d, H / 2 - e);
      b.Part(Q, W / 2, e, W - d, H / 2, W / 2 + d, 0, W, H / 2 - e);
      b.Part(Q, d, H / 2, W / 2, H - e, 0, H / 2 + e, W / 2 - d, H);
      b.Part(Q, W / 2, H / 2, W - d, H - e, W / 2 + d, H / 2 + e, W, H);
      b.Same(R, 0, 0, W, e);
      b.Same(R, 0, H - e, W, H);
      b.Same(R, 0, e, d, H - e);
      b.Same(R, W - d, e, W, H - e);
      break;
    }
    case K::kLensSplit: {
      // The shift by 17 halves the way, as two halves move at once. In the even variants to's
      // outer strips appear at the middle and spread outwards; in the odd ones to's strips stay in
      // place at the sides while from's halves move in towards the centre.
      const int a = static_cast<int>((static_cast<std::int64_t>(p) * (v <= 1 ? W : H)) >> 17);
      if (v == 0) {
        b.Same(F, 0, 0, W / 2 - a, H);
        b.Part(T, W / 2 - a, 0, W / 2, H, 0, 0, a, H);
        b.Part(T, W / 2, 0, W / 2 + a, H, W - a, 0, W, H);
        b.Same(F, W / 2 + a, 0, W, H);
      } else if (v == 1) {
        b.Same(T, 0, 0, a, H);
        b.Part(F, a, 0, W / 2, H, 0, 0, W / 2 - a, H);
        b.Part(F, W / 2, 0, W - a, H, W / 2 + a, 0, W, H);
        b.Same(T, W - a, 0, W, H);
      } else if (v == 2) {
        b.Same(F, 0, 0, W, H / 2 - a);
        b.Part(T, 0, H / 2 - a, W, H / 2, 0, 0, W, a);
        b.Part(T, 0, H / 2, W, H / 2 + a, 0, H - a, W, H);
        b.Same(F, 0, H / 2 + a, W, H);
      } else {
        b.Same(T, 0, 0, W, a);
        b.Part(F, 0, a, W, H / 2, 0, 0, W, H / 2 - a);
        b.Part(F, 0, H / 2, W, H - a, 0, H / 2 + a, W, H);
        b.Same(T, 0, H - a, W, H);
      }
      break;
    }
    default:
      break;
  }
  return PictureOfImage(*b.out);
}

// Whether the blit classes copy `to` whole at this progress.
bool BlitClassDone(const TransitionType& type, int W, int H, int p) {
  const std::int64_t q = p;
  switch (type.kind) {
    case K::kStretch:
      return ((q * (type.variant <= 1 ? W : H)) >> 16) >= (type.variant <= 1 ? W : H);
    case K::kStretchDoor:
      return ((q * (type.variant <= 1 ? W : H)) >> 16) == (type.variant <= 1 ? W : H);
    case K::kDiagonal:
      return ((q * W) >> 16) >= W && ((q * H) >> 16) >= H;
    case K::kLens:
      // With an odd side this is met before the end: 101 wide, 0xFFFF gives (65535 * 101) >> 17 =
      // 50, the same as 101 / 2. An even side such as 320 gives 159 there and is not done yet.
      return ((q * W) >> 17) >= W / 2 && ((q * H) >> 17) >= H / 2;
    case K::kLensSplit:
      return type.variant <= 1 ? ((q * W) >> 17) >= W / 2 : ((q * H) >> 17) >= H / 2;
    default:
      return false;
  }
}

}  // namespace

TransitionType TransitionTypeOf(int type) {
  // Indexed by type number. The variants do not always rise with it: type 2 is variant 3 of the
  // wipe and type 3 is variant 2. The third value, the divisor for the blended edge, is read by
  // the wipes only.
  static const TransitionType kTable[59] = {
      {K::kWipe, 0, 2},       {K::kWipe, 1, 2},        {K::kWipe, 3, 2},      {K::kWipe, 2, 2},
      {K::kWipe, 0, 4},       {K::kWipe, 1, 4},        {K::kWipe, 3, 4},      {K::kWipe, 2, 4},
      {K::kSlide, 0, 0},      {K::kSlide, 1, 0},       {K::kSlide, 3, 0},     {K::kSlide, 2, 0},
      {K::kSplitHorizontal, 0, 0}, {K::kSplitVertical, 0, 0}, {K::kCross, 0, 0}, {K::kDiamond, 0, 0},
      {K::kDiamond, 1, 0},    {K::kRectangleFade, 0, 0}, {K::kRectangleFade, 1, 0}, {K::kRectangle, 0, 0},
      {K::kFade, 0, 0},       {K::kCircle, 0, 0},      {K::kCircles, 0, 0},   {K::kBlind, 0, 0},
      {K::kBlind, 1, 0},      {K::kBlind, 2, 0},       {K::kBlind, 3, 0},     {K::kSweep, 1, 0},
      {K::kSweep, 0, 0},      {K::kSweep, 2, 0},       {K::kSweep, 3, 0},     {K::kFan, 1, 0},
      {K::kFan, 3, 0},        {K::kFan, 2, 0},         {K::kFan, 0, 0},       {K::kSpin, 1, 0},
      {K::kSpin, 0, 0},       {K::kPush, 0, 0},        {K::kPush, 1, 0},      {K::kPush, 2, 0},
      {K::kPush, 3, 0},       {K::kStretch, 0, 0},     {K::kStretch, 1, 0},   {K::kStretch, 2, 0},
      {K::kStretch, 3, 0},    {K::kStretchDoor, 0, 0}, {K::kStretchDoor, 1, 0}, {K::kStretchDoor, 2, 0},
      {K::kStretchDoor, 3, 0}, {K::kDiagonal, 0, 0},   {K::kDiagonal, 1, 0},  {K::kDiagonal, 2, 0},
      {K::kDiagonal, 3, 0},   {K::kLens, 0, 0},        {K::kLens, 1, 0},      {K::kLensSplit, 0, 0},
      {K::kLensSplit, 1, 0},  {K::kLensSplit, 2, 0},   {K::kLensSplit, 3, 0},
  };
  if (type < 0 || type > 58) return {K::kFade, 0, 0};
  return kTable[type];
}

void ReferenceTransition(int typeNumber, const Picture& from, const Picture& to, Picture& out, int p) {
  const TransitionType type = TransitionTypeOf(typeNumber);
  const int W = out.width;
  const int H = out.height;
  const int v = type.variant;
  auto copyAll = [&](const Picture& source) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) Whole(out, x, y, source, x, y);
  };
  const std::int64_t q = p;
  // Rows and columns covered so far, kept in 64 bits until the shift: 240 rows at 0x4000 give n =
  // 60.
  const int n = static_cast<int>((q * H) >> 16);
  const int k = static_cast<int>((q * W) >> 16);

  switch (type.kind) {
    case K::kSlide:
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // from stands still while to slides over it from one side. n or k is 0 at the start and
          // the whole side at 0x10000, so neither end needs its own case.
          if (v == 0) (y < H - n) ? Whole(out, x, y, from, x, y) : Whole(out, x, y, to, x, y - (H - n));
          else if (v == 1) (y < n) ? Whole(out, x, y, to, x, H - n + y) : Whole(out, x, y, from, x, y);
          else if (v == 2) (x < W - k) ? Whole(out, x, y, from, x, y) : Whole(out, x, y, to, x - (W - k), y);
          else (x < k) ? Whole(out, x, y, to, W - k + x, y) : Whole(out, x, y, from, x, y);
        }
      return;
    case K::kPush:
      if (p == 0) {
        copyAll(from);
        return;
      }
      if (p >= 0x10000) {
        copyAll(to);
        return;
      }
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // Unlike in the slide, from moves out by the same distance. Width 320 with k = 80 in
          // variant 0: x = 10 shows to at 250, and x = 100 shows from at 20.
          if (v == 0) (x < k) ? Whole(out, x, y, to, W - k + x, y) : Whole(out, x, y, from, x - k, y);
          else if (v == 1) (x < W - k) ? Whole(out, x, y, from, x + k, y) : Whole(out, x, y, to, x - (W - k), y);
          else if (v == 2) (y < n) ? Whole(out, x, y, to, x, H - n + y) : Whole(out, x, y, from, x, y - n);
          else (y < H - n) ? Whole(out, x, y, from, x, y + n) : Whole(out, x, y, to, x, y - (H - n));
        }
      return;
    case K::kSplitHorizontal: {
      // Centres the band: 240 rows with n = 60 give m = 90, so to shows on rows 90 to 149.
      const int m = (H - n) / 2;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) Whole(out, x, y, (y >= m && y < m + n) ? to : from, x, y);
      return;
    }
    case K::kSplitVertical: {
      const int m = (W - k) / 2;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) Whole(out, x, y, (x >= m && x < m + k) ? to : from, x, y);
      return;
    }
    case K::kBlind: {
      if (p == 0) {
        copyAll(from);
        return;
      }
      if (p >= 0xFFFF) {
        copyAll(to);
        return;
      }
      // 16 strips of S lines, of which t show to. Lines past the last full strip keep from until
      // the end: 67 rows give S = 4 and leave rows 64 to 66. Below 16 lines S is 0, and the test
      // line < 16 * S then also prevents a remainder by zero.
      const int S = (v <= 1 ? H : W) / 16;
      const int t = static_cast<int>((q * S) >> 16);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const int line = v <= 1 ? y : x;
          bool fromTo = false;
          if (line < 16 * S) {
            const int r = line % S;
            fromTo = (v == 0 || v == 2) ? r < t : r >= S - t;
          }
          Whole(out, x, y, fromTo ? to : from, x, y);
        }
      return;
    }
    case K::kStretch:
    case K::kStretchDoor:
    case K::kDiagonal:
    case K::kLens:
    case K::kLensSplit:
      if (p == 0) {
        copyAll(from);
        return;
      }
      if (p >= 0x10000 || BlitClassDone(type, W, H, p)) {
        copyAll(to);
        return;
      }
      out = BlitFrame(type, from, to, out, p);
      return;
    case K::kFade:
      // 0xFFFF counts as finished because a blend there would stop one short: 0 towards 255 gives
      // 254. At p = 0 the blend yields from's colours but leaves the fourth byte alone.
      if (p >= 0xFFFF) {
        copyAll(to);
        return;
      }
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) Blend(out, x, y, from, to, p);
      return;
    case K::kWipe: {
      if (p == 0) {
        copyAll(from);
        return;
      }
      if (p >= 0x10000) {
        copyAll(to);
        return;
      }
      const bool rows = v <= 1;
      const int size = rows ? H : W;
      // The blended edge is about L lines wide, and the way is size + L so that the edge leaves
      // the frame completely. 240 rows with divisor 2 at 0x8000: L = 120, s = 240 - 180 = 60, e =
      // 180, and row 120 gets weight 32768, half of each picture.
      const int L = size / type.edgeDivisor;
      const int h = L / 2;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const int i = rows ? y : x;
          if (v == 0 || v == 2) {
            const int s = size - static_cast<int>((q * (size + L)) >> 16);
            const int e = std::min(s + 2 * h, size);
            // With a side shorter than the divisor L is 0; s and e then coincide, and one of these
            // two tests catches each line before the division by L.
            if (i < std::max(s, 0)) Whole(out, x, y, from, x, y);
            else if (i >= e) Whole(out, x, y, to, x, y);
            else Blend(out, x, y, from, to, (static_cast<std::int64_t>(i - s) * 65536) / L);
          } else {
            const int e = static_cast<int>((q * (size + L)) >> 16);
            const int s = e - 2 * h;
            if (i < std::max(s, 0)) Whole(out, x, y, to, x, y);
            else if (i >= std::min(e, size)) Whole(out, x, y, from, x, y);
            else Blend(out, x, y, to, from, (static_cast<std::int64_t>(i - s) * 65536) / L);
          }
        }
      return;
    }
    case K::kCircle: {
      // The final radius is the longer side, while a corner is at most about 0.71 of that from the
      // centre, so to fills the frame before the end. r = 0 covers nothing because the test is
      // strict.
      const std::int64_t r = (q * std::max(W, H)) / 65536;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const std::int64_t dy = y - (H >> 1);
          const std::int64_t dx = x - (W >> 1);
          Whole(out, x, y, dy * dy + dx * dx < r * r ? to : from, x, y);
        }
      return;
    }
    case K::kCircles: {
      // One circle around the middle of each quarter: 320 x 240 at 0x8000 has r = 80 around (80,
      // 60), (240, 60), (80, 180) and (240, 180).
      const std::int64_t r = (q * std::max(W >> 1, H >> 1)) / 65536;
      const int cx[4] = {W >> 2, 3 * (W >> 2), W >> 2, 3 * (W >> 2)};
      const int cy[4] = {H >> 2, H >> 2, 3 * (H >> 2), 3 * (H >> 2)};
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          bool inside = false;
          for (int c = 0; c < 4; ++c) {
            const std::int64_t dx = x - cx[c];
            const std::int64_t dy = y - cy[c];
            if (dx * dx + dy * dy < r * r) inside = true;
          }
          Whole(out, x, y, inside ? to : from, x, y);
        }
      return;
    }
    case K::kRectangle:
    case K::kCross: {
      // Half extents around the middle: 320 wide at 0x8000 gives c = 80, columns 80 to 239. The
      // rectangle needs both ranges, the cross either one.
      const int c = static_cast<int>((W * q) / 65536) >> 1;
      const int a = static_cast<int>((H * q) / 65536) >> 1;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const bool inX = (W >> 1) - c <= x && x < (W >> 1) + c;
          const bool inY = (H >> 1) - a <= y && y < (H >> 1) + a;
          const bool inside = type.kind == K::kRectangle ? (inX && inY) : (inX || inY);
          Whole(out, x, y, inside ? to : from, x, y);
        }
      return;
    }
    case K::kDiamond: {
      if (p == 0) {
        copyAll(from);
        return;
      }
      if (p >= 0xFFFF) {
        copyAll(to);
        return;
      }
      const Picture& I = v == 0 ? to : from;
      const Picture& O = v == 0 ? from : to;
      const int qq = v == 0 ? p : 0x10000 - p;
      const int d = static_cast<int>((static_cast<std::int64_t>(H) * qq) >> 16);
      const int g = H / 2;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          if (y < g - d || y > g + d) {
            Whole(out, x, y, O, x, y);
            continue;
          }
          // Rows from the nearer tip, which set the half width hw. 200 x 100 at 0x4000: d = 25,
          // and row 35 has kk = 10, hw = 20, s = 80, so columns 80 to 118 show I, and 79 and 119
          // an even mix. Where s falls below 1 the whole row is I.
          const int kk = y <= g ? y - (g - d) : (g + d) - y;
          const int hw = Tr((static_cast<double>(W) / H) * kk);
          const int s = W / 2 - hw;
          if (s < 1) {
            Whole(out, x, y, I, x, y);
            continue;
          }
          const bool edge = x == s - 1 || (hw > 0 && x == s + 2 * hw - 1);
          const bool inner = hw > 0 && x >= s && x <= s + 2 * hw - 2;
          if (edge) {
            const BYTE* o = O.At(x, y);
            const BYTE* i = I.At(x, y);
            Colour(out, x, y, o[0] + ((i[0] - o[0]) >> 1), o[1] + ((i[1] - o[1]) >> 1), o[2] + ((i[2] - o[2]) >> 1));
          } else {
            Whole(out, x, y, inner ? I : O, x, y);
          }
        }
      return;
    }
    case K::kRectangleFade: {
      if (p == 0) {
        copyAll(from);
        return;
      }
      if (p >= 0xFFFF) {
        copyAll(to);
        return;
      }
      // sx is the scale of the picture S lying on the ground G, and o is G's weight over it.
      // Variant 0 shrinks and fades from away; variant 1 grows to out of the middle. With both
      // ends returned above, sx is above 0 and 1 / sx is defined.
      const double sx = v == 0 ? (0x10000 - p) / 65536.0 : p / 65536.0;
      const Picture& G = v == 0 ? to : from;
      const Picture& S = v == 0 ? from : to;
      const int o = v == 0 ? p : 0x10000 - p;
      const int mx = Tr((1 - sx) * W) >> 1;
      const int my = Tr((1 - sx) * H) >> 1;
      const int rw = Tr(sx * W);
      const int rh = Tr(sx * H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const BYTE* gp = G.At(x, y);
          if (x < mx || x >= mx + rw || y < my || y >= my + rh) {
            Colour(out, x, y, gp[0], gp[1], gp[2]);
            continue;
          }
          // Goes back from frame to source: 320 wide at sx = 0.5 has mx = 80, so x = 100 reads
          // column 20 * 2 = 40.
          const BYTE* m = S.At(Tr((x - mx) * (1 / sx)), Tr((y - my) * (1 / sx)));
          Colour(out, x, y, m[0] + ((o * (gp[0] - m[0])) >> 16), m[1] + ((o * (gp[1] - m[1])) >> 16),
                 m[2] + ((o * (gp[2] - m[2])) >> 16));
        }
      return;
    }
    case K::kFan: {
      if (p >= 0xFFFF) {
        copyAll(to);
        return;
      }
      // The angle goes from 0 towards a quarter turn, where the tangent has no finite value, hence
      // the early copy at 0xFFFF. At 0x8000 it is 45 degrees, and the wedge gains about one column
      // on each side per row.
      const double t = std::tan(p * std::numbers::pi / 131072);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          bool inside;
          if (v == 0 || v == 1) {
            const int h = Tr(t * (v == 0 ? y : H - y));
            inside = W / 2 - h < x && x < W / 2 + h;
          } else {
            const int g = Tr(t * (v == 2 ? x : W - x));
            inside = H / 2 - g < y && y < H / 2 + g;
          }
          Whole(out, x, y, inside ? to : from, x, y);
        }
      return;
    }
    case K::kSweep: {
      if (p == 0) {
        copyAll(from);
        return;
      }
      if (p >= 0xFFFF) {
        copyAll(to);
        return;
      }
      const double t = std::tan(p * std::numbers::pi / 131072);
      // Needs t above 0, which the copy at p = 0 ensures.
      const double u = 1 / t;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          bool inside = false;
          if (v == 0) {
            const int nn = std::min(H, Tr(W * t * 0.5));
            if (y >= H - nn) {
              const int x0 = Tr((H - y) * u);
              inside = x0 < x && x < W - x0;
            }
          } else if (v == 1) {
            // A triangle with row 0 as its base and its tip nn rows in. 320 wide at 0x4000: t is
            // about 0.414, so nn = 66; on row 30 x0 = 72, and columns 73 to 247 show to. The other
            // variants do this from the last row, the first column and the last column.
            const int nn = std::min(H, Tr(W * t * 0.5));
            if (y < nn) {
              const int x0 = Tr(y * u);
              inside = x0 < x && x < W - x0;
            }
          } else if (v == 2) {
            const int nn = std::min(W, Tr(H * t * 0.5));
            if (x < nn) {
              const int y0 = Tr(x * u);
              inside = y0 < y && y < H - y0;
            }
          } else {
            const int g = std::max(0, W - Tr(H * t * 0.5));
            if (x >= g) {
              const int y0 = Tr((W - x) * u);
              inside = y0 < y && y < H - y0;
            }
          }
          Whole(out, x, y, inside ? to : from, x, y);
        }
      return;
    }
    case K::kSpin: {
      if (p == 0) {
        copyAll(from);
        return;
      }
      if (p >= 0xFFFF) {
        copyAll(to);
        return;
      }
      // from shrinks towards nothing while it makes one full turn, the variant setting the
      // direction. s stays above 0 because 0xFFFF has returned, so 1 / s is defined.
      const double s = (0x10000 - p) / 65536.0;
      const double theta = (v == 0 ? 1 : -1) * p * 2 * std::numbers::pi / 65536;
      const int cx = W >> 1;
      const int cy = H >> 1;
      const int x0 = Tr(W * (1 - s)) >> 1;
      const int y0 = Tr(H * (1 - s)) >> 1;
      const int w = Tr(W * s);
      const int h = Tr(H * s);
      const double cosine = std::cos(theta);
      const double sine = std::sin(theta);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const int dx = x - cx;
          const int dy = y - cy;
          // Each frame pixel is turned about the centre into the upright, shrunken picture; inside
          // it, dividing by s finds the source pixel, and outside it to shows. Going backwards
          // from the frame leaves no holes in the turned picture.
          const int X = Tr(dx * cosine - dy * sine + cx);
          const int Y = Tr(dx * sine + dy * cosine + cy);
          const BYTE* t = to.At(x, y);
          if (!(x0 <= X && X < x0 + w && y0 <= Y && Y < y0 + h)) {
            Colour(out, x, y, t[0], t[1], t[2]);
            continue;
          }
          const BYTE* m = from.At(Tr((X - x0) * (1 / s)), Tr((Y - y0) * (1 / s)));
          // from stays unmixed for the first half of the time, then to is blended in: at 0xC000
          // the weight is 0x4000 of 0x8000, one half.
          if (p < 0x8000) {
            Colour(out, x, y, m[0], m[1], m[2]);
          } else {
            Colour(out, x, y, m[0] + (((t[0] - m[0]) * (p - 0x8000)) >> 15),
                   m[1] + (((t[1] - m[1]) * (p - 0x8000)) >> 15), m[2] + (((t[2] - m[2]) * (p - 0x8000)) >> 15));
          }
        }
      return;
    }
  }
}

}  // namespace effects_test
