// Motion-compensated prediction, DCT type decision, transform, quantisation
// and reconstruction. The reconstruction repeats what a decoder does, so the
// reference pictures of encoder and decoder stay in step.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <thread>

#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/encoder/row_workers.h"

namespace {

// The row is widened before the multiplication, so the offset is computed in pointer width and not
// in int.
inline std::uint8_t* At(std::uint8_t* plane, int step, int x, int y) {
  return plane + static_cast<std::ptrdiff_t>(y) * step + x;
}

// Whether the 16x16 luma error (source minus prediction; the source itself
// for intra macroblocks) of a frame-picture macroblock codes better as two
// fields. The DCT pays for vertical change: frame blocks see the step from
// each line to the next (of the other field), field blocks the step to the
// next line of the same field. Fields taken at different instants differ
// from line to line where anything moved, even when each field on its own
// is smooth, and then the field steps are the smaller. The sums are
// compared per line pair (15 frame pairs, 14 field pairs); a tie keeps
// frame DCT, and so does a field measure less than marginPercent below the
// frame one.
bool PrefersFieldDct(const std::uint8_t* current, const std::uint8_t* prediction, int lineStep, int marginPercent) {
#if defined(__SSE2__)
  // The same sums eight samples at a time: errors and their steps fit in 16
  // bits, the sums of steps are taken in 32.
  const __m128i zero = _mm_setzero_si128();
  // Multiplying by ones and adding neighbours (madd) turns eight 16-bit steps into four 32-bit
  // sums.
  const __m128i ones = _mm_set1_epi16(1);
  __m128i error[16][2];
  // Unrolled at compile time: a fifth fewer instructions than the loops.
  #pragma GCC unroll 16
  for (int line = 0; line < 16; ++line) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + static_cast<std::ptrdiff_t>(line) * lineStep));
    const __m128i p = prediction != nullptr
                          ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(prediction + static_cast<std::ptrdiff_t>(line) * lineStep))
                          : zero;
    // Interleaving with zero widens the samples to 16 bits, so the differences keep their sign,
    // from -255 to 255. Index 0 holds the left eight columns, index 1 the right eight.
    error[line][0] = _mm_sub_epi16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(p, zero));
    error[line][1] = _mm_sub_epi16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(p, zero));
  }
  // SSE2 has no absolute value for 16-bit lanes, hence the larger of v and -v. A step is at most
  // 510 in size, so the negation cannot overflow.
  const auto absolute = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  __m128i frameSums = zero, fieldSums = zero;
  #pragma GCC unroll 16
  for (int line = 0; line < 15; ++line) {
    #pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      frameSums = _mm_add_epi32(frameSums, _mm_madd_epi16(absolute(_mm_sub_epi16(error[line][h], error[line + 1][h])), ones));
      if (line < 14) {
        fieldSums = _mm_add_epi32(fieldSums, _mm_madd_epi16(absolute(_mm_sub_epi16(error[line][h], error[line + 2][h])), ones));
      }
    }
  }
  // Folds the upper two lanes onto the lower two, then the second onto the first, leaving the sum
  // of all four in the lowest lane.
  const auto total = [](__m128i v) {
    v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
    v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
    return static_cast<std::int64_t>(_mm_cvtsi128_si32(v));
  };
  const std::int64_t frameSteps = total(frameSums), fieldSteps = total(fieldSums);
#else
  // The portable form of the same sums; both forms must give equal totals, or the stream would
  // depend on the processor the encoder was built for.
  int error[16][16];
  for (int line = 0; line < 16; ++line) {
    const std::uint8_t* s = current + static_cast<std::ptrdiff_t>(line) * lineStep;
    const std::uint8_t* p = prediction != nullptr ? prediction + static_cast<std::ptrdiff_t>(line) * lineStep : nullptr;
    for (int k = 0; k < 16; ++k) {
      error[line][k] = s[k] - (p != nullptr ? p[k] : 0);
    }
  }
  std::int64_t frameSteps = 0, fieldSteps = 0;
  for (int line = 0; line < 15; ++line) {
    for (int k = 0; k < 16; ++k) {
      frameSteps += std::abs(error[line][k] - error[line + 1][k]);
      if (line < 14) {
        fieldSteps += std::abs(error[line][k] - error[line + 2][k]);
      }
    }
  }
