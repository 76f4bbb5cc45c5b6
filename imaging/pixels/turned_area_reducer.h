#pragma once
// The 16.16 area reduction (resample.h) of a picture of 32-bit pixels
// turned a quarter, in one pass from the unturned picture: the same bytes as
// turning the source into a picture of sh x sw with the fourth byte 0 and
// reducing that with ResizeImageMmx, without the turned picture.
// - Clockwise, turned pixel (column j, row i) is source pixel (column i,
//   row sh - 1 - j); counter-clockwise, source pixel (column sw - 1 - i,
//   row j).
// - The turned picture's rows are the source's columns, so its reduction
//   across is a sum down the source's columns: for each destination column
//   the source rows under it are summed sixteen bytes at a time and scaled
//   into 16-bit lanes, as the row pipeline keeps them. Its reduction down is
//   then a sum along those lanes, written as that destination column.
// Taken where the turned picture gets both narrower and shorter, a
// destination pixel covers fewer than 256 turned pixels across and a
// destination row fewer than 256 turned rows; elsewhere the routine answers
// false with nothing written (the caller turns and resizes).

#include <array>
#include <cstdint>

#include "imaging/core/cpu_info.h"
#include "platform/win/types.h"

// The sw x sh source, turned, into dw x dh destination pixels. True when
// written.
using ReduceTurnedAreaRoutine = bool (*)(BYTE* dst, std::int64_t dstPitch, int dw, int dh, const BYTE* src,
                                         std::int64_t srcPitch, int sw, int sh, bool clockwise);

// [0] empty (the plain level turns and picks pixels), [1] and [2] SSE2.
extern const std::array<ReduceTurnedAreaRoutine, kCpuLevelCount> kReduceTurnedAreaTable;
