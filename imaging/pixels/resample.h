#pragma once
// Resizing of RGB images (and of YUY2 data as pairs of pixels) in 16.16
// fixed point: reducing averages the source area under each destination
// pixel, with fractional weights at its edges; enlarging interpolates
// linearly. Rows are resampled horizontally once each into 16-bit working
// rows (ResampleRowMmx of pixel_kernels.h) and combined vertically; at the
// SSE2 level an image that gets shorter and no wider is reduced in one pass
// instead (area_picture_reducer.h), with the same bytes.
//
// The work is done on 4-byte units: 32-bit pixels, or pairs of pixels for
// images of 16 bits a pixel (both widths halved). Memory and RGB-surface
// destinations of 24 bits or less are resized through 32-bit temporaries.
//
// Vertically, with step = floor(source height * 65536 / destination height):
// - reducing: destination row r averages source rows [r * step, (r + 1) *
//   step), scaled by floor(destination height * 65536 / source height); a
//   reduction by more than 256 rows a destination row sums in 32-bit lanes
//   (see lane_area_reducer.h);
// - equal heights: each row is only resampled horizontally;
// - enlarging: destination row r, at y = r * step, blends source row y >> 16
//   (weight y & 0xFFFF, of 65536) with the row before it (clamped to row 0,
//   weight 65535 - (y & 0xFFFF)), so the first rows repeat source row 0.

#include <array>

#include "imaging/core/cpu_info.h"
#include "imaging/model/base_image.h"
#include "imaging/model/nearest_scale.h"

// Resizes the source into the destination (sizes from the images, both keep
// their formats). 1 when the destination was written; 0 when a lock or a
// depth conversion failed, or the depths cannot be handled, and then the
// destination is left as it was.
int ResizeImageMmx(CBaseImage& destination, CBaseImage& source);

// Fills the destination (32, 24 or 16 bits a pixel) from rows delivered by
// the row source (nearest_scale.h). The resizer allocates the row buffer
// (destination bytes per pixel * source width, rounded up to 4 bytes)
// before the first call and frees whatever the pointer designates at the
// end. The row source is asked for row 0 first and then for row indices in
// increasing order (row 0 twice at the start of enlarging), and after the
// last destination row once more for row sourceHeight - 1, so that a
// decoder is driven to its end. The destination is locked for the whole
// run; false, with nothing written and the row source not called, when its
// lock gives nothing or the sizes or depth cannot be handled. Any exception
// inside (allocation, row source) is raised again as EMyInternalError.
bool ResizeFromRowsMmx(int sourceWidth, int sourceHeight, CBaseImage& destination,
                       ImageRowSource rowSource, void* userData);

using ResizeImageRoutine = int (*)(CBaseImage& destination, CBaseImage& source);
using ResizeFromRowsRoutine = bool (*)(int sourceWidth, int sourceHeight, CBaseImage& destination,
                                       ImageRowSource rowSource, void* userData);

// [0] nearest neighbour (ScaleImageNearest), [1] and [2] ResizeImageMmx.
extern const std::array<ResizeImageRoutine, kCpuLevelCount> ResizeImageTable;
// [0] nearest neighbour (ScaleRowsNearest), [1] and [2] ResizeFromRowsMmx.
extern const std::array<ResizeFromRowsRoutine, kCpuLevelCount> ResizeFromRowsTable;
