// The rate-distortion level choice (CRdQuantiser) against the plain
// quantisers: its levels never cost more in error + lambda x bits, the bits
// counted by writing the blocks with the encoder's own code writer and the
// error from the encoder's own dequantisers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mpeg/encoder/encoder_kernels.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/encoder/rd_quantise.h"
#include "mpeg/encoder/tests/encoder_test_support.h"
#include "mpeg/video/vlc_tables.h"

namespace {

const SEncoderKernels& Portable() { return kEncoderKernelTable[0]; }

// A writer of blocks (zigzag scan, the given intra VLC table) and the
// weighting matrix of the block kind (the default intra matrix, flat 16).
std::array<std::uint8_t, 64> PrepareWriter(CMpegEncoderCore& writer, bool intra, int vlcTable) {
  writer.SetupVideo(enctest::SmallSettings(2, 64, 64, 1000000));
  writer.intra_vlc_format = vlcTable;
  writer.alternate_scan = 0;
  std::array<std::uint8_t, 64> matrix{};
  for (int i = 0; i < 64; ++i) matrix[static_cast<std::size_t>(i)] = intra ? kDefaultIntraMatrix[i] : 16;
  return matrix;
}

// Squared error + lambda x bits of one block's levels against its
// coefficients, dequantised by the portable kernels and written by the
// encoder's own writer (an inter block without levels is not written at
// all); `withDc` false leaves an intra block's DC out of the error.
double BlockCost(CMpegEncoderCore& writer, const std::array<std::uint8_t, 64>& matrix,
                 const std::array<std::int16_t, 64>& coefficients, const std::int16_t* levels, bool intra,
                 int quantiser, double lambda, bool withDc) {
  bool any = false;
  for (int i = intra ? 1 : 0; i < 64; ++i) any = any || levels[i] != 0;
  std::int16_t values[64] = {};
  if (intra) {
    Portable().dequantiseIntra(levels, values, 0, matrix.data(), quantiser);
  } else if (any) {
    Portable().dequantiseInter(levels, values, matrix.data(), quantiser);
  }
  double error = 0;
  for (int i = intra && !withDc ? 1 : 0; i < 64; ++i) {
    const double e = static_cast<double>(coefficients[static_cast<std::size_t>(i)]) - values[i];
    error += e * e;
  }
  const double before = writer.VideoWriter().GetBitCount();
  if (intra) {
    writer.dcPredictor[0] = 0;
    EXPECT_EQ(writer.WriteIntraBlock(levels, 0), 1);
  } else if (any) {
    writer.WriteInterBlock(levels);
  }
  return error + lambda * (writer.VideoWriter().GetBitCount() - before);
}

// Blocks of transform coefficients with the usual fall of magnitude towards
// the high frequencies (Laplacian, its scale over 1 + u + v), the last
// coefficient zero (so the dequantisers' mismatch control, which the level
// choice does not model, moves the error by at most one).
std::vector<std::array<std::int16_t, 64>> Blocks(std::uint32_t seed, double scale, int count) {
  std::mt19937 random(seed);
  const auto uniform = [&random] { return (static_cast<double>(random()) + 0.5) / 4294967296.0; };
  std::vector<std::array<std::int16_t, 64>> blocks(static_cast<std::size_t>(count));
  for (auto& block : blocks) {
    for (int i = 0; i < 64; ++i) {
      const double spread = scale / (1 + i / 8 + i % 8);
      const double magnitude = -spread * std::log(uniform());
      const double value = uniform() < 0.5 ? -magnitude : magnitude;
      block[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(std::clamp(value, -2000.0, 2000.0)));
    }
    block[63] = 0;
  }
  return blocks;
}

struct SCase {
  bool intra;
  int vlcTable;     // the intra AC table
  int quantiser;    // linear quantiser_scale
  double factor;    // lambda over the squared quantiser
  double scale;     // the coefficients' magnitude at the lowest frequency
};

std::string Name(const ::testing::TestParamInfo<SCase>& info) {
  const SCase& c = info.param;
  return std::string(c.intra ? "Intra" : "Inter") + (c.intra ? "Table" + std::to_string(c.vlcTable) : "") + "Q" +
         std::to_string(c.quantiser) + "Lambda" + std::to_string(static_cast<int>(c.factor * 100)) + "Scale" +
         std::to_string(static_cast<int>(c.scale));
}

class RdQuantiseCost : public ::testing::TestWithParam<SCase> {};

TEST_P(RdQuantiseCost, NeverCostsMoreThanThePlainQuantiser) {
  const SCase& c = GetParam();
  CMpegEncoderCore writer;
  const std::array<std::uint8_t, 64> matrix = PrepareWriter(writer, c.intra, c.vlcTable);
  const double lambda = c.factor * c.quantiser * c.quantiser;
  CRdQuantiser quantiser;
  quantiser.Prepare(matrix.data(), kScanTables[0], c.quantiser, c.intra, c.vlcTable, 0, 2047, lambda);

  const auto cost = [&](const std::array<std::int16_t, 64>& coefficients, const std::int16_t* levels) {
    return BlockCost(writer, matrix, coefficients, levels, c.intra, c.quantiser, lambda, true);
  };

  double plainTotal = 0, chosenTotal = 0;
  for (const auto& coefficients : Blocks(1234u + static_cast<std::uint32_t>(c.quantiser), c.scale, 400)) {
    std::int16_t plain[64], chosen[64];
    int nonZero = 0;
    if (c.intra) {
      Portable().quantiseIntra(coefficients.data(), plain, 0, matrix.data(), c.quantiser, 2047);
    } else {
      Portable().quantiseInter(coefficients.data(), plain, matrix.data(), c.quantiser, &nonZero, 2047);
    }
    const bool coded = quantiser.QuantiseBlock(coefficients.data(), chosen);
    bool any = false;
    for (int i = 0; i < 64; ++i) any = any || chosen[i] != 0;
    EXPECT_EQ(coded, any);
    if (c.intra) {
      EXPECT_EQ(chosen[0], plain[0]) << "the DC level is the plain one";
    }
    const double plainCost = cost(coefficients, plain);
    const double chosenCost = cost(coefficients, chosen);
    EXPECT_LE(chosenCost, plainCost + 1.0);
    plainTotal += plainCost;
    chosenTotal += chosenCost;
  }
  std::printf("cost over the blocks: plain %.0f, chosen %.0f (%.1f %%)\n", plainTotal, chosenTotal,
              100.0 * chosenTotal / plainTotal);
  if (c.factor > 0) {
    EXPECT_LT(chosenTotal, plainTotal) << "bits weighed in, the choice must gain somewhere";
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, RdQuantiseCost,
                         ::testing::Values(SCase{true, 0, 4, 0.0, 300}, SCase{true, 0, 8, 0.2, 300},
                                           SCase{true, 1, 8, 0.2, 300}, SCase{true, 1, 24, 0.5, 600},
                                           SCase{true, 1, 62, 0.2, 1500}, SCase{false, 0, 2, 0.0, 20},
                                           SCase{false, 0, 6, 0.1, 30}, SCase{false, 0, 12, 0.2, 40},
                                           SCase{false, 0, 30, 0.5, 120}, SCase{false, 0, 62, 0.2, 200}),
                         Name);

// The levels of a full search over the same choices: at every coefficient
// of the block (scan order) the level nearest its value (intra: rounded;
// inter: a whole number of steps, the plain quantiser's), the one below it
// and zero, each coded level reached from every earlier coded one (no
// starting point left out), the code lengths measured on the encoder's own
// writer. Squared error + lambda x bits, the end of block counted against
// an inter block left uncoded.
std::array<std::int16_t, 64> FullSearchLevels(const std::array<std::int16_t, 64>& coefficients,
                                              const std::uint8_t* matrix, int quantiser, bool intra, int vlcTable,
                                              double lambda, CMpegEncoderCore& writer) {
  const auto codeBits = [&](int run, int level, bool firstOfInter) {
    const double before = writer.VideoWriter().GetBitCount();
    if (firstOfInter) {
      writer.WriteFirstRunLevel(run, level);
    } else {
      writer.WriteRunLevel(run, level, intra ? vlcTable : 0);
    }
    return writer.VideoWriter().GetBitCount() - before;
  };
  const std::uint8_t* scan = kScanTables[0];
  const int first = intra ? 1 : 0;
  // Node n: the last coded coefficient at scan position n - 1 (node
  // `first`: none yet).
  std::vector<double> score(65, std::numeric_limits<double>::infinity());
  std::vector<int> from(65, -1), chosen(65, 0);
  score[static_cast<std::size_t>(first)] = 0;
  for (int p = first; p < 64; ++p) {
    const int index = scan[p];
    const int c = std::abs(static_cast<int>(coefficients[static_cast<std::size_t>(index)]));
    const int wq = matrix[index] * quantiser;
    const int nearest = std::min(intra ? (32 * c + wq) / (2 * wq) : 16 * c / wq, 2047);
    if (nearest == 0) continue;
    const auto errorOf = [&](int level) {
      const double value = static_cast<double>((2 * level + (intra ? 0 : 1)) * wq / 32);
      return (c - value) * (c - value) - static_cast<double>(c) * c;
    };
    for (int level = std::max(nearest - 1, 1); level <= nearest; ++level) {
      for (int s = first; s <= p; ++s) {
        if (score[static_cast<std::size_t>(s)] == std::numeric_limits<double>::infinity()) continue;
        const double cost = score[static_cast<std::size_t>(s)] + errorOf(level) +
                            lambda * codeBits(p - s, level, !intra && s == first);
        if (cost < score[static_cast<std::size_t>(p + 1)]) {
          score[static_cast<std::size_t>(p + 1)] = cost;
          from[static_cast<std::size_t>(p + 1)] = s;
          chosen[static_cast<std::size_t>(p + 1)] = level;
        }
      }
    }
  }
  int end = first;
  double bestEnd = 0;
  for (int n = first + 1; n <= 64; ++n) {
    const double cost = score[static_cast<std::size_t>(n)] + (intra ? 0.0 : lambda * 2);
    if (cost < bestEnd) {
      bestEnd = cost;
      end = n;
    }
  }
  std::array<std::int16_t, 64> levels{};
  if (intra) {
    // The DC at its precision (8 bits here), as the plain quantiser rounds it.
    const int x0 = coefficients[0];
    levels[0] = static_cast<std::int16_t>(x0 >= 0 ? (x0 + 4) / 8 : -((4 - x0) / 8));
  }
  for (int n = end; n != first; n = from[static_cast<std::size_t>(n)]) {
    const int index = scan[n - 1];
    const int level = chosen[static_cast<std::size_t>(n)];
    levels[static_cast<std::size_t>(index)] =
        static_cast<std::int16_t>(coefficients[static_cast<std::size_t>(index)] < 0 ? -level : level);
  }
  return levels;
}

// The level choice keeps only the starting points not beaten by a later one
// and keeps each quantiser's tables for the next blocks: its levels cost
// what the full search's do, block by block (the last coefficient of the
// blocks is zero, so the dequantisers' mismatch control moves the error by
// at most one; levels may differ where two choices cost the same), on
// sparse and dense blocks, with the quantiser changing from block to block
// as the rate control changes it from macroblock to macroblock.
struct SSearchCase {
  bool intra;
  int vlcTable;
  double factor;  // lambda over the squared quantiser
  double scale;   // the coefficients' magnitude at the lowest frequency
};

class RdQuantiseSearch : public ::testing::TestWithParam<SSearchCase> {};

TEST_P(RdQuantiseSearch, CostsWhatTheFullSearchCosts) {
  const SSearchCase& c = GetParam();
  CMpegEncoderCore writer;
  const std::array<std::uint8_t, 64> matrix = PrepareWriter(writer, c.intra, c.vlcTable);
  const auto cost = [&](const std::array<std::int16_t, 64>& coefficients, const std::int16_t* levels,
                        int quantiser, double lambda) {
    return BlockCost(writer, matrix, coefficients, levels, c.intra, quantiser, lambda, false);
  };
  const int quantisers[] = {4, 6, 4, 8, 6, 12, 4, 30};
  CRdQuantiser quantiser;
  int count = 0;
  double chosenTotal = 0, searchTotal = 0;
  for (const auto& coefficients : Blocks(777u + static_cast<std::uint32_t>(c.scale), c.scale, 240)) {
    const int q = quantisers[count % 8];
    const double lambda = c.factor * q * q;
    quantiser.Prepare(matrix.data(), kScanTables[0], q, c.intra, c.vlcTable, 0, 2047, lambda);
    std::int16_t chosen[64];
    quantiser.QuantiseBlock(coefficients.data(), chosen);
    const auto search = FullSearchLevels(coefficients, matrix.data(), q, c.intra, c.vlcTable, lambda, writer);
    const double chosenCost = cost(coefficients, chosen, q, lambda);
    const double searchCost = cost(coefficients, search.data(), q, lambda);
    EXPECT_LE(chosenCost, searchCost + 1.0) << "block " << count << " quantiser " << q;
    chosenTotal += chosenCost;
    searchTotal += searchCost;
    ++count;
  }
  std::printf("cost over %d blocks: %.0f, the full search's %.0f\n", count, chosenTotal, searchTotal);
}

INSTANTIATE_TEST_SUITE_P(Blocks, RdQuantiseSearch,
                         ::testing::Values(SSearchCase{false, 0, 0.2, 30}, SSearchCase{false, 0, 0.2, 150},
                                           SSearchCase{false, 0, 0.5, 400}, SSearchCase{true, 0, 0.2, 300},
                                           SSearchCase{true, 1, 0.2, 1200}),
                         [](const ::testing::TestParamInfo<SSearchCase>& info) {
                           const SSearchCase& c = info.param;
                           return std::string(c.intra ? "IntraTable" + std::to_string(c.vlcTable) : "Inter") +
                                  "Lambda" + std::to_string(static_cast<int>(c.factor * 100)) + "Scale" +
                                  std::to_string(static_cast<int>(c.scale));
                         });

// An inter block none of whose coefficients is a whole step from zero is
// not coded, however cheap bits are: the plain quantiser codes nothing
// there either. Coefficients under a whole step stay zero in a coded block
// too (they are not weighed), as the plain quantiser leaves them.
TEST(RdQuantise, AnInterBlockWithoutAWholeStepIsNotCoded) {
  std::array<std::uint8_t, 64> matrix{};
  matrix.fill(16);
  CRdQuantiser quantiser;
  quantiser.Prepare(matrix.data(), kScanTables[0], 10, false, 0, 0, 2047, 0.0);
  std::int16_t coefficients[64] = {};
  coefficients[0] = 9;  // 0.9 of a step: nearer to level 1 (1.5 steps) than to zero
  coefficients[1] = -8;
  coefficients[8] = 7;  // 0.7 of a step: nearer to zero
  std::int16_t levels[64];
  EXPECT_FALSE(quantiser.QuantiseBlock(coefficients, levels));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(levels[i], 0) << i;
  // One whole step in the block: it is coded, the coefficients under a
  // step are not.
  coefficients[2] = 10;
  EXPECT_TRUE(quantiser.QuantiseBlock(coefficients, levels));
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(levels[1], 0);
  EXPECT_EQ(levels[8], 0);
  EXPECT_EQ(levels[2], 1);
}

}  // namespace
