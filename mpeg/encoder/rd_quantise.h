#pragma once
// Levels of a block chosen by their cost in bits as well as their error: the
// rate-distortion quantiser the encoder takes when the settings give it a
// lambda (SVideoEncoderSettings::rdLevelLambda). MPEG-2 dequantisation.

#include <cstdint>

class CRdQuantiser {
 public:
  // The form of the blocks to come: quantiser matrix (natural order), scan
  // (scan index to natural index), quantiser_scale (2..62 linear, 1..112
  // non-linear), intra or inter, the intra AC table (0: B.14, 1: B.15) and
  // DC precision (intra_dc_precision), the largest level magnitude and
  // lambda, the cost of a bit in squared dequantised units. The tables
  // behind it are kept for the last few quantisers of the same matrix,
  // scan and kind.
  void Prepare(const std::uint8_t* matrix, const std::uint8_t* scan, int quantiser, bool intra, int vlcTable,
               int intraDcPrecision, int limit, double lambda);

  // Sets `levels` (natural order) from `coefficients` (natural order, in the
  // units of the dequantised values). An intra block's DC is rounded to its
  // precision. The other levels are those of least error + lambda * bits
  // over the choices, at each coefficient, of the level nearest its value,
  // the one below it and zero (inter blocks: at each coefficient a whole
  // step from zero, which the plain quantiser codes; the others stay
  // zero). The error is the squared difference between
  // each coefficient and its dequantised level (the transform keeps squared
  // sums, so that is the error in samples); the bits are the run/level
  // codes, escapes and, for an inter block, the end of block against not
  // coding the block. An inter block with no coefficient a whole step from
  // zero is not coded (a lone level 1 there would cost its code, the end of
  // block and the pattern, more than the error it saves at any lambda worth
  // using). Mismatch control is not modelled. Returns whether any level is
  // non-zero (an intra block's DC included).
  bool QuantiseBlock(const std::int16_t* coefficients, std::int16_t* levels) const;

 private:
  // The per-coefficient figures at one quantiser, by natural index: the
  // largest magnitude not weighed (intra: whose nearest level is zero;
  // inter: less than a whole step from zero), 16 / (w q) and w q.
  struct STables {
    int quantiser = 0;
    alignas(16) std::int16_t threshold[64] = {};
    float reciprocal[64] = {};
    std::int32_t weightedStep[64] = {};
  };
  // Tables of the last few quantisers (the rate control moves between
  // neighbouring ones, macroblock by macroblock), for the matrix, scan and
  // kind below.
  static constexpr int kCachedQuantisers = 4;

  // The trellis over the candidates (a mask of scan positions) of a block
  // whose levels are zero but for an intra block's DC (dcCoded: not zero).
  template <bool kIntra>
  bool ChooseLevels(const std::int16_t* coefficients, std::int16_t* levels, std::uint64_t candidates,
                    bool dcCoded) const;

  bool prepared_ = false;
  std::uint8_t matrix_[64] = {};
  std::uint8_t scan_[64] = {};
  bool intra_ = false;
  int table_ = 0;
  int dcDivisor_ = 8;
  int limit_ = 2047;
  // lambda times every code length (escapes are 24 bits).
  static constexpr int kLambdaBitsSize = 32;
  double lambdaBits_[kLambdaBitsSize] = {};
  std::uint8_t scanPosition_[64] = {};
  STables cache_[kCachedQuantisers];
  int cached_ = 0;      // entries of cache_ in use
  int nextSlot_ = 0;    // the entry a new quantiser replaces
  int current_ = 0;     // the entry of the prepared quantiser
};