#endif
  // Compares fieldSteps / 14 with frameSteps / 15 less the margin, multiplied out to stay in
  // integers. With a margin of 10 and frameSteps 1500 the right side is 1500 * 14 * 90 = 1890000:
  // fieldSteps 1200 gives 1800000 and picks field DCT, 1260 gives exactly 1890000 and keeps frame
  // DCT.
  return fieldSteps * 15 * 100 < frameSteps * 14 * (100 - marginPercent);
}

}  // namespace

// Position x, y counts whole samples, the vector dx, dy half samples. With `average` the result is
// mixed into what the destination holds, so the other prediction must have been written there
// first. Vectors have to keep the block inside the reference, as the position is not clamped here.
void CMpegEncoderCore::PredictComponent(const std::uint8_t* reference, int referenceStep, std::uint8_t* destination,
                                        int destinationStep, int width, int height, int x, int y, int dx, int dy,
                                        bool average) {
  // Adding in half samples first lets a shift and a mask split the position for negative vectors
  // too: x 16 and dx -3 give 29, that is sample 14 and a half step, 14.5.
  const int hx = 2 * x + dx;
  const int hy = 2 * y + dy;
  const std::uint8_t* source = reference + static_cast<std::ptrdiff_t>(hy >> 1) * referenceStep + (hx >> 1);
  if (!average) {
    PredictHalfSample(source, referenceStep, hx & 1, hy & 1, width, height, destination, destinationStep);
    return;
  }
#if defined(__SSE2__)
  // The second direction's prediction whole, then averaged into the first
  // (rounding up, as the byte average does) sixteen or eight samples a line.
  if ((width == 16 || width == 8) && height <= 16) {
    // Large enough for the biggest block the condition above admits, with a fixed line step of 16.
    std::uint8_t second[16 * 16];
    PredictHalfSample(source, referenceStep, hx & 1, hy & 1, width, height, second, 16);
    for (int row = 0; row < height; ++row) {
      std::uint8_t* out = destination + static_cast<std::ptrdiff_t>(row) * destinationStep;
      const __m128i* in = reinterpret_cast<const __m128i*>(second + 16 * row);
      if (width == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out)), _mm_loadu_si128(in)));
      } else {
        // Loads and stores eight bytes only, since the next eight belong to the neighbouring
        // block.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                         _mm_avg_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out)), _mm_loadl_epi64(in)));
      }
    }
    return;
  }
#endif
  // Reached for other block sizes or without SSE2. One line is predicted at a time, so a buffer of
  // 16 samples, the widest block, is enough; a vertical half step still finds the line below
  // through referenceStep.
  std::uint8_t line[16];
  for (int row = 0; row < height; ++row) {
    PredictHalfSample(source + static_cast<std::ptrdiff_t>(row) * referenceStep, referenceStep, hx & 1, hy & 1, width,
                      1, line, 16);
    std::uint8_t* out = destination + static_cast<std::ptrdiff_t>(row) * destinationStep;
    for (int k = 0; k < width; ++k) {
      // Halves round up, which the decoder does as well: 10 and 13 give 24 >> 1 = 12.
      out[k] = static_cast<std::uint8_t>((out[k] + line[k] + 1) >> 1);
    }
  }
}

