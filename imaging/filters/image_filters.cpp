#include "imaging/filters/image_filters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/core/cpu_info.h"
#include "imaging/filters/filter_lock.h"
#include "imaging/filters/filter_rows.h"
#include "imaging/model/image_copy.h"

namespace {

static_assert(std::endian::native == std::endian::little, "pixel words are read as little-endian");

inline BYTE ClampByte(std::int64_t value) {
  return static_cast<BYTE>(std::clamp<std::int64_t>(value, 0, 255));
}

inline int ClampIndex(std::int64_t value, int count) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, count - 1));
}

// A 32-bit pixel as one word (byte 0 in the low bits) and back.
inline std::uint32_t LoadPixel(const BYTE* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}
inline void StorePixel(BYTE* p, std::uint32_t value) { std::memcpy(p, &value, sizeof(value)); }

// The fourth byte of a 32-bit pixel word, which most filters leave alone.
constexpr std::uint32_t kFourthByte = 0xFF000000u;

// Runs f(dst, src) on every pixel of the pair, row by row; rows are split
// across threads (each pixel depends only on its own source pixel).
template <class PixelFunction>
void ForEachPixel(const CFilterLock& pair, PixelFunction f) {
  const int bpp = pair.bytesPerPixel;
  ForEachRowBand(pair, false, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* src = pair.SourceRow(y);
      BYTE* dst = pair.DestinationRow(y);
      for (int x = 0; x < pair.width; ++x, src += bpp, dst += bpp) f(dst, src);
    }
  });
}

// Runs word(dst, src) -> new destination word on every pixel of a 32-bit
// pair, and f(dst, src) on every pixel of a 24-bit one.
template <class WordFunction, class PixelFunction>
void ForEachPixelWord(const CFilterLock& pair, WordFunction word, PixelFunction f) {
  if (pair.bytesPerPixel != 4) {
    ForEachPixel(pair, f);
    return;
  }
  ForEachRowBand(pair, false, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* src = pair.SourceRow(y);
      BYTE* dst = pair.DestinationRow(y);
      for (int x = 0; x < pair.width; ++x) {
        StorePixel(dst + 4 * x, word(LoadPixel(dst + 4 * x), LoadPixel(src + 4 * x)));
      }
    }
  });
}

// Fills w x h pixels at (x, y) with the colour bytes (and a fourth byte 0
// for 32-bit pixels).
void FillFrameBand(BYTE* bits, std::int64_t pitch, int bpp, int x, int y, int w, int h,
                   const BYTE color[4]) {
  for (int row = y; row < y + h; ++row) {
    BYTE* p = bits + static_cast<std::int64_t>(row) * pitch + static_cast<std::int64_t>(x) * bpp;
    for (int i = 0; i < w; ++i, p += bpp) std::memcpy(p, color, static_cast<std::size_t>(bpp));
  }
}

// The equalisation table of the pair's source. Bands of rows count into
// histograms of their own, added up at the end.
void EqualizeTableOf(const CFilterLock& pair, std::uint8_t table[256]) {
  std::array<std::uint64_t, 256> histogram{};
  std::mutex histogramLock;
  const int bpp = pair.bytesPerPixel;
  ForEachRowBand(pair, false, [&](int first, int end) {
    // One histogram per byte of the pixel, so that neighbouring increments
    // rarely wait on the same counter.
    std::array<std::array<std::uint32_t, 256>, 3> counts{};
    std::array<std::uint64_t, 256> band{};
    auto fold = [&] {
      for (std::size_t i = 0; i < 256; ++i) {
        band[i] += static_cast<std::uint64_t>(counts[0][i]) + counts[1][i] + counts[2][i];
      }
      counts = {};
    };
    // Each 32-bit counter grows by at most the width per row: the counters
    // are folded into the 64-bit band totals before they could overflow.
    std::uint64_t sinceFold = 0;
    for (int y = first; y < end; ++y) {
      if (sinceFold + static_cast<std::uint64_t>(pair.width) > 0xFFFFFFFFu) {
        fold();
        sinceFold = 0;
      }
      sinceFold += static_cast<std::uint64_t>(pair.width);
      const BYTE* src = pair.SourceRow(y);
      for (int x = 0; x < pair.width; ++x, src += bpp) {
        ++counts[0][src[0]];
        ++counts[1][src[1]];
        ++counts[2][src[2]];
      }
    }
    fold();
    std::lock_guard<std::mutex> hold(histogramLock);
    for (std::size_t i = 0; i < 256; ++i) histogram[i] += band[i];
  });
  // width * height * 3 fits in 64 bits for any int size; the product with
  // 255 is formed in 128 bits.
  const std::uint64_t total =
      static_cast<std::uint64_t>(pair.width) * static_cast<std::uint64_t>(pair.height) * 3u;
  std::uint64_t below = 0;
  for (int i = 0; i < 256; ++i) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(below) * 255u;
    table[i] = static_cast<std::uint8_t>(scaled / total);
    below += histogram[static_cast<std::size_t>(i)];
  }
}

