/*
 * Tests the conversions between planar YUV, YUY2 and RGB by recomputing the expected bytes pixel
 * by pixel. The plane and row tests call table entries directly for each processor level, and a
 * RuleFn tells which fixed-point form and which fourth byte a pixel must get from level,
 * alignment, width and position. The forms themselves are tied to floating-point colour matrices
 * in separate tests, so an error shared by a routine and its form can still show. The last group
 * goes through the image classes, with their chroma sizes, range marks and refused inputs. Seeded
 * generators make a failure repeatable.
 */
#include "imaging/pixels/yuv_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/tests/fake_surface.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/blit.h"
#include "imaging/pixels/yuv_convert_forms.h"

namespace {

using namespace yuv_forms;
using I64 = std::int64_t;

constexpr BYTE kPaddingSentinel = 0xEE;

class EdgeBiasedLcg {
 public:
  explicit EdgeBiasedLcg(std::uint32_t seed) : m_state(seed) {}
  BYTE Next() {
    m_state = m_state * 1664525u + 1013904223u;
    const std::uint32_t r = m_state >> 8;
    // A quarter of the values sit at the edges of the ranges, so that the
    // clamps and the 16-bit saturation are reached.
    static const BYTE kEdges[] = {0, 1, 16, 128, 235, 240, 254, 255};
    // The two lowest bits of r pick the edge branch one time in four and the next three choose one
    // of the eight edges; r = 12 gives index 3, which is 128. Otherwise bits 4 to 11 form the
    // byte.
    return (r & 3) == 0 ? kEdges[(r >> 2) & 7] : static_cast<BYTE>(r >> 4);
  }

 private:
  std::uint32_t m_state;
};

// A heap block of exactly `size` usable bytes starting `offset` bytes past a
// 16-byte boundary, so that the sanitizer sees every access past its end.
class Block {
 public:
  // The fill covers the offset bytes as well as the usable ones. m_data is computed from m_base,
  // so m_base has to stay declared before it: members are initialised in declaration order.
  Block(std::size_t size, std::size_t offset, BYTE fill)
      : m_base(static_cast<BYTE*>(::operator new[](size + offset, std::align_val_t{16}))),
        m_data(m_base + offset),
        m_size(size) {
    std::memset(m_base, fill, size + offset);
  }
  // The block is freed through m_base, not m_data, and with the alignment it was allocated with;
  // the aligned form of operator delete requires both.
  ~Block() { ::operator delete[](m_base, std::align_val_t{16}); }
  // A copy would free the same memory twice.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  BYTE* data() { return m_data; }
  std::size_t size() const { return m_size; }
  BYTE& operator[](std::size_t i) { return m_data[i]; }
  void Randomize(std::uint32_t seed) {
    EdgeBiasedLcg rng(seed);
    for (std::size_t i = 0; i < m_size; ++i) m_data[i] = rng.Next();
  }

