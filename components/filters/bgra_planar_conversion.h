#pragma once
// BGRA pictures (8 bits a component, alpha ignored) to planar 4:2:0 Y'CbCr
// of the studio range (Y' 16..235, Cb and Cr 16..240, ITU-R BT.601
// weights), as the MPEG video encoder takes them. Luma is computed per
// sample; each chroma sample is computed from the mean of the 2 x 2 block
// of samples it covers. The weights are fixed-point with 15 fraction bits
// and every result is rounded to the nearest level; the SSE2 conversion
// gives the bytes of the portable one.

#include <cstddef>
#include <cstdint>

struct SPlanarPicture {
  std::uint8_t* y = nullptr;
  std::uint8_t* u = nullptr;
  std::uint8_t* v = nullptr;
  int yStride = 0;
  int chromaStride = 0;
};

// `firstRow` is the top row of the picture and `stride` the step from a row
// to the one below it (negative for a bottom-up image). `width` and
// `height` are even and positive.
void ConvertBgraToPlanar420(const std::uint8_t* firstRow, std::ptrdiff_t stride, int width, int height,
                            const SPlanarPicture& out);
void ConvertBgraToPlanar420Portable(const std::uint8_t* firstRow, std::ptrdiff_t stride, int width, int height,
                                    const SPlanarPicture& out);
