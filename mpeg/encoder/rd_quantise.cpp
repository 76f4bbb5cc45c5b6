// Rate-distortion choice of the levels of a block, and the macroblock pass
// over it in coding order.
//
// The levels of a block are chosen over a trellis in scan order: a node is
// "the last coded coefficient is at this position", reached from an earlier
// node by a run of zeros and one level. A node's score is the error it
// saves or adds against leaving every coefficient zero, plus lambda times
// the bits of the codes so far, so zeros cost nothing and nodes compare
// without the errors of the coefficients between them. Only nodes not
// beaten by a later one are kept as starting points (a longer run costs at
// least the bits of a shorter one in nearly every case of the tables).
#include "mpeg/encoder/rd_quantise.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mpeg/encoder/encoder_vlc_tables.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/video/vlc_tables.h"

namespace {

// Bits of the run/level codes with their sign, by table, run 0..63 and
// level 0..41 (level 0 unused, 41 standing for every level above 40); the
// escape (run and a 12-bit level) for a pair without a code.
struct SCodeBits {
  std::uint8_t bits[2][64][42];
  SCodeBits() {
    const SEncoderVlcTables& tables = EncoderVlcTables();
    for (int table = 0; table < 2; ++table) {
      for (int run = 0; run < 64; ++run) {
        for (int level = 0; level <= 41; ++level) {
          const int length = run < 32 && level <= 40 ? tables.dct[table][run][level].length : 0;
          bits[table][run][level] = static_cast<std::uint8_t>(length != 0 ? length + 1 : 24);
        }
      }
    }
  }
};

const SCodeBits& CodeBitsTable() {
  static const SCodeBits table;
  return table;
}

}  // namespace

void CRdQuantiser::Prepare(const std::uint8_t* matrix, const std::uint8_t* scan, int quantiser, bool intra,
                           int vlcTable, int intraDcPrecision, int limit, double lambda) {
  table_ = intra ? vlcTable : 0;
  dcDivisor_ = 8 >> intraDcPrecision;
  limit_ = limit;
  lambda_ = lambda;
  if (prepared_ && std::memcmp(matrix, matrix_, 64) == 0 && std::memcmp(scan, scan_, 64) == 0 &&
      quantiser == quantiser_ && intra == intra_) {
    return;
  }
  prepared_ = true;
  std::memcpy(matrix_, matrix, 64);
  std::memcpy(scan_, scan, 64);
  quantiser_ = quantiser;
  intra_ = intra;
  for (int p = 0; p < 64; ++p) scanPosition_[scan[p]] = static_cast<std::uint8_t>(p);
  for (int i = 0; i < 64; ++i) {
    const int wq = matrix[i] * quantiser;
    // The nearest level is not zero from 16 c / (w q) = 1/2 on (intra:
    // levels dequantise to L steps) or 3/4 (inter: to L + 1/2 steps).
    threshold_[i] = static_cast<std::int16_t>((intra ? (wq + 31) / 32 : (3 * wq + 63) / 64) - 1);
    // A whole step: 16 c / (w q) >= 1, as the plain inter quantiser rounds
    // (32 c + w / 2 >= 2 w q).
    stepThreshold_[i] = static_cast<std::int16_t>(std::max(0, 2 * wq - matrix[i] / 2 + 31) / 32 - 1);
    reciprocal_[i] = 16.0f / static_cast<float>(wq);
  }
  // An intra block's DC is not chosen here.
  if (intra) threshold_[0] = 0x7FFF;
}

bool CRdQuantiser::QuantiseBlock(const std::int16_t* coefficients, std::int16_t* levels) const {
  const bool intra = intra_;
  const int first = intra ? 1 : 0;
#if defined(__SSE2__)
  // Eight stores written out: the string store that a memset of this size
  // (or a loop of them) becomes is slow to start, and most blocks end here.
  const __m128i zero = _mm_setzero_si128();
  __m128i* out = reinterpret_cast<__m128i*>(levels);
  _mm_storeu_si128(out, zero);
  _mm_storeu_si128(out + 1, zero);
  _mm_storeu_si128(out + 2, zero);
  _mm_storeu_si128(out + 3, zero);
  _mm_storeu_si128(out + 4, zero);
  _mm_storeu_si128(out + 5, zero);
  _mm_storeu_si128(out + 6, zero);
  _mm_storeu_si128(out + 7, zero);
#else
  std::memset(levels, 0, 64 * sizeof *levels);
#endif
  std::int16_t dc = 0;
  if (intra) {
    const int x0 = coefficients[0];
    const int d = dcDivisor_;
    dc = static_cast<std::int16_t>(x0 >= 0 ? (x0 + d / 2) / d : -((d / 2 - x0) / d));
    levels[0] = dc;
  }
  // An inter block with no coefficient a whole step from zero stays
  // uncoded (most inter blocks): found before anything else is done.
#if defined(__SSE2__)
  const auto magnitudeAt = [coefficients](int i) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + i));
    return _mm_max_epi16(c, _mm_sub_epi16(_mm_setzero_si128(), c));
  };
  if (!intra) {
    __m128i any = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8) {
      const __m128i step = _mm_load_si128(reinterpret_cast<const __m128i*>(stepThreshold_ + i));
      any = _mm_or_si128(any, _mm_cmpgt_epi16(magnitudeAt(i), step));
    }
    if (_mm_movemask_epi8(any) == 0) return false;
  }
  // The coefficients that may be coded (a level nearer than zero), as a
  // mask over the scan positions.
  std::uint64_t candidates = 0;
  for (int i = 0; i < 64; i += 8) {
    const __m128i near = _mm_load_si128(reinterpret_cast<const __m128i*>(threshold_ + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi16(magnitudeAt(i), near))) & 0x5555u;
    while (mask != 0) {
      const int bit = __builtin_ctz(mask);
      candidates |= std::uint64_t{1} << scanPosition_[i + bit / 2];
      mask &= mask - 1;
    }
  }