 private:
  BYTE* m_base;
  BYTE* m_data;
  std::size_t m_size;
};

// ---- the per-pixel rule of every plane routine at every level --------------------

enum class Form { Full88, Full1616, Full13, MulHigh, Studio6, Studio13 };
enum class XByte { Keep, Zero, Green };
struct PixelRule {
  Form form;
  XByte x;
};

// Output order is blue, green, red, as the matrices in FollowTheirMatrices show. That test passes
// a three-byte buffer, so a form must not write a fourth byte; the callers set the expected one
// from XByte.
void ApplyForm(Form form, int y, int u, int v, BYTE* out) {
  switch (form) {
    case Form::Full88: Full88(y, u, v, out); break;
    case Form::Full1616: Full1616(y, u, v, out); break;
    case Form::Full13: Full13(y, u, v, out); break;
    case Form::MulHigh: FullMulHigh(y, u, v, out); break;
    case Form::Studio6: Studio6(y, u, v, out); break;
    case Form::Studio13: Studio13(y, u, v, out); break;
  }
}

// aligned: every plane and the destination start on a 16-byte boundary.
using RuleFn = PixelRule (*)(int level, bool aligned, int width, I64 pitch, int x);

PixelRule Rgb24From420(int level, bool, int width, I64, int x) {
  // Only whole groups of 16 take the multiply-high form at level 1: for width 33, pixels 0 to 31
  // use MulHigh and pixel 32 uses Full88.
  return {level == 1 && x < (width & ~15) ? Form::MulHigh : Form::Full88, XByte::Keep};
}
PixelRule Rgb32From420(int level, bool aligned, int width, I64 pitch, int x) {
  if (level == 1) {
    // The multiply-high path needs whole groups and aligned rows. An aligned destination stays
    // aligned from row to row only if the pitch is a multiple of 16 too: width 16 with 4 bytes of
    // padding has a pitch of 68 and falls to the studio groups below.
    if (width % 16 == 0 && aligned && pitch % 16 == 0) return {Form::MulHigh, XByte::Zero};
    return x < (width & ~15) ? PixelRule{Form::Studio6, XByte::Green} : PixelRule{Form::Full1616, XByte::Keep};
  }
  // Groups are 8 wide here but 16 at level 1. With width 24, every pixel is Studio6 at level 0,
  // while level 1 on misaligned buffers gives pixels 16 to 23 to Full1616.
  return x < (width & ~7) ? PixelRule{Form::Studio6, XByte::Green} : PixelRule{Form::Full1616, XByte::Keep};
}
PixelRule Rgb24From444(int level, bool, int width, I64, int x) {
  return {level == 1 && x < (width & ~7) ? Form::MulHigh : Form::Full88, XByte::Keep};
}
PixelRule Rgb32From444(int level, bool aligned, int width, I64, int x) {
  if (level == 0) return {Form::Full88, XByte::Keep};
  // Alignment matters at level 1 only: misaligned buffers there take the same groups of four as
  // level 2. Width 15 aligned gives MulHigh to pixels 0 to 7; misaligned it gives Full13 to pixels
  // 0 to 11.
  if (level == 1 && aligned) {
    return x < (width & ~7) ? PixelRule{Form::MulHigh, XByte::Zero} : PixelRule{Form::Full88, XByte::Keep};
  }
  return x < (width & ~3) ? PixelRule{Form::Full13, XByte::Zero} : PixelRule{Form::Full88, XByte::Keep};
}

// The video tables: one form at every level.
PixelRule StudioRule(int, bool, int, I64, int) { return {Form::Studio13, XByte::Zero}; }

// One routine table with the facts needed to predict its output. For a 24-bit table the rule's
// XByte has no effect, because only bytesPerPixel bytes are compared.
struct PlaneCase {
  const char* name;
  const std::array<YuvPlanesRoutine, kCpuLevelCount>* table;
  bool chroma420;
  int bytesPerPixel;
  RuleFn rule;
};

const PlaneCase kPlaneCases[] = {
    {"Yuv420ToRgb24", &Yuv420ToRgb24Table, true, 3, Rgb24From420},
    {"Yuv420ToRgb32", &Yuv420ToRgb32Table, true, 4, Rgb32From420},
    {"Yuv444ToRgb24", &Yuv444ToRgb24Table, false, 3, Rgb24From444},
    {"Yuv444ToRgb32", &Yuv444ToRgb32Table, false, 4, Rgb32From444},
    {"StudioYuv420ToRgb24", &StudioYuv420ToRgb24Table, true, 3, StudioRule},
    {"StudioYuv420ToRgb32", &StudioYuv420ToRgb32Table, true, 4, StudioRule},
    {"StudioYuv444ToRgb24", &StudioYuv444ToRgb24Table, false, 3, StudioRule},
    {"StudioYuv444ToRgb32", &StudioYuv444ToRgb32Table, false, 4, StudioRule},
};

struct Size {
  int w, h;
};
// Widths sit just below, on and above multiples of 8 and 16, so that a row may be all remainder,
// all groups or both; odd heights leave a last row with no partner sharing its chroma.
const Size kSizes[] = {{1, 1}, {2, 2}, {3, 5},  {5, 3},  {8, 1},  {15, 2}, {16, 2}, {17, 3},
                       {20, 4}, {24, 2}, {31, 5}, {32, 2}, {33, 3}, {48, 4}, {64, 1}};

// Three separately allocated planes with unpadded rows. Chroma sizes round up for 4:2:0, so a 5x3
// picture has 3x2 chroma. cw and ch must stay declared before the blocks, whose sizes are computed
// from them.
struct Planes {
  Planes(int w, int h, bool chroma420, std::size_t offset, std::uint32_t seed)
      : cw(chroma420 ? (w + 1) / 2 : w),
        ch(chroma420 ? (h + 1) / 2 : h),
        y(static_cast<std::size_t>(w) * h, offset, 0),
        u(static_cast<std::size_t>(cw) * ch, offset, 0),
        v(static_cast<std::size_t>(cw) * ch, offset, 0) {
    y.Randomize(seed);
    u.Randomize(seed + 1);
    v.Randomize(seed + 2);
  }
  int cw, ch;
  Block y, u, v;
};

// Every plane routine at every level, against the per-pixel rule, on odd and
// even sizes, aligned and misaligned buffers and padded and unpadded rows.
// The bytes past each row's pixels must stay untouched.
TEST(YuvPlaneConversion, EveryLevelFollowsItsPixelRule) {
  for (const PlaneCase& c : kPlaneCases) {
    for (const Size& s : kSizes) {
      for (std::size_t offset : {0, 1}) {
        for (int pad : {0, 4}) {
          const I64 pitch = static_cast<I64>(s.w) * c.bytesPerPixel + pad;
          Planes planes(s.w, s.h, c.chroma420, offset, static_cast<std::uint32_t>(s.w * 131 + s.h));
          for (int level = 0; level < kCpuLevelCount; ++level) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level) + " " +
                         std::to_string(s.w) + "x" + std::to_string(s.h) + " offset " +
                         std::to_string(offset) + " pad " + std::to_string(pad));
            // The block ends with the last row's padding, so a store past that is outside the
            // allocation. It is made anew for each level, so no level sees bytes of the one
            // before.
            Block dst(static_cast<std::size_t>(pitch * s.h), offset, kPaddingSentinel);
            (*c.table)[level](planes.y.data(), planes.u.data(), planes.v.data(), s.w, s.h, dst.data(), pitch);
            for (int r = 0; r < s.h; ++r) {
              for (int x = 0; x < s.w; ++x) {
                // Two rows and two columns share a 4:2:0 chroma sample. For width 5, row 3 and
                // pixel 4 use index 1 * 3 + 2 = 5.
                const int ci = c.chroma420 ? (r / 2) * planes.cw + x / 2 : r * s.w + x;
                const PixelRule rule = c.rule(level, offset == 0, s.w, pitch, x);
                // The fourth byte starts as the fill value, which is what Keep expects: the
                // routine must not have written it.
                BYTE want[4] = {0, 0, 0, kPaddingSentinel};
                ApplyForm(rule.form, planes.y[static_cast<std::size_t>(r * s.w + x)], planes.u[ci],
                          planes.v[ci], want);
                if (rule.x == XByte::Zero) want[3] = 0;
                if (rule.x == XByte::Green) want[3] = want[1];
                const BYTE* got = dst.data() + r * pitch + static_cast<I64>(x) * c.bytesPerPixel;
                for (int k = 0; k < c.bytesPerPixel; ++k) {
                  ASSERT_EQ(got[k], want[k]) << "row " << r << " pixel " << x << " byte " << k;
                }
              }
              for (int k = 0; k < pad; ++k) {
                ASSERT_EQ(dst[static_cast<std::size_t>(r * pitch + s.w * c.bytesPerPixel + k)], kPaddingSentinel);
              }
            }
          }
        }
      }
    }
  }
}

