/*
 * Converts, resizes and blends rows of 32-bit pixels, working in 16-bit lanes, one per byte. The
 * plain routines come first and fix the results; the SSE2 routines repeat them on two or more
 * pixels at a time and finish the rest of a row singly. The tables near the end pair both sets by
 * CPU level, and the Mmx functions pick an entry through SelectRoutine. Resampling compares the
 * two widths to choose widening, interpolation or area averaging. The only storage kept between
 * calls is a per-thread lane buffer; accumulators and the trail carry belong to the caller.
 */
#include "imaging/core/pixel_kernels.h"

#include <cstring>
#include <vector>

#include "imaging/core/area_row_sse2.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define CORVALA_HAVE_SSE2 1
#endif

namespace {

using namespace area_row;

// ---- lane arithmetic shared by the plain routines --------------------------

inline std::uint16_t MulHigh(std::uint32_t x, std::uint32_t y) {
  // Both operands are cut to 16 bits, so the product fits 32 bits and agrees with _mm_mulhi_epu16.
  // The result is truncated: 255 * 65535 gives 254, so a weight of 65535 is slightly less than
  // one.
  return static_cast<std::uint16_t>(((x & 0xFFFF) * (y & 0xFFFF)) >> 16);
}

// Lanes from 0x8000 up count as negative, as in the SSE2 saturating pack: 300 becomes 255, but
// 40000 reads as -25536 and becomes 0.
inline std::uint8_t ClampLane(std::uint16_t lane) {
  const auto value = static_cast<std::int16_t>(lane);
  if (value < 0) {
    return 0;
  }
  return value > 255 ? 255 : static_cast<std::uint8_t>(value);
}

// A zero or negative count gives no lanes, so the loops built on it do nothing. Widening before
// the multiplication keeps large counts from overflowing int.
inline std::size_t Lanes(int n) {
  return n > 0 ? static_cast<std::size_t>(n) * 4 : 0;
}

// Byte k of pixel i of a 32-bit row, in stored order.
inline std::uint32_t PixelByte(const std::uint32_t* row, std::size_t i, int k) {
  return reinterpret_cast<const std::uint8_t*>(row + i)[k];
}

// ---- plain routines (level 0; they define the results) ---------------------

void ExpandRow8C(std::uint16_t* dst, const std::uint8_t* src, int n) {
  const std::size_t lanes = Lanes(n);
  for (std::size_t t = 0; t < lanes; ++t) {
    dst[t] = src[t];
  }
}

void PackRow16C(std::uint8_t* dst, const std::uint16_t* src, int n) {
  const std::size_t lanes = Lanes(n);
  for (std::size_t t = 0; t < lanes; ++t) {
    dst[t] = ClampLane(src[t]);
  }
}

// Widened byte rows can be added 257 times to a zeroed accumulator before a lane can wrap, since
// 257 * 255 = 65535.
void AccumulateRowC(std::uint16_t* acc, const std::uint16_t* src, int n) {
  const std::size_t lanes = Lanes(n);
  for (std::size_t t = 0; t < lanes; ++t) {
    acc[t] = static_cast<std::uint16_t>(acc[t] + src[t]);
  }
}

void AddWeightedRowC(std::uint16_t* acc, const std::uint16_t* src, int n, std::uint32_t weight) {
  const std::size_t lanes = Lanes(n);
  for (std::size_t t = 0; t < lanes; ++t) {
    acc[t] = static_cast<std::uint16_t>(acc[t] + MulHigh(src[t], weight));
  }
}

// Splits each source lane in two: the part s joins what the last row left in carry and is shown
// now, and the rest waits in carry for the next row. With src 200, split 32768, carry 10 and scale
// 65535, s is 100, the sum 110, the output 109 and the new carry 100. The from/to range lets the
// SSE2 version finish its tail here.
void TrailBlendLanesC(std::uint8_t* dst, std::size_t from, std::size_t to, std::uint32_t split,
                      std::uint32_t scale, std::uint16_t* carry, const std::uint16_t* src) {
  for (std::size_t t = from; t < to; ++t) {
    const std::uint16_t s = MulHigh(src[t], split);
    const auto sum = static_cast<std::uint16_t>(carry[t] + s);
    dst[t] = ClampLane(MulHigh(sum, scale));
    // The old carry has to be used before this line replaces it. The subtraction cannot go below
    // zero, because s is a truncated fraction of src[t].
    carry[t] = static_cast<std::uint16_t>(src[t] - s);
  }
}

void TrailBlendRowC(std::uint8_t* dst, int n, std::uint32_t split, std::uint32_t scale,
                    std::uint16_t* carry, const std::uint16_t* src) {
  TrailBlendLanesC(dst, 0, Lanes(n), split, scale, carry, src);
}

// The two weights add up to 65535 and each product is truncated on its own, so fading 255 into 255
// gives 254: at w = 32768 both halves come to 127.
void CrossFadeLanesC(std::uint8_t* dst, const std::uint16_t* first, const std::uint16_t* second,
                     std::uint32_t weight, std::size_t from, std::size_t to) {
  // Without the mask, a weight above 65535 would make 65535 - w wrap around.
  const std::uint32_t w = weight & 0xFFFF;
  for (std::size_t t = from; t < to; ++t) {
    const auto sum = static_cast<std::uint16_t>(MulHigh(first[t], w) + MulHigh(second[t], 65535 - w));
    dst[t] = ClampLane(sum);
  }
}

void CrossFadeRowMmxC(std::uint8_t* dst, const std::uint16_t* first, const std::uint16_t* second,
                      std::uint32_t weight, int n) {
  CrossFadeLanesC(dst, first, second, weight, 0, Lanes(n));
}

// Output i at position i * step: the left pixel index (held at m - 2, or 0
// for a one-pixel row), the right one and the fraction.
struct LinearTap {
  std::size_t left;
  std::size_t right;
  std::uint32_t fraction;
};

// Holding k at m - 2 keeps the right pixel inside the row, while the fraction stays that of the
// unheld position. For m = 4 and n = 5 the step is 52428; output 4 lies at 209712, where k = 3 is
// held to 2, so pixels 2 and 3 are mixed with fraction 13104.
inline LinearTap LinearTapAt(std::uint64_t position, int m) {
  const std::uint64_t last = m >= 2 ? static_cast<std::uint64_t>(m - 2) : 0;
  std::uint64_t k = position >> 16;
  if (k > last) {
    k = last;
  }
  const std::size_t right = m >= 2 ? static_cast<std::size_t>(k) + 1 : static_cast<std::size_t>(k);
  return {static_cast<std::size_t>(k), right, static_cast<std::uint32_t>(position & 0xFFFF)};
}

// The 16.16 step is formed in 64 bits because m << 16 leaves the int range from m = 32768. n must
// be positive, which the callers check before dividing.
inline std::uint64_t LinearStep(int m, int n) {
  return (static_cast<std::uint64_t>(m) << 16) / static_cast<std::uint64_t>(n);
}

void LinearRowC(std::uint16_t* dst, const std::uint32_t* src, int m, int n) {
  if (n <= 0) {
    return;
  }
  if (m <= 0) {
    // An empty source has no pixel to repeat, so the output is cleared instead of reading src.
    std::memset(dst, 0, Lanes(n) * sizeof(std::uint16_t));
    return;
  }
  const std::uint64_t step = LinearStep(m, n);
  std::uint64_t position = 0;
  for (int i = 0; i < n; ++i, position += step) {
    const LinearTap tap = LinearTapAt(position, m);
    for (int k = 0; k < 4; ++k) {
      // Both weights together stay below 65536, so the sum never exceeds the larger of the two
      // bytes and the lane cannot wrap.
      dst[i * 4 + k] = static_cast<std::uint16_t>(MulHigh(PixelByte(src, tap.right, k), tap.fraction) +
                                                  MulHigh(PixelByte(src, tap.left, k), 65535 - tap.fraction));
    }
  }
}

// How many whole source pixels the next output takes: W, and one more when
// the running 16-bit fraction `r` (advanced by F here) carries.
inline std::uint64_t AreaTake(const AreaSetup& setup, std::uint32_t& r) {
  // r carries the fractional end of one output's interval over to the next. With whole 1 and frac
  // 32768, the first call gives r = 32768 and takes 1 pixel; the second reaches 65536, wraps r to
  // 0 and takes 2.
  r += setup.frac;
  std::uint64_t c = setup.whole;
  if (r > 0xFFFF) {
    r &= 0xFFFF;
    ++c;
  }
  return c;
}

// Walks the source once, with pending holding the next pixel not yet added. With whole 1, frac
// 32768 and bytes 10, 20, 30, the first output sums 10 plus half of 20, and the second gets the
// other half plus 30: sums 20 and 40 before scaling. The caller must ensure m > n > 0, as pixel 0
// is read unconditionally.
void AreaAverageRowC(std::uint16_t* dst, const std::uint32_t* src, int m, int n) {
  const AreaSetup setup = AreaSetupFor(m, n);
  const auto count = static_cast<std::size_t>(m);
  std::uint64_t sum[4] = {0, 0, 0, 0};
  std::uint32_t pending[4];
  for (int k = 0; k < 4; ++k) {
    pending[k] = PixelByte(src, 0, k);
  }
  std::size_t readPosition = 1;
  std::uint32_t r = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t c = AreaTake(setup, r);
    for (std::uint64_t j = 0; j < c; ++j) {
      for (int k = 0; k < 4; ++k) {
        sum[k] += pending[k];
        // The last interval ends at the end of the row, so the pixel after it is taken as zero
        // rather than read.
        pending[k] = readPosition < count ? PixelByte(src, readPosition, k) : 0;
      }
      ++readPosition;
    }
    for (int k = 0; k < 4; ++k) {
      const std::uint32_t part = (pending[k] * r) >> 16;
      sum[k] += part;
      dst[i * 4 + k] = static_cast<std::uint16_t>((sum[k] * setup.scale) >> 16);
      // The unused rest of the split pixel opens the next sum. Pending is then cleared because
      // that pixel still counts as one of the next output's takes and would otherwise be added
      // twice.
      sum[k] = pending[k] - part;
      pending[k] = 0;
    }
  }
}