#else
  if (!intra) {
    bool any = false;
    for (int i = 0; i < 64 && !any; ++i) any = std::abs(static_cast<int>(coefficients[i])) > stepThreshold_[i];
    if (!any) return false;
  }
  std::uint64_t candidates = 0;
  for (int i = 0; i < 64; ++i) {
    if (std::abs(static_cast<int>(coefficients[i])) > threshold_[i]) candidates |= std::uint64_t{1} << scanPosition_[i];
  }
#endif
  if (candidates == 0) return intra && dc != 0;

  const std::uint8_t(*bits)[42] = CodeBitsTable().bits[table_];
  const double lambda = lambda_;
  const int q = quantiser_;
  // Node n: the last coded coefficient at scan position n - 1; node `first`
  // is the block with nothing coded yet.
  double score[65];
  std::uint8_t from[65];
  std::int16_t chosen[65];
  std::uint8_t survivors[65];
  int survivorCount = 0;
  score[first] = 0;
  survivors[survivorCount++] = static_cast<std::uint8_t>(first);
  double bestEnd = 0;
  int bestEndNode = first;
  for (; candidates != 0; candidates &= candidates - 1) {
    const int p = __builtin_ctzll(candidates);
    const int index = scan_[p];
    const int c = std::abs(static_cast<int>(coefficients[index]));
    const int wq = matrix_[index] * q;
    const float t = static_cast<float>(c) * reciprocal_[index];
    const int nearest = std::clamp(intra ? static_cast<int>(t + 0.5f) : static_cast<int>(t), 1, limit_);
    // The nearest level and the one below it (a shorter code may pay for
    // its error); zero is the run going on past this position. Errors are
    // taken against leaving the coefficient zero.
    const int lower = std::max(nearest - 1, 1);
    const auto errorOf = [&](int level) {
      // Dequantised: 2 L w q / 32 (intra), (2 L + 1) w q / 32 (inter).
      const int e = c - ((2 * level + (intra ? 0 : 1)) * wq) / 32;
      return static_cast<double>(e * e - c * c);
    };
    const double deltaNear = errorOf(nearest);
    const double deltaLow = errorOf(lower);
    const int columnNear = std::min(nearest, 41), columnLow = std::min(lower, 41);
    double best = std::numeric_limits<double>::infinity();
    int bestFrom = first, bestLevel = nearest;
    for (int j = 0; j < survivorCount; ++j) {
      const int s = survivors[j];
      const int run = p - s;
      int bitsNear = bits[run][columnNear], bitsLow = bits[run][columnLow];
      // The first coefficient of an inter block codes run 0, level 1 in
      // two bits.
      if (!intra && p == 0) {
        if (nearest == 1) bitsNear = 2;
        if (lower == 1) bitsLow = 2;
      }
      // (Selected without branches: which wins is anyone's guess.)
      const double near = score[s] + deltaNear + lambda * bitsNear;
      const double low = score[s] + deltaLow + lambda * bitsLow;
      const bool lowWins = low < near;
      const double cost = lowWins ? low : near;
      const int level = lowWins ? lower : nearest;
      const bool better = cost < best;
      best = better ? cost : best;
      bestFrom = better ? s : bestFrom;
      bestLevel = better ? level : bestLevel;
    }
    score[p + 1] = best;
    from[p + 1] = static_cast<std::uint8_t>(bestFrom);
    chosen[p + 1] = static_cast<std::int16_t>(bestLevel);
    // Ending here: the end of block is the same code for every end, so it
    // only counts against an inter block left uncoded.
    const double end = best + (intra ? 0.0 : lambda * 2);
    if (end < bestEnd) {
      bestEnd = end;
      bestEndNode = p + 1;
    }
    while (survivorCount > 0 && score[survivors[survivorCount - 1]] >= best) --survivorCount;
    survivors[survivorCount++] = static_cast<std::uint8_t>(p + 1);
  }
  bool any = intra && dc != 0;
  for (int n = bestEndNode; n != first; n = from[n]) {
    const int index = scan_[n - 1];
    levels[index] = static_cast<std::int16_t>(coefficients[index] < 0 ? -chosen[n] : chosen[n]);
    any = true;
  }
  return any;
}

int CMpegEncoderCore::RdQuantiseMacroblock(MacroblockInfo& record, const std::int16_t* coefficients,
                                           std::int16_t* levels) const {
  const bool intra = (record.mbType & kMbTypeIntra) != 0;
  CRdQuantiser& quantiser = m_rdQuantisers[intra ? 0 : 1];
  quantiser.Prepare(intra ? m_intraMatrix.data() : m_nonIntraMatrix.data(), kScanTables[alternate_scan ? 1 : 0],
                    record.quantiser, intra, intra_vlc_format, intra_dc_precision, 2047,
                    m_settings.rdLevelLambda * record.quantiser * record.quantiser);
  int pattern = 0;
  for (int b = 0; b < blockCount; ++b) {
    const bool coded = quantiser.QuantiseBlock(coefficients + 64 * b, levels + 64 * b);
    pattern = (pattern << 1) | (intra || coded ? 1 : 0);
  }
  if (!intra && pattern != 0) {
    record.mbType |= kMbTypePattern;
  }
  record.codedBlockPattern = pattern;
  return pattern;
}