// The YUY2 plane routine gives the same bytes at every level, every row of
// an odd height included, and leaves Y1 and V of an odd width's last unit.
TEST(YuvPlaneConversion, Yuv420ToYuy2SameAtEveryLevel) {
  for (const Size& s : kSizes) {
    for (std::size_t offset : {0, 1}) {
      const I64 pitch = RoundUp16(static_cast<I64>(s.w) * 2 + 2);
      Planes planes(s.w, s.h, true, offset, static_cast<std::uint32_t>(s.w + 7 * s.h));
      for (int level = 0; level < kCpuLevelCount; ++level) {
        SCOPED_TRACE("level " + std::to_string(level) + " " + std::to_string(s.w) + "x" +
                     std::to_string(s.h) + " offset " + std::to_string(offset));
        Block dst(static_cast<std::size_t>(pitch * s.h), offset, kPaddingSentinel);
        Yuv420ToYuy2Table[level](planes.y.data(), planes.u.data(), planes.v.data(), s.w, s.h, dst.data(), pitch);
        for (int r = 0; r < s.h; ++r) {
          for (I64 b = 0; b < pitch; ++b) {
            // Each unit of four bytes holds Y0, U, Y1, V for two pixels. For width 5, byte 9
            // belongs to pixel 4 and is its U, while bytes 10 and 11 belong to the absent pixel 5
            // and must keep the sentinel.
            const I64 x = b / 4 * 2;  // first pixel of the unit
            const std::size_t ci = static_cast<std::size_t>((r / 2) * planes.cw + x / 2);
            BYTE want = kPaddingSentinel;
            switch (b % 4) {
              case 0: if (x < s.w) want = planes.y[static_cast<std::size_t>(r * s.w + x)]; break;
              case 1: if (x < s.w) want = planes.u[ci]; break;
              case 2: if (x + 1 < s.w) want = planes.y[static_cast<std::size_t>(r * s.w + x + 1)]; break;
              case 3: if (x + 1 < s.w) want = planes.v[ci]; break;
            }
            ASSERT_EQ(dst[static_cast<std::size_t>(r * pitch + b)], want) << "row " << r << " byte " << b;
          }
        }
      }
    }
  }
}

// Row routines: the 4:4:4 rows to RGB and to YUY2.
TEST(YuvRowConversion, RowTablesFollowTheirRules) {
  for (int count : {1, 3, 4, 7, 8, 15, 16, 17, 31, 33, 48}) {
    for (std::size_t offset : {0, 1}) {
      Planes planes(count, 1, false, offset, static_cast<std::uint32_t>(count));
      for (int level = 0; level < kCpuLevelCount; ++level) {
        SCOPED_TRACE("count " + std::to_string(count) + " offset " + std::to_string(offset) +
                     " level " + std::to_string(level));
        // Only the rule and bytesPerPixel are read from these entries, so table may be null. A row
        // has no pitch, and the 4:4:4 rules ignore that argument.
        const PlaneCase rgbRows[] = {{"rgb32", nullptr, false, 4, Rgb32From444},
                                     {"rgb24", nullptr, false, 3, Rgb24From444}};
        const YuvRowRoutine routines[] = {Yuv444ToRgb32RowTable[level], Yuv444ToRgb24RowTable[level]};
        for (int t = 0; t < 2; ++t) {
          if (!routines[t]) continue;  // empty entries: callers use their own plain code
          const int bpp = rgbRows[t].bytesPerPixel;
          Block dst(static_cast<std::size_t>(count) * bpp, offset, kPaddingSentinel);
          routines[t](planes.y.data(), planes.u.data(), planes.v.data(), count, dst.data());
          for (int x = 0; x < count; ++x) {
            const PixelRule rule = rgbRows[t].rule(level, offset == 0, count, 0, x);
            BYTE want[4] = {0, 0, 0, kPaddingSentinel};
            ApplyForm(rule.form, planes.y[x], planes.u[x], planes.v[x], want);
            // Green needs no case here, since neither 4:4:4 rule returns it.
            if (rule.x == XByte::Zero) want[3] = 0;
            for (int k = 0; k < bpp; ++k) ASSERT_EQ(dst[static_cast<std::size_t>(x * bpp + k)], want[k]);
          }
        }

        Block yuy2(static_cast<std::size_t>(count) * 2, offset, kPaddingSentinel);
        Yuv444ToYuy2RowTable[level](planes.y.data(), planes.u.data(), planes.v.data(), count, yuy2.data());
        // Averages in whole groups of 16 round half up above level 0; level 0 and the remainder
        // round down. U values 3 and 4 give 4 in a group and 3 elsewhere. With count 31, pixels 0
        // to 15 round up and 16 to 29 down.
        const int rounded = level == 0 ? 0 : (count & ~15);
        for (int x = 0; x < count; x += 2) {
          const std::size_t b = static_cast<std::size_t>(x) * 2;
          ASSERT_EQ(yuy2[b], planes.y[x]);
          // A lone last pixel gets its Y and its own U unaveraged. The block holds just two bytes
          // for it, so a V written there would fall past the end.
          if (x + 1 == count) {
            ASSERT_EQ(yuy2[b + 1], planes.u[x]);
            continue;
          }
          const int add = x < rounded ? 1 : 0;
          ASSERT_EQ(yuy2[b + 1], (planes.u[x] + planes.u[x + 1] + add) >> 1) << "pixel " << x;
          ASSERT_EQ(yuy2[b + 2], planes.y[x + 1]);
          ASSERT_EQ(yuy2[b + 3], (planes.v[x] + planes.v[x + 1] + add) >> 1) << "pixel " << x;
        }
      }
    }
  }
}

