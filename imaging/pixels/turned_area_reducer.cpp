#include "imaging/pixels/turned_area_reducer.h"

#include <cstring>
#include <vector>

#include "imaging/core/area_row_sse2.h"

// Named inside the unnamed namespace, since the library builds its files
// together.
namespace {
namespace turned_area {

using I64 = std::int64_t;

#if defined(__SSE2__)
using area_row::LoadBytes;
using area_row::Splat16;

// One output of an area reduction m -> n (n < m) in 16.16 fixed point, as
// the row kernels and CLaneAreaReducer take it: with step = floor(m * 65536
// / n), output i ends at e = ((i + 1) * step) >> 16 and takes the part
// `after` = ((i + 1) * step) & 0xFFFF of element e (none when e = m); it
// starts at the end s of the output before it (0 for the first), less the
// part `before` of element s that output took:
//   sum(i) = element s - (element s x before) >> 16 + elements s + 1 .. e - 1
//            + (element e x after) >> 16,
// in 16-bit lanes, scaled by floor(n * 65536 / m) (the high 16 bits kept).
struct Span {
  int start;
  int end;
  bool split;  // end < m: a part of element `end` is taken
  __m128i before;
  __m128i after;
};

struct Spans {
  std::vector<Span> spans;
  __m128i scale;
  std::uint64_t whole;  // whole elements an output
};

Spans SpansFor(int m, int n) {
  Spans out;
  const std::uint64_t step = (static_cast<std::uint64_t>(m) << 16) / static_cast<std::uint64_t>(n);
  out.whole = step >> 16;
  out.scale = Splat16(static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) << 16) / static_cast<std::uint64_t>(m)));
  out.spans.resize(static_cast<std::size_t>(n));
  int start = 0;
  std::uint32_t before = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t upper = static_cast<std::uint64_t>(i + 1) * step;
    const int end = static_cast<int>(upper >> 16);
    const auto after = static_cast<std::uint32_t>(upper & 0xFFFF);
    out.spans[static_cast<std::size_t>(i)] = Span{start, end, end < m, Splat16(before), Splat16(after)};
    start = end;
    before = after;
  }
  return out;
}

// `Blocks` blocks of `Bytes` bytes (Blocks > 1 only with 16) of the source
// rows of one span, summed down (the rows `step` bytes apart, the span's
// elements counted from `first`) and scaled into 16-bit lanes at `out`.
template <int Blocks, int Bytes>
inline void SumDown(std::uint16_t* out, const BYTE* first, I64 step, const Span& span, __m128i scale) {
  const __m128i zero = _mm_setzero_si128();
  __m128i low[Blocks], high[Blocks];
  const BYTE* p = first + span.start * step;
  for (int b = 0; b < Blocks; ++b) {
    const __m128i bytes = LoadBytes<Bytes>(p + b * 16);
    const __m128i l = _mm_unpacklo_epi8(bytes, zero);
    low[b] = _mm_sub_epi16(l, _mm_mulhi_epu16(l, span.before));
    if constexpr (Bytes == 16) {
      const __m128i h = _mm_unpackhi_epi8(bytes, zero);
      high[b] = _mm_sub_epi16(h, _mm_mulhi_epu16(h, span.before));
    }
  }
  p += step;
  for (int k = span.start + 1; k < span.end; ++k, p += step) {
    for (int b = 0; b < Blocks; ++b) {
      const __m128i bytes = LoadBytes<Bytes>(p + b * 16);
      low[b] = _mm_add_epi16(low[b], _mm_unpacklo_epi8(bytes, zero));
      if constexpr (Bytes == 16) high[b] = _mm_add_epi16(high[b], _mm_unpackhi_epi8(bytes, zero));
    }
  }
  if (span.split) {
    for (int b = 0; b < Blocks; ++b) {
      const __m128i bytes = LoadBytes<Bytes>(p + b * 16);
      low[b] = _mm_add_epi16(low[b], _mm_mulhi_epu16(_mm_unpacklo_epi8(bytes, zero), span.after));
      if constexpr (Bytes == 16) {
        high[b] = _mm_add_epi16(high[b], _mm_mulhi_epu16(_mm_unpackhi_epi8(bytes, zero), span.after));
      }
    }
  }
  for (int b = 0; b < Blocks; ++b) {
    const __m128i l = _mm_mulhi_epu16(low[b], scale);
    if constexpr (Bytes == 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b * 16), l);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b * 16 + 8), _mm_mulhi_epu16(high[b], scale));
    } else if constexpr (Bytes == 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), l);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), l);
    }
  }
}

// The four lanes of element k of a lane row read `stride` lanes apart.
inline __m128i LaneElement(const std::uint16_t* row, I64 stride, int k) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + k * stride));
}

// Source columns reduced down into one destination column's lanes: four
// for each source column, at `out`.
void SumDownRow(std::uint16_t* out, const BYTE* firstColumn, I64 columnStep, std::size_t bytes, const Span& span,
                __m128i scale) {
  std::size_t x = 0;
  for (; x + 64 <= bytes; x += 64) SumDown<4, 16>(out + x, firstColumn + x, columnStep, span, scale);
  for (; x + 16 <= bytes; x += 16) SumDown<1, 16>(out + x, firstColumn + x, columnStep, span, scale);
  if (x + 8 <= bytes) {
    SumDown<1, 8>(out + x, firstColumn + x, columnStep, span, scale);
    x += 8;
  }
  if (x < bytes) SumDown<1, 4>(out + x, firstColumn + x, columnStep, span, scale);
}

