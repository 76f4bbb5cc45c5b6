#pragma once
// Conversions between planar YUV (CYuvImage), packed YUY2 and 24-/32-bit RGB.
//
// Pixel layouts: 24-bit RGB is B, G, R a pixel; 32-bit RGB is B, G, R, X (X
// carries no meaning: a converter writes 0 there, copies green there or
// leaves it, as noted per routine); YUY2 is one 4-byte unit per two pixels,
// Y0, U, Y1, V. U and V stand for Cb and Cr.
//
// Every conversion with vector forms has a routine table of three entries
// indexed by the CPU level (cpu_info.h). The entries do not all use the same
// colour matrix, so the same picture converted at different levels can
// differ by a few levels per channel; which fixed-point form each entry uses
// is part of its contract:
//
//   form             luma term               R                G                            B
//   full 16.16       Y * 65536               91881 V          -22554 U - 46802 V           116130 U    >> 16
//   full 8.8         Y * 256                 359 V            -88 U - 183 V                454 U       >> 8
//   full 13-bit      Y * 8192 + 4096         11485 V          -2819 U - 5850 V             14516 U     >> 13
//   full mul-high    Y                       V + hi(V*26345)  hi(U*-22554) - V + hi(V*18734)  2U - hi(U*14942)
//   studio 6-bit     (Y - 16) * 74           102 V            -25 U - 52 V                 129 U       >> 6
//
// with U and V taken as (C - 128); hi(x) keeps the high 16 bits of a signed
// product; every shift is arithmetic and every result is limited to 0..255.
// The studio 6-bit form works in 16-bit lanes whose sums saturate at the
// signed 16-bit limits before the shift.
//
// Video (MPEG pictures, ITU-R BT.601 levels: Y 16..235, Cb and Cr 16..240)
// has its own tables, the Studio* tables, with one form at every level, so
// that a picture gives the same bytes whatever the processor:
//
//   studio 13-bit    (Y - 16) * 9539 + 4096  13075 V          -3209 U - 6660 V             16525 U     >> 13
//
// (255 / 219 on luma, 255 / 224 on chroma): video black (16) gives 0 and
// video white (235) 255.
//
// Plane routines take (Y plane, U plane, V plane, width, height, destination,
// destination pitch). Luma rows are `width` bytes apart. 4:2:0 chroma planes
// hold (height + 1) / 2 rows of (width + 1) / 2 samples (one sample for every
// 2 x 2 luma block, the last column and row of an odd size included); 4:4:4
// chroma planes are the luma plane's size. Destination rows hold width
// pixels (YUY2: (width + 1) / 2 units, the last unit of an odd width only Y0
// and U). Nothing is read or written outside these areas.
// Row routines take (Y row, U row, V row, pixel count, destination row).

#include <array>
#include <cstdint>

#include "imaging/core/cpu_info.h"
#include "imaging/model/base_image.h"

class CYuvImage;

using YuvPlanesRoutine = void (*)(const BYTE* y, const BYTE* u, const BYTE* v, int width,
                                  int height, BYTE* dst, std::int64_t dstPitch);
using YuvRowRoutine = void (*)(const BYTE* y, const BYTE* u, const BYTE* v, int count, BYTE* dst);
using ChromaRowAverageRoutine = void (*)(BYTE* dst, const BYTE* src, int rowBytes, int rows,
                                         std::int64_t pitch);

// 4:2:0 planes to 24-bit: [0] full 8.8; [1] full mul-high 16 pixels a step,
// the rest of a row full 8.8; [2] as [0].
extern const std::array<YuvPlanesRoutine, kCpuLevelCount> Yuv420ToRgb24Table;

// 4:2:0 planes to 32-bit, two luma rows sharing one chroma row at a time
// (an odd last row alone):
// [0] studio 6-bit for whole groups of 8 pixels (X = green), the rest of a
//     row full 16.16 (X left as it was);
// [1] full mul-high for every pixel (X = 0, non-temporal stores) when the
//     width is a multiple of 16 and the destination and its pitch are 16-byte
//     aligned; otherwise studio 6-bit for whole groups of 16 pixels (X =
//     green) and full 16.16 for the rest (X left as it was);
// [2] as [0] (in vector form, the same bytes).
extern const std::array<YuvPlanesRoutine, kCpuLevelCount> Yuv420ToRgb32Table;

// Studio-range planes to full-range RGB in the studio 13-bit form at every
// level; the vector entries ([1] and [2]) work 8 pixels a step and give the
// same bytes as the plain one. 32-bit pixels get X = 0. 4:2:0 planes are
// converted row by row (each chroma row serving two luma rows).
extern const std::array<YuvPlanesRoutine, kCpuLevelCount> StudioYuv420ToRgb24Table;
extern const std::array<YuvPlanesRoutine, kCpuLevelCount> StudioYuv420ToRgb32Table;
extern const std::array<YuvPlanesRoutine, kCpuLevelCount> StudioYuv444ToRgb24Table;
extern const std::array<YuvPlanesRoutine, kCpuLevelCount> StudioYuv444ToRgb32Table;

// 4:4:4 planes to 24-bit: [0] full 8.8; [1] full mul-high 8 pixels a step,
// the rest full 8.8; [2] as [0].
extern const std::array<YuvPlanesRoutine, kCpuLevelCount> Yuv444ToRgb24Table;

