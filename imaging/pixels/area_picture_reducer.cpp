#include "imaging/pixels/area_picture_reducer.h"

#include <cstring>
#include <vector>

#include "imaging/core/area_row_sse2.h"

namespace {

using I64 = std::int64_t;

#if defined(__SSE2__)

using namespace area_row;

// The source rows of one destination row: the row shared with the row
// before it (its part past that row's split, none for row 0), the rows
// inside whole, and the row split at its lower edge (its part before the
// split, none when the edge lies at the end of the source).
struct RowSpan {
  int carryRow;  // -1: none
  int firstWhole;
  int endWhole;  // one past the last whole row
  int splitRow;  // -1: none
  __m128i carrySplit;
  __m128i split;
};

// `Blocks` blocks of `Bytes` bytes (Blocks > 1 only with 16) of one
// destination row, summed down their source rows in registers. The sums
// are CLaneAreaReducer's: its running 16-bit lanes, added in the same
// order, with the same truncated products at the two shared rows.
template <int Blocks, int Bytes>
inline void SumColumns(BYTE* out, const BYTE* column, I64 pitch, const RowSpan& span, __m128i scale) {
  const __m128i zero = _mm_setzero_si128();
  __m128i low[Blocks], high[Blocks];
  if (span.carryRow >= 0) {
    const BYTE* p = column + span.carryRow * pitch;
    for (int b = 0; b < Blocks; ++b) {
      const __m128i bytes = LoadBytes<Bytes>(p + b * 16);
      const __m128i l = _mm_unpacklo_epi8(bytes, zero);
      low[b] = _mm_sub_epi16(l, _mm_mulhi_epu16(l, span.carrySplit));
      if constexpr (Bytes == 16) {
        const __m128i h = _mm_unpackhi_epi8(bytes, zero);
        high[b] = _mm_sub_epi16(h, _mm_mulhi_epu16(h, span.carrySplit));
      }
    }
  } else {
    for (int b = 0; b < Blocks; ++b) low[b] = high[b] = zero;
  }
  const BYTE* p = column + span.firstWhole * pitch;
  for (int k = span.firstWhole; k < span.endWhole; ++k, p += pitch) {
    for (int b = 0; b < Blocks; ++b) {
      const __m128i bytes = LoadBytes<Bytes>(p + b * 16);
      low[b] = _mm_add_epi16(low[b], _mm_unpacklo_epi8(bytes, zero));
      if constexpr (Bytes == 16) high[b] = _mm_add_epi16(high[b], _mm_unpackhi_epi8(bytes, zero));
    }
  }
  if (span.splitRow >= 0) {
    const BYTE* q = column + span.splitRow * pitch;
    for (int b = 0; b < Blocks; ++b) {
      const __m128i bytes = LoadBytes<Bytes>(q + b * 16);
      low[b] = _mm_add_epi16(low[b], _mm_mulhi_epu16(_mm_unpacklo_epi8(bytes, zero), span.split));
      if constexpr (Bytes == 16) {
        high[b] = _mm_add_epi16(high[b], _mm_mulhi_epu16(_mm_unpackhi_epi8(bytes, zero), span.split));
      }
    }
  }
  for (int b = 0; b < Blocks; ++b) {
    const __m128i l = _mm_mulhi_epu16(low[b], scale);
    const __m128i h = Bytes == 16 ? _mm_mulhi_epu16(high[b], scale) : zero;
    StoreBytes<Bytes>(out + b * 16, _mm_packus_epi16(l, h));
  }
}

// The vertical steps of a reduction of sh rows to dh: step, scale and each
// destination row's span, as CLaneAreaReducer takes them.
class VerticalSteps {
 public:
  VerticalSteps(int sh, int dh)
      : m_sh(sh),
        m_step((static_cast<std::uint64_t>(sh) << 16) / static_cast<std::uint64_t>(dh)),
        m_scale(static_cast<std::uint32_t>((static_cast<std::uint64_t>(dh) << 16) / static_cast<std::uint64_t>(sh))) {}

  // Whether the sums fit 16-bit lanes (the reducer's narrow form).
  bool Narrow() const { return (m_step >> 16) <= 255; }
  int Rows() const { return m_sh; }
  __m128i Scale() const { return Splat16(m_scale); }

