#pragma once
// The area reduction of one row of 32-bit pixels in SSE2 lanes (with AVX2
// forms chosen at run time where the processor has it), shared by the row
// kernels (pixel_kernels.cpp) and the picture reducer
// (imaging/pixels/area_picture_reducer.cpp): the 16.16 setup of a reduction
// m -> n, the per-size plan of where each output ends, and the reduction
// itself, which hands its outputs to a store (four 16-bit lanes an output;
// four outputs a call of Four from the AVX2 forms, two a call of Two, a
// last odd one by One) so that callers choose what becomes of them (working
// lanes, bytes, a vertical sum). Every form gives the lanes of the plain
// routine AreaAverageRowC for reductions of fewer than 256 whole pixels an
// output. Internal to the imaging libraries.

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// AVX2 forms, compiled for AVX2 alone and chosen at run time.
#define CORVALA_AREA_ROW_AVX2 1
#define CORVALA_AVX2 __attribute__((target("avx2")))
#endif

namespace area_row {

// The area average of a row that shrinks (n < m). The running sums are kept
// in 64 bits so that reductions of more than 256:1 do not wrap; below that
// bound the results equal those of 16-bit lanes.
struct AreaSetup {
  std::uint64_t scale;   // floor(n * 65536 / m)
  std::uint64_t whole;   // W: whole source pixels per output
  std::uint32_t frac;    // F: 16-bit fraction of the step
};

inline AreaSetup AreaSetupFor(int m, int n) {
  const std::uint64_t step = (static_cast<std::uint64_t>(m) << 16) / static_cast<std::uint64_t>(n);
  return {(static_cast<std::uint64_t>(n) << 16) / static_cast<std::uint64_t>(m), step >> 16,
          static_cast<std::uint32_t>(step & 0xFFFF)};
}

#if defined(__SSE2__)

inline __m128i Splat16(std::uint32_t value) {
  return _mm_set1_epi16(static_cast<short>(value & 0xFFFF));
}

inline __m128i LoadLanes(const std::uint16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void StoreLanes(std::uint16_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline void StoreBytes8(std::uint8_t* p, __m128i lanes) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lanes, _mm_setzero_si128()));
}

// The 4, 8 or 16 bytes at p in a register (the low bytes for 4 and 8),
// and the low 4, 8 or 16 bytes of a register stored at p.
template <int Bytes>
inline __m128i LoadBytes(const std::uint8_t* p) {
  if constexpr (Bytes == 16) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else if constexpr (Bytes == 8) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  } else {
    std::int32_t bits;
    std::memcpy(&bits, p, 4);
    return _mm_cvtsi32_si128(bits);
  }
}

template <int Bytes>
inline void StoreBytes(std::uint8_t* p, __m128i bytes) {
  if constexpr (Bytes == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
  } else if constexpr (Bytes == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
  } else {
    const std::int32_t bits = _mm_cvtsi128_si32(bytes);
    std::memcpy(p, &bits, 4);
  }
}

// The four lanes of one 32-bit pixel.
inline __m128i WidenPixel(const std::uint32_t* row, std::size_t i) {
  std::int32_t bits;
  std::memcpy(&bits, row + i, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), _mm_setzero_si128());
}