// 4:4:4 planes to 32-bit: [0] full 8.8 (X left as it was); [1] full mul-high
// 8 pixels a step (X = 0) when the four plane and destination pointers are
// 16-byte aligned, otherwise as [2]; [2] full 13-bit 4 pixels a step (X = 0);
// the rest of a row full 8.8 (X left as it was).
extern const std::array<YuvPlanesRoutine, kCpuLevelCount> Yuv444ToRgb32Table;

// One 4:4:4 row to 32-bit: [0] empty (callers use their own plain code);
// [1] and [2] as the rows of Yuv444ToRgb32Table (the alignment of level 1
// judged on the four row pointers).
extern const std::array<YuvRowRoutine, kCpuLevelCount> Yuv444ToRgb32RowTable;

// One 4:4:4 row to 24-bit: [0] empty; [1] as the rows of Yuv444ToRgb24Table;
// [2] empty.
extern const std::array<YuvRowRoutine, kCpuLevelCount> Yuv444ToRgb24RowTable;

// 4:2:0 planes to YUY2: every output row takes its own luma row and the
// chroma row of its row pair (repeated vertically, not interpolated). All
// levels give the same bytes; [1] streams with non-temporal stores when the
// width is a multiple of 16 and planes, destination and pitch are 16-byte
// aligned, [2] works 16 pixels a step.
extern const std::array<YuvPlanesRoutine, kCpuLevelCount> Yuv420ToYuy2Table;

// One 4:4:4 row to YUY2: each unit is Y0, avg(U0, U1), Y1, avg(V0, V1). [0]
// averages (a + b) >> 1; [1] and [2] average (a + b + 1) >> 1 for whole
// groups of 16 pixels and hand the rest of the row to [0]. A lone last pixel
// gives Y0 and its own U.
extern const std::array<YuvRowRoutine, kCpuLevelCount> Yuv444ToYuy2RowTable;

// Vertical averaging of n chroma rows into n rows (same pitch on both sides,
// the areas must not overlap): output row 0 = (row 0 + row 1 + 1) >> 1,
// output row k >= 1 = (row k - 1 + row k + 1) >> 1, byte by byte. One row is
// copied. All levels give the same bytes.
extern const std::array<ChromaRowAverageRoutine, kCpuLevelCount> ChromaRowAverageTable;

// Converts a planar YUV image into a 24- or 32-bit RGB image of the same
// size with the routines of `level`: a 32-bit destination takes 4:4:4
// sources through Yuv444ToRgb32Table and 4:2:0 and grey sources through
// Yuv420ToRgb32Table; a 24-bit destination takes 4:2:0 sources through
// Yuv420ToRgb24Table, grey sources through the depth conversion (grey to
// RGB) and 4:4:4 sources through Yuv444ToRgb24Table. 4:2:2 sources convert
// row by row with the full 8.8 form. A source marked studio range (decoded
// video) goes through the Studio* tables instead, whatever its layout (4:2:2
// and grey sources in the same form). Odd sizes repeat the last chroma
// column and row of the image. Nothing is converted when the sizes or
// depths do not fit or the destination's lock gives nothing.
void ConvertYuvToRgb(int level, CBaseImage& destination, CYuvImage& source);

// Converts a planar YUV image into a YUY2 image (16 bits a pixel) of the
// same size: 4:2:0 and grey sources through Yuv420ToYuy2Table, 4:4:4
// sources row by row through Yuv444ToYuy2RowTable (at level 1 a width that
// is not a multiple of 16 takes the level-2 routine), 4:2:2 sources by
// interleaving each row with its own chroma row.
void ConvertYuvToYuy2(int level, CBaseImage& destination, CYuvImage& source);

// YUY2 (16 bits a pixel) to 24- or 32-bit RGB of the same size with the
// studio 14-bit form: luma (Y - 16) * 19077 + 8192; R 13075, G -3209 (U) and
// -6660 (V), B 16525 times the chroma input; shift right 14, limited to
// 0..255. The chroma input of an even pixel is 2 (C - 128), that of an odd
// pixel (C + C' - 256) with C' from the next unit of the row; the last unit
// of a row uses its own chroma for both pixels. A 32-bit destination gets
// X = 0. true when both locks gave bits and the sizes and depths fit.
bool ConvertYuy2ToRgb(CBaseImage& source, CBaseImage& destination);

// 24- or 32-bit RGB to YUY2 (16 bits a pixel); the destination's size is
// converted, so the source must be at least that large. Level 0 uses the
// studio forward matrix in double precision (Y of each pixel, U and V of
// the first pixel of each pair, rounded to nearest); the other levels the
// integer form Y = (3208 B + 16519 G + 8414 R + 540672) >> 15 with U and V
// from the pair's mean blue and red against its mean luma. true when both
// locks gave bits and the sizes and depths fit.
bool ConvertRgbToYuy2(CBaseImage& source, CBaseImage& destination);

// 4:4:4 to 4:2:0 of the same size: the Y plane is copied, each chroma sample
// is the truncated mean of its 2 x 2 source block. false when the sub-types
// or sizes do not fit or a plane block is missing.
bool ConvertYuv444To420(CYuvImage& destination, CYuvImage& source);