void ResampleRowC(std::uint16_t* dst, const std::uint32_t* src, int m, int n) {
  if (n <= 0) {
    return;
  }
  // Equal widths must be caught first: interpolation at step 65536 would turn 255 into 254, while
  // widening is exact.
  if (m == n) {
    ExpandRow8C(dst, reinterpret_cast<const std::uint8_t*>(src), n);
  } else if (n > m) {
    // This branch also receives m <= 0, for which LinearRowC writes zeros.
    LinearRowC(dst, src, m, n);
  } else {
    AreaAverageRowC(dst, src, m, n);
  }
}

void ResampleRowToBytesC(std::uint8_t* dst, const std::uint32_t* src, int m, int n) {
  if (n <= 0) {
    return;
  }
  // Each thread reuses its own buffer, so rows need no lock and seldom allocate. Old contents do
  // not matter, since ResampleRowC fills all 4n lanes before they are packed.
  thread_local std::vector<std::uint16_t> lanes;
  lanes.resize(Lanes(n));
  ResampleRowC(lanes.data(), src, m, n);
  PackRow16C(dst, lanes.data(), n);
}

#ifdef CORVALA_HAVE_SSE2

// ---- SSE2 routines (level 1): eight lanes (two pixels) a step --------------

void ExpandRow8Sse2(std::uint16_t* dst, const std::uint8_t* src, int n) {
  const std::size_t lanes = Lanes(n);
  const __m128i zero = _mm_setzero_si128();
  std::size_t t = 0;
  // Comparing t + 8 with lanes, rather than t with lanes - 8, avoids unsigned wrap-around on rows
  // shorter than two pixels.
  for (; t + 8 <= lanes; t += 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + t));
    StoreLanes(dst + t, _mm_unpacklo_epi8(bytes, zero));
  }
  // Lanes come in fours, so at most one pixel is left here.
  for (; t < lanes; ++t) {
    dst[t] = src[t];
  }
}

