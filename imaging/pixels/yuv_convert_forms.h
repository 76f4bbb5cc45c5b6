#pragma once
// Inside the YUV converters: the per-pixel fixed-point forms (the plain
// definitions that every vector routine reproduces) and the vector row
// kernels shared between yuv_convert.cpp and yuv_convert_sse2.cpp.
// Not for use outside these files.

#include <cstddef>
#include <cstdint>

#include "platform/win/types.h"

#if defined(__SSE2__)
#define CORVALA_YUV_SSE2 1
#endif

namespace yuv_forms {

inline BYTE Clamp255(int value) {
  return static_cast<BYTE>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

inline int Saturate16(int value) {
  return value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
}

// High 16 bits of a signed 16 x 16-bit product.
inline int MulHigh16(int a, int b) { return (a * b) >> 16; }

// Each form writes B, G, R at out[0..2]; y, u and v are the stored bytes.

inline void Full88(int y, int u, int v, BYTE* out) {
  const int cu = u - 128, cv = v - 128;
  out[0] = Clamp255((256 * y + 454 * cu) >> 8);
  out[1] = Clamp255((256 * y - 88 * cu - 183 * cv) >> 8);
  out[2] = Clamp255((256 * y + 359 * cv) >> 8);
}

inline void Full1616(int y, int u, int v, BYTE* out) {
  const int cu = u - 128, cv = v - 128;
  const int luma = y << 16;
  out[0] = Clamp255((luma + 116130 * cu) >> 16);
  out[1] = Clamp255((luma - 22554 * cu - 46802 * cv) >> 16);
  out[2] = Clamp255((luma + 91881 * cv) >> 16);
}

inline void Full13(int y, int u, int v, BYTE* out) {
  const int cu = u - 128, cv = v - 128;
  const int luma = y * 8192 + 4096;
  out[0] = Clamp255((luma + 14516 * cu) >> 13);
  out[1] = Clamp255((luma - 2819 * cu - 5850 * cv) >> 13);
  out[2] = Clamp255((luma + 11485 * cv) >> 13);
}

inline void FullMulHigh(int y, int u, int v, BYTE* out) {
  const int cu = u - 128, cv = v - 128;
  out[0] = Clamp255(y + 2 * cu - MulHigh16(cu, 14942));
  out[1] = Clamp255(y + MulHigh16(cu, -22554) - cv + MulHigh16(cv, 18734));
  out[2] = Clamp255(y + cv + MulHigh16(cv, 26345));
}

// Studio range in 16-bit lanes: the sum saturates before the shift.
inline void Studio6(int y, int u, int v, BYTE* out) {
  const int cu = u - 128, cv = v - 128;
  const int luma = (y - 16) * 74;
  out[0] = Clamp255(Saturate16(luma + 129 * cu) >> 6);
  out[1] = Clamp255(Saturate16(luma - 25 * cu - 52 * cv) >> 6);
  out[2] = Clamp255(Saturate16(luma + 102 * cv) >> 6);
}

// Studio range 13-bit, the video form: (Y - 16) expanded by 255 / 219 and
// the chroma by 255 / 224 (ITU-R BT.601), so that video black (16) gives 0
// and video white (235) gives 255.
inline void Studio13(int y, int u, int v, BYTE* out) {
  const int cu = u - 128, cv = v - 128;
  const int luma = (y - 16) * 9539 + 4096;
  out[0] = Clamp255((luma + 16525 * cu) >> 13);
  out[1] = Clamp255((luma - 3209 * cu - 6660 * cv) >> 13);
  out[2] = Clamp255((luma + 13075 * cv) >> 13);
}

// Studio range 14-bit of the YUY2 converter; cu and cv are the doubled
// chroma inputs (2 (C - 128) or C + C' - 256).
inline void Studio14(int y, int cu, int cv, BYTE* out) {
  const int luma = (y - 16) * 19077 + 8192;
  out[0] = Clamp255(Saturate16((luma + 16525 * cu) >> 14));
  out[1] = Clamp255(Saturate16((luma - 3209 * cu - 6660 * cv) >> 14));
  out[2] = Clamp255(Saturate16((luma + 13075 * cv) >> 14));
}

// Luma of the integer RGB-to-YUY2 form.
inline int IntegerLuma(int b, int g, int r) { return (3208 * b + 16519 * g + 8414 * r + 540672) >> 15; }

// Chroma of the integer RGB-to-YUY2 form from a pair's summed blue (or red)
// and summed luma; 507 for U, 642 for V.
inline BYTE IntegerChroma(int channelSum, int lumaSum, int gain) {
  const auto s = static_cast<std::int16_t>((channelSum * 16384 - (lumaSum - 32) * 19077) >> 9);
  return static_cast<BYTE>(((s * gain + 8421376) >> 9) >> 7);
}

#ifdef CORVALA_YUV_SSE2
// Vector row kernels; each converts the first `count` pixels (a multiple of
// its group size) and leaves the rest of the row to the caller.

// Full mul-high, 4:2:0 chroma (count a multiple of 16; one or two luma rows
// sharing their chroma row, y1 and dst1 null for one) or 4:4:4 chroma (count
// a multiple of 8); bytesPerPixel 3 or 4 (X = 0); stream: destination rows
// 16-byte aligned, written with non-temporal stores.
void MulHigh420RowsSse2(const BYTE* y0, const BYTE* y1, const BYTE* u, const BYTE* v, int count,
                        BYTE* dst0, BYTE* dst1, int bytesPerPixel, bool stream);
void MulHigh444RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst,
                       int bytesPerPixel, bool stream);
// Studio 6-bit, 4:2:0 chroma, 32-bit with X = green; count a multiple of 8.
void Studio6RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst);
// Studio 13-bit, 4:2:0 chroma (pairs: one sample for two neighbouring
// pixels) or 4:4:4 chroma; bytesPerPixel 3 or 4 (X = 0); count a multiple
// of 8.
void Studio13RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst, int bytesPerPixel,
                     bool pairs);
// Full 13-bit, 4:4:4 chroma, 32-bit with X = 0; count a multiple of 4.
void Full13RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst);
// 4:2:0 row to YUY2 units; count a multiple of 16.
void Yuv420ToYuy2RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst,
                         bool stream);
// 4:4:4 row to YUY2 with rounded chroma means; count a multiple of 16.
void Yuv444ToYuy2RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst);
// (a + b + 1) >> 1 over count bytes (any count).
void AverageBytesSse2(BYTE* dst, const BYTE* a, const BYTE* b, std::size_t count);
// YUY2 to RGB (studio 14-bit) for the first `units` units of a row, whose
// next unit (for the chroma means) lies at units + 1 when hasNext, else the
// last unit uses its own chroma; units a multiple of 4.
void Yuy2ToRgbUnitsSse2(const BYTE* src, int units, bool hasNext, BYTE* dst, int bytesPerPixel);
// 32-bit RGB to YUY2 (integer form) for `pairs` pixel pairs (a multiple of 4).
void RgbToYuy2PairsSse2(const BYTE* src, int pairs, BYTE* dst);
#endif

}  // namespace yuv_forms