  RowSpan Span(int r) const {
    const std::uint64_t upper = static_cast<std::uint64_t>(r + 1) * m_step;
    const std::uint64_t lower = static_cast<std::uint64_t>(r) * m_step;
    const int end = static_cast<int>(upper >> 16);
    RowSpan span{};
    span.carryRow = r == 0 ? -1 : static_cast<int>(lower >> 16);
    span.carrySplit = Splat16(static_cast<std::uint32_t>(lower & 0xFFFF));
    span.firstWhole = r == 0 ? 0 : span.carryRow + 1;
    span.endWhole = end < m_sh ? end : m_sh;
    span.splitRow = end < m_sh ? end : -1;
    span.split = Splat16(static_cast<std::uint32_t>(upper & 0xFFFF));
    return span;
  }

 private:
  int m_sh;
  std::uint64_t m_step;
  std::uint32_t m_scale;
};

// Equal widths: every destination row from its source rows' bytes.
void ReduceDown(BYTE* dst, I64 dstPitch, const BYTE* src, I64 srcPitch, int w, int dh, const VerticalSteps& steps) {
  const std::size_t bytes = static_cast<std::size_t>(w) * 4;
  const __m128i scale = steps.Scale();
  for (int r = 0; r < dh; ++r) {
    const RowSpan span = steps.Span(r);
    BYTE* out = dst + r * dstPitch;
    std::size_t x = 0;
    // A cache line of every source row at a time.
    for (; x + 64 <= bytes; x += 64) SumColumns<4, 16>(out + x, src + x, srcPitch, span, scale);
    for (; x + 16 <= bytes; x += 16) SumColumns<1, 16>(out + x, src + x, srcPitch, span, scale);
    if (x + 8 <= bytes) {
      SumColumns<1, 8>(out + x, src + x, srcPitch, span, scale);
      x += 8;
    }
    if (x < bytes) SumColumns<1, 4>(out + x, src + x, srcPitch, span, scale);
  }
}

// Stores of the reduction across into the vertical sums: the first row sets
// them, rows inside a destination row add to them (AccumulateRow), and the
// row at its lower edge finishes it (TrailBlendRow: the part before the
// split completes the row's bytes, the rest carries into the next).
struct SetSums : LaneStore {};

struct AddSums {
  std::uint16_t* sum;
  void Two(std::size_t i, __m128i lanes) const {
    StoreLanes(sum + i * 4, _mm_add_epi16(LoadLanes(sum + i * 4), lanes));
  }
  void One(std::size_t i, __m128i lanes) const {
    const __m128i before = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sum + i * 4));
    StorePixelLanes(sum + i * 4, _mm_add_epi16(before, lanes));
  }
#if defined(CORVALA_AREA_ROW_AVX2)
  CORVALA_AVX2 void Four(std::size_t i, __m256i lanes) const {
    __m256i* at = reinterpret_cast<__m256i*>(sum + i * 4);
    _mm256_storeu_si256(at, _mm256_add_epi16(_mm256_loadu_si256(at), lanes));
  }
#endif
};

struct FinishSums {
  std::uint16_t* sum;
  BYTE* out;
  __m128i split;
  __m128i scale;
  void Two(std::size_t i, __m128i lanes) const {
    const __m128i part = _mm_mulhi_epu16(lanes, split);
    const __m128i value = _mm_mulhi_epu16(_mm_add_epi16(LoadLanes(sum + i * 4), part), scale);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(value, _mm_setzero_si128()));
    StoreLanes(sum + i * 4, _mm_sub_epi16(lanes, part));
  }
  void One(std::size_t i, __m128i lanes) const {
    const __m128i part = _mm_mulhi_epu16(lanes, split);
    const __m128i before = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sum + i * 4));
    const __m128i value = _mm_mulhi_epu16(_mm_add_epi16(before, part), scale);
    StoreBytes<4>(out + i * 4, _mm_packus_epi16(value, _mm_setzero_si128()));
    StorePixelLanes(sum + i * 4, _mm_sub_epi16(lanes, part));
  }
#if defined(CORVALA_AREA_ROW_AVX2)
  CORVALA_AVX2 void Four(std::size_t i, __m256i lanes) const {
    const __m256i split4 = _mm256_broadcastsi128_si256(split);
    const __m256i part = _mm256_mulhi_epu16(lanes, split4);
    __m256i* at = reinterpret_cast<__m256i*>(sum + i * 4);
    const __m256i value =
        _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_loadu_si256(at), part), _mm256_broadcastsi128_si256(scale));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), PackLanes16(value));
    _mm256_storeu_si256(at, _mm256_sub_epi16(lanes, part));
  }
