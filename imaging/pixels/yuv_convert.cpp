/*
 * Converts YUV planes to RGB and YUY2, YUY2 to and from RGB, and 4:4:4 planes down to 4:2:0. Row
 * pieces let an SSE2 kernel take the whole groups of a row and finish the rest with scalar code
 * from the same absolute pixel index. The ForEach walkers turn plane pointers into row pointers
 * for those pieces, and the routine tables choose one combination per CPU level. The image-level
 * functions at the end check format and size, lock the images, bring the chroma into the geometry
 * the walkers expect and then call through a table or a row loop. The arithmetic can change with
 * the level, the width and the buffer alignment, so a change to a group size can change output
 * bytes.
 */
#include "imaging/pixels/yuv_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/model/image_convert.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/yuv_convert_forms.h"

namespace {

using namespace yuv_forms;
using I64 = std::int64_t;

// Rounds up so that the last pixel of an odd row has a chroma sample: width 5 gives 3 samples, and
// pixel 4 reads index 4 / 2 = 2.
int Chroma420Pitch(int width) { return (width + 1) / 2; }

// Tests the low four address bits, because SSE2 aligned and streaming accesses fault on an address
// that is not a multiple of 16.
bool Aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

// ---- plain row pieces: pixels [from, count) of a row -----------------------------
// Pairs: one chroma sample serves two neighbouring pixels (4:2:x).

template <int Bpp, bool Pairs>
void Full88Pixels(const BYTE* y, const BYTE* u, const BYTE* v, int from, int count, BYTE* dst) {
  for (int x = from; x < count; ++x) {
    // x counts from the start of the row, not from `from`, so the pointers must be row starts even
    // when resuming after a vector part. With Pairs, from = 16 reads chroma sample 8 first.
    const int c = Pairs ? x / 2 : x;
    Full88(y[x], u[c], v[c], dst + static_cast<I64>(x) * Bpp);
  }
}

// Full 16.16 on 4:2:0 chroma into 32-bit pixels; X is left as it was.
void Full1616Pixels(const BYTE* y, const BYTE* u, const BYTE* v, int from, int count, BYTE* dst) {
  for (int x = from; x < count; ++x) Full1616(y[x], u[x / 2], v[x / 2], dst + static_cast<I64>(x) * 4);
}

// Full mul-high over [0, count) of one or two luma rows (y1 and dst1 null
// for one) sharing their 4:2:0 chroma row; X = 0 for 32-bit pixels.
void MulHigh420Pixels(const BYTE* y0, const BYTE* y1, const BYTE* u, const BYTE* v, int count, BYTE* dst0,
                      BYTE* dst1, int bpp, bool stream) {
  int done = 0;
#ifdef CORVALA_YUV_SSE2
  // Only whole groups of 16 go to the kernel: a count of 37 gives done = 32, and the loop below
  // converts pixels 32 to 36 of both rows. Without SSE2 done stays 0 and the same loop converts
  // everything.
  done = count & ~15;
  MulHigh420RowsSse2(y0, y1, u, v, done, dst0, dst1, bpp, stream);
#else
  (void)stream;
#endif
  for (int row = 0; row < 2; ++row) {
    const BYTE* y = row == 0 ? y0 : y1;
    BYTE* dst = row == 0 ? dst0 : dst1;
    // The lone last row of an odd height arrives with y1 null, which ends the loop before the null
    // dst1 is used.
    if (!y) break;
    for (int x = done; x < count; ++x) {
      BYTE* out = dst + static_cast<I64>(x) * bpp;
      FullMulHigh(y[x], u[x / 2], v[x / 2], out);
      if (bpp == 4) out[3] = 0;
    }
  }
}

// Full mul-high over [0, count) with 4:4:4 chroma; X = 0 for 32-bit pixels.
void MulHigh444Pixels(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst, int bpp,
                      bool stream) {
  int done = 0;
#ifdef CORVALA_YUV_SSE2
  // Groups are 8 pixels here, half of those in the 4:2:0 form, so a count of 21 leaves pixels 16
  // to 20 to the scalar loop.
  done = count & ~7;
  MulHigh444RowSse2(y, u, v, done, dst, bpp, stream);
#else
  (void)stream;
#endif
  for (int x = done; x < count; ++x) {
    BYTE* out = dst + static_cast<I64>(x) * bpp;
    FullMulHigh(y[x], u[x], v[x], out);
    if (bpp == 4) out[3] = 0;
  }
}

// Studio 6-bit on 4:2:0 chroma over [0, count); X = green. The vector form
// gives the same bytes.
void Studio6Pixels(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst, bool vector) {
  int done = 0;
#ifdef CORVALA_YUV_SSE2
  // A false flag keeps the whole row scalar even in an SSE2 build, which is how the level 0
  // entries stay free of vector code.
  if (vector) {
    done = count & ~7;
    Studio6RowSse2(y, u, v, done, dst);
  }
#else
  (void)vector;
#endif
  for (int x = done; x < count; ++x) {
    BYTE* out = dst + static_cast<I64>(x) * 4;
    Studio6(y[x], u[x / 2], v[x / 2], out);
    // Has to follow Studio6, since it copies the green byte that call has just written.
    out[3] = out[1];
  }
}

// Full 13-bit on 4:4:4 chroma over [0, count); X = 0.
void Full13Pixels(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  int done = 0;
#ifdef CORVALA_YUV_SSE2
  // There is no flag to turn the kernel off; the one caller, Yuv444ToRgb32Row13, serves levels 1
  // and 2 only.
  done = count & ~3;
  Full13RowSse2(y, u, v, done, dst);
#endif
  for (int x = done; x < count; ++x) {
    BYTE* out = dst + static_cast<I64>(x) * 4;
    Full13(y[x], u[x], v[x], out);
    out[3] = 0;
  }
}

// Studio 13-bit over [0, count) of a row whose chroma is 4:2:x (pairs) or
// 4:4:4; X = 0 for 32-bit pixels. The vector form gives the same bytes.
void Studio13Pixels(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst, int bpp, bool pairs,
                    bool vector) {
  int done = 0;
#ifdef CORVALA_YUV_SSE2
  if (vector) {
    done = count & ~7;
    Studio13RowSse2(y, u, v, done, dst, bpp, pairs);
  }
#else
  (void)vector;
#endif
  for (int x = done; x < count; ++x) {
    // The same index rule as in Full88Pixels, but chosen at run time: pixel 9 reads sample 4 when
    // chroma is shared by pairs and sample 9 otherwise.
    const int c = pairs ? x / 2 : x;
    BYTE* out = dst + static_cast<I64>(x) * bpp;
    Studio13(y[x], u[c], v[c], out);
    if (bpp == 4) out[3] = 0;
  }
}

// ---- 4:2:0 planes ----------------------------------------------------------------

// Calls row(yRow, uRow, vRow, dstRow) for every row of 4:2:0 planes.
template <class Row>
void ForEach420Row(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height, BYTE* dst,
                   I64 pitch, Row row) {
  // The source planes carry no pitch of their own: luma rows must lie exactly width bytes apart
  // and chroma rows (width + 1) / 2. Only the destination has a free pitch.
  const I64 cw = Chroma420Pitch(width);
  for (int r = 0; r < height; ++r) {
    // Two luma rows share a chroma row. At height 5, rows 0 to 4 use chroma rows 0, 0, 1, 1 and 2,
    // so the chroma planes need (height + 1) / 2 rows.
    const I64 c = (r / 2) * cw;
    row(y + static_cast<I64>(r) * width, u + c, v + c, dst + r * pitch);
  }
}

// Calls pair(y0, y1, uRow, vRow, dst0, dst1) for every pair of rows of
// 4:2:0 planes, sharing their chroma row; an odd last row comes alone (y1
// and dst1 null).
template <class Pair>
void ForEach420RowPair(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height, BYTE* dst,
                       I64 pitch, Pair pair) {
  const I64 cw = Chroma420Pitch(width);
  for (int r = 0; r < height; r += 2) {
    const I64 c = (r / 2) * cw;
    // At height 5 the step with r = 4 has no partner, so the callback gets null for y1 and dst1
    // and must test for it.
    const bool two = r + 1 < height;
    const BYTE* y0 = y + static_cast<I64>(r) * width;
    BYTE* d0 = dst + r * pitch;
    pair(y0, two ? y0 + width : nullptr, u + c, v + c, d0, two ? d0 + pitch : nullptr);
  }
}

template <class Row>
void ForEach444Row(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height, BYTE* dst,
                   I64 pitch, Row row) {
  for (int r = 0; r < height; ++r) {
    // One offset serves all three planes, so U and V must be packed at width bytes per row just
    // like Y.
    const I64 o = static_cast<I64>(r) * width;
    row(y + o, u + o, v + o, dst + r * pitch);
  }
}

void Yuv420ToRgb24Plain(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                        BYTE* dst, I64 pitch) {
  ForEach420Row(y, u, v, width, height, dst, pitch,
                [width](const BYTE* yr, const BYTE* ur, const BYTE* vr, BYTE* d) {
                  Full88Pixels<3, true>(yr, ur, vr, 0, width, d);
                });
}

void Yuv420ToRgb24Vector(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                         BYTE* dst, I64 pitch) {
  // Splits the row between two formulas: at width 37, pixels 0 to 31 use mul-high and 32 to 36 use
  // Full88. The split is made here and not left to MulHigh420Pixels, whose own scalar tail would
  // use mul-high, so a build without SSE2 changes formula at the same pixel.
  const int groups = width & ~15;
  ForEach420RowPair(y, u, v, width, height, dst, pitch,
                    [width, groups](const BYTE* y0, const BYTE* y1, const BYTE* ur, const BYTE* vr, BYTE* d0,
                                    BYTE* d1) {
                      MulHigh420Pixels(y0, y1, ur, vr, groups, d0, d1, 3, false);
                      Full88Pixels<3, true>(y0, ur, vr, groups, width, d0);
                      // y1 is null for the lone last row of an odd height; MulHigh420Pixels makes
                      // the same test for itself.
                      if (y1) Full88Pixels<3, true>(y1, ur, vr, groups, width, d1);
                    });
}

// Studio 6-bit for whole groups of `group` pixels, full 16.16 for the rest.
void Yuv420ToRgb32Studio(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                         BYTE* dst, I64 pitch, int group, bool vector) {
  // The group size decides which formula the right edge gets. At width 40, a group of 8 puts all
  // 40 pixels through Studio6, while a group of 16 stops at 32 and leaves the last 8 to Full1616.
  // The fourth byte changes there too: green inside the groups, untouched after them.
  const int groups = width - width % group;
  ForEach420Row(y, u, v, width, height, dst, pitch,
                [width, groups, vector](const BYTE* yr, const BYTE* ur, const BYTE* vr, BYTE* d) {
                  Studio6Pixels(yr, ur, vr, groups, d, vector);
                  Full1616Pixels(yr, ur, vr, groups, width, d);
                });
}

// Groups of 8 match Yuv420ToRgb32Level2, which runs the same split with the vector flag set; the
// two must keep the same group size to give the same bytes.
void Yuv420ToRgb32Plain(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                        BYTE* dst, I64 pitch) {
  Yuv420ToRgb32Studio(y, u, v, width, height, dst, pitch, 8, false);
}

// The routine of level 0 in vector form (the same bytes).
void Yuv420ToRgb32Level2(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                         BYTE* dst, I64 pitch) {
  Yuv420ToRgb32Studio(y, u, v, width, height, dst, pitch, 8, true);
}

void Yuv420ToRgb32Vector(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                         BYTE* dst, I64 pitch) {
  // These three conditions together put every destination row on a 16-byte boundary and leave no
  // tail, so the whole picture can be written in streaming mode. A picture that fails one of them
  // takes the Studio6 path with groups of 16, so results depend on the buffer as well as the
  // pixels: the fourth byte, for one, is 0 here and green there.
  if (width % 16 == 0 && Aligned16(dst) && pitch % 16 == 0) {
    ForEach420RowPair(y, u, v, width, height, dst, pitch,
                      [width](const BYTE* y0, const BYTE* y1, const BYTE* ur, const BYTE* vr, BYTE* d0,
                              BYTE* d1) { MulHigh420Pixels(y0, y1, ur, vr, width, d0, d1, 4, true); });
    return;
  }
  Yuv420ToRgb32Studio(y, u, v, width, height, dst, pitch, 16, true);
}

// Video (studio-range) planes: one form at every level.
template <int Bpp, bool Vector>
void StudioYuv420ToRgb(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height, BYTE* dst,
                       I64 pitch) {
  ForEach420Row(y, u, v, width, height, dst, pitch,
                [width](const BYTE* yr, const BYTE* ur, const BYTE* vr, BYTE* d) {
                  Studio13Pixels(yr, ur, vr, width, d, Bpp, true, Vector);
                });
}

template <int Bpp, bool Vector>
void StudioYuv444ToRgb(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height, BYTE* dst,
                       I64 pitch) {
  ForEach444Row(y, u, v, width, height, dst, pitch,
                [width](const BYTE* yr, const BYTE* ur, const BYTE* vr, BYTE* d) {
                  // With pairs false, each pixel reads its own chroma sample, which fits the
                  // width-spaced rows that ForEach444Row hands over.
                  Studio13Pixels(yr, ur, vr, width, d, Bpp, false, Vector);
                });
}

// ---- 4:4:4 planes ----------------------------------------------------------------

void Yuv444ToRgb24Plain(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                        BYTE* dst, I64 pitch) {
  ForEach444Row(y, u, v, width, height, dst, pitch,
                [width](const BYTE* yr, const BYTE* ur, const BYTE* vr, BYTE* d) {
                  Full88Pixels<3, false>(yr, ur, vr, 0, width, d);
                });
}

void Yuv444ToRgb24RowVector(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  // Cutting at a multiple of 8 here leaves MulHigh444Pixels no tail in an SSE2 build, so the last
  // 0 to 7 pixels get Full88 in either build.
  const int groups = count & ~7;
  MulHigh444Pixels(y, u, v, groups, dst, 3, false);
  Full88Pixels<3, false>(y, u, v, groups, count, dst);
}

void Yuv444ToRgb24Vector(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                         BYTE* dst, I64 pitch) {
  ForEach444Row(y, u, v, width, height, dst, pitch,
                [width](const BYTE* yr, const BYTE* ur, const BYTE* vr, BYTE* d) {
                  Yuv444ToRgb24RowVector(yr, ur, vr, width, d);
                });
}

void Yuv444ToRgb32Plain(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                        BYTE* dst, I64 pitch) {
  ForEach444Row(y, u, v, width, height, dst, pitch,
                [width](const BYTE* yr, const BYTE* ur, const BYTE* vr, BYTE* d) {
                  Full88Pixels<4, false>(yr, ur, vr, 0, width, d);
                });
}

void Yuv444ToRgb32Row13(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  // Up to three pixels remain after the groups of four and take Full88. For 14 pixels, 12 use the
  // 13-bit form and 2 use Full88.
  const int groups = count & ~3;
  Full13Pixels(y, u, v, groups, dst);
  Full88Pixels<4, false>(y, u, v, groups, count, dst);
}

void Yuv444ToRgb32RowMulHigh(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  const int groups = count & ~7;
  // Streaming is decided for each row from its destination address, because a pitch that is not a
  // multiple of 16 moves later rows off the boundary even when the first one is on it.
  MulHigh444Pixels(y, u, v, groups, dst, 4, Aligned16(dst));
  Full88Pixels<4, false>(y, u, v, groups, count, dst);
}

void Yuv444ToRgb32RowVector(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  // The choice is made anew on each call, so a caller going row by row can get different formulas
  // within one picture. Of 14 pixels, the mul-high form covers 8 and leaves 6 to Full88; the
  // 13-bit form covers 12 and leaves 2.
  if (Aligned16(y) && Aligned16(u) && Aligned16(v) && Aligned16(dst)) {
    Yuv444ToRgb32RowMulHigh(y, u, v, count, dst);
  } else {
    Yuv444ToRgb32Row13(y, u, v, count, dst);
  }
}

void Yuv444ToRgb32Level2(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                         BYTE* dst, I64 pitch) {
  ForEach444Row(y, u, v, width, height, dst, pitch,
                [width](const BYTE* yr, const BYTE* ur, const BYTE* vr, BYTE* d) {
                  Yuv444ToRgb32Row13(yr, ur, vr, width, d);
                });
}

void Yuv444ToRgb32Vector(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                         BYTE* dst, I64 pitch) {
  // Unlike the row routine, this tests only the plane starts, so one formula serves the whole
  // picture.
  if (!(Aligned16(y) && Aligned16(u) && Aligned16(v) && Aligned16(dst))) {
    Yuv444ToRgb32Level2(y, u, v, width, height, dst, pitch);
    return;
  }
  ForEach444Row(y, u, v, width, height, dst, pitch,
                [width](const BYTE* yr, const BYTE* ur, const BYTE* vr, BYTE* d) {
                  Yuv444ToRgb32RowMulHigh(yr, ur, vr, width, d);
                });
}

// ---- YUY2 output -----------------------------------------------------------------

// Units of pixels [from, count) (from even) of a row with 4:2:x chroma; an odd
// last pixel gives Y0 and U only.
void Yuy2UnitsPlain(const BYTE* y, const BYTE* u, const BYTE* v, int from, int count, BYTE* dst) {
  int x = from;
  // Writes units in the order Y0 U Y1 V at two bytes per pixel. `from` must be even: an odd start
  // would put luma where a unit's second half belongs and pair it with the wrong neighbour.
  for (; x + 1 < count; x += 2) {
    BYTE* d = dst + static_cast<I64>(x) * 2;
    d[0] = y[x];
    d[1] = u[x / 2];
    d[2] = y[x + 1];
    d[3] = v[x / 2];
  }
  // Writes just two bytes, so a row never takes more than width * 2 bytes; the V sample of that
  // pixel is dropped.
  if (x < count) {
    dst[static_cast<I64>(x) * 2] = y[x];
    dst[static_cast<I64>(x) * 2 + 1] = u[x / 2];
  }
}

void Yuv420ToYuy2Plain(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                       BYTE* dst, I64 pitch) {
  ForEach420Row(y, u, v, width, height, dst, pitch,
                [width](const BYTE* yr, const BYTE* ur, const BYTE* vr, BYTE* d) {
                  Yuy2UnitsPlain(yr, ur, vr, 0, width, d);
                });
}

void Yuv420ToYuy2Rows(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                      BYTE* dst, I64 pitch, bool stream) {
  ForEach420Row(y, u, v, width, height, dst, pitch,
                [width, stream](const BYTE* yr, const BYTE* ur, const BYTE* vr, BYTE* d) {
                  int done = 0;
#ifdef CORVALA_YUV_SSE2
                  // A multiple of 16 is also even, which Yuy2UnitsPlain needs to resume on a unit
                  // boundary.
                  done = width & ~15;
                  Yuv420ToYuy2RowSse2(yr, ur, vr, done, d, stream);
#else
                  (void)stream;
#endif
                  Yuy2UnitsPlain(yr, ur, vr, done, width, d);
                });
}

void Yuv420ToYuy2Level2(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                        BYTE* dst, I64 pitch) {
  Yuv420ToYuy2Rows(y, u, v, width, height, dst, pitch, false);
}

void Yuv420ToYuy2Vector(const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                        BYTE* dst, I64 pitch) {
  // A width that is a multiple of 16 leaves no scalar tail and keeps each luma row aligned once
  // the plane start is; the pitch test does the same for the destination rows. Failing the test
  // only turns streaming off, and the conversion stays the same routine.
  const bool stream = width % 16 == 0 && Aligned16(y) && Aligned16(u) && Aligned16(v) &&
                      Aligned16(dst) && pitch % 16 == 0;
  Yuv420ToYuy2Rows(y, u, v, width, height, dst, pitch, stream);
}

void Yuv444ToYuy2Pairs(const BYTE* y, const BYTE* u, const BYTE* v, int from, int count, BYTE* dst) {
  int x = from;
  for (; x + 1 < count; x += 2) {
    BYTE* d = dst + static_cast<I64>(x) * 2;
    d[0] = y[x];
    // Averages the two chroma samples of a pair and rounds down: 101 and 104 give 205 >> 1 = 102.
    // The sum is computed as int, so it cannot wrap.
    d[1] = static_cast<BYTE>((u[x] + u[x + 1]) >> 1);
    d[2] = y[x + 1];
    d[3] = static_cast<BYTE>((v[x] + v[x + 1]) >> 1);
  }
  if (x < count) {
    dst[static_cast<I64>(x) * 2] = y[x];
    // A lone last pixel has no partner to average with and keeps its own U sample.
    dst[static_cast<I64>(x) * 2 + 1] = u[x];
  }
}

void Yuv444ToYuy2RowPlain(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  Yuv444ToYuy2Pairs(y, u, v, 0, count, dst);
}

void Yuv444ToYuy2RowVector(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst) {
  int done = 0;
#ifdef CORVALA_YUV_SSE2
  // The multiple of 16 keeps the pair phase, so Yuv444ToYuy2Pairs continues with an even pixel.
  done = count & ~15;
  Yuv444ToYuy2RowSse2(y, u, v, done, dst);
#endif
  Yuv444ToYuy2Pairs(y, u, v, done, count, dst);
}

// ---- chroma row averaging --------------------------------------------------------

void AverageBytesPlain(BYTE* dst, const BYTE* a, const BYTE* b, std::size_t count) {
  // Rounds halves up, unlike the 4:4:4 to YUY2 averages: 101 and 102 give 204 >> 1 = 102.
  for (std::size_t i = 0; i < count; ++i) dst[i] = static_cast<BYTE>((a[i] + b[i] + 1) >> 1);
}

template <void (*Average)(BYTE*, const BYTE*, const BYTE*, std::size_t)>
void ChromaRowAverageRows(BYTE* dst, const BYTE* src, int rowBytes, int rows, I64 pitch) {
  if (rows <= 0 || rowBytes <= 0) return;
  const auto n = static_cast<std::size_t>(rowBytes);
  // A single row has no neighbour to average with and is copied as it is.
  if (rows == 1) {
    std::memcpy(dst, src, n);
    return;
  }
  Average(dst, src, src + pitch, n);
  // Row k is the average of source rows k - 1 and k, while row 0 above borrows row 1. With three
  // rows the outputs average rows 0 and 1, 0 and 1 again, then 1 and 2. Source and destination
  // share one pitch and must not overlap, since row 1 still needs the source row 0 after output
  // row 0 is written.
  for (int k = 1; k < rows; ++k) Average(dst + k * pitch, src + (k - 1) * pitch, src + k * pitch, n);
}

#ifdef CORVALA_YUV_SSE2
// The preprocessor drops the argument that is not chosen, so a table can name an SSE2 routine that
// a build without SSE2 does not declare.
#define YUV_VECTOR_OR(plain, vector) vector
#else
#define YUV_VECTOR_OR(plain, vector) plain
#endif

// ---- image-level helpers ---------------------------------------------------------

// The chroma planes of a 4:2:0 image in the plane routines' geometry:
// (width + 1) / 2 samples by (height + 1) / 2 rows. An image of even size
// already has it; an odd size is extended by repeating the last column and
// row (grey where the image has no chroma at all).
struct Chroma420Planes {
  // u and v point either into the image's own planes or into storage. The image must therefore
  // outlive this struct, and a copy of the struct would still point into the storage of the first
  // one.
  const BYTE* u = nullptr;
  const BYTE* v = nullptr;
  std::vector<BYTE> storage;
};

Chroma420Planes PrepareChroma420(CYuvImage& image) {
  Chroma420Planes planes;
  const int w = image.GetWidth(), h = image.GetHeight();
  // Even sizes are passed on without a copy; the pointers then belong to the image.
  if (w % 2 == 0 && h % 2 == 0) {
    planes.u = image.GetUPlane();
    planes.v = image.GetVPlane();
    return planes;
  }
  const I64 cw = Chroma420Pitch(w), ch = (h + 1) / 2;
  // The image holds rounded-down chroma while the routines want it rounded up. A 5 x 5 picture has
  // 2 x 2 samples and needs 3 x 3, so column 2 repeats column 1 and row 2 repeats row 1.
  const I64 haveW = w / 2, haveH = h / 2;
  // One buffer holds both planes, U first and V after cw * ch bytes. The fill with 128, neutral
  // chroma, is what remains when the picture is one pixel wide or high.
  planes.storage.assign(static_cast<std::size_t>(cw * ch * 2), 128);
  BYTE* outU = planes.storage.data();
  BYTE* outV = outU + cw * ch;
  // With no samples in one direction, haveW - 1 or haveH - 1 would be -1 and the copy would read
  // before the plane.
  if (haveW > 0 && haveH > 0) {
    const BYTE* inU = image.GetUPlane();
    const BYTE* inV = image.GetVPlane();
    const I64 pitch = image.GetUPitch();
    for (I64 r = 0; r < ch; ++r) {
      const I64 sr = std::min(r, haveH - 1);
      for (I64 c = 0; c < cw; ++c) {
        const I64 sc = std::min(c, haveW - 1);
        outU[r * cw + c] = inU[sr * pitch + sc];
        outV[r * cw + c] = inV[sr * pitch + sc];
      }
    }
  }
  planes.u = outU;
  planes.v = outV;
  return planes;
}

// The routine tables are indexed without a check, so a level outside them falls back to the plain
// entry 0, not to the nearest one.
int ClampLevel(int level) { return level < 0 || level >= kCpuLevelCount ? 0 : level; }

bool SameSize(const CBaseImage& a, const CBaseImage& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// The chroma sample of pixel x in a 4:2:2 row of width / 2 samples (the last
// pixel of an odd width repeats the last sample; grey without any).
BYTE Chroma422At(const BYTE* row, int x, int width) {
  const int have = width / 2;
  if (have == 0) return 128;
  // At width 5 there are 2 samples: pixels 0 and 1 read sample 0, pixels 2 and 3 sample 1, and
  // pixel 4 would ask for sample 2 but is held at 1.
  return row[std::min(x / 2, have - 1)];
}

// ---- YUY2 to RGB rows ------------------------------------------------------------

// Units [fromUnit, units) of a row and, for an odd width, its last pixel.
void Yuy2ToRgbRowPlain(const BYTE* s, int width, int fromUnit, BYTE* dst, int bpp) {
  const int units = width / 2;
  for (int j = fromUnit; j < units; ++j) {
    const BYTE* p = s + static_cast<I64>(j) * 4;
    const int u = p[1], v = p[3];
    // The second pixel of a unit lies between two chroma samples and blends its own with the next
    // unit's. The last whole unit has no such neighbour and uses its own sample twice, even when a
    // lone pixel follows.
    const int un = j + 1 < units ? p[5] : u;
    const int vn = j + 1 < units ? p[7] : v;
    BYTE* d = dst + static_cast<I64>(j) * 2 * bpp;
    Studio14(p[0], 2 * (u - 128), 2 * (v - 128), d);
    // Both calls pass chroma as twice its offset from 128, so the blend needs no division. With u
    // = 130 and un = 133, the first pixel gets 2 * 2 = 4 and the second 130 + 133 - 256 = 7, which
    // is twice 3.5.
    Studio14(p[2], u + un - 256, v + vn - 256, d + bpp);
    if (bpp == 4) d[3] = d[7] = 0;
  }
  if (width % 2 != 0) {
    const BYTE* p = s + static_cast<I64>(units) * 4;
    const int u = p[1];
    // The lone last pixel has only Y and U bytes, so V comes from the final byte of the unit
    // before it, or is the neutral 128 at width 1.
    const int v = units > 0 ? p[-1] : 128;
    BYTE* d = dst + static_cast<I64>(units) * 2 * bpp;
    Studio14(p[0], 2 * (u - 128), 2 * (v - 128), d);
    if (bpp == 4) d[3] = 0;
  }
}

void Yuy2ToRgbRow(int level, const BYTE* s, int width, BYTE* dst, int bpp) {
  int done = 0;
#ifdef CORVALA_YUV_SSE2
  if (level != 0) {
    const int units = width / 2;
    done = units & ~3;
    // The flag tells whether a whole unit follows the vector part, the same condition the plain
    // row uses to look ahead for chroma. With 10 units, done is 8 and the flag is true; with 8
    // units it is false.
    Yuy2ToRgbUnitsSse2(s, done, done < units, dst, bpp);
  }
#else
  (void)level;
#endif
  Yuy2ToRgbRowPlain(s, width, done, dst, bpp);
}

// ---- RGB to YUY2 rows ------------------------------------------------------------

void RgbToYuy2RowDouble(const BYTE* s, int sbpp, int width, BYTE* dst) {
  // The cast to BYTE needs no clamp: the luma weights take black to 16 and white to 235, and the
  // chroma weights keep U and V between 16 and 240.
  auto round = [](double value) { return static_cast<BYTE>(std::lround(value)); };
  auto luma = [&](const BYTE* p) {
    return round(0.256788 * p[2] + 0.504129 * p[1] + 0.097906 * p[0] + 16);
  };
  for (int x = 0; x < width; x += 2) {
    const BYTE* p0 = s + static_cast<I64>(x) * sbpp;
    BYTE* d = dst + static_cast<I64>(x) * 2;
    d[0] = luma(p0);
    // Chroma comes from the first pixel of the pair alone. The integer form sums both pixels, so
    // levels can differ wherever neighbouring colours do.
    d[1] = round(-0.148223 * p0[2] - 0.290993 * p0[1] + 0.439216 * p0[0] + 128);
    if (x + 1 < width) {
      d[2] = luma(p0 + sbpp);
      d[3] = round(0.439216 * p0[2] - 0.367788 * p0[1] - 0.071427 * p0[0] + 128);
    }
  }
}

// Integer form over pixels [from, width) (from even); a lone last pixel is
// paired with itself and gives Y0 and U only.
void RgbToYuy2IntegerPlain(const BYTE* s, int sbpp, int from, int width, BYTE* dst) {
  for (int x = from; x < width; x += 2) {
    const BYTE* p0 = s + static_cast<I64>(x) * sbpp;
    // Counting the lone pixel twice keeps the colour and luma sums at two pixels' worth, the scale
    // IntegerChroma gets for a full pair, and avoids reading past the row.
    const BYTE* p1 = x + 1 < width ? p0 + sbpp : p0;
    const int y0 = IntegerLuma(p0[0], p0[1], p0[2]);
    const int y1 = IntegerLuma(p1[0], p1[1], p1[2]);
    BYTE* d = dst + static_cast<I64>(x) * 2;
    d[0] = static_cast<BYTE>(y0);
    d[1] = IntegerChroma(p0[0] + p1[0], y0 + y1, 507);
    if (x + 1 < width) {
      d[2] = static_cast<BYTE>(y1);
      d[3] = IntegerChroma(p0[2] + p1[2], y0 + y1, 642);
    }
  }
}

void RgbToYuy2RowInteger(const BYTE* s, int sbpp, int width, BYTE* dst) {
#ifdef CORVALA_YUV_SSE2
  if (sbpp == 4) {
    const int groups = width & ~7;
    // The kernel counts pairs, not pixels: a width of 21 gives groups = 16, so 8 pairs, and the
    // scalar form takes pixels 16 to 20.
    RgbToYuy2PairsSse2(s, groups / 2, dst);
    RgbToYuy2IntegerPlain(s, 4, groups, width, dst);
    return;
  }
  // 24-bit rows go through a small 32-bit scratch, 64 pixels at a time.
  constexpr int kChunk = 64;
  BYTE scratch[kChunk * 4];
  int x = 0;
  // Only whole chunks of 64 are vectorised: width 200 runs chunks at 0, 64 and 128 and leaves
  // pixels 192 to 199 to the scalar form. x stays even, as that form requires.
  for (; x + kChunk <= (width & ~7); x += kChunk) {
    const BYTE* p = s + static_cast<I64>(x) * 3;
    for (int i = 0; i < kChunk; ++i) {
      scratch[i * 4] = p[i * 3];
      scratch[i * 4 + 1] = p[i * 3 + 1];
      scratch[i * 4 + 2] = p[i * 3 + 2];
      scratch[i * 4 + 3] = 0;
    }
    RgbToYuy2PairsSse2(scratch, kChunk / 2, dst + static_cast<I64>(x) * 2);
  }
  RgbToYuy2IntegerPlain(s, 3, x, width, dst);
#else
  RgbToYuy2IntegerPlain(s, sbpp, 0, width, dst);
#endif
}

}  // namespace

// ---- routine tables ----------------------------------------------------------------

const std::array<YuvPlanesRoutine, kCpuLevelCount> Yuv420ToRgb24Table = {
    Yuv420ToRgb24Plain, Yuv420ToRgb24Vector, Yuv420ToRgb24Plain};
// The levels are not a rising scale: entry 1 has the mul-high form with its alignment conditions,
// while entry 2 is the vector twin of entry 0.
const std::array<YuvPlanesRoutine, kCpuLevelCount> Yuv420ToRgb32Table = {
    Yuv420ToRgb32Plain, Yuv420ToRgb32Vector, Yuv420ToRgb32Level2};
const std::array<YuvPlanesRoutine, kCpuLevelCount> StudioYuv420ToRgb24Table = {
    StudioYuv420ToRgb<3, false>, StudioYuv420ToRgb<3, true>, StudioYuv420ToRgb<3, true>};
// The entries differ only in the Vector flag, so studio-range pictures give the same bytes at
// every level.
const std::array<YuvPlanesRoutine, kCpuLevelCount> StudioYuv420ToRgb32Table = {
    StudioYuv420ToRgb<4, false>, StudioYuv420ToRgb<4, true>, StudioYuv420ToRgb<4, true>};
const std::array<YuvPlanesRoutine, kCpuLevelCount> StudioYuv444ToRgb24Table = {
    StudioYuv444ToRgb<3, false>, StudioYuv444ToRgb<3, true>, StudioYuv444ToRgb<3, true>};
const std::array<YuvPlanesRoutine, kCpuLevelCount> StudioYuv444ToRgb32Table = {
    StudioYuv444ToRgb<4, false>, StudioYuv444ToRgb<4, true>, StudioYuv444ToRgb<4, true>};
const std::array<YuvPlanesRoutine, kCpuLevelCount> Yuv444ToRgb24Table = {
    Yuv444ToRgb24Plain, Yuv444ToRgb24Vector, Yuv444ToRgb24Plain};
const std::array<YuvPlanesRoutine, kCpuLevelCount> Yuv444ToRgb32Table = {
    Yuv444ToRgb32Plain, Yuv444ToRgb32Vector, Yuv444ToRgb32Level2};
// The level 0 entry is null, so code using this table must test the entry before calling it. The
// 24-bit table below is null at level 2 as well.
const std::array<YuvRowRoutine, kCpuLevelCount> Yuv444ToRgb32RowTable = {
    nullptr, Yuv444ToRgb32RowVector, Yuv444ToRgb32Row13};
const std::array<YuvRowRoutine, kCpuLevelCount> Yuv444ToRgb24RowTable = {
    nullptr, Yuv444ToRgb24RowVector, nullptr};
const std::array<YuvPlanesRoutine, kCpuLevelCount> Yuv420ToYuy2Table = {
    Yuv420ToYuy2Plain, Yuv420ToYuy2Vector, Yuv420ToYuy2Level2};
const std::array<YuvRowRoutine, kCpuLevelCount> Yuv444ToYuy2RowTable = {
    Yuv444ToYuy2RowPlain, Yuv444ToYuy2RowVector, Yuv444ToYuy2RowVector};
const std::array<ChromaRowAverageRoutine, kCpuLevelCount> ChromaRowAverageTable = {
    ChromaRowAverageRows<AverageBytesPlain>,
    ChromaRowAverageRows<YUV_VECTOR_OR(AverageBytesPlain, AverageBytesSse2)>,
    ChromaRowAverageRows<YUV_VECTOR_OR(AverageBytesPlain, AverageBytesSse2)>};

// ---- image-level conversions -------------------------------------------------------

void ConvertYuvToRgb(int level, CBaseImage& destination, CYuvImage& source) {
  const int dbits = destination.GetBitsPerPixel();
  // Unsuitable images are skipped without a report: the function returns nothing and the
  // destination keeps its old pixels.
  if (!SameSize(destination, source) || (dbits != 24 && dbits != 32) || !source.GetBlock()) return;
  const int w = source.GetWidth(), h = source.GetHeight();
  if (w < 1 || h < 1) return;
  level = ClampLevel(level);
  const int sub = source.GetSubType();
  const bool studio = source.IsStudioRange();
  // Runs before the destination is locked here. Grey pictures that are studio-range or go to 32
  // bits carry on to the 4:2:0 tables below.
  if (dbits == 24 && sub == kLayoutGrey420 && !studio) {
    ConvertImageDepth(destination, source);  // grey to RGB
    return;
  }

  CImageLock lock(destination);
  if (!lock) return;
  BYTE* dst = lock.Bits();
  const I64 pitch = destination.GetPitch();
  const BYTE* y = source.GetYPlane();

  // 4:2:2 is converted pixel by pixel at every level, because Chroma422At has to hold the last
  // sample for odd widths; level has no effect on this branch.
  if (sub == kLayoutYuv422) {
    const int bpp = dbits / 8;
    for (int r = 0; r < h; ++r) {
      const BYTE* yr = y + static_cast<I64>(r) * w;
      const BYTE* ur = source.GetUPlane() + r * source.GetUPitch();
      const BYTE* vr = source.GetVPlane() + r * source.GetVPitch();
      BYTE* d = dst + r * pitch;
      for (int x = 0; x < w; ++x) {
        BYTE* out = d + static_cast<I64>(x) * bpp;
        if (studio) {
          Studio13(yr[x], Chroma422At(ur, x, w), Chroma422At(vr, x, w), out);
          if (bpp == 4) out[3] = 0;
        } else {
          Full88(yr[x], Chroma422At(ur, x, w), Chroma422At(vr, x, w), out);
        }
      }
    }
    return;
  }
  if (sub == kLayoutYuv444) {
    const auto& table = studio ? (dbits == 32 ? StudioYuv444ToRgb32Table : StudioYuv444ToRgb24Table)
                               : (dbits == 32 ? Yuv444ToRgb32Table : Yuv444ToRgb24Table);
    table[level](y, source.GetUPlane(), source.GetVPlane(), w, h, dst, pitch);
    return;
  }
  // Has to stay alive until the table call returns, since for odd sizes the plane pointers refer
  // to its own storage.
  const Chroma420Planes chroma = PrepareChroma420(source);
  const auto& table = studio ? (dbits == 32 ? StudioYuv420ToRgb32Table : StudioYuv420ToRgb24Table)
                             : (dbits == 32 ? Yuv420ToRgb32Table : Yuv420ToRgb24Table);
  table[level](y, chroma.u, chroma.v, w, h, dst, pitch);
}

void ConvertYuvToYuy2(int level, CBaseImage& destination, CYuvImage& source) {
  if (!SameSize(destination, source) || destination.GetBitsPerPixel() != 16 || !source.GetBlock()) {
    return;
  }
  const int w = source.GetWidth(), h = source.GetHeight();
  if (w < 1 || h < 1) return;
  level = ClampLevel(level);
  CImageLock lock(destination);
  if (!lock) return;
  BYTE* dst = lock.Bits();
  const I64 pitch = destination.GetPitch();
  const BYTE* y = source.GetYPlane();
  const int sub = source.GetSubType();

  if (sub == kLayoutYuv444) {
    const YuvRowRoutine row = Yuv444ToYuy2RowTable[level == 1 && w % 16 != 0 ? 2 : level];
    for (int r = 0; r < h; ++r) {
      const I64 o = static_cast<I64>(r) * w;
      row(y + o, source.GetUPlane() + o, source.GetVPlane() + o, w, dst + r * pitch);
    }
    return;
  }
  if (sub == kLayoutYuv422) {
    for (int r = 0; r < h; ++r) {
      const BYTE* yr = y + static_cast<I64>(r) * w;
      const BYTE* ur = source.GetUPlane() + r * source.GetUPitch();
      const BYTE* vr = source.GetVPlane() + r * source.GetVPitch();
      BYTE* d = dst + r * pitch;
      // The luma and chroma bytes are only rearranged, without arithmetic. The last pixel of an
      // odd width writes Y0 and U, and Chroma422At supplies the repeated sample.
      for (int x = 0; x < w; x += 2) {
        d[x * 2] = yr[x];
        d[x * 2 + 1] = Chroma422At(ur, x, w);
        if (x + 1 < w) {
          d[x * 2 + 2] = yr[x + 1];
          d[x * 2 + 3] = Chroma422At(vr, x, w);
        }
      }
    }
    return;
  }
  const Chroma420Planes chroma = PrepareChroma420(source);
  Yuv420ToYuy2Table[level](y, chroma.u, chroma.v, w, h, dst, pitch);
}

bool ConvertYuy2ToRgb(CBaseImage& source, CBaseImage& destination) {
  const int dbits = destination.GetBitsPerPixel();
  if (!SameSize(destination, source) || source.GetBitsPerPixel() != 16 ||
      (dbits != 24 && dbits != 32)) {
    return false;
  }
  CImageLock srcLock(source);
  CImageLock dstLock(destination);
  if (!srcLock || !dstLock) return false;
  // The level comes from the machine, not from the caller. It needs no clamp because Yuy2ToRgbRow
  // only distinguishes zero from non-zero.
  const int level = CCpuInfo().m_level;
  const int w = source.GetWidth();
  for (int r = 0; r < source.GetHeight(); ++r) {
    Yuy2ToRgbRow(level, srcLock.Bits() + r * source.GetPitch(), w,
                 dstLock.Bits() + r * destination.GetPitch(), dbits / 8);
  }
  return true;
}

bool ConvertRgbToYuy2(CBaseImage& source, CBaseImage& destination) {
  const int sbits = source.GetBitsPerPixel();
  // The destination sets the size. A larger source is accepted, and only its first w pixels of its
  // first h rows are converted.
  const int w = destination.GetWidth(), h = destination.GetHeight();
  if (destination.GetBitsPerPixel() != 16 || (sbits != 24 && sbits != 32) ||
      source.GetWidth() < w || source.GetHeight() < h) {
    return false;
  }
  CImageLock srcLock(source);
  CImageLock dstLock(destination);
  if (!srcLock || !dstLock) return false;
  // Level 0 uses the floating-point row and the other levels the integer row, so the same picture
  // can give slightly different bytes on different machines.
  const bool exact = CCpuInfo().m_level == 0;
  for (int r = 0; r < h; ++r) {
    const BYTE* s = srcLock.Bits() + r * source.GetPitch();
    BYTE* d = dstLock.Bits() + r * destination.GetPitch();
    if (exact) {
      RgbToYuy2RowDouble(s, sbits / 8, w, d);
    } else {
      RgbToYuy2RowInteger(s, sbits / 8, w, d);
    }
  }
  return true;
}

bool ConvertYuv444To420(CYuvImage& destination, CYuvImage& source) {
  if (destination.GetSubType() != kLayoutYuv420 || source.GetSubType() != kLayoutYuv444 ||
      !SameSize(destination, source) || !destination.GetBlock() || !source.GetBlock()) {
    return false;
  }
  // Held in 64 bits so that w * h cannot overflow int in the luma copy, which treats both Y planes
  // as packed at w bytes per row.
  const I64 w = source.GetWidth(), h = source.GetHeight();
  std::memcpy(destination.GetYPlane(), source.GetYPlane(), static_cast<std::size_t>(w * h));
  // Rounds down, so an odd last column or row adds nothing to the chroma: a 5 x 5 picture gives 2
  // x 2 samples from its first 4 x 4 pixels. PrepareChroma420 later expects this same rounded-down
  // size.
  const I64 cw = w / 2, ch = h / 2;
  const BYTE* planesIn[2] = {source.GetUPlane(), source.GetVPlane()};
  BYTE* planesOut[2] = {destination.GetUPlane(), destination.GetVPlane()};
  for (int p = 0; p < 2; ++p) {
    for (I64 r = 0; r < ch; ++r) {
      const BYTE* a = planesIn[p] + 2 * r * w;
      const BYTE* b = a + w;
      BYTE* out = planesOut[p] + r * destination.GetUPitch();
      for (I64 c = 0; c < cw; ++c) {
        // The mean of a 2 x 2 block, rounded down: 10, 11, 11 and 11 sum to 43 and give 10. The
        // largest sum, 1020, gives 255 and still fits a byte.
        out[c] = static_cast<BYTE>((a[2 * c] + a[2 * c + 1] + b[2 * c] + b[2 * c + 1]) >> 2);
      }
    }
  }
  return true;
}