inline void StorePixelLanes(std::uint16_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// Where each output of an area reduction m -> n ends (one past its last
// whole source pixel) and the weight of the part of the pixel there that it
// takes, four lanes an output. Kept per thread for the last size asked,
// since a picture asks for the same size on every row.
struct AreaPlan {
  int m = 0;
  int n = 0;
  std::vector<std::uint32_t> end;
  std::vector<std::uint16_t> weight;
  // Outputs of one or two pixels (W = 1), in groups of four whose pixels
  // lie in the eight from the group's first pixel on (and whose edge pixels
  // lie in the eight after it), while those stay inside the row: for each
  // group its first pixel, which pixels of the eight it takes (in each half
  // of eight, two outputs' first pixels then their second ones: outputs 0
  // and 1 in the low half, 2 and 3 in the high half, so that widening each
  // half's bytes within the half gives the outputs in order), a mask keeping
  // a second pixel only where the output takes it whole, and where the edge
  // pixels lie in the eight after the first (outputs 0 and 1 in the low
  // half, 2 and 3 in the high half, each half's last two unused).
  std::size_t groups = 0;
  std::vector<std::uint32_t> groupStart;
  std::vector<std::uint32_t> groupPixels;
  std::vector<std::uint32_t> groupMask;
  std::vector<std::uint32_t> groupEdges;
};

inline const AreaPlan& AreaPlanFor(int m, int n, const AreaSetup& setup) {
  thread_local AreaPlan plan;
  if (plan.m == m && plan.n == n) {
    return plan;
  }
  const auto outputs = static_cast<std::size_t>(n);
  plan.end.resize(outputs);
  plan.weight.resize(outputs * 4);
  std::uint64_t start = 0;
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < outputs; ++i) {
    r += setup.frac;
    const std::uint64_t end = start + setup.whole + (r >> 16);
    r &= 0xFFFF;
    plan.end[i] = static_cast<std::uint32_t>(end);
    for (std::size_t lane = 0; lane < 4; ++lane) {
      plan.weight[i * 4 + lane] = static_cast<std::uint16_t>(r);
    }
    start = end;
  }
  plan.groups = 0;
  if (setup.whole == 1) {
    const std::size_t limit = outputs / 4;
    plan.groupStart.resize(limit);
    plan.groupPixels.resize(limit * 8);
    plan.groupMask.resize(limit * 8);
    plan.groupEdges.resize(limit * 8);
    for (std::size_t g = 0; g < limit; ++g) {
      const std::uint32_t first = g == 0 ? 0 : plan.end[g * 4 - 1];
      if (static_cast<std::uint64_t>(first) + 9 > static_cast<std::uint64_t>(m)) break;
      plan.groupStart[g] = first;
      for (std::size_t slot = 0; slot < 4; ++slot) {
        const std::size_t i = g * 4 + slot;
        const std::uint32_t s = i == 0 ? 0 : plan.end[i - 1];
        // Slot 0 or 1 of the half of outputs 0 and 1 (elements 0 .. 3) or
        // of outputs 2 and 3 (elements 4 .. 7).
        const std::size_t at = g * 8 + (slot / 2) * 4 + slot % 2;
        plan.groupPixels[at] = s - first;
        plan.groupPixels[at + 2] = s + 1 - first;
        plan.groupMask[at] = 0xFFFFFFFFu;
        plan.groupMask[at + 2] = plan.end[i] == s + 2 ? 0xFFFFFFFFu : 0u;
        plan.groupEdges[at] = plan.end[i] - first - 1;
        plan.groupEdges[at + 2] = 0;
      }
      plan.groups = g + 1;
    }
  }
  plan.m = m;
  plan.n = n;
  return plan;
}

// Stores of the area reduction's outputs: as working lanes, or packed to
// bytes (PackRow16's clamp) when the row needs no vertical step. Four
// outputs i .. i + 3 (the AVX2 forms) go to Four, two to Two, one to One.
struct LaneStore {
  std::uint16_t* dst;
  void Two(std::size_t i, __m128i lanes) const { StoreLanes(dst + i * 4, lanes); }
  void One(std::size_t i, __m128i lanes) const { StorePixelLanes(dst + i * 4, lanes); }
#if defined(CORVALA_AREA_ROW_AVX2)
  CORVALA_AVX2 void Four(std::size_t i, __m256i lanes) const {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4), lanes);
  }
#endif
};

#if defined(CORVALA_AREA_ROW_AVX2)
// Sixteen lanes limited to 0..255 as sixteen bytes in order.
CORVALA_AVX2 inline __m128i PackLanes16(__m256i lanes) {
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(lanes, lanes), 0x08));
}
#endif

struct ByteStore {
  std::uint8_t* dst;
  void Two(std::size_t i, __m128i lanes) const { StoreBytes8(dst + i * 4, lanes); }
  void One(std::size_t i, __m128i lanes) const {
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(lanes, _mm_setzero_si128()));
    std::memcpy(dst + i * 4, &bytes, 4);
  }
#if defined(CORVALA_AREA_ROW_AVX2)
  CORVALA_AVX2 void Four(std::size_t i, __m256i lanes) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), PackLanes16(lanes));
  }
#endif
};

// The area reduction m -> n (n < m, fewer than 256 whole pixels an output)
// from prefix sums: two passes, cheapest where an output covers few pixels.
// The plain routine's running sums are taken from prefix sums of the row
// (16-bit lanes, modulo 65536 as the running sums are): output i covers
// source pixels s .. e - 1 (e = s + W, one more when the fraction carries)
// and the part of pixel e its fraction reaches, less the part of pixel s
// the output before it took:
//   sum(i) = P[e] - P[s] + part(e) - part(s) = T(i) - T(i - 1),
//   part(k) = (pixel k x r) >> 16 with r the fraction after the output,
//   T(i) = P[e] + part(e), T(-1) = 0.
// Pixels from m on count as 0: the prefix holds P[m] twice, and pixel k is
// P[k + 1] - P[k], so one load gives an output's end prefix and its edge
// pixel. Where each output ends and its weight are the same on every row of
// a picture, so they are planned once per size (AreaPlanFor).

