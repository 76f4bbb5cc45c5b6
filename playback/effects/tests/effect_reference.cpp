/*
 * Computes, pixel by pixel or through an imaging filter, the frame one effect type should give, so
 * that a test can compare the effect's own output with it. ReferenceEffect picks the rule by type
 * number: byte rules and mirrors write straight into out, zooms and filters run on buffers made
 * from both pictures, and the animated effects build a first state and mix it with the source.
 * Bytes a rule does not write stay as out held them, so the caller must put the destination's old
 * pixels there first.
 */
#include "playback/effects/tests/effect_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/filters/image_filters.h"
#include "imaging/filters/sharpen_smooth.h"
#include "imaging/pixels/blit.h"
#include "playback/effects/pixels/zoom_rect.h"

namespace effects_test {

namespace {

// Writes three bytes only, so the fourth byte of a 32-bit pixel keeps what out held. The cast
// keeps the low eight bits, so callers pass values within 0 to 255.
void SetColour(Picture& out, int x, int y, int b0, int b1, int b2) {
  out.At(x, y)[0] = static_cast<BYTE>(b0);
  out.At(x, y)[1] = static_cast<BYTE>(b1);
  out.At(x, y)[2] = static_cast<BYTE>(b2);
}

void CopyAll(const Picture& source, Picture& out) { out.pixels = source.pixels; }

// Maps one colour byte c at progress p, where 0x10000 is the full share. Products are cut, not
// rounded: type 2 turns 200 into (200 * 52428) >> 16 = 159, and type 3 turns it into 239.
int ByteRule(int type, int c, int p) {
  switch (type) {
    case 2: return std::min(255, (c * 52428) >> 16);
    case 3: return std::min(255, (c * 78643) >> 16);
    case 4: return c >= 128 ? 255 : 0;
    case 9: return (c * p) >> 16;
    case 10: return 255 + (((c - 255) * p) >> 16);
    // At 0x10000 the factor 0xFFFF - p would be -1 and the result -1, which a byte stores as 255,
    // so the end is set to 0 apart. At p = 0 the factor is one short of full: 100 gives 99.
    case 11: return p >= 0x10000 ? 0 : (c * (0xFFFF - p)) >> 16;
    default: return c + (((255 - c) * p) >> 16);  // 12
  }
}

// A filter of the imaging core from a memory copy of the source into one of
// the destination.
template <class Filter>
void Filtered(const Picture& source, Picture& out, Filter filter) {
  // The result buffer starts from out, so what the filter leaves unwritten comes back as the
  // destination's old bytes.
  auto in = BufferOf(source);
  auto result = BufferOf(out);
  filter(*in, *result);
  out = PictureOfImage(*result);
}

void Zoom(int type, const Picture& source, Picture& out, int p) {
  const LONG w = out.width;
  const LONG h = out.height;
  // An eighth of the size times share / 0x10000, in 1/256 pixel: 320 at 0x8000 gives (40 * 32768)
  // >> 8 = 5120, which is 20 pixels. Sizes under 8 give 0.
  auto eighth = [](LONG size, int share) { return static_cast<LONG>((static_cast<std::int64_t>(size >> 3) * share) >> 8); };
  RECT r{};
  if (type == 0 || type == 1) {
    if ((type == 0 && p == 0) || (type == 1 && p == 0x10000)) {
      CopyAll(source, out);
      return;
    }
    const int share = type == 0 ? p : 0x10000 - p;
    r = RECT{eighth(w, share), eighth(h, share), w * 256 - eighth(w, share), h * 256 - eighth(h, share)};
  } else if (type == 23) {
    // A window of 7/8 of the frame slides along x: 320 wide, it covers 0 to 280 at p = 0 and 40 to
    // 320 at 0x10000.
    r = RECT{eighth(w, p), h * 16, w * 224 + eighth(w, p), h * 240};
  } else if (type == 24) {
    r = RECT{w * 16, eighth(h, p), w * 240, h * 224 + eighth(h, p)};
  } else if (type == 25) {
    const LONG right = w * 256 - eighth(w, p);
    r = RECT{right - w * 224, h * 16, right, h * 240};
  } else {
    const LONG bottom = h * 256 - eighth(h, p);
    r = RECT{w * 16, bottom - h * 224, w * 240, bottom};
  }
  Filtered(source, out, [&](CImageBuffer& in, CImageBuffer& result) { ZoomRectInto(result, in, r); });
}

void Turn(bool clockwise, const Picture& source, Picture& out) {
  const int W = source.width;
  const int H = source.height;
  Picture turned{H, W, source.bytes, std::vector<BYTE>(static_cast<std::size_t>(W) * H * source.bytes, 0)};
  for (int i = 0; i < W; ++i)
    for (int j = 0; j < H; ++j) {
      // Pixel (0, 0) of the turned picture comes from (0, H - 1) for the clockwise turn and from
      // (W - 1, 0) for the other.
      const BYTE* s = clockwise ? source.At(i, H - 1 - j) : source.At(W - 1 - i, j);
      SetColour(turned, j, i, s[0], s[1], s[2]);
    }
  auto rotated = BufferOf(turned);
  auto result = BufferOf(out);
  StretchImageInto(*result, *rotated, true, 0);
  out = PictureOfImage(*result);
}

// The plasma's first frame: all phases 0, so pattern row i, column j has the
// index cos[i] + cos[2i] + cos[j] + cos[2j] (phases as bytes), drawn on row
// H - 1 - i.
void Plasma(const Picture& source, Picture& out) {
  int cosines[256];
  for (int i = 0; i < 256; ++i) cosines[i] = static_cast<int>(30 * std::cos(i * 0.04908734375));
  // (red, green, blue) of the 16 key colours.
  const int keys[16][3] = {{0, 0, 0},     {255, 0, 0},   {255, 0, 0},   {0, 255, 0},   {0, 255, 0},   {255, 255, 0},
                           {255, 255, 0}, {255, 255, 0}, {255, 255, 0}, {255, 255, 0}, {255, 255, 0}, {0, 255, 0},
                           {0, 255, 0},   {255, 0, 0},   {255, 0, 0},   {0, 0, 0}};
  // Each pair is the start and end key of 32 palette entries. The end key is not quite reached:
  // from 0 to 255 the last step, k = 31, gives 247.
  const int segments[8][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 6}, {8, 9}, {10, 11}, {12, 13}, {14, 15}};
  int palette[256][3];
  for (int s = 0; s < 8; ++s)
    for (int k = 0; k < 32; ++k)
      for (int c = 0; c < 3; ++c) {
        const int a = keys[segments[s][0]][c];
        const int b = keys[segments[s][1]][c];
        const int sign = b > a ? 1 : b < a ? -1 : 0;
        // MulDiv rounds its quotient.
        const int step = static_cast<int>(std::lround(k * std::abs(b - a) / 32.0));
        palette[s * 32 + k][c] = (a + sign * step) & 0xFF;
      }
  for (int i = 0; i < out.height; ++i)
    for (int j = 0; j < out.width; ++j) {
      // The sum can be negative, and the mask wraps it into the upper half of the palette: -10
      // becomes 246.
      const int index = (cosines[i & 0xFF] + cosines[(2 * i) & 0xFF] + cosines[(2 * j) & 0xFF] + cosines[j & 0xFF]) & 0xFF;
      const int* v = palette[index];
      const int y = out.height - 1 - i;
      const BYTE* s = source.At(j, y);
      SetColour(out, j, y, (100 * v[2] + 156 * s[0]) >> 8, (100 * v[1] + 156 * s[1]) >> 8, (100 * v[0] + 156 * s[2]) >> 8);
    }
}

// The fire's first frame from an empty heat map.
void Fire(const Picture& source, Picture& out, std::uint32_t seed) {
  // The draws must come in the effect's own order, one per column tried and a second for a run's
  // length, or the same seed gives other flames.
  CSeededRandom random(seed);
  const int W = out.width;
  const int H = out.height;
  const int rows = H + 3;
  // Two zero cells before and after the map.
  std::vector<int> heat(static_cast<std::size_t>(W) * rows + 4, 0);
  // At width 1 the spread below reads index rows, one past the map, which a guard cell answers
  // with 0.
  auto cell = [&](std::int64_t flat) -> int& { return heat[static_cast<std::size_t>(flat + 2)]; };
  for (int x = 0; x < W;) {
    if (random() % 101 < 10) {
      const int run = random() % 35 + 1;
      for (int c = x; c < x + run && c < W; ++c) cell(2 * W + c) = 254;
      x += run + 1;
    } else {
      x += 1;
    }
  }
  for (int x = 0; x < W; ++x)
    for (int r = 2; r <= rows - 2; ++r) {
      // The average is stored in place, down one column after another, so a cell written here
      // feeds the next row and the columns to its right within the same frame; swapping the loops
      // would change the picture. Below the middle of a long run the first row gets 5 * 254 / 7 =
      // 181.
      const std::int64_t i = static_cast<std::int64_t>(r) * W + x;
      cell(i + W) = (cell(i - W) + cell(i - 2) + cell(i + 2) + cell(i - 1) + cell(i + 1) + cell(i) + cell(i + W)) / 7;
    }
  int palette[256][3] = {};
  auto lay = [&](int first, int span, const int* a, const int* b) {
    // The largest channel difference sets the number of colours. With 255 colours on 85 entries
    // about three fall on each and the last one stays; equal colours would lay nothing.
    int n = 0;
    for (int c = 0; c < 3; ++c) n = std::max(n, std::abs(b[c] - a[c]));
    for (int k = 0; k < n; ++k) {
      const int entry = first + static_cast<int>(static_cast<float>(k) * (static_cast<float>(span) / static_cast<float>(n)));
      for (int c = 0; c < 3; ++c)
        palette[entry][c] = static_cast<int>(static_cast<float>(k) * (static_cast<float>(b[c] - a[c]) / static_cast<float>(n)) +
                                             static_cast<float>(a[c]));
    }
  };
  const int black[3] = {0, 0, 0}, red[3] = {255, 0, 0}, yellow[3] = {255, 255, 0}, white[3] = {255, 255, 255};
  lay(0, 85, black, red);
  lay(85, 85, red, yellow);
  lay(170, 85, yellow, white);
  // Must follow the first ramp: it blackens the entries below 50, and the next call lays black to
  // red again on 50 to 84, so weak heat adds no colour. Heat is at most 254, so entry 255 is not
  // read.
  for (int e = 0; e < 50; ++e) palette[e][0] = palette[e][1] = palette[e][2] = 0;
  lay(50, 35, black, red);
  for (int k = 0; k < H; ++k)
    for (int x = 0; x < W; ++x) {
      const int* v = palette[cell(static_cast<std::int64_t>(3 + k) * W + x)];
      const int y = H - 1 - k;
      const BYTE* s = source.At(x, y);
      SetColour(out, x, y, (100 * v[2] + 156 * s[0]) >> 8, (100 * v[1] + 156 * s[1]) >> 8, (100 * v[0] + 156 * s[2]) >> 8);
    }
}

// The water wave's first frame: the first drop in field A, drawn from A.
void Water(const Picture& source, Picture& out, std::uint32_t seed) {
  CSeededRandom random(seed);
  const int W = out.width;
  const int H = out.height;
  std::vector<int> a(static_cast<std::size_t>(W) * H, 0);
  const int dropY = random() % (H + 1);
  const int dropX = random() % (W + 1);
  for (int dy = std::max(-5, 1 - dropY); dy < std::min(5, H - 1 - dropY); ++dy)
    for (int dx = std::max(-5, 1 - dropX); dx < std::min(5, W - 1 - dropX); ++dx)
      if (dx * dx + dy * dy < 25) a[static_cast<std::size_t>((dropY + dy) * W + dropX + dx)] += std::max(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const BYTE* own = source.At(x, y);
      if (y == H - 1) {
        SetColour(out, x, y, own[0], own[1], own[2]);
        continue;
      }
      const std::int64_t i = static_cast<std::int64_t>(y) * W + x;
      const int h = a[static_cast<std::size_t>(i)];
      const int dx = h - a[static_cast<std::size_t>(i + 1)];
      const int dy = h - a[static_cast<std::size_t>(i + W)];
      // The slope moves the place read by an eighth of its size. In a 320 x 240 picture the drop
      // is 320 high, so a drop cell whose right neighbour is flat reads 40 pixels further right.
      const std::int64_t l = i + static_cast<std::int64_t>(W) * (dy >> 3) + (dx >> 3);
      if (l < 0 || l >= static_cast<std::int64_t>(W) * H) {
        SetColour(out, x, y, own[0], own[1], own[2]);
        continue;
      }
      const BYTE* s = source.At(static_cast<int>(l % W), static_cast<int>(l / W));
      SetColour(out, x, y, std::clamp(s[0] - dx, 0, 255), std::clamp(s[1] - dx, 0, 255), std::clamp(s[2] - dx, 0, 255));
    }
}

}  // namespace

