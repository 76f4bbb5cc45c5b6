#pragma once
// Reducers of planar YUV frames (CYuvImage to CYuvImage of the same
// sub-type), from a whole image or from a decoder that delivers rows.
//
// Every plane is reduced on its own: the Y plane at the image's size, the
// chroma planes at theirs (half the width below 24 bits a pixel, half the
// height below 16 bits a pixel), so each destination chroma row of a 4:2:0
// frame averages the source chroma rows under it. A grey frame (sub-type 2)
// reduces its Y plane only; its chroma stays neutral.
//
// Two arithmetics, chosen by the CPU level:
// - plain (levels 0 and 2): double precision, CAreaPlaneReducer of
//   plane_resampler.h;
// - integer (level 1): each source row is reduced horizontally into 16-bit
//   lanes, rows in whole batches of eight with the 16.16 area average of
//   ResampleRowMmx (pixel_kernels.h), the rows of a last, shorter batch with
//   6-bit fractions (step b = floor(64 sw / dw), position from -64 by b,
//   whole samples times 64, the boundary sample times ((position + b) & 63)
//   with its rest carried, output floor(dw * sum / sw) >> 6); the rows are
//   then combined vertically with the 16.16 rule of CLaneAreaReducer (scale
//   0xFFFF when the heights are equal).
// The reducers are meant for destinations no larger than the source; when a
// destination is wider or taller in either direction, both levels resample
// every plane with ResamplePlane8, which interpolates where the size grows.
//
// Row source (the ImageRowSource of nearest_scale.h): each call leaves one
// source row in the buffer: the Y row (source width bytes), then the U row
// and the V row (chroma width bytes each: half the source width, rounded
// down, below 24 bits a pixel). Rows are asked for once each, from row 0
// upward; a 4:2:0 frame takes chroma row k from the call for row 2k + 1.
// The buffer is allocated before the first call and whatever the pointer
// designates is freed (AlignedFree) at the end.

#include <array>

#include "imaging/core/cpu_info.h"
#include "imaging/model/nearest_scale.h"

class CYuvImage;

// false, with nothing written, when the sub-types differ, a size is below 1
// or a plane block is missing.
bool ResizeYuvImagePlain(CYuvImage& destination, CYuvImage& source);
bool ResizeYuvImageInteger(CYuvImage& destination, CYuvImage& source);

// false, with the row source not called, when a size is below 1 or the
// destination has no plane block. Exceptions of the row source go through;
// a row source that leaves no buffer raises EMyInternalError.
bool ResizeYuvFromRowsPlain(int sourceWidth, int sourceHeight, CYuvImage& destination,
                            ImageRowSource rowSource, void* userData);
bool ResizeYuvFromRowsInteger(int sourceWidth, int sourceHeight, CYuvImage& destination,
                              ImageRowSource rowSource, void* userData);

using ResizeYuvImageRoutine = bool (*)(CYuvImage& destination, CYuvImage& source);
using ResizeYuvFromRowsRoutine = bool (*)(int sourceWidth, int sourceHeight, CYuvImage& destination,
                                          ImageRowSource rowSource, void* userData);

// [0] plain, [1] integer, [2] plain.
extern const std::array<ResizeYuvImageRoutine, kCpuLevelCount> ResizeYuvImageTable;
extern const std::array<ResizeYuvFromRowsRoutine, kCpuLevelCount> ResizeYuvFromRowsTable;

// The two horizontal reductions of the integer reducer, one row of bytes of
// m samples into n <= m 16-bit values (exposed for tests).
void AreaReduceRow16(std::uint16_t* out, const BYTE* in, int m, int n);
void AreaReduceRow6Bit(std::uint16_t* out, const BYTE* in, int m, int n);