void PackRow16Sse2(std::uint8_t* dst, const std::uint16_t* src, int n) {
  const std::size_t lanes = Lanes(n);
  std::size_t t = 0;
  for (; t + 8 <= lanes; t += 8) {
    StoreBytes8(dst + t, LoadLanes(src + t));
  }
  for (; t < lanes; ++t) {
    dst[t] = ClampLane(src[t]);
  }
}

void AccumulateRowSse2(std::uint16_t* acc, const std::uint16_t* src, int n) {
  const std::size_t lanes = Lanes(n);
  std::size_t t = 0;
  for (; t + 8 <= lanes; t += 8) {
    // The wrapping add matches the cast to 16 bits in the plain routine; a saturating add would
    // give different results above 65535.
    StoreLanes(acc + t, _mm_add_epi16(LoadLanes(acc + t), LoadLanes(src + t)));
  }
  for (; t < lanes; ++t) {
    acc[t] = static_cast<std::uint16_t>(acc[t] + src[t]);
  }
}

void AddWeightedRowSse2(std::uint16_t* acc, const std::uint16_t* src, int n, std::uint32_t weight) {
  const std::size_t lanes = Lanes(n);
  const __m128i w = Splat16(weight);
  std::size_t t = 0;
  for (; t + 8 <= lanes; t += 8) {
    const __m128i part = _mm_mulhi_epu16(LoadLanes(src + t), w);
    StoreLanes(acc + t, _mm_add_epi16(LoadLanes(acc + t), part));
  }
  for (; t < lanes; ++t) {
    acc[t] = static_cast<std::uint16_t>(acc[t] + MulHigh(src[t], weight));
  }
}

