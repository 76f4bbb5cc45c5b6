#pragma once
// The conversions of decoded 4:2:0 planes into output images (32-bit RGB,
// 24-bit RGB, YUY2) and the blend deinterlacing of the display path, by CPU
// level. Every use of the imaging core's conversion routines by the video
// decoder goes through this file.
//
// Planes: luma width x height, chroma (width + 1) / 2 bytes a row, one
// chroma row per two luma rows. RGB pixels are stored B, G, R (and 0 in the
// fourth byte of 32-bit pixels), converted from the video's studio range
// (Y 16..235, Cb and Cr 16..240) to full-range RGB with the same bytes at
// every level (the imaging core's studio 13-bit tables).

#include <cstdint>

void ConvertYuv420ToRgb32(int level, std::uint8_t* const planes[3], int width, int height, std::uint8_t* bits,
                          std::int64_t pitch);
void ConvertYuv420ToRgb24(int level, std::uint8_t* const planes[3], int width, int height, std::uint8_t* bits,
                          std::int64_t pitch);
void ConvertYuv420ToYuy2(int level, std::uint8_t* const planes[3], int width, int height, std::uint8_t* bits,
                         std::int64_t pitch);
// Rows 0 and 1 become the rounded average of source rows 0 and 1; row k from
// 2 on the rounded average of source rows k - 1 and k.
void BlendDeinterlacePlane(int level, std::uint8_t* destination, const std::uint8_t* source, int width, int height,
                           int pitch);