// The oil paint window's largest radius: enough for any picture the program
// shows, and small enough that the window counts stay well inside 32 bits.
constexpr int kMaxOilPaintRadius = 16383;

// Oil paint over the rows [first, end) with bin counters of type Count
// (wide enough for the window's (2r + 1)^2 pixels).
template <class Count>
void OilPaintRows(const CFilterLock& pair, int r, int first, int end) {
  const int bpp = pair.bytesPerPixel;
  const int windowRows = 2 * r + 1;
  std::vector<const BYTE*> rows(static_cast<std::size_t>(windowRows));
  alignas(16) Count counts[3][32];

  // Adds (step 1) or removes (step -1) one column of the window.
  auto count = [&](int column, Count step) {
    const std::int64_t offset = static_cast<std::int64_t>(column) * bpp;
    for (const BYTE* row : rows) {
      const BYTE* p = row + offset;
      counts[0][p[0] >> 3] = static_cast<Count>(counts[0][p[0] >> 3] + step);
      counts[1][p[1] >> 3] = static_cast<Count>(counts[1][p[1] >> 3] + step);
      counts[2][p[2] >> 3] = static_cast<Count>(counts[2][p[2] >> 3] + step);
    }
  };

  for (int y = first; y < end; ++y) {
    for (int j = 0; j < windowRows; ++j) {
      rows[static_cast<std::size_t>(j)] = pair.SourceRow(ClampIndex(static_cast<std::int64_t>(y) + j, pair.height));
    }
    std::memset(counts, 0, sizeof(counts));
    for (int i = -r; i <= r; ++i) count(ClampIndex(i, pair.width), 1);
    BYTE* dst = pair.DestinationRow(y);
    for (int x = 0; x < pair.width; ++x, dst += bpp) {
      if (x > 0) {
        count(ClampIndex(static_cast<std::int64_t>(x) - r - 1, pair.width), static_cast<Count>(-1));
        count(ClampIndex(static_cast<std::int64_t>(x) + r, pair.width), 1);
      }
      for (int c = 0; c < 3; ++c) {
        // The highest count, then the lowest bin that has it.
        Count highest = 0;
        for (int bin = 0; bin < 32; ++bin) highest = std::max(highest, counts[c][bin]);
        int best = 0;
        while (counts[c][best] != highest) ++best;
        dst[c] = static_cast<BYTE>(best * 8);
      }
    }
  }
}

// The oil paint window's counts in 16-bit signed lanes: one window of at
// most 32,767 pixels, radius 90 and below.
constexpr int kMaxColumnOilPaintRadius = 90;

// The lowest of 32 bins holding the highest count, plain.
int FirstHighestBinPlain(const std::int16_t* bins) {
  std::int16_t highest = bins[0];
  for (int bin = 1; bin < 32; ++bin) highest = std::max(highest, bins[bin]);
  int best = 0;
  while (bins[best] != highest) ++best;
  return best;
}