// The per-thread prefix row: P[0] .. P[m + 1], four lanes each.
inline std::uint16_t* PrefixRow(std::size_t count) {
  thread_local std::vector<std::uint16_t> prefixStore;
  if (prefixStore.size() < (count + 2) * 4) prefixStore.resize((count + 2) * 4);
  return prefixStore.data();
}

// The prefix pass from pixel k on, four pixels a step; `running` holds P[k]
// in both halves.
inline void PrefixPassSse2(std::uint16_t* prefix, const std::uint32_t* src, std::size_t k, std::size_t count,
                           __m128i running) {
  const __m128i zero = _mm_setzero_si128();
  // Each step's sums are formed apart from the running sum, so that only
  // one addition a step waits for the step before.
  for (; k + 4 <= count; k += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    __m128i low = _mm_unpacklo_epi8(four, zero);
    __m128i high = _mm_unpackhi_epi8(four, zero);
    low = _mm_add_epi16(low, _mm_slli_si128(low, 8));
    high = _mm_add_epi16(_mm_add_epi16(high, _mm_slli_si128(high, 8)), _mm_unpackhi_epi64(low, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + (k + 1) * 4), _mm_add_epi16(low, running));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + (k + 3) * 4), _mm_add_epi16(high, running));
    running = _mm_add_epi16(running, _mm_unpackhi_epi64(high, high));
  }
  for (; k < count; ++k) {
    running = _mm_add_epi16(running, WidenPixel(src, k));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(prefix + (k + 1) * 4), running);
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(prefix + (count + 1) * 4), running);
}

// P[e] in the low half, P[e + 1] in the high half.
inline __m128i PrefixPairAt(const std::uint16_t* prefix, std::size_t at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix + at * 4));
}

// The outputs from i on, two at a time; `before` holds T(i - 1) in its high
// half.
template <class Store>
inline void PrefixOutputsSse2(const Store& store, const std::uint16_t* prefix, const AreaPlan& plan, std::size_t i,
                              std::size_t outputs, __m128i before, __m128i scale) {
  const std::uint32_t* ends = plan.end.data();
  const std::uint16_t* weights = plan.weight.data();
  for (; i + 2 <= outputs; i += 2) {
    const __m128i first = PrefixPairAt(prefix, ends[i]);
    const __m128i second = PrefixPairAt(prefix, ends[i + 1]);
    const __m128i endPrefix = _mm_unpacklo_epi64(first, second);
    const __m128i edgePixels = _mm_sub_epi16(_mm_unpackhi_epi64(first, second), endPrefix);
    const __m128i t = _mm_add_epi16(
        endPrefix,
        _mm_mulhi_epu16(edgePixels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i * 4))));
    // T(i - 1) beside T(i).
    const __m128i previous = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(before), _mm_castsi128_pd(t), 1));
    store.Two(i, _mm_mulhi_epu16(_mm_sub_epi16(t, previous), scale));
    before = t;
  }
  if (i < outputs) {
    const __m128i pair = PrefixPairAt(prefix, ends[i]);
    const __m128i edgePixel = _mm_sub_epi16(_mm_unpackhi_epi64(pair, pair), pair);
    const __m128i t = _mm_add_epi16(pair, _mm_mulhi_epu16(edgePixel, Splat16(weights[i * 4])));
    store.One(i, _mm_mulhi_epu16(_mm_sub_epi16(t, _mm_unpackhi_epi64(before, before)), scale));
  }
}

template <class Store>
void AreaPrefixRowSse2(const Store& store, const std::uint32_t* src, int m, int n, const AreaSetup& setup) {
  const AreaPlan& plan = AreaPlanFor(m, n, setup);
  const auto count = static_cast<std::size_t>(m);
  std::uint16_t* prefix = PrefixRow(count);
  const __m128i zero = _mm_setzero_si128();
  _mm_storel_epi64(reinterpret_cast<__m128i*>(prefix), zero);
  PrefixPassSse2(prefix, src, 0, count, zero);
  PrefixOutputsSse2(store, prefix, plan, 0, static_cast<std::size_t>(n), zero,
                    Splat16(static_cast<std::uint32_t>(setup.scale)));
}

#if defined(CORVALA_AREA_ROW_AVX2)