#endif
};

// The edge of the last destination row at the end of the source: its
// bytes from the sums, nothing of a further row.
void FinishFromSums(BYTE* out, const std::uint16_t* sum, std::size_t lanes, __m128i scale) {
  std::size_t t = 0;
  for (; t + 8 <= lanes; t += 8) StoreBytes8(out + t, _mm_mulhi_epu16(LoadLanes(sum + t), scale));
  if (t < lanes) {
    const __m128i value = _mm_mulhi_epu16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sum + t)), scale);
    StoreBytes<4>(out + t, _mm_packus_epi16(value, _mm_setzero_si128()));
  }
}

#if defined(CORVALA_AREA_ROW_AVX2)
// What one source row does to the vertical sums: the stores above in one,
// told apart by `role`, for the four-row form (area_row_sse2.h), which
// hands each of its rows' outputs to that row's store.
struct RowSums {
  enum Role { kSet, kAdd, kFinish };
  Role role;
  FinishSums finish;  // the sums and, to finish, the row's bytes, split and scale
  void One(std::size_t i, __m128i lanes) const {
    switch (role) {
      case kFinish: finish.One(i, lanes); break;
      case kAdd: AddSums{finish.sum}.One(i, lanes); break;
      case kSet: SetSums{{finish.sum}}.One(i, lanes); break;
    }
  }
  CORVALA_AVX2 void Four(std::size_t i, __m256i lanes) const {
    switch (role) {
      case kFinish: finish.Four(i, lanes); break;
      case kAdd: AddSums{finish.sum}.Four(i, lanes); break;
      case kSet: SetSums{{finish.sum}}.Four(i, lanes); break;
    }
  }
};

// One source row reduced across into the sums as its role says.
void ReduceRowInto(const RowSums& sums, const std::uint32_t* row, int sw, int dw, const AreaSetup& across) {
  // A copy, so that the reduction keeps the store's fields in registers
  // rather than reading them again after every store to the sums.
  const FinishSums finish = sums.finish;
  switch (sums.role) {
    case RowSums::kFinish: AreaAverageRowSse2(finish, row, sw, dw, across); break;
    case RowSums::kAdd: AreaAverageRowSse2(AddSums{finish.sum}, row, sw, dw, across); break;
    case RowSums::kSet: AreaAverageRowSse2(SetSums{{finish.sum}}, row, sw, dw, across); break;
  }
}

// ReduceBoth with AVX2 for outputs of two pixels or more: four source rows
// at a time reduced together (AreaSumRows4Avx2), their roles (set, add,
// finish) applied in row order for every output, so that the sums see the
// same additions in the same order, while the four rows after the next four
// are fetched into the cache (the next four were fetched during the block
// before, so that every row has a whole block's time to arrive); the last
// rows one at a time.
void ReduceBothFourRows(BYTE* dst, I64 dstPitch, const BYTE* src, I64 srcPitch, int sw, int dw, int dh,
                        const VerticalSteps& steps, const AreaSetup& across) {
  thread_local std::vector<std::uint16_t> sums;
  thread_local std::vector<RowSums> roles;
  const std::size_t lanes = static_cast<std::size_t>(dw) * 4;
  if (sums.size() < lanes) sums.resize(lanes);
  std::uint16_t* sum = sums.data();
  const __m128i scale = steps.Scale();
  // The role of every source row taken, in order.
  roles.clear();
  roles.push_back(RowSums{RowSums::kSet, FinishSums{sum, nullptr, scale, scale}});
  int finishFromSums = -1;  // the destination row whose edge lies at the end of the source, if any
  for (int r = 0; r < dh; ++r) {
    const RowSpan span = steps.Span(r);
    while (static_cast<int>(roles.size()) < span.endWhole) {
      roles.push_back(RowSums{RowSums::kAdd, FinishSums{sum, nullptr, scale, scale}});
    }
    if (span.splitRow >= 0) {
      roles.push_back(RowSums{RowSums::kFinish, FinishSums{sum, dst + r * dstPitch, span.split, scale}});
    } else {
      finishFromSums = r;
    }
  }
  auto row = [&](std::size_t k) {
    return reinterpret_cast<const std::uint32_t*>(src + static_cast<I64>(k) * srcPitch);
  };
  const std::size_t taken = roles.size();
  std::size_t k = 0;
  for (; k + 4 <= taken; k += 4) {
    const RowSums four[4] = {roles[k], roles[k + 1], roles[k + 2], roles[k + 3]};
    const std::uint32_t* const rows[4] = {row(k), row(k + 1), row(k + 2), row(k + 3)};
    if (k + 12 <= taken) {
      const std::uint32_t* const next[4] = {row(k + 8), row(k + 9), row(k + 10), row(k + 11)};
      AreaSumRows4Avx2(four, rows, next, sw, dw, across);
    } else {
      AreaSumRows4Avx2(four, rows, nullptr, sw, dw, across);
    }
  }
  for (; k < taken; ++k) ReduceRowInto(roles[k], row(k), sw, dw, across);
  if (finishFromSums >= 0) FinishFromSums(dst + finishFromSums * dstPitch, sum, lanes, scale);
}
#endif