TEST(YuvRowConversion, ChromaRowAverageSameAtEveryLevel) {
  for (int rows : {1, 2, 3, 5}) {
    for (int rowBytes : {1, 7, 8, 16, 17, 40}) {
      const I64 pitch = rowBytes + 3;
      // The last row has no padding in the block: 3 rows of 7 bytes at pitch 10 make 27 bytes. A
      // routine that touches pitch bytes in the last row leaves the allocation.
      const std::size_t size = static_cast<std::size_t>(pitch * (rows - 1) + rowBytes);
      Block src(size, 0, 0);
      src.Randomize(static_cast<std::uint32_t>(rows * 100 + rowBytes));
      for (int level = 0; level < kCpuLevelCount; ++level) {
        SCOPED_TRACE(std::to_string(rows) + " rows of " + std::to_string(rowBytes) + " level " +
                     std::to_string(level));
        Block dst(size, 0, kPaddingSentinel);
        ChromaRowAverageTable[level](dst.data(), src.data(), rowBytes, rows, pitch);
        for (int k = 0; k < rows; ++k) {
          // Output row k averages source rows k - 1 and k, and row 0 averages rows 0 and 1, so the
          // first two outputs are alike. A single row is averaged with itself, which gives it back
          // unchanged since (2a + 1) >> 1 is a.
          const int a = rows == 1 ? 0 : (k == 0 ? 0 : k - 1);
          const int b = rows == 1 ? 0 : (k == 0 ? 1 : k);
          for (int i = 0; i < rowBytes; ++i) {
            ASSERT_EQ(dst[static_cast<std::size_t>(k * pitch + i)],
                      (src[static_cast<std::size_t>(a * pitch + i)] + src[static_cast<std::size_t>(b * pitch + i)] + 1) >> 1);
          }
          if (k + 1 < rows) {
            for (I64 i = rowBytes; i < pitch; ++i) {
              ASSERT_EQ(dst[static_cast<std::size_t>(k * pitch + i)], kPaddingSentinel);
            }
          }
        }
      }
    }
  }
}

// ---- anchors: the fixed-point forms against the colour matrices ------------------

TEST(YuvForms, FollowTheirMatrices) {
  EdgeBiasedLcg rng(99);
  for (int i = 0; i < 20000; ++i) {
    const int y = rng.Next(), u = rng.Next(), v = rng.Next();
    const double cu = u - 128.0, cv = v - 128.0;
    // The matrix results are clamped but not rounded, so each tolerance takes in both rounding and
    // the error of the fixed-point coefficients.
    auto clamp = [](double x) { return std::min(255.0, std::max(0.0, x)); };
    const double full[3] = {clamp(y + 1.772 * cu), clamp(y - 0.34414 * cu - 0.71414 * cv),
                            clamp(y + 1.402 * cv)};
    const double ys = 1.164 * (y - 16);
    const double studio[3] = {clamp(ys + 2.018 * cu), clamp(ys - 0.391 * cu - 0.813 * cv),
                              clamp(ys + 1.596 * cv)};
    const Form fullForms[] = {Form::Full88, Form::Full1616, Form::Full13, Form::MulHigh};
    for (Form f : fullForms) {
      BYTE out[3];
      ApplyForm(f, y, u, v, out);
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(out[k], full[k], 2.0) << y << " " << u << " " << v;
    }
    BYTE out[3];
    // This form has the widest tolerance: for Y = 235 and neutral chroma the matrix gives 1.164 *
    // 219 = 254.9, while WhiteAndBlackLevels expects 253 from the studio groups.
    Studio6(y, u, v, out);
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(out[k], studio[k], 3.5) << y << " " << u << " " << v;
    // Studio14 takes chroma offsets at twice their size, which lets a caller pass the sum of two
    // samples minus 256 without losing a half in averaging. 2 * (u - 128) is the same scale for
    // one sample.
    Studio14(y, 2 * (u - 128), 2 * (v - 128), out);
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(out[k], studio[k], 1.5) << y << " " << u << " " << v;
    // The video form against ITU-R BT.601 itself (255 / 219 on luma,
    // 255 / 224 on chroma), rounded to nearest within the fixed point.
    const double yv = (y - 16) * 255.0 / 219.0;
    const double kc = 255.0 / 224.0;
    const double video[3] = {clamp(yv + 1.772 * kc * cu), clamp(yv - (0.344136 * cu + 0.714136 * cv) * kc),
                             clamp(yv + 1.402 * kc * cv)};
    Studio13(y, u, v, out);
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(out[k], video[k], 0.6) << y << " " << u << " " << v;
  }
}