// Predicts one macroblock from one direction (s is 0 for forward, 1 for backward) into
// m_prediction. The picture structure and then motionType choose the layout; the last branch of
// either half is dual prime. In field pictures bx, by count lines of the field, not of the frame.
void CMpegEncoderCore::PredictDirection(std::uint8_t* const ref[3], std::uint8_t* const cur[3], int bx, int by,
                                        const MacroblockInfo& mb, int s, bool average, bool secondField) {
  const int W = codedWidth;
  const int CW = chromaWidth;
  std::uint8_t* const pred[3] = {m_prediction.P(0), m_prediction.P(1), m_prediction.P(2)};
  // Chroma vectors: halved towards zero (4:2:0).
  const auto cv = [](int v) { return v / 2; };
  if (picture_structure == 3) {
    if (mb.motionType == kMotionFrame) {
      const int vx = mb.MV[0][s][0], vy = mb.MV[0][s][1];
      PredictComponent(ref[0], W, At(pred[0], W, bx, by), W, 16, 16, bx, by, vx, vy, average);
      // Chroma planes have half the size both ways, so position and vector are halved. Division
      // drops the fraction towards zero: -3 becomes -1, where a shift would give -2.
      for (int c = 1; c < 3; ++c) {
        PredictComponent(ref[c], CW, At(pred[c], CW, bx / 2, by / 2), CW, 8, 8, bx / 2, by / 2, cv(vx), cv(vy),
                         average);
      }
    } else if (mb.motionType == kMotionField) {
      // r is the field being predicted and sel the reference field it comes from. Starting one
      // line lower and doubling the line step walks through a single field, hence 8 luma and 4
      // chroma lines for each.
      for (int r = 0; r < 2; ++r) {
        const int sel = mb.motionVerticalFieldSelect[r][s];
        // The vertical component is kept in frame units and halved to field lines: 6 becomes 3.
        // The start line is by / 2 for the same reason.
        const int vx = mb.MV[r][s][0], vy = mb.MV[r][s][1] >> 1;
        PredictComponent(ref[0] + sel * W, 2 * W, At(pred[0], W, bx, by + r), 2 * W, 16, 8, bx, by / 2, vx, vy,
                         average);
        for (int c = 1; c < 3; ++c) {
          PredictComponent(ref[c] + sel * CW, 2 * CW, At(pred[c], CW, bx / 2, by / 2 + r), 2 * CW, 8, 4, bx / 2,
                           by / 4, cv(vx), cv(vy), average);
        }
      }
    } else {
      // Dual prime sends one vector, used for the field of the same parity; the vectors to the
      // opposite parity are derived from it and corrected by the small dualPrimeDelta.
      const int mv[2] = {mb.MV[0][s][0], mb.MV[0][s][1] >> 1};
      int derived[2][2];
      DualPrimeVectors(mv, derived);
      for (int p = 0; p < 2; ++p) {
        const int ox = derived[p][0] + mb.dualPrimeDelta[0];
        const int oy = derived[p][1] + mb.dualPrimeDelta[1];
        // The same-parity prediction overwrites, the opposite-parity one averages into it.
        // Swapping the two flags or calls would average with samples left from an earlier
        // macroblock.
        PredictComponent(ref[0] + p * W, 2 * W, At(pred[0], W, bx, by + p), 2 * W, 16, 8, bx, by / 2, mv[0], mv[1],
                         false);
        PredictComponent(ref[0] + (1 - p) * W, 2 * W, At(pred[0], W, bx, by + p), 2 * W, 16, 8, bx, by / 2, ox, oy,
                         true);
        for (int c = 1; c < 3; ++c) {
          PredictComponent(ref[c] + p * CW, 2 * CW, At(pred[c], CW, bx / 2, by / 2 + p), 2 * CW, 8, 4, bx / 2,
                           by / 4, cv(mv[0]), cv(mv[1]), false);
          PredictComponent(ref[c] + (1 - p) * CW, 2 * CW, At(pred[c], CW, bx / 2, by / 2 + p), 2 * CW, 8, 4,
                           bx / 2, by / 4, cv(ox), cv(oy), true);
        }
      }
    }
    return;
  }
  // Field pictures.
  const int parity = picture_structure == 2 ? 1 : 0;
  const auto field = [&](int c, int sel) -> const std::uint8_t* {
    const int step = c == 0 ? W : CW;
    // The second field of a P picture may refer to the first field of its own frame, which lies in
    // the picture being reconstructed. That first field must therefore be reconstructed before the
    // second is predicted. The field of the same parity, and both fields for B pictures, come from
    // the reference frame.
    if (picture_coding_type == 2 && secondField && sel != parity) {
      return cur[c] + sel * step;
    }
    return ref[c] + sel * step;
  };
  // lineOffset and lines are in field luma lines. The destination starts on the line of this
  // picture's parity and advances two frame lines at a time, so the two fields share the
  // prediction frame without touching each other.
  const auto predict = [&](int sel, int vx, int vy, int lineOffset, int lines, bool avg) {
    PredictComponent(field(0, sel), 2 * W, At(pred[0] + parity * W, 2 * W, bx, by + lineOffset), 2 * W, 16, lines,
                     bx, by + lineOffset, vx, vy, avg);
    for (int c = 1; c < 3; ++c) {
      PredictComponent(field(c, sel), 2 * CW, At(pred[c] + parity * CW, 2 * CW, bx / 2, (by + lineOffset) / 2),
                       2 * CW, 8, lines / 2, bx / 2, (by + lineOffset) / 2, cv(vx), cv(vy), avg);
    }
  };
  if (mb.motionType == kMotionField) {
    predict(mb.motionVerticalFieldSelect[0][s], mb.MV[0][s][0], mb.MV[0][s][1], 0, 16, average);
  } else if (mb.motionType == kMotion16x8) {
    // The upper and the lower eight lines have a vector and a field choice of their own.
    for (int h = 0; h < 2; ++h) {
      predict(mb.motionVerticalFieldSelect[h][s], mb.MV[h][s][0], mb.MV[h][s][1], 8 * h, 8, average);
    }
  } else {
    const int mv[2] = {mb.MV[0][s][0], mb.MV[0][s][1]};
    int derived[2][2];
    DualPrimeVectors(mv, derived);
    predict(parity, mv[0], mv[1], 0, 16, false);
    // A field macroblock has a single opposite parity, so derived[0] is the one vector needed,
    // where a frame macroblock uses both.
    predict(1 - parity, derived[0][0] + mb.dualPrimeDelta[0], derived[0][1] + mb.dualPrimeDelta[1], 0, 16, true);
  }
}