// Element k of `Columns` lane rows (one or two pixels a register).
template <int Columns>
struct ColumnLanes {
  __m128i v[(Columns + 1) / 2];
};

template <int Columns>
inline ColumnLanes<Columns> LoadColumns(const std::uint16_t* const* rows, I64 stride, int k) {
  ColumnLanes<Columns> lanes;
  for (int q = 0; q + 1 < Columns; q += 2) {
    lanes.v[q / 2] = _mm_unpacklo_epi64(LaneElement(rows[q], stride, k), LaneElement(rows[q + 1], stride, k));
  }
  if constexpr (Columns % 2 == 1) lanes.v[Columns / 2] = LaneElement(rows[Columns - 1], stride, k);
  return lanes;
}

// The reduction down of `Columns` adjacent destination columns from their
// lane rows (element k of row q at rows[q] + k * stride), written as their
// pixels of every destination row with the fourth byte 0.
template <int Columns>
void ReduceColumns(BYTE* out, I64 dstPitch, const std::uint16_t* const* rows, I64 stride, const Spans& down) {
  constexpr int kRegisters = (Columns + 1) / 2;
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (const Span& v : down.spans) {
    ColumnLanes<Columns> sum = LoadColumns<Columns>(rows, stride, v.start);
    for (int g = 0; g < kRegisters; ++g) sum.v[g] = _mm_sub_epi16(sum.v[g], _mm_mulhi_epu16(sum.v[g], v.before));
    for (int k = v.start + 1; k < v.end; ++k) {
      const ColumnLanes<Columns> element = LoadColumns<Columns>(rows, stride, k);
      for (int g = 0; g < kRegisters; ++g) sum.v[g] = _mm_add_epi16(sum.v[g], element.v[g]);
    }
    if (v.split) {
      const ColumnLanes<Columns> element = LoadColumns<Columns>(rows, stride, v.end);
      for (int g = 0; g < kRegisters; ++g) sum.v[g] = _mm_add_epi16(sum.v[g], _mm_mulhi_epu16(element.v[g], v.after));
    }
    if constexpr (Columns == 4) {
      const __m128i pixels = _mm_packus_epi16(_mm_mulhi_epu16(sum.v[0], down.scale),
                                              _mm_mulhi_epu16(sum.v[1], down.scale));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(pixels, colour));
    } else {
      const __m128i pixel = _mm_and_si128(_mm_packus_epi16(_mm_mulhi_epu16(sum.v[0], down.scale), zero), colour);
      const std::int32_t value = _mm_cvtsi128_si32(pixel);
      std::memcpy(out, &value, 4);
    }
    out += dstPitch;
  }
}

bool ReduceTurnedAreaSse2(BYTE* dst, I64 dstPitch, int dw, int dh, const BYTE* src, I64 srcPitch, int sw, int sh,
                          bool clockwise) {
  // The turned picture is sh wide and sw tall.
  if (dw < 1 || dh < 1 || sw < 1 || sh < 1 || dw >= sh || dh >= sw) return false;
  const Spans across = SpansFor(sh, dw);
  const Spans down = SpansFor(sw, dh);
  if (across.whole >= 256 || down.whole >= 256) return false;

  // The turned picture's columns j are source rows: sh - 1 - j clockwise,
  // j the other way.
  const BYTE* firstColumn = clockwise ? src + (sh - 1) * srcPitch : src;
  const I64 columnStep = clockwise ? -srcPitch : srcPitch;
  // Four destination columns at a time: the reduction across of each, four
  // lanes for each source column x, then the reduction down of the four
  // together, sixteen bytes a destination row. The turned picture's row i
  // is source column i clockwise, sw - 1 - i the other way.
  constexpr int kColumns = 4;
  const std::size_t lanes = static_cast<std::size_t>(sw) * 4;
  thread_local std::vector<std::uint16_t> laneStore;
  if (laneStore.size() < lanes * kColumns) laneStore.resize(lanes * kColumns);
  const std::size_t bytes = static_cast<std::size_t>(sw) * 4;
  const std::uint16_t* rows[kColumns];
  for (int q = 0; q < kColumns; ++q) {
    const std::uint16_t* row = laneStore.data() + static_cast<std::size_t>(q) * lanes;
    rows[q] = clockwise ? row : row + (sw - 1) * 4;
  }
  const I64 stride = clockwise ? 4 : -4;
  int c = 0;
  for (; c + kColumns <= dw; c += kColumns) {
    for (int q = 0; q < kColumns; ++q) {
      SumDownRow(laneStore.data() + static_cast<std::size_t>(q) * lanes, firstColumn, columnStep, bytes,
                 across.spans[static_cast<std::size_t>(c + q)], across.scale);
    }
    ReduceColumns<kColumns>(dst + static_cast<I64>(c) * 4, dstPitch, rows, stride, down);
  }
  for (; c < dw; ++c) {
    SumDownRow(laneStore.data(), firstColumn, columnStep, bytes, across.spans[static_cast<std::size_t>(c)],
               across.scale);
    ReduceColumns<1>(dst + static_cast<I64>(c) * 4, dstPitch, rows, stride, down);
  }
  return true;
}

#define CORVALA_REDUCE_TURNED_SSE2 turned_area::ReduceTurnedAreaSse2
#else
#define CORVALA_REDUCE_TURNED_SSE2 nullptr
#endif

}  // namespace turned_area
}  // namespace

const std::array<ReduceTurnedAreaRoutine, kCpuLevelCount> kReduceTurnedAreaTable = {
    nullptr, CORVALA_REDUCE_TURNED_SSE2, CORVALA_REDUCE_TURNED_SSE2};