// The same with AVX2 where the processor has it (chosen at run time): the
// prefix pass eight pixels a step, the outputs four at a time, the rest as
// above. The same lanes, so the same bytes.
template <class Store>
CORVALA_AVX2 void AreaPrefixRowAvx2(const Store& store, const std::uint32_t* src, int m, int n,
                                                        const AreaSetup& setup) {
  const AreaPlan& plan = AreaPlanFor(m, n, setup);
  const auto count = static_cast<std::size_t>(m);
  std::uint16_t* prefix = PrefixRow(count);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(prefix), _mm_setzero_si128());
  // P[k] in every quarter.
  __m256i running = _mm256_setzero_si256();
  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    // Pixels k .. k + 3 and k + 4 .. k + 7, one pixel a quarter.
    __m256i low = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
    __m256i high = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k + 4)));
    // Sums within each half, then the first half's sum into the second,
    // apart from the running sum as above.
    low = _mm256_add_epi16(low, _mm256_slli_si256(low, 8));
    high = _mm256_add_epi16(high, _mm256_slli_si256(high, 8));
    low = _mm256_add_epi16(
        low, _mm256_permute2x128_si256(_mm256_shuffle_epi32(low, _MM_SHUFFLE(3, 2, 3, 2)), low, 0x08));
    high = _mm256_add_epi16(
        high, _mm256_permute2x128_si256(_mm256_shuffle_epi32(high, _MM_SHUFFLE(3, 2, 3, 2)), high, 0x08));
    high = _mm256_add_epi16(high, _mm256_permute4x64_epi64(low, 0xFF));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(prefix + (k + 1) * 4), _mm256_add_epi16(low, running));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(prefix + (k + 5) * 4), _mm256_add_epi16(high, running));
    running = _mm256_add_epi16(running, _mm256_permute4x64_epi64(high, 0xFF));
  }
  const __m128i runningLow = _mm256_castsi256_si128(running);
  // The SSE2 routines below are not VEX-encoded: clearing the upper halves
  // first spares each of their instructions a merge with them.
  _mm256_zeroupper();
  PrefixPassSse2(prefix, src, k, count, runningLow);

  const __m128i scale128 = Splat16(static_cast<std::uint32_t>(setup.scale));
  const __m256i scale = _mm256_broadcastsi128_si256(scale128);
  const std::uint32_t* ends = plan.end.data();
  const std::uint16_t* weights = plan.weight.data();
  // T(i - 4) .. T(i - 1), one a quarter.
  __m256i before = _mm256_setzero_si256();
  const auto outputs = static_cast<std::size_t>(n);
  std::size_t i = 0;
  for (; i + 4 <= outputs; i += 4) {
    // Pairs of outputs i, i + 2 and i + 1, i + 3, so that the unpacks give
    // the four in order.
    const __m256i even = _mm256_inserti128_si256(_mm256_castsi128_si256(PrefixPairAt(prefix, ends[i])),
                                                 PrefixPairAt(prefix, ends[i + 2]), 1);
    const __m256i odd = _mm256_inserti128_si256(_mm256_castsi128_si256(PrefixPairAt(prefix, ends[i + 1])),
                                                PrefixPairAt(prefix, ends[i + 3]), 1);
    const __m256i endPrefix = _mm256_unpacklo_epi64(even, odd);
    const __m256i edgePixels = _mm256_sub_epi16(_mm256_unpackhi_epi64(even, odd), endPrefix);
    const __m256i t = _mm256_add_epi16(
        endPrefix,
        _mm256_mulhi_epu16(edgePixels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + i * 4))));
    // T(i - 1) .. T(i + 2).
    const __m256i previous = _mm256_alignr_epi8(t, _mm256_permute2x128_si256(before, t, 0x21), 8);
    const __m256i values = _mm256_mulhi_epu16(_mm256_sub_epi16(t, previous), scale);
    store.Four(i, values);
    before = t;
  }
  const __m128i beforeHigh = _mm256_extracti128_si256(before, 1);
  _mm256_zeroupper();
  PrefixOutputsSse2(store, prefix, plan, i, outputs, beforeHigh, scale128);
}

inline bool HaveAreaRowAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif

