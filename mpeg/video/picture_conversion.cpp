// The output conversions are the imaging core's routine tables; the blend
// deinterlacing of the display path is not in the imaging core yet, so its
// plain form lives here.
#include "mpeg/video/picture_conversion.h"

#include <algorithm>

#include "imaging/pixels/yuv_convert.h"

void ConvertYuv420ToRgb32(int level, std::uint8_t* const planes[3], int width, int height, std::uint8_t* bits,
                          std::int64_t pitch) {
  SelectRoutine(Yuv420ToRgb32Table, level)(planes[0], planes[1], planes[2], width, height, bits, pitch);
}

void ConvertYuv420ToRgb24(int level, std::uint8_t* const planes[3], int width, int height, std::uint8_t* bits,
                          std::int64_t pitch) {
  SelectRoutine(Yuv420ToRgb24Table, level)(planes[0], planes[1], planes[2], width, height, bits, pitch);
}

void ConvertYuv420ToYuy2(int level, std::uint8_t* const planes[3], int width, int height, std::uint8_t* bits,
                         std::int64_t pitch) {
  SelectRoutine(Yuv420ToYuy2Table, level)(planes[0], planes[1], planes[2], width, height, bits, pitch);
}

void BlendDeinterlacePlane(int, std::uint8_t* destination, const std::uint8_t* source, int width, int height,
                           int pitch) {
  for (int row = 0; row < height; ++row) {
    const int a = row < 2 ? 0 : row - 1;
    const int b = row < 2 ? std::min(1, height - 1) : row;
    const std::uint8_t* s0 = source + static_cast<std::ptrdiff_t>(a) * pitch;
    const std::uint8_t* s1 = source + static_cast<std::ptrdiff_t>(b) * pitch;
    std::uint8_t* d = destination + static_cast<std::ptrdiff_t>(row) * pitch;
    for (int x = 0; x < width; ++x) {
      d[x] = static_cast<std::uint8_t>((s0[x] + s1[x] + 1) >> 1);
    }
  }
}