void TrailBlendRowSse2(std::uint8_t* dst, int n, std::uint32_t split, std::uint32_t scale,
                       std::uint16_t* carry, const std::uint16_t* src) {
  const std::size_t lanes = Lanes(n);
  const __m128i a = Splat16(split);
  const __m128i b = Splat16(scale);
  std::size_t t = 0;
  for (; t + 8 <= lanes; t += 8) {
    const __m128i source = LoadLanes(src + t);
    const __m128i s = _mm_mulhi_epu16(source, a);
    // The carry is loaded before the store below overwrites it, in the same order as in the plain
    // routine.
    const __m128i sum = _mm_add_epi16(LoadLanes(carry + t), s);
    StoreBytes8(dst + t, _mm_mulhi_epu16(sum, b));
    StoreLanes(carry + t, _mm_sub_epi16(source, s));
  }
  // t is where the vector loop stopped, so the plain code handles just the remaining pixel, if
  // there is one.
  TrailBlendLanesC(dst, t, lanes, split, scale, carry, src);
}

void CrossFadeRowSse2(std::uint8_t* dst, const std::uint16_t* first, const std::uint16_t* second,
                      std::uint32_t weight, int n) {
  const std::size_t lanes = Lanes(n);
  const __m128i w = Splat16(weight);
  const __m128i rest = Splat16(65535 - (weight & 0xFFFF));
  std::size_t t = 0;
  // Four pixels a step, packed into one 16-byte store.
  for (; t + 16 <= lanes; t += 16) {
    const __m128i low = _mm_add_epi16(_mm_mulhi_epu16(LoadLanes(first + t), w),
                                      _mm_mulhi_epu16(LoadLanes(second + t), rest));
    const __m128i high = _mm_add_epi16(_mm_mulhi_epu16(LoadLanes(first + t + 8), w),
                                       _mm_mulhi_epu16(LoadLanes(second + t + 8), rest));
    // packus limits signed lanes to 0..255 exactly as ClampLane does, and puts low first to keep
    // the pixel order.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + t), _mm_packus_epi16(low, high));
  }
  // At most 12 lanes remain, so this loop runs no more than once and leaves one pixel at most for
  // the plain tail.
  for (; t + 8 <= lanes; t += 8) {
    const __m128i sum = _mm_add_epi16(_mm_mulhi_epu16(LoadLanes(first + t), w),
                                      _mm_mulhi_epu16(LoadLanes(second + t), rest));
    StoreBytes8(dst + t, sum);
  }
  CrossFadeLanesC(dst, first, second, weight, t, lanes);
}

void LinearRowSse2(std::uint16_t* dst, const std::uint32_t* src, int m, int n) {
  // Empty rows go to the plain routine before LinearStep could divide by zero.
  if (n <= 0 || m <= 0) {
    LinearRowC(dst, src, m, n);
    return;
  }
  const std::uint64_t step = LinearStep(m, n);
  std::uint64_t position = 0;
  int i = 0;
  // The 8-byte load needs two pixels in the source. With left held at m - 2 it ends at the row's
  // last byte at the latest.
  if (m >= 2) {
    // Two output pixels a step. Each tap's two source pixels are
    // neighbours (right = left + 1), read with one 8-byte load and widened
    // to left lanes 0-3, right lanes 4-7; weighted by (65535 - f, f) they
    // add up across the halves.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 2 <= n; i += 2, position += 2 * step) {
      const LinearTap first = LinearTapAt(position, m);
      const LinearTap second = LinearTapAt(position + step, m);
      const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + first.left)), zero);
      const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + second.left)), zero);
      // The low half weights the left pixel and the high half the right one, matching the layout
      // of a and b.
      const __m128i wa = _mm_unpacklo_epi64(Splat16(65535 - first.fraction), Splat16(first.fraction));
      const __m128i wb = _mm_unpacklo_epi64(Splat16(65535 - second.fraction), Splat16(second.fraction));
      const __m128i pa = _mm_mulhi_epu16(a, wa);
      const __m128i pb = _mm_mulhi_epu16(b, wb);
      // unpackhi gathers the right halves of both taps and unpacklo the left halves, so one
      // addition completes two output pixels.
      StoreLanes(dst + static_cast<std::size_t>(i) * 4,
                 _mm_add_epi16(_mm_unpackhi_epi64(pa, pb), _mm_unpacklo_epi64(pa, pb)));
    }
  }
  // Takes the last pixel of an odd n, or the whole row when m is 1 and both taps are pixel 0.
  for (; i < n; ++i, position += step) {
    const LinearTap tap = LinearTapAt(position, m);
    const __m128i right = _mm_mulhi_epu16(WidenPixel(src, tap.right), Splat16(tap.fraction));
    const __m128i left = _mm_mulhi_epu16(WidenPixel(src, tap.left), Splat16(65535 - tap.fraction));
    StorePixelLanes(dst + static_cast<std::size_t>(i) * 4, _mm_add_epi16(right, left));
  }
}

