#pragma once
// Motion-compensated prediction and the adding or storing of inverse
// transformed blocks, with routine tables by CPU level. Level 0 defines the
// results; the SSE2 kernels of level 1 give the same results (exact
// rounding of ISO/IEC 13818-2 7.6 for every block width), level 2 uses the
// plain kernels.

#include <array>
#include <cstddef>
#include <cstdint>

#include "imaging/core/cpu_info.h"

// Prediction modes of a kernel call.
constexpr int kPredictHalfX = 1;   // horizontal half sample
constexpr int kPredictHalfY = 2;   // vertical half sample
constexpr int kPredictAverage = 4; // average into the destination

// Predicts h lines of w samples: source sample a, its right neighbour b, and
// c, d the two samples `down` bytes further on; p is a, (a+b+1)>>1,
// (a+c+1)>>1 or (a+b+c+d+2)>>2 by the half flags; the destination becomes p,
// or (destination + p + 1) >> 1 with kPredictAverage. Both pointers advance
// by stride per line.
using PredictRoutine = void (*)(std::uint8_t* destination, const std::uint8_t* source, int stride, int down,
                                int w, int h, int mode);
void PredictComponent(std::uint8_t* destination, const std::uint8_t* source, int stride, int down, int w, int h,
                      int mode);
#if defined(__SSE2__)
void PredictComponentSse2(std::uint8_t* destination, const std::uint8_t* source, int stride, int down, int w,
                          int h, int mode);
#endif
extern const std::array<PredictRoutine, kCpuLevelCount> kPredictRoutines;

// The prediction of a whole 16x16 macroblock with one vector, as three
// PredictComponent calls: luma 16 x 16 from source[0] into destination[0]
// with lines `stride` apart and mode lumaMode, and both chroma blocks 8 x 8
// (planes 1 and 2) with lines chromaStride apart and mode chromaMode; the
// kPredictAverage flag is the same in both modes. Source and destination
// lines are equally far apart, as in the frame prediction of a frame
// picture.
using PredictMacroblockRoutine = void (*)(std::uint8_t* const destination[3], const std::uint8_t* const source[3],
                                          int stride, int chromaStride, int lumaMode, int chromaMode);
void PredictMacroblock(std::uint8_t* const destination[3], const std::uint8_t* const source[3], int stride,
                       int chromaStride, int lumaMode, int chromaMode);
#if defined(__SSE2__)
// Each source line loaded once (the line below of a vertical half sample is
// the next line's own), and Cb and Cr lines side by side in one register.
void PredictMacroblockSse2(std::uint8_t* const destination[3], const std::uint8_t* const source[3], int stride,
                           int chromaStride, int lumaMode, int chromaMode);
#endif
#if defined(CORVALA_MPEG_AVX2)
// The samples of PredictMacroblockSse2 two lines at a time, for processors
// with AVX2 (HaveAvx2).
void PredictMacroblockAvx2(std::uint8_t* const destination[3], const std::uint8_t* const source[3], int stride,
                           int chromaStride, int lumaMode, int chromaMode);
#endif
extern const std::array<PredictMacroblockRoutine, kCpuLevelCount> kPredictMacroblockRoutines;

// The bidirectional prediction of a whole 16x16 macroblock: the result of
// PredictMacroblock from forward (modes forwardLuma, forwardChroma) followed
// by PredictMacroblock from backward averaged into it (the backward modes
// with kPredictAverage); the modes' own kPredictAverage flags are ignored.
using PredictBidirectionalRoutine = void (*)(std::uint8_t* const destination[3], const std::uint8_t* const forward[3],
                                             const std::uint8_t* const backward[3], int stride, int chromaStride,
                                             int forwardLuma, int forwardChroma, int backwardLuma,
                                             int backwardChroma);
void PredictMacroblockBidirectional(std::uint8_t* const destination[3], const std::uint8_t* const forward[3],
                                    const std::uint8_t* const backward[3], int stride, int chromaStride,
                                    int forwardLuma, int forwardChroma, int backwardLuma, int backwardChroma);
