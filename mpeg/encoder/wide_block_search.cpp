// The centre-first block search with 256-bit line sums. This source alone is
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
  CWideSearchBlock(const std::uint8_t* block, int lineStep, int lines)
      : m_block(block), m_step(lineStep), m_lines(lines), m_boundLines(std::min(lines & ~1, kMaxBoundLines)) {
    for (int i = 0; i + 1 < std::min(lines, kMaxLines); i += 2) {
      m_pairs[i / 2] = LoadPair(block + static_cast<std::ptrdiff_t>(i) * lineStep);
    }
    for (int i = 0; i < m_boundLines; ++i) {
      const std::uint8_t* line = block + static_cast<std::ptrdiff_t>(i) * lineStep;
      m_lineCopies[i] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line)));
    }
  }

  // The SAD at a full-sample reference position; the sum stops growing once
  // it reaches limit, checked after every pair of lines. A sum cut earlier
  // than in the 128-bit build (which checks every fourth line) is still at
  // or above the limit, and loses either way, so the comparisons are the
  // same; far positions of a window with a good match near its centre
  // mostly end after their first two lines.
  int Sad(const std::uint8_t* reference, int limit) const {
    if ((m_lines & 1) != 0 || m_lines > kMaxLines) {
      return BlockSadPortable(reference, m_block, m_step, 0, 0, m_lines, limit);
    }
    int sum = 0;
    for (int i = 0; i < m_lines; i += 2) {
      const __m256i s = _mm256_sad_epu8(LoadPair(reference + static_cast<std::ptrdiff_t>(i) * m_step), m_pairs[i / 2]);
      const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
      sum += _mm_cvtsi128_si32(t) + _mm_cvtsi128_si32(_mm_srli_si128(t, 8));
      if (sum >= limit) {
        break;
      }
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

int PredictiveSearchWide(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep, int x, int y,
                         int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                         const int* candidates, int candidateCount, int* outX, int* outY) {
  const CWideSearchBlock search(block, lineStep, blockHeight);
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

int PredictiveSearchWide(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep, int x, int y,
                         int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                         const int* candidates, int candidateCount, int* outX, int* outY) {
  return PredictiveSearchNarrow(sourceRef, block, lineStep, x, y, rangeX, rangeY, blockHeight, planeWidth,
                                planeHeight, candidates, candidateCount, outX, outY);
}

#endif