// Narrower and shorter: each source row reduced across into the sums (per
// thread); the first row sets them, rows inside a destination row add to
// them, the row at its lower edge finishes it (its part before the split
// completes the row's bytes, the rest carries into the next). Four rows at
// a time with AVX2 where outputs cover two pixels or more; outputs of one
// or two pixels are picked faster a row at a time (AreaPairRowAvx2), which
// fetches the row after into the cache meanwhile.
void ReduceBoth(BYTE* dst, I64 dstPitch, const BYTE* src, I64 srcPitch, int sw, int dw, int dh,
                const VerticalSteps& steps, const AreaSetup& across) {
#if defined(CORVALA_AREA_ROW_AVX2)
  if (across.whole >= 2 && HaveAreaRowAvx2()) {
    ReduceBothFourRows(dst, dstPitch, src, srcPitch, sw, dw, dh, steps, across);
    return;
  }
#endif
  thread_local std::vector<std::uint16_t> sums;
  const std::size_t lanes = static_cast<std::size_t>(dw) * 4;
  if (sums.size() < lanes) sums.resize(lanes);
  std::uint16_t* sum = sums.data();
  const __m128i scale = steps.Scale();
  const int sh = steps.Rows();
  auto row = [&](int k) { return reinterpret_cast<const std::uint32_t*>(src + k * srcPitch); };
  // The row after k, to be fetched into the cache while k is reduced.
  auto after = [&](int k) { return k + 1 < sh ? row(k + 1) : nullptr; };
  AreaAverageRowSse2(SetSums{{sum}}, row(0), sw, dw, across, after(0));
  int k = 1;
  for (int r = 0; r < dh; ++r) {
    const RowSpan span = steps.Span(r);
    for (; k < span.endWhole; ++k) AreaAverageRowSse2(AddSums{sum}, row(k), sw, dw, across, after(k));
    BYTE* out = dst + r * dstPitch;
    if (span.splitRow >= 0) {
      AreaAverageRowSse2(FinishSums{sum, out, span.split, scale}, row(k), sw, dw, across, after(k));
      ++k;
    } else {
      FinishFromSums(out, sum, lanes, scale);
    }
  }
}

bool ReducePictureAreaSse2(BYTE* dst, I64 dstPitch, const BYTE* src, I64 srcPitch, int sw, int sh, int dw,
                           int dh) {
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || sh <= dh || sw < dw) return false;
  const VerticalSteps steps(sh, dh);
  if (!steps.Narrow()) return false;
  if (sw == dw) {
    ReduceDown(dst, dstPitch, src, srcPitch, dw, dh, steps);
    return true;
  }
  const AreaSetup across = AreaSetupFor(sw, dw);
  if (across.whole >= 256) return false;
  ReduceBoth(dst, dstPitch, src, srcPitch, sw, dw, dh, steps, across);
  return true;
}

#define CORVALA_REDUCE_PICTURE_SSE2 ReducePictureAreaSse2
#else
#define CORVALA_REDUCE_PICTURE_SSE2 nullptr
#endif

}  // namespace

const std::array<ReducePictureAreaRoutine, kCpuLevelCount> kReducePictureAreaTable = {
    nullptr, CORVALA_REDUCE_PICTURE_SSE2, CORVALA_REDUCE_PICTURE_SSE2};