void CMpegEncoderCore::PredictMacroblock(std::uint8_t* const fwd[3], std::uint8_t* const bwd[3],
                                         std::uint8_t* const cur[3], int bx, int by, MacroblockInfo& mb,
                                         bool secondField) {
  if (mb.mbType & kMbTypeIntra) {
    // Intra macroblocks are coded from the source itself, so their area of m_prediction keeps old
    // samples and must not be read.
    return;
  }
  // A P macroblock without the forward flag is still predicted forward, with the vector in its
  // record; no P macroblock outside intra goes without a prediction.
  const bool forward = (mb.mbType & kMbTypeForward) != 0 || picture_coding_type == 2;
  const bool backward = (mb.mbType & kMbTypeBackward) != 0;
  if (forward) {
    PredictDirection(fwd, cur, bx, by, mb, 0, false, secondField);
  }
  if (backward) {
    // Passing `forward` as the average flag makes a macroblock with both directions the mean of
    // the two, and lets a purely backward one overwrite. The forward call has to come first for
    // this.
    PredictDirection(bwd, cur, bx, by, mb, 1, forward, secondField);
  }
}

void CMpegEncoderCore::PredictPicture(bool secondField) {
  const bool field = picture_structure != 3;
  const int rows = field ? mbRows / 2 : mbRows;
  // Rows may run at the same time because a macroblock writes its own area of m_prediction and
  // nothing else there. A field picture has half the rows, and mbBase selects its part of the
  // macroblock records.
  RunRows(rows, [&](int r) {
    for (int c = 0; c < mbColumns; ++c) {
      MacroblockInfo& mb = macroblocks[static_cast<std::size_t>(mbBase + r * mbColumns + c)];
      PredictMacroblock(m_refRec[0], m_refRec[1], m_curRec, 16 * c, 16 * r, mb, secondField);
    }
  });
}

