// The output conversions are the imaging core's routine tables (the studio
// range ones for RGB: MPEG pictures carry ITU-R BT.601 video levels, which
// are expanded so that black shows as 0 and white as 255); the blend
// deinterlacing of the display path is not in the imaging core yet, so it
// lives here (16 bytes at a time where SSE2 is there).
#include "mpeg/video/picture_conversion.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/pixels/yuv_convert.h"

void ConvertYuv420ToRgb32(int level, std::uint8_t* const planes[3], int width, int height, std::uint8_t* bits,
                          std::int64_t pitch) {
  SelectRoutine(StudioYuv420ToRgb32Table, level)(planes[0], planes[1], planes[2], width, height, bits, pitch);
}

void ConvertYuv420ToRgb24(int level, std::uint8_t* const planes[3], int width, int height, std::uint8_t* bits,
                          std::int64_t pitch) {
  SelectRoutine(StudioYuv420ToRgb24Table, level)(planes[0], planes[1], planes[2], width, height, bits, pitch);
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
    int x = 0;
#if defined(__SSE2__)
    // The rounded average of 16 bytes at a time: (a + b + 1) >> 1 exactly.
    for (; x + 16 <= width; x += 16) {
      const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + x));
      const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_avg_epu8(upper, lower));
    }
#endif
    for (; x < width; ++x) {
      d[x] = static_cast<std::uint8_t>((s0[x] + s1[x] + 1) >> 1);
    }
  }
}