// The same reduction summing each output's pixels directly, four at a time:
// one pass over the row, cheaper than the prefix sums once an output covers
// several pixels. Output i covers pixels s .. e - 1 (s the end of the output
// before it, 0 for the first) and the part of pixel e its weight reaches,
// less the part of pixel s the output before it took (pixels from m on
// count as 0):
//   sum(i) = pixels s .. e - 1 + part(e) - part(s), part(k) = (pixel k x r) >> 16,
// the sums of the prefix form in other words, with no lane above 65535.
// Outputs i .. outputs - 1, the first starting at pixel `start`, with
// part(start) in the low four lanes of `partBefore`.
template <class Store>
void AreaSumOutputsSse2(const Store& store, const std::uint32_t* src, std::size_t count, const AreaPlan& plan,
                        __m128i scale, std::size_t i, std::size_t outputs, std::size_t start, __m128i partBefore) {
  const __m128i zero = _mm_setzero_si128();
  const std::uint32_t* ends = plan.end.data();
  const std::uint16_t* weights = plan.weight.data();
  // One output: its scaled sum in the low four lanes.
  auto output = [&](std::size_t at) {
    const std::size_t end = ends[at];
    __m128i acc = zero;
    std::size_t k = start;
    for (; k + 4 <= end; k += 4) {
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
      acc = _mm_add_epi16(acc, _mm_add_epi16(_mm_unpacklo_epi8(four, zero), _mm_unpackhi_epi8(four, zero)));
    }
    if (k + 2 <= end) {
      acc = _mm_add_epi16(acc, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + k)), zero));
      k += 2;
    }
    __m128i sum = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
    if (k < end) sum = _mm_add_epi16(sum, WidenPixel(src, k));
    const __m128i part = end < count ? _mm_mulhi_epu16(WidenPixel(src, end), Splat16(weights[at * 4])) : zero;
    sum = _mm_sub_epi16(_mm_add_epi16(sum, part), partBefore);
    partBefore = part;
    start = end;
    return _mm_mulhi_epu16(sum, scale);
  };
  for (; i + 2 <= outputs; i += 2) {
    const __m128i first = output(i);
    const __m128i second = output(i + 1);
    store.Two(i, _mm_unpacklo_epi64(first, second));
  }
  if (i < outputs) store.One(i, output(i));
}

template <class Store>
void AreaSumRowSse2(const Store& store, const std::uint32_t* src, int m, int n, const AreaSetup& setup) {
  const AreaPlan& plan = AreaPlanFor(m, n, setup);
  AreaSumOutputsSse2(store, src, static_cast<std::size_t>(m), plan, Splat16(static_cast<std::uint32_t>(setup.scale)),
                     0, static_cast<std::size_t>(n), 0, _mm_setzero_si128());
}

#if defined(CORVALA_AREA_ROW_AVX2)
// Outputs of one or two pixels (W = 1) with AVX2, four at a time with no
// prefix pass: the eight pixels from a group's first are loaded once, and
// each output's first and second pixel and its edge pixel picked from them
// (vpermd, a pixel being one 32-bit element); the second is kept where the
// output takes it whole:
//   sum(i) = pixel s + (pixel s + 1 where e = s + 2) + part(e) - part(s).
// The outputs past the last group are summed directly. `next`, when not
// null, names the row the caller reduces next, fetched into the cache along
// the way so that its reads from memory overlap this row's work.
template <class Store>
CORVALA_AVX2 void AreaPairRowAvx2(const Store& store, const std::uint32_t* src, int m, int n,
                                                     const AreaSetup& setup, const std::uint32_t* next = nullptr) {
  const AreaPlan& plan = AreaPlanFor(m, n, setup);
  const __m128i scale128 = Splat16(static_cast<std::uint32_t>(setup.scale));
  const __m256i scale = _mm256_broadcastsi128_si256(scale128);
  const std::uint16_t* weights = plan.weight.data();
  const std::uint32_t* starts = plan.groupStart.data();
  const std::uint32_t* picks = plan.groupPixels.data();
  const std::uint32_t* masks = plan.groupMask.data();
  const std::uint32_t* edgePicks = plan.groupEdges.data();
  const std::size_t groups = plan.groups;
  const Store out = store;
  const __m256i zero = _mm256_setzero_si256();
  // part(e) of the four outputs before, rotated as below: the last one's in
  // the low quarter.
  __m256i rotatedBefore = zero;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint32_t* first = src + starts[g];
    if (next != nullptr) _mm_prefetch(reinterpret_cast<const char*>(next + starts[g]), _MM_HINT_T1);
    // Outputs 0 and 1's first pixels then their second ones (where taken
    // whole) in the low half, those of outputs 2 and 3 in the high half, so
    // that the widening within each half (no lane crossing) gives the four
    // outputs in order.
    const __m256i pixels = _mm256_and_si256(
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first)),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picks + g * 8))),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + g * 8)));
    const __m256i wholeSums =
        _mm256_add_epi16(_mm256_unpacklo_epi8(pixels, zero), _mm256_unpackhi_epi8(pixels, zero));
    const __m256i edges = _mm256_unpacklo_epi8(
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + 1)),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(edgePicks + g * 8))),
        zero);
    const __m256i part = _mm256_mulhi_epu16(
        edges, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + g * 16)));
    // part(e) of outputs 3, 0, 1, 2; with the low quarter taken from the
    // group before, part(s) of the four in order.
    const __m256i rotated = _mm256_permute4x64_epi64(part, _MM_SHUFFLE(2, 1, 0, 3));
    const __m256i previous = _mm256_blend_epi32(rotated, rotatedBefore, 0x03);
    const __m256i values =
        _mm256_mulhi_epu16(_mm256_sub_epi16(_mm256_add_epi16(wholeSums, part), previous), scale);
    out.Four(g * 4, values);
    rotatedBefore = rotated;
  }
  const std::size_t done = plan.groups * 4;
  const __m128i last = _mm256_castsi256_si128(rotatedBefore);
  // The SSE2 routine is not VEX-encoded: clearing the upper halves first
  // spares each of its instructions a merge with them.
  _mm256_zeroupper();
  AreaSumOutputsSse2(store, src, static_cast<std::size_t>(m), plan, scale128, done, static_cast<std::size_t>(n),
                     done == 0 ? 0 : plan.end[done - 1], last);
}