// Needs the finished prediction, so it runs after PredictPicture, and before TransformPicture,
// which lays out its blocks by dctType. The weighting is updated once here, before row threads
// start.
void CMpegEncoderCore::ChooseDctTypes() {
  UpdateCoefficientWeighting();
  const bool field = picture_structure != 3;
  const int rows = field ? mbRows / 2 : mbRows;
  const int W = codedWidth;
  // Kept below 100 because at 100 the right side of the comparison would be 0 and field DCT could
  // never win; a negative margin would favour it.
  const int margin = std::clamp(m_settings.fieldMarginPercent, 0, 99);
  RunRows(rows, [&](int r) {
    for (int c = 0; c < mbColumns; ++c) {
      MacroblockInfo& mb = macroblocks[static_cast<std::size_t>(mbBase + r * mbColumns + c)];
      // There is no choice to make when the picture is limited to frame DCT, when a field picture
      // has the lines of one field only, or for a still macroblock; the type is still set, since
      // the record may hold an old value.
      if (frame_pred_frame_dct || field || mb.sameSource != 0) {
        mb.dctType = 0;
        continue;
      }
      const bool intra = (mb.mbType & kMbTypeIntra) != 0;
      const std::uint8_t* cur = m_curSrc[0] + static_cast<std::ptrdiff_t>(16 * r) * W + 16 * c;
      const std::uint8_t* pred = m_prediction.P(0) + static_cast<std::ptrdiff_t>(16 * r) * W + 16 * c;
      mb.dctType = PrefersFieldDct(cur, intra ? nullptr : pred, W, margin) ? 1 : 0;
    }
  });
}

void CMpegEncoderCore::BlockOrigin(int block, int x, int y, int dctType, int plane, std::int64_t* offset,
                                   int* lineStep) const {
  const bool field = picture_structure != 3;
  const int parity = picture_structure == 2 ? 1 : 0;
  if (plane == 0) {
    const int W = codedWidth;
    const int column = x + 8 * (block & 1);
    if (!field && dctType == 1) {
      *offset = static_cast<std::int64_t>(y + (block >> 1)) * W + column;
      *lineStep = 2 * W;
    } else {
      const int lx = field ? 2 * W : W;
      *offset = (field ? parity * W : 0) + static_cast<std::int64_t>(y + 8 * (block >> 1)) * lx + column;
      *lineStep = lx;
    }
    return;
  }
  // dctType does not matter for chroma: in 4:2:0 each component has a single 8x8 block, which has
  // no second block to separate the fields into.
  const int CW = chromaWidth;
  const int lx = field ? 2 * CW : CW;
  *offset = (field ? parity * CW : 0) + static_cast<std::int64_t>(y / 2) * lx + x / 2;
  *lineStep = lx;
}

// Subtracting 128 centres the samples on zero, -128..127, before the forward DCT; StoreIntraBlock
// adds it back after the inverse.
void CMpegEncoderCore::LoadIntraBlock(const std::uint8_t* source, int lineStep, std::int16_t* block) const {
#if defined(__SSE2__)
  for (int i = 0; i < 8; ++i) {
    const __m128i line = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + static_cast<std::ptrdiff_t>(i) * lineStep)),
        _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), _mm_sub_epi16(line, _mm_set1_epi16(128)));
  }
  return;
#endif
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      block[i * 8 + j] = static_cast<std::int16_t>(source[j] - 128);
    }
    source += lineStep;
  }
}