void ResampleRowSse2(std::uint16_t* dst, const std::uint32_t* src, int m, int n) {
  if (n <= 0) {
    return;
  }
  if (m == n) {
    ExpandRow8Sse2(dst, reinterpret_cast<const std::uint8_t*>(src), n);
    return;
  }
  if (n > m) {
    LinearRowSse2(dst, src, m, n);
    return;
  }
  const AreaSetup setup = AreaSetupFor(m, n);
  // Below 256 whole pixels, an output adds at most 256 full bytes and one partial byte, which is
  // no more than 257 * 255 = 65535 and fits a lane.
  if (setup.whole >= 256) {
    // 16-bit lanes hold sums of at most 257 bytes; wider reductions take the
    // plain routine's wide sums.
    AreaAverageRowC(dst, src, m, n);
    return;
  }
  AreaAverageRowSse2(LaneStore{dst}, src, m, n, setup);
}

void ResampleRowToBytesSse2(std::uint8_t* dst, const std::uint32_t* src, int m, int n) {
  if (n <= 0) {
    return;
  }
  // Shrinking rows go straight to bytes. Widening, enlarging and reductions with whole of 256 or
  // more fall through to the lane buffer, where ResampleRowSse2 chooses the routine again.
  if (n < m) {
    const AreaSetup setup = AreaSetupFor(m, n);
    if (setup.whole < 256) {
      AreaAverageRowSse2(ByteStore{dst}, src, m, n, setup);
      return;
    }
  }
  thread_local std::vector<std::uint16_t> lanes;
  lanes.resize(Lanes(n));
  ResampleRowSse2(lanes.data(), src, m, n);
  PackRow16Sse2(dst, lanes.data(), n);
}

// Without SSE2 the second argument is dropped by the preprocessor, so the tables still build
// although the SSE2 functions do not exist.
#define CORVALA_SSE2_OR(plain, sse2) sse2
#else
#define CORVALA_SSE2_OR(plain, sse2) plain
#endif

}  // namespace

// Level 2 (MMX with integer SSE) has no use on x86-64, where SSE2 is always
// present: its entries repeat the SSE2 routines.
const std::array<ExpandRow8Routine, kCpuLevelCount> kExpandRow8Table = {
    ExpandRow8C, CORVALA_SSE2_OR(ExpandRow8C, ExpandRow8Sse2), CORVALA_SSE2_OR(ExpandRow8C, ExpandRow8Sse2)};
const std::array<PackRow16Routine, kCpuLevelCount> kPackRow16Table = {
    PackRow16C, CORVALA_SSE2_OR(PackRow16C, PackRow16Sse2), CORVALA_SSE2_OR(PackRow16C, PackRow16Sse2)};
const std::array<AccumulateRowRoutine, kCpuLevelCount> kAccumulateRowTable = {
    AccumulateRowC, CORVALA_SSE2_OR(AccumulateRowC, AccumulateRowSse2),
    CORVALA_SSE2_OR(AccumulateRowC, AccumulateRowSse2)};
const std::array<AddWeightedRowRoutine, kCpuLevelCount> kAddWeightedRowTable = {
    AddWeightedRowC, CORVALA_SSE2_OR(AddWeightedRowC, AddWeightedRowSse2),
    CORVALA_SSE2_OR(AddWeightedRowC, AddWeightedRowSse2)};
