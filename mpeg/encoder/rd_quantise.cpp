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
  for (int b = 0; b < kLambdaBitsSize; ++b) lambdaBits_[b] = lambda * b;
  if (!prepared_ || intra != intra_ || std::memcmp(matrix, matrix_, 64) != 0 || std::memcmp(scan, scan_, 64) != 0) {
    prepared_ = true;
    std::memcpy(matrix_, matrix, 64);
    std::memcpy(scan_, scan, 64);
    intra_ = intra;
    for (int p = 0; p < 64; ++p) scanPosition_[scan[p]] = static_cast<std::uint8_t>(p);
    cached_ = 0;
    nextSlot_ = 0;
  }
  for (int k = 0; k < cached_; ++k) {
    if (cache_[k].quantiser == quantiser) {
      current_ = k;
      return;
    }
  }
  const int slot = nextSlot_;
  nextSlot_ = (nextSlot_ + 1) % kCachedQuantisers;
  cached_ = std::min(cached_ + 1, kCachedQuantisers);
  current_ = slot;
  STables& t = cache_[slot];
  t.quantiser = quantiser;
  for (int i = 0; i < 64; ++i) {
    const int wq = matrix[i] * quantiser;
    // Intra: the nearest level is not zero from 16 c / (w q) = 1/2 on
    // (levels dequantise to L steps). Inter: a whole step, 16 c / (w q) >=
    // 1, as the plain quantiser rounds (32 c + w / 2 >= 2 w q). An inter
    // coefficient from 3/4 of a step is nearer level 1 (1 1/2 steps) than
    // zero, but weighing those too took 60 % more of this choice's time
    // for a hundredth of a dB.
    t.threshold[i] = static_cast<std::int16_t>(
        intra ? (wq + 31) / 32 - 1 : std::max(0, 2 * wq - matrix[i] / 2 + 31) / 32 - 1);
    t.reciprocal[i] = 16.0f / static_cast<float>(wq);
    t.weightedStep[i] = wq;
  }
  // An intra block's DC is not chosen here.
  if (intra) t.threshold[0] = 0x7FFF;
}

bool CRdQuantiser::QuantiseBlock(const std::int16_t* coefficients, std::int16_t* levels) const {
  const bool intra = intra_;
  const STables& tables = cache_[current_];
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
  // The coefficients that may be coded, as a mask over the scan positions:
  // intra, those whose nearest level is not zero; inter, those a whole step
  // from zero (the plain quantiser's levels). An inter block without any
  // stays uncoded (most inter blocks).
#if defined(__SSE2__)
  const auto magnitudeAt = [coefficients](int i) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + i));
    return _mm_max_epi16(c, _mm_sub_epi16(_mm_setzero_si128(), c));
  };
  // First in natural order, sixteen coefficients a movemask; then one
  // pass over the set bits (a loop per eight, whose lengths vary from block
  // to block, cost more in mispredicted exits than it saved).
  std::uint64_t natural = 0;
  for (int i = 0; i < 64; i += 16) {
    const __m128i low = _mm_cmpgt_epi16(magnitudeAt(i),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(tables.threshold + i)));
    const __m128i high = _mm_cmpgt_epi16(magnitudeAt(i + 8),
                                         _mm_load_si128(reinterpret_cast<const __m128i*>(tables.threshold + i + 8)));
    natural |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)))) << i;
  }
  std::uint64_t candidates = 0;
  for (; natural != 0; natural &= natural - 1) {
    candidates |= std::uint64_t{1} << scanPosition_[__builtin_ctzll(natural)];
  }
#else
  std::uint64_t candidates = 0;
  for (int i = 0; i < 64; ++i) {
    if (std::abs(static_cast<int>(coefficients[i])) > tables.threshold[i]) {
      candidates |= std::uint64_t{1} << scanPosition_[i];
    }
  }
#endif
  if (candidates == 0) return intra && dc != 0;

  return intra ? ChooseLevels<true>(coefficients, levels, candidates, dc != 0)
               : ChooseLevels<false>(coefficients, levels, candidates, false);
}