#if defined(__SSE2__)
// The same with four 8-lane registers: the highest count is spread to every
// lane, compared with each bin, and the first match read from the mask.
int FirstHighestBinSse2(const std::int16_t* bins) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins + 8));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins + 16));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins + 24));
  __m128i m = _mm_max_epi16(_mm_max_epi16(a, b), _mm_max_epi16(c, d));
  m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0x4E));
  m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0xB1));
  m = _mm_max_epi16(m, _mm_shufflelo_epi16(_mm_shufflehi_epi16(m, 0xB1), 0xB1));
  const auto low = static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, m), _mm_cmpeq_epi16(b, m))));
  const auto high = static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(c, m), _mm_cmpeq_epi16(d, m))));
  return std::countr_zero(low | high << 16);
}
#endif

// Oil paint over the rows [first, end) for radii up to
// kMaxColumnOilPaintRadius, the same result as OilPaintRows: every column
// keeps the bin counts of its 2r + 1 window rows (one row leaves and one
// enters per output row), and the window slides along the row by adding
// the entering column's counts and taking off the leaving one's, 96 lanes
// at once.
void OilPaintRowsByColumns(const CFilterLock& pair, int r, int first, int end, bool vector) {
  const int bpp = pair.bytesPerPixel;
  const int width = pair.width;
  constexpr int kLanes = 96;  // 32 bins for each of the three colour bytes
  std::vector<std::int16_t> columns(static_cast<std::size_t>(width) * kLanes);
  auto column = [&](int x) { return columns.data() + static_cast<std::size_t>(x) * kLanes; };
  auto countRow = [&](int row, std::int16_t step) {
    const BYTE* p = pair.SourceRow(ClampIndex(row, pair.height));
    for (int x = 0; x < width; ++x, p += bpp) {
      std::int16_t* h = column(x);
      h[p[0] >> 3] = static_cast<std::int16_t>(h[p[0] >> 3] + step);
      h[32 + (p[1] >> 3)] = static_cast<std::int16_t>(h[32 + (p[1] >> 3)] + step);
      h[64 + (p[2] >> 3)] = static_cast<std::int16_t>(h[64 + (p[2] >> 3)] + step);
    }
  };
  for (int j = 0; j <= 2 * r; ++j) countRow(first + j, 1);
  int (*firstHighest)(const std::int16_t*) = FirstHighestBinPlain;
#if defined(__SSE2__)
  if (vector) firstHighest = FirstHighestBinSse2;
#else
  (void)vector;
#endif
  alignas(16) std::int16_t window[kLanes];
  for (int y = first; y < end; ++y) {
    if (y > first) {
      countRow(y - 1, -1);
      countRow(y + 2 * r, 1);
    }
    std::memset(window, 0, sizeof(window));
    for (int i = -r; i <= r; ++i) {
      const std::int16_t* h = column(ClampIndex(i, width));
      for (int k = 0; k < kLanes; ++k) window[k] = static_cast<std::int16_t>(window[k] + h[k]);
    }
    BYTE* dst = pair.DestinationRow(y);
    for (int x = 0; x < width; ++x, dst += bpp) {
      if (x > 0) {
        const std::int16_t* leaving = column(ClampIndex(static_cast<std::int64_t>(x) - r - 1, width));
        const std::int16_t* entering = column(ClampIndex(static_cast<std::int64_t>(x) + r, width));
        for (int k = 0; k < kLanes; ++k) {
          window[k] = static_cast<std::int16_t>(window[k] + entering[k] - leaving[k]);
        }
      }
      dst[0] = static_cast<BYTE>(firstHighest(window) * 8);
      dst[1] = static_cast<BYTE>(firstHighest(window + 32) * 8);
      dst[2] = static_cast<BYTE>(firstHighest(window + 64) * 8);
    }
  }
}

}  // namespace