void CMpegEncoderCore::StoreIntraBlock(std::uint8_t* destination, int lineStep, const std::int16_t* block) const {
#if defined(__SSE2__)
  // The saturating add and pack clamp to 0..255 as the loop below does.
  for (int i = 0; i < 8; ++i) {
    const __m128i v =
        _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i)), _mm_set1_epi16(128));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + static_cast<std::ptrdiff_t>(i) * lineStep),
                     _mm_packus_epi16(v, v));
  }
  return;
#endif
  // The sum is formed in int and then clamped, as the inverse DCT can overshoot the sample range:
  // 140 + 128 = 268 is stored as 255.
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      destination[j] = static_cast<std::uint8_t>(std::clamp(block[i * 8 + j] + 128, 0, 255));
    }
    destination += lineStep;
  }
}

namespace {

// Gathers the 64 coefficients as sixteen words of four. The copy through memcpy avoids any demand
// on alignment and breaks no aliasing rule.
bool AllZero(const std::int16_t* block) {
  std::uint64_t any = 0;
  for (int i = 0; i < 64; i += 4) {
    std::uint64_t four;
    std::memcpy(&four, block + i, sizeof four);
    any |= four;
  }
  return any == 0;
}

// One line step serves both sides because the prediction and reconstruction planes share their
// layout.
void CopyBlock8(const std::uint8_t* source, std::uint8_t* destination, int lineStep) {
  for (int line = 0; line < 8; ++line) {
    std::memcpy(destination, source, 8);
    source += lineStep;
    destination += lineStep;
  }
}

}  // namespace

void CMpegEncoderCore::WeightCoefficients(std::int16_t* block) const {
  for (int i = 0; i < 64; ++i) {
    // The product is formed in int and shifted back, so a weight of 1 << weightingShift changes
    // nothing. The shift rounds negative products down, not towards zero: -5 >> 1 is -3.
    block[i] = static_cast<std::int16_t>((block[i] * weights[static_cast<std::size_t>(i)]) >> weightingShift);
  }
}

void CMpegEncoderCore::MaybeWeightCoefficients(std::int16_t* block) const {
  if (picture_coding_type != 1 && (bufferLow || weightingStrength != 0)) {
    WeightCoefficients(block);
  }
}

// Fills 64 coefficients per block, in block order, from the source for intra macroblocks and from
// source minus prediction otherwise. The prediction and dctType must be final by now.
void CMpegEncoderCore::TransformMacroblock(int x, int y, const MacroblockInfo& record,
                                           std::int16_t* coefficients) {
  const bool intra = (record.mbType & kMbTypeIntra) != 0;
  const SEncoderKernels& k = *m_kernels;
  for (int b = 0; b < blockCount; ++b) {
    const int plane = b < 4 ? 0 : (b == 4 ? 1 : 2);
    std::int64_t offset;
    int step;
    BlockOrigin(b, x, y, record.dctType, plane, &offset, &step);
    std::int16_t* work = coefficients + 64 * b;
    if (intra) {
      LoadIntraBlock(m_curSrc[plane] + offset, step, work);
    } else {
      CallKernel(kSlotSubtractPrediction, k.subtractPrediction, m_prediction.P(plane) + offset,
                 m_curSrc[plane] + offset, step, work);
      // An exact prediction (a still area) has no coefficients to find.
      if (AllZero(work)) continue;
    }
    CallKernel(kSlotForwardDct, k.forwardDct, work);
    // With a fixed quantiser (rateControl 0) the coefficients stay as the DCT gave them.
    if (m_settings.rateControl) {
      MaybeWeightCoefficients(work);
    }
  }
}