// Four rows of the same length reduced together with AVX2, summing each
// output's pixels directly as AreaSumOutputsSse2 does, with the same lanes
// for each row. The rows are first interleaved pixel by pixel into a
// per-thread buffer (pixel k of rows 0 .. 3 side by side, a 4 x 4 transpose
// of 32-bit pixels), so that a pixel of all four rows widens into one
// register and an output's sum over any span is one addition a pixel for
// the four rows, with no shuffles inside the span; the per-output work
// (edge part, scale) is shared by the four rows too. Four outputs at a time
// are turned back into four outputs of each row and handed to that row's
// store (Four; a last one, two or three outputs by One). The buffer holds
// one more group of zeros after the last pixel, the pixel past the row's
// end that an output ending there would take no part of. `next`, when not
// null, names four rows the caller reduces later (the picture reducer names
// those after the next four, so that every row has a whole block's time to
// arrive): they are fetched into the cache while these are interleaved, so
// that their reads from memory overlap the work here rather than waiting
// for it.
inline std::uint32_t* InterleavedRows(std::size_t count) {
  thread_local std::vector<std::uint32_t> interleaved;
  if (interleaved.size() < (count + 1) * 4) interleaved.resize((count + 1) * 4);
  return interleaved.data();
}

// Pixel k of four interleaved rows (InterleavedRows), sixteen lanes.
CORVALA_AVX2 inline __m256i WidenedPixel4(const std::uint32_t* pixels, std::size_t k) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k * 4)));
}

// One output of four interleaved rows covering pixels start .. end - 1
// (W of them, or one more; W is `Whole`, or `anyWhole` where Whole is 0)
// and the part of pixel end its weight reaches, less `partBefore` (which it
// replaces with its own part), scaled: row j's four lanes in quarter j. The
// W pixels are summed by a loop of the same length for every output, and
// the one more, where the output takes it, by adding either that pixel or
// the zeros after the row's end, so that no branch depends on where an
// output ends.
template <std::size_t Whole>
CORVALA_AVX2 inline __m256i AreaSumOutput4Avx2(const std::uint32_t* pixels, std::size_t count, std::size_t anyWhole,
                                               std::size_t start, std::size_t end, const std::uint16_t* weight,
                                               __m256i& partBefore, __m256i scale) {
  const std::size_t whole = Whole != 0 ? Whole : anyWhole;
  __m256i even = _mm256_setzero_si256();
  __m256i odd = _mm256_setzero_si256();
  std::size_t p = start;
  const std::size_t wholeEnd = start + whole;
  // Unrolled: for a fixed W the whole span, else sixteen pixels a step.
#pragma GCC unroll 8
  for (; p + 2 <= wholeEnd; p += 2) {
    even = _mm256_add_epi16(even, WidenedPixel4(pixels, p));
    odd = _mm256_add_epi16(odd, WidenedPixel4(pixels, p + 1));
  }
  if (p < wholeEnd) even = _mm256_add_epi16(even, WidenedPixel4(pixels, p));
  odd = _mm256_add_epi16(odd, WidenedPixel4(pixels, end > wholeEnd ? wholeEnd : count));
  std::int64_t weights;
  std::memcpy(&weights, weight, 8);
  const __m256i part = _mm256_mulhi_epu16(WidenedPixel4(pixels, end), _mm256_set1_epi64x(weights));
  const __m256i sum = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(even, odd), part), partBefore);
  partBefore = part;
  return _mm256_mulhi_epu16(sum, scale);
}