// Y = 235 and Y = 16 with neutral chroma, routine by routine.
TEST(YuvForms, WhiteAndBlackLevels) {
  struct Case {
    const char* name;
    int level;
    int width;
    BYTE white;  // Y = 235
    BYTE black;  // Y = 16
  };
  // Widths choose the path: at level 0, width 8 fills one studio group and width 4 fills none.
  // Studio forms stretch 16..235 towards 0..255; full-range forms return Y itself when chroma is
  // neutral. Width 20 in the video rows covers groups and a remainder.
  const Case cases[] = {
      {"4:2:0 to 32-bit, studio groups", 0, 8, 253, 0},
      {"4:2:0 to 32-bit, full remainder", 0, 4, 235, 16},
      {"4:2:0 to 32-bit, multiply-high", 1, 16, 235, 16},
      {"4:2:0 to 24-bit", 0, 16, 235, 16},
      {"4:2:0 to 24-bit, multiply-high", 1, 16, 235, 16},
      {"video 4:2:0 to 32-bit", 0, 20, 255, 0},
      {"video 4:2:0 to 32-bit", 1, 20, 255, 0},
      {"video 4:2:0 to 24-bit", 0, 20, 255, 0},
      {"video 4:2:0 to 24-bit", 1, 20, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int yValue : {235, 16}) {
      // The name selects the table: it must contain "32-bit" for four-byte pixels and "video" for
      // the studio tables, so changing a name can change what is tested.
      const bool rgb32 = std::string(c.name).find("32-bit") != std::string::npos;
      const int bpp = rgb32 ? 4 : 3;
      std::vector<BYTE> y(static_cast<std::size_t>(c.width) * 2, static_cast<BYTE>(yValue));
      std::vector<BYTE> chroma(static_cast<std::size_t>(c.width), 128);
      Block dst(static_cast<std::size_t>(c.width) * bpp * 2, 0, 0);
      const bool video = std::string(c.name).find("video") != std::string::npos;
      const auto& table = video ? (rgb32 ? StudioYuv420ToRgb32Table : StudioYuv420ToRgb24Table)
                                : (rgb32 ? Yuv420ToRgb32Table : Yuv420ToRgb24Table);
      table[c.level](y.data(), chroma.data(), chroma.data(), c.width, 2, dst.data(), c.width * bpp);
      const BYTE want = yValue == 235 ? c.white : c.black;
      // Every pixel of both rows (the video tables' vector groups and the
      // rest of the row alike).
      for (std::size_t k = 0; k < dst.size(); ++k) {
        if (rgb32 && k % 4 == 3) continue;
        EXPECT_EQ(dst[k], want) << "Y " << yValue << " byte " << k << " level " << c.level;
      }
    }
  }
  // The full 13-bit 4:4:4 routine keeps 235.
  BYTE px[4];
  Full13(235, 128, 128, px);
  EXPECT_EQ(px[0], 235);
}

// Width 20 at level 2: pixels 0-15 studio range, 16-19 full range.
TEST(YuvForms, Width20MixesMatricesAtLevel2) {
  std::vector<BYTE> y(40, 235), chroma(20, 128);
  std::vector<BYTE> dst(20 * 4 * 2, 0);
  Yuv420ToRgb32Table[2](y.data(), chroma.data(), chroma.data(), 20, 2, dst.data(), 80);
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 20; ++x) {
      EXPECT_EQ(dst[static_cast<std::size_t>(row * 80 + x * 4)], x < 16 ? 253 : 235) << x;
    }
  }
}

// ---- image-level conversions -----------------------------------------------------

void FillPlane(BYTE* plane, I64 pitch, int w, int h, std::uint32_t seed) {
  EdgeBiasedLcg rng(seed);
  for (int r = 0; r < h; ++r) {
    for (int x = 0; x < w; ++x) plane[r * pitch + x] = rng.Next();
  }
}

TEST(YuvImageConversion, OddSizedFourTwoZeroRepeatsTheLastChroma) {
  CYuvImage source(5, 3, kLayoutYuv420);
  FillPlane(source.GetYPlane(), 5, 5, 3, 1);
  FillPlane(source.GetUPlane(), source.GetUPitch(), 2, 1, 2);
  FillPlane(source.GetVPlane(), source.GetVPitch(), 2, 1, 3);
  CImageBuffer dst(5, 3, 24);
  ConvertYuvToRgb(0, dst, source);
  for (int r = 0; r < 3; ++r) {
    for (int x = 0; x < 5; ++x) {
      // Chroma sizes are rounded down here, unlike in Planes, which rounds up: pixel 4 would need
      // column 2 and row 2 would need chroma row 1, and both fall back to the last sample held.
      const int c = std::min(x / 2, 1);  // the image holds two chroma columns and one row
      BYTE want[3];
      Full88(source.GetYPlane()[r * 5 + x], source.GetUPlane()[c], source.GetVPlane()[c], want);
      const BYTE* got = dst.GetBits() + r * dst.GetPitch() + x * 3;
      EXPECT_EQ(std::vector<BYTE>(got, got + 3), std::vector<BYTE>(want, want + 3)) << r << "," << x;
    }
  }
}

