// The centre-first and predictive block searches with 256-bit line sums,
// and the half-sample step two block lines at a time. This source alone is
// compiled for AVX2 (the build gives it the option on x86 processors); it
// is reached only when the processor has AVX2 (HaveWideBlockSearch).
#include <algorithm>
#include <cstdint>

#include "mpeg/encoder/centre_first_search.h"
#include "mpeg/encoder/encoder_kernels.h"
#include "mpeg/encoder/predictive_search.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

// The block's lines in pairs (line 2k in the low half, 2k + 1 in the high
// half), so that one 256-bit SAD covers two lines of a position.
class CWideSearchBlock {
 public:
  // withFirstLines: also the line copies FirstLineSums8 needs (the window
  // search; the predictive search measures positions one by one).
  CWideSearchBlock(const std::uint8_t* block, int lineStep, int lines, bool withFirstLines = true)
      : m_block(block),
        m_step(lineStep),
        m_lines(lines),
        m_boundLines(withFirstLines ? std::min(lines & ~1, kMaxBoundLines) : 0) {
    for (int i = 0; i + 1 < std::min(lines, kMaxLines); i += 2) {
      m_pairs[i / 2] = LoadPair(block + static_cast<std::ptrdiff_t>(i) * lineStep);
    }
    for (int i = 0; i < m_boundLines; ++i) {
      const std::uint8_t* line = block + static_cast<std::ptrdiff_t>(i) * lineStep;
      m_lineCopies[i] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line)));
    }
  }

  // The SAD at a full-sample reference position; the sum stops growing once
  // it reaches limit, checked after every four pairs of lines (eight
  // lines). A sum cut at another line than in the 128-bit build (which
  // checks every fourth line) is still at or above the limit, and loses
  // either way, so the comparisons are the same; far positions of a window
  // with a good match near its centre mostly end after their first eight
  // lines.
  [[gnu::always_inline]] int Sad(const std::uint8_t* reference, int limit) const {
    if ((m_lines & 1) != 0 || m_lines > kMaxLines) {
      return BlockSadPortable(reference, m_block, m_step, 0, 0, m_lines, limit);
    }
    const std::ptrdiff_t step2 = 2 * static_cast<std::ptrdiff_t>(m_step);
    int sum = 0;
    int pair = 0;
    const int pairs = m_lines / 2;
    for (; pair + 4 <= pairs; pair += 4) {
      const std::uint8_t* r = reference + pair * step2;
      const __m256i s0 = _mm256_sad_epu8(LoadPair(r), m_pairs[pair]);
      const __m256i s1 = _mm256_sad_epu8(LoadPair(r + step2), m_pairs[pair + 1]);
      const __m256i s2 = _mm256_sad_epu8(LoadPair(r + 2 * step2), m_pairs[pair + 2]);
      const __m256i s3 = _mm256_sad_epu8(LoadPair(r + 3 * step2), m_pairs[pair + 3]);
      sum += Reduce(_mm256_add_epi64(_mm256_add_epi64(s0, s1), _mm256_add_epi64(s2, s3)));
      if (sum >= limit) {
        return sum;
      }
    }
    if (pair < pairs) {
      __m256i s = _mm256_setzero_si256();
      for (; pair < pairs; ++pair) {
        s = _mm256_add_epi64(s, _mm256_sad_epu8(LoadPair(reference + pair * step2), m_pairs[pair]));
      }
      sum += Reduce(s);
    }
    return sum;
  }

  static constexpr bool kFirstLineSums = true;

  // The SADs of the block's first lines (the first eight, or all of an
  // even count below eight) at the eight positions reference, reference + 1,
  // ..., reference + 7 (reads 24 bytes of each line): per line, four-byte
  // groups against eight sliding windows, two groups in each half of the
  // register. At most 8 x 16 x 255 = 32640, which 16-bit lanes hold.
  void FirstLineSums8(const std::uint8_t* reference, std::uint16_t sums[8]) const {
    __m256i total = _mm256_setzero_si256();
    for (int i = 0; i < m_boundLines; ++i) {
      const std::uint8_t* r = reference + static_cast<std::ptrdiff_t>(i) * m_step;
      const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
      const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 8)));
      // Low half: group 0 at windows from byte 0; high half: group 1 from
      // byte 4. Then groups 2 and 3 from bytes 8 and 12.
      total = _mm256_add_epi16(total, _mm256_mpsadbw_epu8(low, m_lineCopies[i], 0x28));
      total = _mm256_add_epi16(total, _mm256_mpsadbw_epu8(high, m_lineCopies[i], 0x3A));
    }
    const __m128i sum = _mm_add_epi16(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), sum);
  }

  // Bit k set where sums[k] is at most bound (sums up to 32640, within the
  // signed 16-bit compare).
  static unsigned CandidateMask8(const std::uint16_t sums[8], int bound) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums));
    const __m128i above = _mm_cmpgt_epi16(v, _mm_set1_epi16(static_cast<std::int16_t>(std::min(bound, 32767))));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(above, _mm_setzero_si128()))) & 0xFFu;
  }

 private:
  static constexpr int kMaxLines = 16;
  static constexpr int kMaxBoundLines = 8;

  // The sum of the four 64-bit lanes (SADs, each below 2^16).
  static int Reduce(__m256i s) {
    const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    return _mm_cvtsi128_si32(_mm_add_epi64(t, _mm_srli_si128(t, 8)));
  }

  // 16 bytes of a line and of the line below it.
  __m256i LoadPair(const std::uint8_t* line) const {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(line + m_step),
                               reinterpret_cast<const __m128i*>(line));
  }

  const std::uint8_t* m_block;
  int m_step;
  int m_lines;
  __m256i m_pairs[kMaxLines / 2];
  int m_boundLines;  // the lines FirstLineSums8 sums
  // The first lines, each in both halves.
  __m256i m_lineCopies[kMaxBoundLines];
};

}  // namespace