template <bool kIntra>
bool CRdQuantiser::ChooseLevels(const std::int16_t* coefficients, std::int16_t* levels, std::uint64_t candidates,
                                bool dcCoded) const {
  constexpr int first = kIntra ? 1 : 0;
  constexpr int offset = kIntra ? 0 : 1;
  const STables& tables = cache_[current_];
  const std::uint8_t* bits = &CodeBitsTable().bits[table_][0][0];  // [run * 42 + level column]
  constexpr int kRow = 42;
  // lambda times a code's bits, by bits (the products of the weighing).
  const double* lambdaBits = lambdaBits_;
  const int limit = limit_;
  // Ending at a node: the end of block is the same code for every end, so
  // it only counts against an inter block left uncoded.
  const double endCost = kIntra ? 0.0 : lambdaBits[2];
  // Node n: the last coded coefficient at scan position n - 1; node `first`
  // is the block with nothing coded yet. The starting points kept
  // (survivors), with their scores beside them.
  std::uint8_t from[65];
  std::int16_t chosen[65];
  std::uint8_t survivors[65];
  double survivorScore[65];
  int survivorCount = 0;
  survivorScore[survivorCount] = 0;
  survivors[survivorCount++] = static_cast<std::uint8_t>(first);
  double bestEnd = 0;
  int bestEndNode = first;
  for (; candidates != 0; candidates &= candidates - 1) {
    const int p = __builtin_ctzll(candidates);
    const int index = scan_[p];
    const int c = std::abs(static_cast<int>(coefficients[index]));
    const int wq = tables.weightedStep[index];
    const float t = static_cast<float>(c) * tables.reciprocal[index];
    const int nearest = std::clamp(kIntra ? static_cast<int>(t + 0.5f) : static_cast<int>(t), 1, limit);
    // Errors against leaving the coefficient zero: with r the dequantised
    // level, (c - r)^2 - c^2 = r (r - 2 c). Dequantised: 2 L w q / 32
    // (intra), (2 L + 1) w q / 32 (inter).
    const int nearValue = ((2 * nearest + offset) * wq) >> 5;
    const double deltaNear = static_cast<double>(nearValue * (nearValue - 2 * c));
    const int columnNear = std::min(nearest, 41);
    double best = std::numeric_limits<double>::infinity();
    int bestFrom = first, bestLevel = nearest;
    if (!kIntra && p == 0) {
      // The first coefficient of an inter block (only the empty block
      // before it) codes run 0, level 1 in two bits.
      const int lower = std::max(nearest - 1, 1);
      const int lowValue = ((2 * lower + 1) * wq) >> 5;
      const double deltaLow = static_cast<double>(lowValue * (lowValue - 2 * c));
      const int bitsNear = nearest == 1 ? 2 : bits[std::min(nearest, 41)];
      const int bitsLow = lower == 1 ? 2 : bits[std::min(lower, 41)];
      const double near = deltaNear + lambdaBits[bitsNear];
      const double low = deltaLow + lambdaBits[bitsLow];
      best = low < near ? low : near;
      bestLevel = low < near ? lower : nearest;
    } else if (nearest == 1) {
      // One level to weigh (the one below is the same): the survivor whose
      // run costs least with it.
      const std::uint8_t* column = bits + columnNear;
      for (int j = 0; j < survivorCount; ++j) {
        const int s = survivors[j];
        const double cost = survivorScore[j] + deltaNear + lambdaBits[column[(p - s) * kRow]];
        const bool better = cost < best;
        best = better ? cost : best;
        bestFrom = better ? s : bestFrom;
      }
    } else {
      // The nearest level and the one below it (a shorter code may pay for
      // its error); zero is the run going on past this position.
      const int lower = nearest - 1;
      const int lowValue = ((2 * lower + offset) * wq) >> 5;
      const double deltaLow = static_cast<double>(lowValue * (lowValue - 2 * c));
      const std::uint8_t* columnN = bits + columnNear;
      const std::uint8_t* columnL = bits + std::min(lower, 41);
      for (int j = 0; j < survivorCount; ++j) {
        const int s = survivors[j];
        const int row = (p - s) * kRow;
        // (Selected without branches: which wins is anyone's guess.)
        const double near = survivorScore[j] + deltaNear + lambdaBits[columnN[row]];
        const double low = survivorScore[j] + deltaLow + lambdaBits[columnL[row]];
        const bool lowWins = low < near;
        const double cost = lowWins ? low : near;
        const int level = lowWins ? lower : nearest;
        const bool better = cost < best;
        best = better ? cost : best;
        bestFrom = better ? s : bestFrom;
        bestLevel = better ? level : bestLevel;
      }
    }
    from[p + 1] = static_cast<std::uint8_t>(bestFrom);
    chosen[p + 1] = static_cast<std::int16_t>(bestLevel);
    const double end = best + endCost;
    const bool endsBetter = end < bestEnd;
    bestEnd = endsBetter ? end : bestEnd;
    bestEndNode = endsBetter ? p + 1 : bestEndNode;
    // Drop the starting points this node beats: their scores rise along
    // the list, so those kept are the ones below this score, counted
    // without a branch on each.
    int kept = 0;
    for (int j = 0; j < survivorCount; ++j) kept += survivorScore[j] < best ? 1 : 0;
    survivorCount = kept;
    survivorScore[survivorCount] = best;
    survivors[survivorCount++] = static_cast<std::uint8_t>(p + 1);
  }
  bool any = dcCoded;
  for (int n = bestEndNode; n != first; n = from[n]) {
    const int index = scan_[n - 1];
    // The coefficient's sign without a branch (either sign is as likely).
    const int sign = coefficients[index] >> 15;
    levels[index] = static_cast<std::int16_t>((chosen[n] ^ sign) - sign);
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