// A picture marked as video (studio range) converts with the video form in
// every layout and at every level; a copy, a cut-out and a reduced copy keep
// the mark, and an unmarked picture of the same planes keeps the full-range
// forms.
TEST(YuvImageConversion, StudioRangePicturesExpandTheirLevelsInEveryLayoutAndCopy) {
  for (const int sub : {kLayoutYuv420, kLayoutYuv422, kLayoutYuv444, kLayoutGrey420}) {
    CYuvImage source(34, 6, sub);
    FillPlane(source.GetYPlane(), 34, 34, 6, 11);
    if (sub != kLayoutGrey420) {
      FillPlane(source.GetUPlane(), source.GetUPitch(), static_cast<int>(source.GetUPitch()),
                source.GetChromaRows(), 12);
      FillPlane(source.GetVPlane(), source.GetVPitch(), static_cast<int>(source.GetVPitch()),
                source.GetChromaRows(), 13);
    }
    source.SetStudioRange(true);
    // Gives the chroma sample that row r and pixel x use under each layout. The U pitch serves the
    // V plane too. Grey pictures count as neutral 128, so their chroma planes are left unfilled
    // above.
    auto chromaAt = [&](const BYTE* plane, int r, int x) -> int {
      switch (sub) {
        case kLayoutYuv420: return plane[(r / 2) * source.GetUPitch() + x / 2];
        case kLayoutYuv422: return plane[r * source.GetUPitch() + x / 2];
        case kLayoutYuv444: return plane[r * source.GetUPitch() + x];
        default: return 128;
      }
    };
    for (int level = 0; level < kCpuLevelCount; ++level) {
      for (int bits : {24, 32}) {
        SCOPED_TRACE("sub-type " + std::to_string(sub) + " level " + std::to_string(level) + " bits " +
                     std::to_string(bits));
        CImageBuffer rgb(34, 6, bits);
        ConvertYuvToRgb(level, rgb, source);
        for (int r = 0; r < 6; ++r) {
          for (int x = 0; x < 34; ++x) {
            BYTE want[3];
            Studio13(source.GetYPlane()[r * 34 + x], chromaAt(source.GetUPlane(), r, x),
                     chromaAt(source.GetVPlane(), r, x), want);
            const BYTE* got = rgb.GetBits() + r * rgb.GetPitch() + x * (bits / 8);
            ASSERT_EQ(std::vector<BYTE>(got, got + 3), std::vector<BYTE>(want, want + 3)) << r << "," << x;
          }
        }
      }
    }
  }
  // Copies keep the mark; a plain picture is converted as a JPEG is.
  CYuvImage video(32, 4, kLayoutYuv420);
  // Y fills the start of the block, and 235 with grey chroma tells the forms apart: it converts to
  // 255 when the mark is kept and to 235 when it is lost.
  std::memset(video.GetBlock(), 235, static_cast<std::size_t>(video.GetYSize()));
  video.FillChromaGrey();
  video.SetStudioRange(true);
  const std::unique_ptr<CBaseImage> copies[] = {CloneImage(&video), CropImage(video, 0, 0, 16, 2),
                                                ResizeImage(video, 16, 2, false)};
  for (const auto& copy : copies) {
    ASSERT_NE(copy, nullptr);
    auto* planar = dynamic_cast<CYuvImage*>(copy.get());
    ASSERT_NE(planar, nullptr);
    EXPECT_TRUE(planar->IsStudioRange());
    CImageBuffer rgb(copy->GetWidth(), copy->GetHeight(), 24);
    ConvertYuvToRgb(1, rgb, *planar);
    EXPECT_EQ(rgb.GetBits()[0], 255);
  }
  video.SetStudioRange(false);
  CImageBuffer plain(32, 4, 24);
  ConvertYuvToRgb(1, plain, video);
  EXPECT_EQ(plain.GetBits()[0], 235);
}

TEST(YuvImageConversion, FourTwoTwoRowsUseTheirOwnChromaRow) {
  CYuvImage source(4, 4, kLayoutYuv422);
  FillPlane(source.GetYPlane(), 4, 4, 4, 5);
  FillPlane(source.GetUPlane(), source.GetUPitch(), 2, 4, 6);
  FillPlane(source.GetVPlane(), source.GetVPitch(), 2, 4, 7);
  for (int bits : {24, 32}) {
    CImageBuffer rgb(4, 4, bits);
    ConvertYuvToRgb(1, rgb, source);
    for (int r = 0; r < 4; ++r) {
      for (int x = 0; x < 4; ++x) {
        BYTE want[3];
        // Chroma is halved across but not down, so row r starts at r * 2. Full88 is expected for
        // both depths, as the 4:4:4 rules give at level 1 for aligned rows narrower than eight
        // pixels.
        Full88(source.GetYPlane()[r * 4 + x], source.GetUPlane()[r * 2 + x / 2],
               source.GetVPlane()[r * 2 + x / 2], want);
        const BYTE* got = rgb.GetBits() + r * rgb.GetPitch() + x * (bits / 8);
        EXPECT_EQ(std::vector<BYTE>(got, got + 3), std::vector<BYTE>(want, want + 3));
      }
    }
  }
  CImageBuffer yuy2(4, 4, 16);
  ConvertYuvToYuy2(1, yuy2, source);
  const BYTE* row3 = yuy2.GetBits() + 3 * yuy2.GetPitch();
  EXPECT_EQ(row3[1], source.GetUPlane()[3 * 2]);
  EXPECT_EQ(row3[7], source.GetVPlane()[3 * 2 + 1]);
}

