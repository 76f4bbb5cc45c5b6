#pragma once
// ZoomRectInto: resamples a rectangle of the source, given in 1/256 pixel
// (24.8 fixed point), into the whole destination. The zoom and pan effects
// draw with it.
//
// Each direction is resampled on its own with 16.16 fixed-point steps:
// step = ((end - start) << 8) / output size, output i sitting at
// (start << 8) + i * step. When the span in whole pixels is smaller than the
// output size the two source pixels around the position are interpolated
// linearly (out = (next * f + cur * (0xFFFF - f)) >> 16 with f the 16-bit
// fraction; rows below the source's last row repeat it); otherwise each
// output is the average of the source pixels its step covers, the first and
// the last weighted by their covered fractions. Rows are resampled first,
// each source row at most once per call, into two 16-bit row buffers that
// hold channels with 8 fraction bits; the columns then combine those and
// round to bytes. Every byte of a pixel is resampled (the fourth byte of
// 32-bit pictures too). 24-bit pictures are read and written three bytes a
// pixel in place, which gives what a 32-bit working copy would without
// allocating one. The enlarging passes of 32-bit pictures run through
// routine tables by CPU level (plain, SSE2); every level gives the plain
// bytes. The whole source at its own size is copied.

#include "imaging/model/base_image.h"

// Nothing is written unless the two are different pictures of 24 or 32 bits
// a pixel, of the same depth and with a size, and the rectangle, clipped to
// the source, is not empty.
void ZoomRectInto(CBaseImage& destination, CBaseImage& source, const RECT& rect);
