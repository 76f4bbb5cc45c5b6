/*
 * Maps a layout code to the bytes of one row; 5 pixels at 24 bits take 16, not 15.
 */
#include "imaging/model/base_image.h"

std::int64_t GetPlaneRowBytes(int layout, std::int64_t width) {
  switch (layout) {
    case kLayoutRgb32:
      return width * 4;
    case kLayoutRgb24:
      return (width * 3 + 3) & ~std::int64_t{3};
    case kLayoutYuv420:
    case kLayoutYuv422:
    case kLayoutYuv444:
      return width;
    case kLayoutYuy2:
      return width * 2;
    default:
      return 0;
  }
}