TEST(YuvImageConversion, GreyToTwentyFourBitGoesThroughTheDepthConversion) {
  CYuvImage grey(6, 2, kLayoutGrey420);
  std::memset(grey.GetYPlane(), 100, 12);
  // Chroma of 0 would show if it were read: blue would be 100 - 1.772 * 128, clamped to 0, rather
  // than 100. The V plane follows U directly, so one call sets both.
  std::memset(grey.GetUPlane(), 0, static_cast<std::size_t>(grey.GetUSize() * 2));  // chroma ignored
  CImageBuffer rgb(6, 2, 24);
  ConvertYuvToRgb(1, rgb, grey);
  for (int r = 0; r < 2; ++r) {
    for (int b = 0; b < 18; ++b) EXPECT_EQ(rgb.GetBits()[r * rgb.GetPitch() + b], 100);
  }
}

TEST(YuvImageConversion, FourFourFourToFourTwoZero) {
  CYuvImage source(5, 3, kLayoutYuv444), dst(5, 3, kLayoutYuv420);
  FillPlane(source.GetYPlane(), 5, 5, 3, 11);
  FillPlane(source.GetUPlane(), 5, 5, 3, 12);
  FillPlane(source.GetVPlane(), 5, 5, 3, 13);
  ASSERT_TRUE(ConvertYuv444To420(dst, source));
  EXPECT_EQ(0, std::memcmp(dst.GetYPlane(), source.GetYPlane(), 15));
  const BYTE* u = source.GetUPlane();
  for (int c = 0; c < 2; ++c) {
    // Each output is the mean of a 2x2 square, rounded down: 1, 2, 2 and 2 give 7 >> 2 = 1. Column
    // 4 and row 2 of the 5x3 source go into none of these averages.
    EXPECT_EQ(dst.GetUPlane()[c], (u[2 * c] + u[2 * c + 1] + u[5 + 2 * c] + u[6 + 2 * c]) >> 2);
  }
  CYuvImage wrong(4, 3, kLayoutYuv420);
  EXPECT_FALSE(ConvertYuv444To420(wrong, source));
}

// YUY2 to RGB at every level against the 14-bit rule; odd pixels average
// their unit's chroma with the next unit's, the last unit uses its own.
TEST(YuvImageConversion, Yuy2ToRgbSameAtEveryLevel) {
  for (int w : {1, 2, 3, 6, 7, 8, 9, 10, 16, 17, 18, 34}) {
    CImageBuffer source(w, 3, 16);
    FillPlane(source.GetBits(), source.GetPitch(), w * 2, 3, static_cast<std::uint32_t>(w));
    for (int bits : {24, 32}) {
      for (int level = 0; level < kCpuLevelCount; ++level) {
        SCOPED_TRACE("width " + std::to_string(w) + " bits " + std::to_string(bits) + " level " +
                     std::to_string(level));
        // The conversion takes no level argument, so the level is forced through this object,
        // which has to stay in scope across the call.
        CScopedCpuLevel forced(level);
        CImageBuffer rgb(w, 3, bits);
        std::memset(rgb.GetBits(), kPaddingSentinel, static_cast<std::size_t>(rgb.GetImageSize()));
        ASSERT_TRUE(ConvertYuy2ToRgb(source, rgb));
        // units counts whole pixel pairs, so j == units is reached only for the last pixel of an
        // odd width: width 7 has 3 units and pixel 6 has j = 3.
        const int bpp = bits / 8, units = w / 2;
        for (int r = 0; r < 3; ++r) {
          const BYTE* s = source.GetBits() + r * source.GetPitch();
          for (int x = 0; x < w; ++x) {
            const int j = x / 2;
            int cu, cv;
            if (j == units) {  // the lone last pixel of an odd width
              cu = 2 * (s[4 * j + 1] - 128);
              // The lone pixel has no V of its own and borrows the V of the unit before, byte 4 *
              // j - 1; in width 7 that is byte 11. Width 1 has no such unit, and neutral 128 makes
              // the offset 0.
              cv = 2 * ((units > 0 ? s[4 * j - 1] : 128) - 128);
            } else if (x % 2 == 0 || j + 1 == units) {
              cu = 2 * (s[4 * j + 1] - 128);
              cv = 2 * (s[4 * j + 3] - 128);
            } else {
              // Two samples minus 2 * 128 keep the doubled scale of the other branches: U values
              // 100 and 103 give -53, an average offset of -26.5 that no rounding has touched.
              cu = s[4 * j + 1] + s[4 * j + 5] - 256;
              cv = s[4 * j + 3] + s[4 * j + 7] - 256;
            }
            BYTE want[4] = {0, 0, 0, 0};
            Studio14(s[x % 2 == 0 ? 4 * j : 4 * j + 2], cu, cv, want);
            const BYTE* got = rgb.GetBits() + r * rgb.GetPitch() + x * bpp;
            for (int k = 0; k < bpp; ++k) ASSERT_EQ(got[k], want[k]) << "row " << r << " pixel " << x;
          }
        }
      }
    }
  }
}