// Turns coefficients into levels and returns the coded block pattern. The coefficients are not
// modified, so the same macroblock can be quantised again with another quantiser without a new
// transform.
int CMpegEncoderCore::QuantiseMacroblock(MacroblockInfo& record, const std::int16_t* coefficients,
                                         std::int16_t* levels) const {
  const bool intra = (record.mbType & kMbTypeIntra) != 0;
  // The largest level an escape code can carry in either version; a larger one would be refused
  // when the block is written.
  const int limit = mpegVersion < 2 ? 255 : 2047;
  const SEncoderKernels& k = *m_kernels;
  // Collects one bit per block, the first block ending up highest. With six blocks of which 0 and
  // 4 have levels, it becomes 100010, which is 34.
  int pattern = 0;
  for (int b = 0; b < blockCount; ++b) {
    const std::int16_t* work = coefficients + 64 * b;
    std::int16_t* block = levels + 64 * b;
    if (intra) {
      CallKernel(kSlotQuantiseIntra, k.quantiseIntra, work, block, intra_dc_precision, m_intraMatrix.data(),
                 record.quantiser, limit);
      // Intra blocks count as coded even if all their AC levels are zero, since the DC is sent
      // regardless; six blocks give 63.
      pattern = (pattern << 1) | 1;
    } else if (AllZero(work)) {
      // No coefficients (an exact prediction): no levels.
      std::memset(block, 0, 64 * sizeof *block);
      pattern <<= 1;
    } else {
      int nonZero = 0;
      // nonZero is merged into the pattern as a single bit, so the kernel has to report 0 or 1 and
      // not a count.
      CallKernel(kSlotQuantiseInter, k.quantiseInter, work, block, m_nonIntraMatrix.data(), record.quantiser,
                 &nonZero, limit);
      pattern = (pattern << 1) | nonZero;
    }
  }
  // Intra macroblocks have no pattern flag because all their blocks are sent.
  if (!intra && pattern != 0) {
    record.mbType |= kMbTypePattern;
  }
  record.codedBlockPattern = pattern;
  return pattern;
}


// Rebuilds the macroblock from its levels into m_curRec, from which later pictures predict.
// Quantiser, dctType and matrices must be those that go into the stream; any difference would
// spread from picture to picture in the decoder.
void CMpegEncoderCore::ReconstructMacroblock(int x, int y, const MacroblockInfo& record,
                                             const std::int16_t* levels) {
  const bool intra = (record.mbType & kMbTypeIntra) != 0;
  const SEncoderKernels& k = *m_kernels;
  alignas(16) std::int16_t work[64];
  // Every block, coded or not.
  for (int b = 0; b < blockCount; ++b) {
    const int plane = b < 4 ? 0 : (b == 4 ? 1 : 2);
    std::int64_t offset;
    int step;
    BlockOrigin(b, x, y, record.dctType, plane, &offset, &step);
    const std::int16_t* block = levels + 64 * b;
    if (intra) {
      // The two standards differ in how they avoid inverse DCT mismatch: MPEG-1 makes each
      // coefficient odd, MPEG-2 adjusts the parity of the block's sum. The dequantiser therefore
      // follows the version, here and for inter blocks below.
      if (mpegVersion < 2) {
        CallKernel(kSlotDequantiseIntraMpeg1, k.dequantiseIntraMpeg1, block, work, intra_dc_precision,
                   m_intraMatrix.data(), record.quantiser);
      } else {
        CallKernel(kSlotDequantiseIntra, k.dequantiseIntra, block, work, intra_dc_precision, m_intraMatrix.data(),
                   record.quantiser);
      }
      CallKernel(kSlotInverseDct, k.inverseDct, work);
      StoreIntraBlock(m_curRec[plane] + offset, step, work);
    } else if (AllZero(block)) {
      // A block without levels is not coded: the decoder takes the
      // prediction as it is, with no transform (and no mismatch control).
      CopyBlock8(m_prediction.P(plane) + offset, m_curRec[plane] + offset, step);
    } else {
      if (mpegVersion < 2) {
        DequantiseInterMpeg1(block, work, m_nonIntraMatrix.data(), record.quantiser);
      } else {
        CallKernel(kSlotDequantiseInter, k.dequantiseInter, block, work, m_nonIntraMatrix.data(), record.quantiser);
      }
      // Works in place: the dequantised coefficients in `work` become the sample differences that
      // are added to the prediction.
      CallKernel(kSlotInverseDct, k.inverseDct, work);
      CallKernel(kSlotAddPrediction, k.addPrediction, m_prediction.P(plane) + offset, m_curRec[plane] + offset, step,
                 work);
    }
  }
}