// The outputs of AreaSumRows4Avx2 from its interleaved rows, `Whole` whole
// pixels an output (or any number where Whole is 0).
template <std::size_t Whole, class Store>
CORVALA_AVX2 void AreaRows4OutputsAvx2(const Store (&stores)[4], const std::uint32_t* pixels, std::size_t count,
                                       const AreaPlan& plan, const AreaSetup& setup, std::size_t outputs) {
  const __m256i scale = _mm256_set1_epi16(static_cast<short>(setup.scale & 0xFFFF));
  const std::uint32_t* ends = plan.end.data();
  const std::uint16_t* weights = plan.weight.data();
  __m256i partBefore = _mm256_setzero_si256();
  std::size_t start = 0;
  auto output = [&](std::size_t at) CORVALA_AVX2 {
    const std::size_t end = ends[at];
    const __m256i value =
        AreaSumOutput4Avx2<Whole>(pixels, count, setup.whole, start, end, weights + at * 4, partBefore, scale);
    start = end;
    return value;
  };
  // Copies, so that the stores' fields stay in registers rather than being
  // read again after every store to memory.
  const Store store0 = stores[0];
  const Store store1 = stores[1];
  const Store store2 = stores[2];
  const Store store3 = stores[3];
  std::size_t i = 0;
  for (; i + 4 <= outputs; i += 4) {
    const __m256i o0 = output(i);
    const __m256i o1 = output(i + 1);
    const __m256i o2 = output(i + 2);
    const __m256i o3 = output(i + 3);
    // Rows 0 and 2 of outputs i, i + 1 and of i + 2, i + 3; rows 1 and 3
    // likewise.
    const __m256i low01 = _mm256_unpacklo_epi64(o0, o1);
    const __m256i high01 = _mm256_unpackhi_epi64(o0, o1);
    const __m256i low23 = _mm256_unpacklo_epi64(o2, o3);
    const __m256i high23 = _mm256_unpackhi_epi64(o2, o3);
    store0.Four(i, _mm256_permute2x128_si256(low01, low23, 0x20));
    store1.Four(i, _mm256_permute2x128_si256(high01, high23, 0x20));
    store2.Four(i, _mm256_permute2x128_si256(low01, low23, 0x31));
    store3.Four(i, _mm256_permute2x128_si256(high01, high23, 0x31));
  }
  // The last outputs, rows 0 and 1 then rows 2 and 3 of each.
  __m128i last[3][2];
  const std::size_t left = outputs - i;
  for (std::size_t t = 0; t < left; ++t) {
    const __m256i o = output(i + t);
    last[t][0] = _mm256_castsi256_si128(o);
    last[t][1] = _mm256_extracti128_si256(o, 1);
  }
  // The stores' One may be SSE2 code, which is not VEX-encoded: clearing
  // the upper halves first spares its instructions a merge with them.
  _mm256_zeroupper();
  for (std::size_t t = 0; t < left; ++t) {
    stores[0].One(i + t, last[t][0]);
    stores[1].One(i + t, _mm_unpackhi_epi64(last[t][0], last[t][0]));
    stores[2].One(i + t, last[t][1]);
    stores[3].One(i + t, _mm_unpackhi_epi64(last[t][1], last[t][1]));
  }
}