TEST(YuvImageConversion, RgbToYuy2ByLevel) {
  for (int w : {1, 2, 3, 7, 8, 9, 16, 17, 33, 70, 130}) {
    for (int bits : {24, 32}) {
      CImageBuffer source(w, 2, bits);
      FillPlane(source.GetBits(), source.GetPitch(), w * bits / 8, 2, static_cast<std::uint32_t>(w * bits));
      for (int level = 0; level < kCpuLevelCount; ++level) {
        SCOPED_TRACE("width " + std::to_string(w) + " bits " + std::to_string(bits) + " level " +
                     std::to_string(level));
        CScopedCpuLevel forced(level);
        CImageBuffer yuy2(w, 2, 16);
        std::memset(yuy2.GetBits(), kPaddingSentinel, static_cast<std::size_t>(yuy2.GetImageSize()));
        ASSERT_TRUE(ConvertRgbToYuy2(source, yuy2));
        const int bpp = bits / 8;
        for (int r = 0; r < 2; ++r) {
          const BYTE* s = source.GetBits() + r * source.GetPitch();
          const BYTE* d = yuy2.GetBits() + r * yuy2.GetPitch();
          for (int x = 0; x < w; x += 2) {
            const BYTE* p0 = s + x * bpp;
            // With an odd width the last pixel stands in for its missing partner, so the chroma
            // sums below count it twice and keep their scale.
            const BYTE* p1 = x + 1 < w ? p0 + bpp : p0;
            BYTE want[4];
            // Level 0 rounds the floating-point matrix and takes chroma from the first pixel of a
            // pair alone; the other levels take it from the sum of both pixels and of both lumas,
            // so each needs its own expectation.
            if (level == 0) {
              auto round = [](double v) { return static_cast<BYTE>(std::lround(v)); };
              want[0] = round(0.256788 * p0[2] + 0.504129 * p0[1] + 0.097906 * p0[0] + 16);
              want[1] = round(-0.148223 * p0[2] - 0.290993 * p0[1] + 0.439216 * p0[0] + 128);
              want[2] = round(0.256788 * p1[2] + 0.504129 * p1[1] + 0.097906 * p1[0] + 16);
              want[3] = round(0.439216 * p0[2] - 0.367788 * p0[1] - 0.071427 * p0[0] + 128);
            } else {
              const int y0 = IntegerLuma(p0[0], p0[1], p0[2]), y1 = IntegerLuma(p1[0], p1[1], p1[2]);
              want[0] = static_cast<BYTE>(y0);
              want[1] = IntegerChroma(p0[0] + p1[0], y0 + y1, 507);
              want[2] = static_cast<BYTE>(y1);
              want[3] = IntegerChroma(p0[2] + p1[2], y0 + y1, 642);
            }
            const int bytes = x + 1 < w ? 4 : 2;
            for (int k = 0; k < bytes; ++k) ASSERT_EQ(d[x * 2 + k], want[k]) << "pixel " << x << " byte " << k;
          }
        }
      }
    }
  }
}

TEST(YuvImageConversion, WhiteGivesStudioWhiteInBothRgbToYuy2Routines) {
  const RgbChannels white{255, 255, 255};
  auto source = CImageBufferFilled(4, 1, 32, &white);
  for (int level : {0, 1}) {
    CScopedCpuLevel forced(level);
    CImageBuffer yuy2(4, 1, 16);
    ASSERT_TRUE(ConvertRgbToYuy2(*source, yuy2));
    // The luma weights of level 0 add up to 0.858823, and 255 times that plus 16 is 235; the
    // chroma weights add up to 0, leaving 128.
    const BYTE want[] = {235, 128, 235, 128, 235, 128, 235, 128};
    EXPECT_EQ(0, std::memcmp(yuy2.GetBits(), want, 8)) << "level " << level;
  }
  // And back: Y = 235 with neutral chroma is white in the 14-bit routine,
  // Y = 16 black.
  CImageBuffer yuy2(2, 1, 16);
  const BYTE units[] = {235, 128, 16, 128};
  std::memcpy(yuy2.GetBits(), units, 4);
  CImageBuffer rgb(2, 1, 32);
  ASSERT_TRUE(ConvertYuy2ToRgb(yuy2, rgb));
  const BYTE want[] = {255, 255, 255, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(rgb.GetBits(), want, 8));
}

TEST(YuvImageConversion, FailedLocksAndMismatchedImagesConvertNothing) {
  auto surface = std::make_unique<FakeSurface>(4, 2, 16, 32);
  // The raw pointer is taken before the surface moves into target and is valid only while the
  // surface lives.
  FakeSurface* fake = surface.get();
  fake->failLock = true;
  CRgbSurfaceImage target(std::move(surface));
  CImageBuffer yuy2(4, 2, 16);
  EXPECT_FALSE(ConvertYuy2ToRgb(yuy2, target));
  EXPECT_FALSE(ConvertRgbToYuy2(target, yuy2));
  // A lock that failed must not be followed by an unlock.
  EXPECT_EQ(fake->unlocks, 0);

  CImageBuffer small(3, 2, 32), rgb24(4, 2, 24);
  EXPECT_FALSE(ConvertYuy2ToRgb(yuy2, small));                // sizes differ
  EXPECT_FALSE(ConvertRgbToYuy2(small, yuy2));                // source smaller than the target
  EXPECT_FALSE(ConvertYuy2ToRgb(rgb24, small));               // not a YUY2 source

  CYuvImage frame(4, 2, kLayoutYuv420);
  // ConvertYuvToRgb is checked through its output here: the 4x2 frame does not match the 3x2
  // image, so the sentinel has to survive.
  std::memset(small.GetBits(), kPaddingSentinel, static_cast<std::size_t>(small.GetImageSize()));
  ConvertYuvToRgb(0, small, frame);
  EXPECT_EQ(small.GetBits()[0], kPaddingSentinel);
}

}  // namespace