const std::array<TrailBlendRowRoutine, kCpuLevelCount> kTrailBlendRowTable = {
    TrailBlendRowC, CORVALA_SSE2_OR(TrailBlendRowC, TrailBlendRowSse2),
    CORVALA_SSE2_OR(TrailBlendRowC, TrailBlendRowSse2)};
// Level 0 uses CrossFadeRowMmxC and not CrossFadeRowC, which rounds differently and skips byte 3;
// swapping them would make the result depend on the CPU level.
const std::array<CrossFadeRowRoutine, kCpuLevelCount> kCrossFadeRowTable = {
    CrossFadeRowMmxC, CORVALA_SSE2_OR(CrossFadeRowMmxC, CrossFadeRowSse2),
    CORVALA_SSE2_OR(CrossFadeRowMmxC, CrossFadeRowSse2)};
const std::array<LinearRowRoutine, kCpuLevelCount> kLinearRowTable = {
    LinearRowC, CORVALA_SSE2_OR(LinearRowC, LinearRowSse2), CORVALA_SSE2_OR(LinearRowC, LinearRowSse2)};
const std::array<ResampleRowRoutine, kCpuLevelCount> kResampleRowTable = {
    ResampleRowC, CORVALA_SSE2_OR(ResampleRowC, ResampleRowSse2),
    CORVALA_SSE2_OR(ResampleRowC, ResampleRowSse2)};
const std::array<ResampleRowToBytesRoutine, kCpuLevelCount> kResampleRowToBytesTable = {
    ResampleRowToBytesC, CORVALA_SSE2_OR(ResampleRowToBytesC, ResampleRowToBytesSse2),
    CORVALA_SSE2_OR(ResampleRowToBytesC, ResampleRowToBytesSse2)};

// The routine is selected once per row, so the cost of the lookup does not grow with the pixel
// count.
void ExpandRow8Mmx(std::uint16_t* dst, const std::uint8_t* src, int n) {
  SelectRoutine(kExpandRow8Table)(dst, src, n);
}

void PackRow16Mmx(std::uint8_t* dst, const std::uint16_t* src, int n) {
  SelectRoutine(kPackRow16Table)(dst, src, n);
}

void AccumulateRowMmx(std::uint16_t* acc, const std::uint16_t* src, int n) {
  SelectRoutine(kAccumulateRowTable)(acc, src, n);
}

void AddWeightedRowMmx(std::uint16_t* acc, const std::uint16_t* src, int n, std::uint32_t weight) {
  SelectRoutine(kAddWeightedRowTable)(acc, src, n, weight);
}

void TrailBlendRowMmx(std::uint8_t* dst, int n, std::uint32_t split, std::uint32_t scale,
                      std::uint16_t* carry, const std::uint16_t* src) {
  SelectRoutine(kTrailBlendRowTable)(dst, n, split, scale, carry, src);
}

void CrossFadeRowMmx(std::uint8_t* dst, const std::uint16_t* first, const std::uint16_t* second,
                     std::uint32_t weight, int n) {
  SelectRoutine(kCrossFadeRowTable)(dst, first, second, weight, n);
}

// The weights add up to 65536, so a weight of 65536 returns first unchanged in its low byte, and
// the largest sum, 65535 * 65536, still fits 32 bits. With first 200, second 101 and weight 32768
// the result is 150.
void CrossFadeRowC(std::uint8_t* dst, const std::uint16_t* first, const std::uint16_t* second,
                   std::uint32_t weight, int n) {
  const std::size_t pixels = n > 0 ? static_cast<std::size_t>(n) : 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t t = i * 4 + k;
      const std::uint32_t value = static_cast<std::uint32_t>(first[t]) * weight +
                                  static_cast<std::uint32_t>(second[t]) * (65536u - weight);
      dst[t] = static_cast<std::uint8_t>(value >> 16);
    }
  }
}

// Interpolates whatever the widths are; only the ResampleRow functions pick widening or averaging
// for n <= m.
void LinearRowMmx(std::uint16_t* dst, const std::uint32_t* src, int m, int n) {
  SelectRoutine(kLinearRowTable)(dst, src, m, n);
}

void ResampleRowMmx(std::uint16_t* dst, const std::uint32_t* src, int m, int n) {
  SelectRoutine(kResampleRowTable)(dst, src, m, n);
}

// With n <= 0 dst is left untouched. Otherwise 4n bytes are written, all zero when m <= 0.
void ResampleRowToBytesMmx(std::uint8_t* dst, const std::uint32_t* src, int m, int n) {
  SelectRoutine(kResampleRowToBytesTable)(dst, src, m, n);
}
