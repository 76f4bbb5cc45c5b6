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
  // behind it are made again only when the matrix, scan, quantiser or kind
  // change.
  void Prepare(const std::uint8_t* matrix, const std::uint8_t* scan, int quantiser, bool intra, int vlcTable,
               int intraDcPrecision, int limit, double lambda);

  // Sets `levels` (natural order) from `coefficients` (natural order, in the
  // units of the dequantised values). An intra block's DC is rounded to its
  // precision. The other levels are those of least error + lambda * bits
  // over the choices, at each coefficient, of the level nearest its value,
  // the one below it and zero. The error is the squared difference between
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
  bool prepared_ = false;
  std::uint8_t matrix_[64] = {};
  std::uint8_t scan_[64] = {};
  int quantiser_ = 0;
  bool intra_ = false;
  int table_ = 0;
  int dcDivisor_ = 8;
  int limit_ = 2047;
  double lambda_ = 0;
  // By natural index: the largest magnitude whose nearest level is zero,
  // the largest less than a whole step from zero (inter), 16 / (w q), and
  // the position in the scan.
  alignas(16) std::int16_t threshold_[64] = {};
  alignas(16) std::int16_t stepThreshold_[64] = {};
  float reciprocal_[64] = {};
  std::uint8_t scanPosition_[64] = {};
};
