/*
 * Turns a decoded picture with chroma halved in both directions into 32-bit RGB. Each chroma plane
 * is first doubled in height, with weights that mostly stay within one field, then doubled in
 * width; the results pass through the decoder's outputWork buffers and go with the untouched luma
 * plane to the table's YUV 4:4:4 converter. Pictures too low for the vertical filter are converted
 * pixel by pixel with repeated chroma.
 */
#include "mpeg/video/rgb_output.h"

#include <algorithm>

#include "imaging/pixels/yuv_convert.h"
#include "mpeg/video/mpeg_video_decoder.h"

namespace {

inline std::uint8_t Clamp255(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

// Needs at least 4 rows, as the first group already reads source rows 2 and 3.
void UpsampleChromaVertical(const std::uint8_t* source, std::uint8_t* destination, int width, int rows) {
  // Source rows alternate between the top field (even) and the bottom field
  // (odd); every group of two source rows gives four output rows.
  auto s = [&](int row) { return source + static_cast<std::ptrdiff_t>(row) * width; };
  auto d = [&](int row) { return destination + static_cast<std::ptrdiff_t>(row) * width; };
  const int groups = rows / 2;
  for (int m = 0; m < groups; ++m) {
    const int e = 2 * m;  // even source row of the group
    for (int x = 0; x < width; ++x) {
      int r0;
      int r1;
      int r2;
      int r3;
      // No row e - 1 exists here, so output row 1 borrows from row 0 of the other field.
      if (m == 0) {
        r0 = s(0)[x];
        r1 = (3 * s(0)[x] + 5 * s(1)[x] + 4) >> 3;
        r2 = (5 * s(0)[x] + 3 * s(2)[x] + 4) >> 3;
        r3 = (7 * s(1)[x] + s(3)[x] + 4) >> 3;
      } else if (m == groups - 1) {
        r0 = (s(e - 2)[x] + 7 * s(e)[x] + 4) >> 3;
        r1 = (3 * s(e - 1)[x] + 5 * s(e + 1)[x] + 4) >> 3;
        r2 = s(e)[x];
        r3 = (s(e)[x] + 7 * s(e + 1)[x] + 4) >> 3;
      } else {
        // Weights add up to 8 and the 4 rounds: 100 above 108 gives (100 + 756 + 4) >> 3 = 107.
        r0 = (s(e - 2)[x] + 7 * s(e)[x] + 4) >> 3;
        r1 = (3 * s(e - 1)[x] + 5 * s(e + 1)[x] + 4) >> 3;
        r2 = (5 * s(e)[x] + 3 * s(e + 2)[x] + 4) >> 3;
        r3 = (7 * s(e + 1)[x] + s(e + 3)[x] + 4) >> 3;
      }
      d(4 * m)[x] = Clamp255(r0);
      d(4 * m + 1)[x] = Clamp255(r1);
      d(4 * m + 2)[x] = Clamp255(r2);
      d(4 * m + 3)[x] = Clamp255(r3);
    }
  }
}

void UpsampleChromaHorizontal(const std::uint8_t* source, std::uint8_t* destination, int width, int rows) {
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(row) * width;
    std::uint8_t* d = destination + static_cast<std::ptrdiff_t>(row) * width * 2;
    // Stopping 8 short keeps s[j + 1] inside the row; widths up to 8 are doubled throughout.
    const int interpolated = std::max(0, width - 8);
    for (int j = 0; j < interpolated; ++j) {
      d[2 * j] = s[j];
      d[2 * j + 1] = static_cast<std::uint8_t>((s[j] + s[j + 1] + 1) >> 1);
    }
    for (int j = interpolated; j < width; ++j) {
      d[2 * j] = d[2 * j + 1] = s[j];  // the last 8 samples are doubled
    }
  }
}

void ConvertPixel13(int y, int cb, int cr, std::uint8_t* out) {
  const std::uint8_t luma = static_cast<std::uint8_t>(y);
  const std::uint8_t u = static_cast<std::uint8_t>(cb);
  const std::uint8_t v = static_cast<std::uint8_t>(cr);
  StudioYuv444ToRgb32Table[0](&luma, &u, &v, 1, 1, out, 4);
}

void CMpegVideoDecoder::ConvertToRgb32(std::uint8_t* const planes[3], std::uint8_t* bits, std::int64_t pitch) {
  fault = 0;
  if (outputWork[0] == nullptr || bits == nullptr) {
    return;
  }
  const int width = lumaWidth;
  const int height = codedHeight;
  const int cw = chromaWidth;
  const int chromaRows = height / 2;
  // True for heights below 8.
  if (chromaRows < 4) {
    // Too few rows for the field-aware filter: plain repetition.
    for (int y = 0; y < height; ++y) {
      std::uint8_t* out = bits + pitch * y;
      for (int x = 0; x < width; ++x) {
        // One chroma sample serves 2x2 pixels: x = 5, y = 3 with cw = 8 gives index 10.
        const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(y / 2) * cw + x / 2;
        ConvertPixel13(planes[0][static_cast<std::ptrdiff_t>(y) * width + x], planes[1][c], planes[2][c],
                       out + 4 * x);
      }
    }
    return;
  }
  // The vertical pass must come first, since the horizontal one reads its output at full height.
  UpsampleChromaVertical(planes[1], outputWork[0], cw, chromaRows);
  UpsampleChromaVertical(planes[2], outputWork[1], cw, chromaRows);
  UpsampleChromaHorizontal(outputWork[0], outputWork[2], cw, height);
  UpsampleChromaHorizontal(outputWork[1], outputWork[3], cw, height);
  StudioYuv444ToRgb32Table[0](planes[0], outputWork[2], outputWork[3], width, height, bits, pitch);
}