template <class Store>
CORVALA_AVX2 void AreaSumRows4Avx2(const Store (&stores)[4], const std::uint32_t* const (&rows)[4],
                                   const std::uint32_t* const* next, int m, int n, const AreaSetup& setup) {
  const AreaPlan& plan = AreaPlanFor(m, n, setup);
  const auto count = static_cast<std::size_t>(m);
  std::uint32_t* pixels = InterleavedRows(count);
  std::size_t k = 0;
  const std::uint32_t* const row0 = rows[0];
  const std::uint32_t* const row1 = rows[1];
  const std::uint32_t* const row2 = rows[2];
  const std::uint32_t* const row3 = rows[3];
  for (; k + 8 <= count; k += 8) {
    if (next != nullptr && (k & 8) == 0) {
      for (std::size_t row = 0; row < 4; ++row) {
        _mm_prefetch(reinterpret_cast<const char*>(next[row] + k), _MM_HINT_T1);
      }
    }
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + k));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + k));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row2 + k));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row3 + k));
    const __m256i abLow = _mm256_unpacklo_epi32(a, b);   // a0 b0 a1 b1 | a4 b4 a5 b5
    const __m256i abHigh = _mm256_unpackhi_epi32(a, b);  // a2 b2 a3 b3 | a6 b6 a7 b7
    const __m256i cdLow = _mm256_unpacklo_epi32(c, d);
    const __m256i cdHigh = _mm256_unpackhi_epi32(c, d);
    // Pixels k, k + 1, k + 2, k + 3 in the low halves, k + 4 .. k + 7 in
    // the high halves.
    const __m256i p0 = _mm256_unpacklo_epi64(abLow, cdLow);
    const __m256i p1 = _mm256_unpackhi_epi64(abLow, cdLow);
    const __m256i p2 = _mm256_unpacklo_epi64(abHigh, cdHigh);
    const __m256i p3 = _mm256_unpackhi_epi64(abHigh, cdHigh);
    __m128i* at = reinterpret_cast<__m128i*>(pixels + k * 4);
    _mm_storeu_si128(at + 0, _mm256_castsi256_si128(p0));
    _mm_storeu_si128(at + 1, _mm256_castsi256_si128(p1));
    _mm_storeu_si128(at + 2, _mm256_castsi256_si128(p2));
    _mm_storeu_si128(at + 3, _mm256_castsi256_si128(p3));
    _mm_storeu_si128(at + 4, _mm256_extracti128_si256(p0, 1));
    _mm_storeu_si128(at + 5, _mm256_extracti128_si256(p1, 1));
    _mm_storeu_si128(at + 6, _mm256_extracti128_si256(p2, 1));
    _mm_storeu_si128(at + 7, _mm256_extracti128_si256(p3, 1));
  }
  for (; k < count; ++k) {
    for (std::size_t row = 0; row < 4; ++row) pixels[k * 4 + row] = rows[row][k];
  }
  for (std::size_t row = 0; row < 4; ++row) pixels[count * 4 + row] = 0;

  const auto outputs = static_cast<std::size_t>(n);
  // Outputs of two to twelve whole pixels with their sums unrolled (the
  // pixels at fixed offsets from the output's first), where the loop's own
  // work would weigh most.
  switch (setup.whole) {
    case 2: AreaRows4OutputsAvx2<2>(stores, pixels, count, plan, setup, outputs); break;
    case 3: AreaRows4OutputsAvx2<3>(stores, pixels, count, plan, setup, outputs); break;
    case 4: AreaRows4OutputsAvx2<4>(stores, pixels, count, plan, setup, outputs); break;
    case 5: AreaRows4OutputsAvx2<5>(stores, pixels, count, plan, setup, outputs); break;
    case 6: AreaRows4OutputsAvx2<6>(stores, pixels, count, plan, setup, outputs); break;
    case 7: AreaRows4OutputsAvx2<7>(stores, pixels, count, plan, setup, outputs); break;
    case 8: AreaRows4OutputsAvx2<8>(stores, pixels, count, plan, setup, outputs); break;
    case 9: AreaRows4OutputsAvx2<9>(stores, pixels, count, plan, setup, outputs); break;
    case 10: AreaRows4OutputsAvx2<10>(stores, pixels, count, plan, setup, outputs); break;
    case 11: AreaRows4OutputsAvx2<11>(stores, pixels, count, plan, setup, outputs); break;
    case 12: AreaRows4OutputsAvx2<12>(stores, pixels, count, plan, setup, outputs); break;
    default: AreaRows4OutputsAvx2<0>(stores, pixels, count, plan, setup, outputs); break;
  }
}
#endif

// Outputs covering this many whole pixels or more are summed directly; the
// AVX2 prefix sums stay ahead of the direct sums up to six.
constexpr std::uint64_t kAreaSumWhole = 4;
constexpr std::uint64_t kAreaSumWholeAvx2 = 6;

// The reduction in the form that is fastest for its size: direct sums from
// four whole pixels an output (six where the processor has AVX2), else
// (with AVX2) picked pixels for outputs of one or two pixels or the AVX2
// prefix sums, else the SSE2 prefix sums. Every form gives the same lanes.
// `next`, when not null, is a row for the picked pixels' form to fetch into
// the cache meanwhile (AreaPairRowAvx2).
template <class Store>
void AreaAverageRowSse2(const Store& store, const std::uint32_t* src, int m, int n, const AreaSetup& setup,
                        const std::uint32_t* next = nullptr) {
#if defined(CORVALA_AREA_ROW_AVX2)
  const std::uint64_t direct = HaveAreaRowAvx2() ? kAreaSumWholeAvx2 : kAreaSumWhole;
#else
  const std::uint64_t direct = kAreaSumWhole;
#endif
  if (setup.whole >= direct) {
    AreaSumRowSse2(store, src, m, n, setup);
    return;
  }
#if defined(CORVALA_AREA_ROW_AVX2)
  // Picking pixels beats the prefix sums wherever an output takes one or
  // two pixels: it does no pass over the row before the outputs.
  if (setup.whole == 1 && HaveAreaRowAvx2()) {
    AreaPairRowAvx2(store, src, m, n, setup, next);
    return;
  }
  if (HaveAreaRowAvx2()) {
    AreaPrefixRowAvx2(store, src, m, n, setup);
    return;
  }
#endif
  AreaPrefixRowSse2(store, src, m, n, setup);
}

#endif  // __SSE2__

}  // namespace area_row