void ReferenceEffect(int type, const Picture& source, Picture& out, int p, std::uint32_t seed) {
  const int W = source.width;
  const int H = source.height;
  switch (type) {
    case 0: case 1: case 23: case 24: case 25: case 26:
      Zoom(type, source, out, p);
      return;
    case 2: case 3: case 4: case 9: case 10: case 11: case 12:
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const BYTE* s = source.At(x, y);
          SetColour(out, x, y, ByteRule(type, s[0], p), ByteRule(type, s[1], p), ByteRule(type, s[2], p));
        }
      return;
    case 5:
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const BYTE* s = source.At(x, y);
          const int g = (s[0] + s[1] + s[2]) / 3;
          SetColour(out, x, y, g, g, g);
        }
      return;
    case 13: case 15:
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const BYTE* s = source.At(W - 1 - x, type == 13 ? y : H - 1 - y);
          SetColour(out, x, y, s[0], s[1], s[2]);
        }
      return;
    case 14:
      // Copies all bytes of the pixel, while the two mirrors above leave the fourth byte alone.
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          for (int c = 0; c < out.bytes; ++c) out.At(x, H - 1 - y)[c] = source.At(x, y)[c];
      return;
    case 16: case 17:
      Turn(type == 16, source, out);
      return;
    case 18:
      Filtered(source, out, [](CImageBuffer& in, CImageBuffer& result) { EmbossImage(in, result, 2); });
      return;
    case 19:
      // For these pictures the filter runs on a result that starts as the source, so whatever it
      // leaves unwritten shows the source and not the old destination.
      if (source.bytes == 3 || W < 9 || H < 9) CopyAll(source, out);
      Filtered(source, out, [](CImageBuffer& in, CImageBuffer& result) { SmoothImage(in, result, true); });
      return;
    case 20:
      Filtered(source, out, [](CImageBuffer& in, CImageBuffer& result) { InvertImage(in, result); });
      return;
    case 21:
      Filtered(source, out, [](CImageBuffer& in, CImageBuffer& result) { SepiaImage(in, result); });
      return;
    case 22:
      if (W < 16 || H < 16) {
        CopyAll(source, out);
        return;
      }
      Filtered(source, out, [](CImageBuffer& in, CImageBuffer& result) { SharpenImage(in, result, 256); });
      return;
    default:
      break;
  }
  // The animated effects: progress 0 copies the source.
  if (p == 0) {
    CopyAll(source, out);
    return;
  }
  if (type == 6) Water(source, out, seed);
  else if (type == 7) Fire(source, out, seed);
  else Plasma(source, out);
}

}  // namespace effects_test