std::unique_ptr<CImageBuffer> RotateImage90(CBaseImage* image, bool counterClockwise) {
  if (!image || !IsFilterImage(*image)) return nullptr;
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  const int bpp = image->GetBytesPerPixel();
  CImageLock sourceLock(*image);
  if (!sourceLock) return nullptr;
  auto rotated = std::make_unique<CImageBuffer>(height, width, image->GetBitsPerPixel());
  if (!rotated->GetBits()) return nullptr;
  const BYTE* src = sourceLock.Bits();
  const std::int64_t srcPitch = image->GetPitch();
  BYTE* dst = rotated->GetBits();
  const std::int64_t dstPitch = rotated->GetPitch();
  // 32-bit rows without padding get every byte written below (the fourth
  // byte 0); anything else starts cleared.
  const bool everyByteWritten = bpp == 4 && dstPitch == static_cast<std::int64_t>(height) * 4;
  if (!everyByteWritten) rotated->Clear();
  // Destination is height pixels wide and width rows high. Blocks of
  // kBlock destination rows read kBlock neighbouring pixels of each source
  // row together, one cache line, instead of one pixel per line.
  constexpr int kBlock = 16;
  const int blocks = (width + kBlock - 1) / kBlock;
  ParallelRows(blocks, std::max(1, kFilterPixelsPerThread / (kBlock * std::max(1, height))), [&](int firstBlock,
                                                                                               int endBlock) {
    for (int block = firstBlock; block < endBlock; ++block) {
      const int y0 = block * kBlock;
      const int y1 = std::min(width, y0 + kBlock);
      for (int x = 0; x < height; ++x) {
        const int sy = counterClockwise ? x : height - 1 - x;
        const BYTE* srcRow = src + static_cast<std::int64_t>(sy) * srcPitch;
        for (int y = y0; y < y1; ++y) {
          const int sx = counterClockwise ? width - 1 - y : y;
          const BYTE* in = srcRow + static_cast<std::int64_t>(sx) * bpp;
          BYTE* out = dst + static_cast<std::int64_t>(y) * dstPitch + static_cast<std::int64_t>(x) * bpp;
          if (bpp == 4) {
            StorePixel(out, LoadPixel(in) & ~kFourthByte);
          } else {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
          }
        }
      }
    }
  });
  return rotated;
}

void DrawImageFrame(CBaseImage* image, const RECT& rect, int thickness, COLORREF color) {
  if (!image || !IsFilterImage(*image)) return;
  if (rect.right < 0 || rect.bottom < 0 || rect.right <= rect.left || rect.bottom <= rect.top) {
    return;
  }
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  bool drawLeft = true;
  bool drawRight = true;
  bool drawTop = true;
  bool drawBottom = true;
  std::int64_t left = rect.left;
  std::int64_t right = rect.right;
  std::int64_t top = rect.top;
  std::int64_t bottom = rect.bottom;
  if (left < 0) {
    left = 0;
    drawLeft = false;
  }
  if (right > width) {
    right = width;
    drawRight = false;
  }
  if (top < 0) {
    top = 0;
    drawTop = false;
  }
  if (bottom > height) {
    bottom = height;
    drawBottom = false;
  }
  if (right <= left || bottom <= top || thickness <= 0) return;
  const int t = static_cast<int>(std::min<std::int64_t>({thickness, bottom - top, right - left}));

  CImageLock lock(*image);
  if (!lock) return;
  const int bpp = image->GetBytesPerPixel();
  const std::int64_t pitch = image->GetPitch();
  const BYTE pixel[4] = {GetBValue(color), GetGValue(color), GetRValue(color), 0};
  const int l = static_cast<int>(left);
  const int r = static_cast<int>(right);
  const int tp = static_cast<int>(top);
  const int bt = static_cast<int>(bottom);
  if (drawTop) FillFrameBand(lock.Bits(), pitch, bpp, l, tp, r - l, t, pixel);
  if (drawBottom) FillFrameBand(lock.Bits(), pitch, bpp, l, bt - t, r - l, t, pixel);
  const int sideTop = drawTop ? tp + t : tp;
  const int sideBottom = drawBottom ? bt - t : bt;
  if (sideBottom > sideTop) {
    if (drawLeft) FillFrameBand(lock.Bits(), pitch, bpp, l, sideTop, t, sideBottom - sideTop, pixel);
    if (drawRight) {
      FillFrameBand(lock.Bits(), pitch, bpp, r - t, sideTop, t, sideBottom - sideTop, pixel);
    }
  }
}