#if defined(__SSE2__)
// Both predictions of each line made in registers and averaged there: the
// destination is written once and not read.
void PredictMacroblockBidirectionalSse2(std::uint8_t* const destination[3], const std::uint8_t* const forward[3],
                                        const std::uint8_t* const backward[3], int stride, int chromaStride,
                                        int forwardLuma, int forwardChroma, int backwardLuma, int backwardChroma);
#endif
#if defined(CORVALA_MPEG_AVX2)
// The samples of PredictMacroblockBidirectionalSse2 two lines at a time, for
// processors with AVX2 (HaveAvx2).
void PredictMacroblockBidirectionalAvx2(std::uint8_t* const destination[3], const std::uint8_t* const forward[3],
                                        const std::uint8_t* const backward[3], int stride, int chromaStride,
                                        int forwardLuma, int forwardChroma, int backwardLuma, int backwardChroma);
#endif
extern const std::array<PredictBidirectionalRoutine, kCpuLevelCount> kPredictBidirectionalRoutines;

// Adds an n x n block of differences to the samples (non-intra) or stores
// the values plus 128 (intra), each result limited to 0..255. The block
// holds n * n values row by row.
using AddBlockRoutine = void (*)(std::uint8_t* destination, int stride, const std::int16_t* block, int n,
                                 bool intra);
void AddBlock(std::uint8_t* destination, int stride, const std::int16_t* block, int n, bool intra);
#if defined(__SSE2__)
void AddBlockSse2(std::uint8_t* destination, int stride, const std::int16_t* block, int n, bool intra);
#endif
extern const std::array<AddBlockRoutine, kCpuLevelCount> kAddBlockRoutines;

// Adds one value to an n x n block of samples (non-intra) or stores the
// value plus 128 (intra), limited to 0..255: the result of AddBlock for a
// block whose values are all `value` (the inverse transform of a block with
// only a DC coefficient).
using AddDcRoutine = void (*)(std::uint8_t* destination, int stride, int value, int n, bool intra);
void AddDc(std::uint8_t* destination, int stride, int value, int n, bool intra);
#if defined(__SSE2__)
void AddDcSse2(std::uint8_t* destination, int stride, int value, int n, bool intra);
#endif
extern const std::array<AddDcRoutine, kCpuLevelCount> kAddDcRoutines;

// Sets count blocks of 64 coefficients to 0.
using ClearBlocksRoutine = void (*)(std::int16_t* blocks, int count);
void ClearBlocks(std::int16_t* blocks, int count);
extern const std::array<ClearBlocksRoutine, kCpuLevelCount> kClearBlocksRoutines;

// One plane of a frame store as the prediction sees it: the base of the
// frame (both fields) with its line length and line count.
struct SPredictionPlane {
  std::uint8_t* base;
  int width;   // line length in bytes
  int height;  // lines from base
};

// One prediction of a w x h block at (x, y) from a reference plane into a
// destination plane (ISO/IEC 13818-2 7.6.4): lx is the distance from a
// sample to the one below it in the reference, lx2 the distance from one
// predicted line to the next; a set field flag offsets its plane by
// lx2 / 2; (dx, dy) in half samples. The source block is kept inside the
// reference plane: a vector that points outside is limited to the nearest
// position inside (conforming streams never need it), so no read or write
// leaves the planes.
// Where PredictPlane reads and writes, as offsets from the planes' bases,
// and the kernel mode; false when nothing is predicted. Planes of one size
// (Cb and Cr) share one placement.
struct SPredictionPlace {
  std::ptrdiff_t source = 0;
  std::ptrdiff_t destination = 0;
  int mode = 0;
};
bool PlacePrediction(const SPredictionPlane& reference, int sourceField, const SPredictionPlane& destination,
                     int destinationField, int lx, int lx2, int w, int h, int x, int y, int dx, int dy,
                     bool average, SPredictionPlace* place);
void PredictPlane(PredictRoutine kernel, const SPredictionPlane& reference, int sourceField,
                  const SPredictionPlane& destination, int destinationField, int lx, int lx2, int w, int h, int x,
                  int y, int dx, int dy, bool average);
