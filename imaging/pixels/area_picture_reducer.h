#pragma once
// The 16.16 area reduction (resample.h) of a whole picture held in memory,
// in one pass: the same bytes as resampling each row into working lanes and
// combining them with CLaneAreaReducer, without the working rows in between.
// - Equal widths (a reduction down only): each destination row is summed
//   from its source rows straight from their bytes, sixteen pixels across
//   at a time in registers, and written as bytes.
// - Narrower and shorter: each source row is reduced across
//   (area_row_sse2.h; four rows together with AVX2 where a destination
//   pixel covers two source pixels or more) straight into the running
//   vertical sums, or, on a destination row's last source row, into that
//   row's bytes and the carry for the next one.
// Taken where the picture is shorter (the destination has fewer rows), no
// wider, a destination row covers fewer than 256 source rows and, when
// narrower, a destination pixel fewer than 256 source pixels; elsewhere the
// routine answers false with nothing written and the resizer's row pipeline
// does the work. Rows are 4-byte units (32-bit pixels, or pixel pairs).

#include <array>
#include <cstdint>

#include "imaging/core/cpu_info.h"
#include "platform/win/types.h"

// sw x sh source units into dw x dh destination units. True when written.
using ReducePictureAreaRoutine = bool (*)(BYTE* dst, std::int64_t dstPitch, const BYTE* src,
                                          std::int64_t srcPitch, int sw, int sh, int dw, int dh);

// [0] empty (the plain level takes the row pipeline), [1] and [2] SSE2.
extern const std::array<ReducePictureAreaRoutine, kCpuLevelCount> kReducePictureAreaTable;