void WideFirstLineSums8(const std::uint8_t* block, int lineStep, int lines, const std::uint8_t* reference,
                        std::uint16_t sums[8]) {
  CWideSearchBlock(block, lineStep, lines).FirstLineSums8(reference, sums);
}

int FullSearchCentreFirstWide(const std::uint8_t* sourceRef, const std::uint8_t* reconRef, const std::uint8_t* block,
                              int lineStep, int x, int y, int rangeX, int rangeY, int blockHeight, int planeWidth,
                              int planeHeight, int seedX, int seedY, int* outX, int* outY) {
  const CWideSearchBlock search(block, lineStep, blockHeight);
  return CentreFirstBlockSearch(search, sourceRef, reconRef, block, lineStep, x, y, rangeX, rangeY, blockHeight,
                                planeWidth, planeHeight, seedX, seedY, outX, outY);
}

namespace {

// (a + b + c + d + 2) >> 2 of four byte vectors from their pair averages
// ab = avg(a, b) and cd = avg(c, d), as the 128-bit half-sample step.
inline __m256i Average4(__m256i a, __m256i b, __m256i c, __m256i d, __m256i ab, __m256i cd) {
  const __m256i odd = _mm256_and_si256(
      _mm256_and_si256(_mm256_xor_si256(ab, cd), _mm256_or_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d))),
      _mm256_set1_epi8(1));
  return _mm256_sub_epi8(_mm256_avg_epu8(ab, cd), odd);
}

inline int Sum64(__m256i s) {
  const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return _mm_cvtsi128_si32(_mm_add_epi64(t, _mm_srli_si128(t, 8)));
}

}  // namespace