void EmbossImage(CBaseImage& source, CBaseImage& destination, int depth) {
  CFilterLock pair(source, destination);
  if (!pair) return;
  const int bpp = pair.bytesPerPixel;
  const int d = std::max(0, std::min({depth, pair.width / 2, pair.height / 2}));
  // Each output row reads its own row and the row d below: in place, the
  // rows keep their order on one thread.
  ForEachRowBand(pair, FiltersInPlace(pair), [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      BYTE* dst = pair.DestinationRow(y);
      const bool greyRow = y < d || y >= pair.height - d;
      const int greyPixels = greyRow ? pair.width : d;
      for (int x = 0; x < greyPixels; ++x) dst[x * bpp] = dst[x * bpp + 1] = dst[x * bpp + 2] = 128;
      if (greyRow) continue;
      const BYTE* src = pair.SourceRow(y);
      const BYTE* lower = pair.SourceRow(y + d);
      for (int x = d; x < pair.width; ++x) {
        const BYTE* p = src + static_cast<std::int64_t>(x) * bpp;
        const BYTE* q = lower + static_cast<std::int64_t>(x - d) * bpp;
        const int difference = (p[0] + p[1] + p[2]) - (q[0] + q[1] + q[2]);
        // difference / 3 + 128 lies in -127..383.
        const BYTE g = static_cast<BYTE>(std::clamp(difference / 3 + 128, 0, 255));
        BYTE* out = dst + static_cast<std::int64_t>(x) * bpp;
        out[0] = out[1] = out[2] = g;
      }
    }
  });
}

void OilPaintImage(CBaseImage& source, CBaseImage& destination, int radius) {
  CFilterLock pair(source, destination);
  if (!pair) return;
  const int r = std::clamp(radius, 0, kMaxOilPaintRadius);
  // Each output row reads the 2r + 1 rows from its own down: in place, the
  // rows keep their order on one thread and the window is counted from the
  // rows as they are then (the column counts would hold rows since
  // written).
  const bool inPlace = FiltersInPlace(pair);
  const bool vector = CCpuInfo().GetLevel() >= 1;
  ForEachRowBand(pair, inPlace, [&](int first, int end) {
    if (!inPlace && r <= kMaxColumnOilPaintRadius) {
      OilPaintRowsByColumns(pair, r, first, end, vector);
    } else {
      OilPaintRows<std::uint32_t>(pair, r, first, end);
    }
  });
}

void InvertImage(CBaseImage& source, CBaseImage& destination) {
  CFilterLock pair(source, destination);
  if (!pair) return;
  ForEachPixelWord(
      pair, [](std::uint32_t dst, std::uint32_t src) { return (dst & kFourthByte) | (~src & ~kFourthByte); },
      [](BYTE* dst, const BYTE* src) {
        dst[0] = static_cast<BYTE>(255 - src[0]);
        dst[1] = static_cast<BYTE>(255 - src[1]);
        dst[2] = static_cast<BYTE>(255 - src[2]);
      });
}

void GreyImage(CBaseImage& source, CBaseImage& destination) {
  CFilterLock pair(source, destination);
  if (!pair) return;
  ForEachPixelWord(
      pair,
      [](std::uint32_t dst, std::uint32_t src) {
        const std::uint32_t grey = ((src & 0xFF) + ((src >> 8) & 0xFF) + ((src >> 16) & 0xFF)) / 3;
        return (dst & kFourthByte) | (grey * 0x010101u);
      },
      [](BYTE* dst, const BYTE* src) {
        const BYTE grey = static_cast<BYTE>((src[0] + src[1] + src[2]) / 3);
        dst[0] = dst[1] = dst[2] = grey;
      });
}

