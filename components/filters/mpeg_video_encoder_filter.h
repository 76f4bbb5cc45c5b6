#pragma once
// The MPEG video encoder filter: takes RGB32 or RGB24 frames (top-down or
// bottom-up), turns them into 4:2:0 pictures of the configured coded size
// and hands them on with the coding settings from its configuration:
// id 3843 (a block: width 320, height 324, bit rate 332, frame-rate code
// 316, GOP length 348, reference distance 352, VBV size 340 (20 selects
// MPEG-1), video format 308), 26 and 10 (recorded only).

#include "platform/graph/base_filter.h"

HRESULT CreateMpegVideoEncoderFilter(REFIID riid, void** out);