void CMpegEncoderCore::TransformPicture() {
  const bool field = picture_structure != 3;
  const int rows = field ? mbRows / 2 : mbRows;
  RunRows(rows, [&](int r) {
    for (int c = 0; c < mbColumns; ++c) {
      // k counts within the current picture and indexes m_coefficients, while the records also
      // need mbBase, which moves to the second field's part. ReconstructPicture splits the indices
      // the same way.
      const int k = r * mbColumns + c;
      // A still macroblock is transformed only if it is not copied (CodePicture).
      if (macroblocks[static_cast<std::size_t>(mbBase + k)].sameSource != 0) continue;
      TransformMacroblock(16 * c, 16 * r, macroblocks[static_cast<std::size_t>(mbBase + k)],
                          m_coefficients.data() + static_cast<std::size_t>(k) * 64 * blockCount);
    }
  });
}

// Handles the first codedMacroblocks macroblocks in raster order. It has to finish before a
// picture that refers to this one is predicted, the second field of the same frame included.
void CMpegEncoderCore::ReconstructPicture(int codedMacroblocks) {
  // No picture predicts from a B picture, so its reconstruction is made
  // only for an observer that looks at it: the stream is the same without.
  if (picture_coding_type == 3 && !m_settings.reconstructionObserver) return;
  const bool field = picture_structure != 3;
  const int rows = field ? mbRows / 2 : mbRows;
  RunRows(rows, [&](int r) {
    for (int c = 0; c < mbColumns; ++c) {
      const int k = r * mbColumns + c;
      // Leaves the current row only; other rows check for themselves, as they may run on other
      // threads. With 11 columns and 25 coded macroblocks, rows 0 and 1 are complete and row 2
      // stops after three.
      if (k >= codedMacroblocks) return;
      ReconstructMacroblock(16 * c, 16 * r, macroblocks[static_cast<std::size_t>(mbBase + k)],
                            m_levels.data() + static_cast<std::size_t>(k) * 64 * blockCount);
    }
  });
}

int CMpegEncoderCore::RowThreads(int rows) const {
  int threads = m_settings.threads;
  if (threads <= 0) {
    // hardware_concurrency may return 0 when the count is unknown, which must still mean one
    // thread.
    threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  // More threads than rows would have nothing to do: a setting of 16 with 9 rows gives at most 9.
  // The inner max keeps the clamp's bounds in order when there are no rows.
  return std::clamp(std::min(threads, kMaxEncoderThreads), 1, std::max(rows, 1));
}

// Calls row(r) once for every row, on this thread or spread over the workers. Rows can run in any
// order and at the same time, so a row function must not use another row's results of the same
// pass.
void CMpegEncoderCore::RunRows(int rows, const std::function<void(int)>& row) {
  const int threads = RowThreads(rows);
  if (threads <= 1) {
    for (int r = 0; r < rows; ++r) {
      row(r);
    }
    return;
  }
  // The workers are kept between calls, as starting threads for every pass would cost time. A
  // changed count, for example when field pictures have fewer rows than threads, replaces them;
  // the reset comes first so that the old set is gone before the new one is created.
  if (!m_rowWorkers || m_rowWorkers->Threads() != threads) {
    m_rowWorkers.reset();
    m_rowWorkers = std::make_unique<CRowWorkers>(threads);
  }
  // Callers use the results as soon as this returns, and their row functions refer to local
  // variables, so the call has to last until every row is done.
  m_rowWorkers->Run(rows, row);
}