void BuildToneCurve(int gamma, int top, std::uint8_t table[256], int bottom) {
  const double exponent = 1.0 - (static_cast<double>(gamma) - 128.0) / 255.0;
  const double range = 255.0 - static_cast<double>(top) - static_cast<double>(bottom);
  for (int i = 0; i < 256; ++i) {
    double value = static_cast<double>(bottom) +
                   std::floor(std::pow(i / 255.0, exponent) * range + 0.5);
    if (!std::isfinite(value)) value = static_cast<double>(bottom);
    table[i] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
  }
}

void ApplyToneCurve(CBaseImage& destination, CBaseImage& source, int channel, int top, int gamma,
                    int bottom) {
  if (channel > 2) return;
  CFilterLock pair(source, destination);
  if (!pair) return;
  std::uint8_t curve[256];
  BuildToneCurve(gamma, top, curve, bottom);
  if (channel >= 0) {
    ForEachPixel(pair, [&](BYTE* dst, const BYTE* src) { dst[channel] = curve[src[channel]]; });
  } else {
    ForEachPixel(pair, [&](BYTE* dst, const BYTE* src) {
      dst[0] = curve[src[0]];
      dst[1] = curve[src[1]];
      dst[2] = curve[src[2]];
    });
  }
}

void SepiaImage(CBaseImage& source, CBaseImage& destination) {
  GreyImage(source, destination);
  ApplyToneCurve(destination, source, 2, 0, 180, 70);
  ApplyToneCurve(destination, source, 0, 70, 70, 0);
}

bool BuildEqualizeTable(CBaseImage& source, std::uint8_t table[256]) {
  CFilterLock pair(source, source);
  if (!pair) return false;
  EqualizeTableOf(pair, table);
  return true;
}

void EqualizeImage(CBaseImage& source, CBaseImage& destination) {
  CFilterLock pair(source, destination);
  if (!pair) return;
  std::uint8_t table[256];
  EqualizeTableOf(pair, table);
  ForEachPixelWord(
      pair,
      [&table](std::uint32_t dst, std::uint32_t src) {
        return (dst & kFourthByte) | table[src & 0xFF] | static_cast<std::uint32_t>(table[(src >> 8) & 0xFF]) << 8 |
               static_cast<std::uint32_t>(table[(src >> 16) & 0xFF]) << 16;
      },
      [&table](BYTE* dst, const BYTE* src) {
        dst[0] = table[src[0]];
        dst[1] = table[src[1]];
        dst[2] = table[src[2]];
      });
}

void AdjustBrightnessContrast(CBaseImage& destination, CBaseImage& source, int brightness,
                              int contrast) {
  CFilterLock pair(source, destination);
  if (!pair) return;
  if (brightness == 0 && contrast == 0) {
    CopyImageData(destination, source);
    return;
  }
  // Arithmetic shifts and divisions truncating toward zero, in 64 bits so
  // that no slider value overflows.
  const std::int64_t b2 = (static_cast<std::int64_t>(brightness) + 200) >> 1;
  const std::int64_t c2 = (static_cast<std::int64_t>(contrast) + 200) >> 1;
  const std::int64_t scale = ((b2 * 65536) / 100) * c2 / 100;
  const std::int64_t offset = (((100 - c2) * 256) / 100) * b2 / 100;
  BYTE map[256];
  for (int i = 0; i < 256; ++i) map[i] = ClampByte(offset + ((scale * i) >> 16));
  const std::int64_t rowBytes = static_cast<std::int64_t>(pair.width) * pair.bytesPerPixel;
  ForEachRowBand(pair, false, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* src = pair.SourceRow(y);
      BYTE* dst = pair.DestinationRow(y);
      for (std::int64_t i = 0; i < rowBytes; ++i) dst[i] = map[src[i]];
    }
  });
}
