#pragma once
// The RGB output path of the video decoder at CPU level 0
// (CMpegVideoDecoder::ConvertToRgb32): interlace-aware upsampling of the
// 4:2:0 chroma to full resolution and conversion to 32-bit pixels (blue,
// green, red, 0) from the video's studio range with the imaging core's
// studio 13-bit form (video black 16 gives 0, white 235 gives 255).

#include <cstdint>

// Vertical 4:2:0 to 4:2:2 upsampling of one chroma plane of `rows` rows
// (even, at least 4) and `width` bytes a row into 2 * rows rows.
void UpsampleChromaVertical(const std::uint8_t* source, std::uint8_t* destination, int width, int rows);
// Horizontal 4:2:2 to 4:4:4 upsampling of `rows` rows of `width` bytes into
// rows of 2 * width bytes.
void UpsampleChromaHorizontal(const std::uint8_t* source, std::uint8_t* destination, int width, int rows);
// One pixel of the studio 13-bit conversion: writes blue, green, red, 0.
void ConvertPixel13(int y, int cb, int cr, std::uint8_t* out);