int HalfSampleStepWide(const std::uint8_t* reconRef, const std::uint8_t* block, int lineStep, int bestX, int bestY,
                       int blockHeight, int planeWidth, int* outX, int* outY) {
  const bool left = bestX >= 1, right = bestX + 1 <= planeWidth - 16;
  const std::ptrdiff_t step = lineStep;
  // A reference line and the one below it (low and high half) at columns
  // bestX - 1, bestX and bestX + 1 (the centre again for a column outside
  // the picture), and the averages of neighbouring columns.
  struct SLines {
    __m256i l, c, r, lc, cr;
  };
  const auto load = [step](const std::uint8_t* p) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + step), reinterpret_cast<const __m128i*>(p));
  };
  const auto lines = [&](int row) {
    const std::uint8_t* p = reconRef + static_cast<std::ptrdiff_t>(row) * step + bestX;
    SLines v;
    v.c = load(p);
    v.l = left ? load(p - 1) : v.c;
    v.r = right ? load(p + 1) : v.c;
    v.lc = _mm256_avg_epu8(v.l, v.c);
    v.cr = _mm256_avg_epu8(v.c, v.r);
    return v;
  };
  // The lines between two pairs: the high half of a and the low half of b.
  const auto middle = [](const SLines& a, const SLines& b) {
    SLines v;
    v.l = _mm256_permute2x128_si256(a.l, b.l, 0x21);
    v.c = _mm256_permute2x128_si256(a.c, b.c, 0x21);
    v.r = _mm256_permute2x128_si256(a.r, b.r, 0x21);
    v.lc = _mm256_permute2x128_si256(a.lc, b.lc, 0x21);
    v.cr = _mm256_permute2x128_si256(a.cr, b.cr, 0x21);
    return v;
  };
  const auto between = [](const SLines& a, const SLines& b, __m256i s, __m256i* sum) {
    sum[0] = _mm256_add_epi64(sum[0], _mm256_sad_epu8(Average4(a.l, a.c, b.l, b.c, a.lc, b.lc), s));
    sum[1] = _mm256_add_epi64(sum[1], _mm256_sad_epu8(_mm256_avg_epu8(a.c, b.c), s));
    sum[2] = _mm256_add_epi64(sum[2], _mm256_sad_epu8(Average4(a.c, a.r, b.c, b.r, a.cr, b.cr), s));
  };
  __m256i sums[9];
  for (__m256i& sum : sums) {
    sum = _mm256_setzero_si256();
  }
  // Block lines i and i + 1: the reference lines above them, at them and
  // below them, each as a pair.
  SLines above = lines(bestY - 1);
  for (int i = 0; i < blockHeight; i += 2) {
    const __m256i s = load(block + static_cast<std::ptrdiff_t>(i) * step);
    const SLines below = lines(bestY + i + 1);
    const SLines centre = middle(above, below);
    between(above, centre, s, sums);
    sums[3] = _mm256_add_epi64(sums[3], _mm256_sad_epu8(centre.lc, s));
    sums[4] = _mm256_add_epi64(sums[4], _mm256_sad_epu8(centre.c, s));
    sums[5] = _mm256_add_epi64(sums[5], _mm256_sad_epu8(centre.cr, s));
    between(centre, below, s, sums + 6);
    above = below;
  }
  const bool inside[9] = {left, true, right, left, true, right, left, true, right};
  int best = 65536;
  int bestK = 4;
  for (int k = 0; k < 9 && best != 0; ++k) {
    if (!inside[k]) {
      continue;
    }
    const int d = Sum64(sums[k]);
    if (d < best) {
      best = d;
      bestK = k;
    }
  }
  *outX = 2 * bestX + bestK % 3 - 1;
  *outY = 2 * bestY + bestK / 3 - 1;
  return best;
}

int PredictiveSearchWide(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep, int x, int y,
                         int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                         const int* candidates, int candidateCount, int* outX, int* outY) {
  const CWideSearchBlock search(block, lineStep, blockHeight, false);
  return PredictiveBlockSearch(search, sourceRef, lineStep, x, y, rangeX, rangeY, blockHeight, planeWidth,
                               planeHeight, candidates, candidateCount, outX, outY);
}

#else

void WideFirstLineSums8(const std::uint8_t* block, int lineStep, int lines, const std::uint8_t* reference,
                        std::uint16_t sums[8]) {
  const int summed = std::min(lines & ~1, 8);
  for (int k = 0; k < 8; ++k) {
    sums[k] = static_cast<std::uint16_t>(BlockSadPortable(reference + k, block, lineStep, 0, 0, summed, 1 << 20));
  }
}

// Without AVX2 in the build the narrow search answers (never reached through
// FullSearchCentreFirst, which asks HaveWideBlockSearch first).
int FullSearchCentreFirstWide(const std::uint8_t* sourceRef, const std::uint8_t* reconRef, const std::uint8_t* block,
                              int lineStep, int x, int y, int rangeX, int rangeY, int blockHeight, int planeWidth,
                              int planeHeight, int seedX, int seedY, int* outX, int* outY) {
  return FullSearchCentreFirstNarrow(sourceRef, reconRef, block, lineStep, x, y, rangeX, rangeY, blockHeight,
                                     planeWidth, planeHeight, seedX, seedY, outX, outY);
}

int HalfSampleStepWide(const std::uint8_t* reconRef, const std::uint8_t* block, int lineStep, int bestX, int bestY,
                       int blockHeight, int planeWidth, int* outX, int* outY) {
  return HalfSampleStepPortable(reconRef, block, lineStep, bestX, bestY, blockHeight, planeWidth, bestY + blockHeight + 1,
                                outX, outY);
}

int PredictiveSearchWide(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep, int x, int y,
                         int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                         const int* candidates, int candidateCount, int* outX, int* outY) {
  return PredictiveSearchNarrow(sourceRef, block, lineStep, x, y, rangeX, rangeY, blockHeight, planeWidth,
                                planeHeight, candidates, candidateCount, outX, outY);
}

#endif
