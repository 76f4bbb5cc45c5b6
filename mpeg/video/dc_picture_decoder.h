#pragma once
// DC-only decoding of intra pictures: CMpegVideoDecoder::DecodeDcImage
// reads one I picture and keeps one value per 8x8 block (the DC term as a
// sample value), giving an image at 1/8 of the coded size without inverse
// transform, prediction or frame stores.
//
// Arrays (caller-owned, signed 16-bit): luma mbWidth * mbHeight * 4 entries,
// entry 4 m + k for block k of macroblock m (raster order); Cb and Cr
// mbWidth * mbHeight entries, entry m. A field picture fills the first half
// of each array from its first field and repeats it in the second half.

#include <cstddef>

// Entries of the three arrays for a decoder with the given macroblock counts.
constexpr std::size_t DcLumaEntries(int mbWidth, int mbHeight) {
  return static_cast<std::size_t>(mbWidth) * static_cast<std::size_t>(mbHeight) * 4;
}
constexpr std::size_t DcChromaEntries(int mbWidth, int mbHeight) {
  return static_cast<std::size_t>(mbWidth) * static_cast<std::size_t>(mbHeight);
}
