#pragma once
// The per-sample operations of the video encoder, reached through one
// routine table indexed by operation slot and CPU level. The portable member
// of each slot defines the result. The SSE2 column (level 1) searches the
// same block positions as the portable spiral in its own order, with ties
// going to the position nearer the centre, so its motion vectors can differ
// from the portable ones only between positions of equal distance; all its
// other members, and every member of the other columns, give exactly the
// portable results. When kernel timing is switched on (for profiling), the
// dispatcher adds the time spent in each slot to a process-wide timer; off,
// as it starts, it reads no clock.
//
// Blocks are 64 signed 16-bit coefficients or samples in raster order.
// Sample pointers address 8-bit planes with a line step in bytes. Half-
// sample predictions: horizontal or vertical half (a + b + 1) >> 1, both
// (a + b + c + d + 2) >> 2.

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "imaging/core/cpu_info.h"

// Operation slots.
enum EEncoderKernelSlot : int {
  kSlotForwardDct = 0,
  kSlotSubtractPrediction = 1,
  kSlotInverseDct = 2,
  kSlotAddPrediction = 3,
  kSlotDequantiseInter = 5,
  kSlotFullSearch = 6,
  kSlotPredictiveSearch = 7,
  kSlotBlockSquaredError = 11,
  kSlotBiBlockSad = 12,
  kSlotBiBlockSquaredError = 13,
  kSlotMacroblockVariance = 15,
  kSlotQuantiseIntra = 16,
  kSlotDequantiseIntra = 17,
  kSlotDequantiseIntraMpeg1 = 18,
  kSlotQuantiseInter = 19,
  kEncoderKernelSlotCount = 20,
};

using ForwardDctRoutine = void (*)(std::int16_t* block);
using InverseDctRoutine = void (*)(std::int16_t* block);
using SubtractPredictionRoutine = void (*)(const std::uint8_t* prediction, const std::uint8_t* current, int lineStep,
                                           std::int16_t* block);
using AddPredictionRoutine = void (*)(const std::uint8_t* prediction, std::uint8_t* destination, int lineStep,
                                      const std::int16_t* block);
// MPEG-2 form: (2x + sign(x)) * w * m / 32, saturated, mismatch control.
using DequantiseInterRoutine = void (*)(const std::int16_t* source, std::int16_t* destination,
                                        const std::uint8_t* matrix, int quantiser);
// Full-sample spiral search on the source plane, then half-sample refinement
// on the reconstruction. x, y: block position in full samples; the result is
// the best distance and the absolute half-sample position. seedX, seedY: a
// likely full-sample position (x, y for none), which a search may measure
// first to bound its sums; the results never depend on it.
using FullSearchRoutine = int (*)(const std::uint8_t* sourceRef, const std::uint8_t* reconRef,
                                  const std::uint8_t* block, int lineStep, int x, int y, int rangeX, int rangeY,
                                  int blockHeight, int planeWidth, int planeHeight, int seedX, int seedY, int* outX,
                                  int* outY);
// Predictive full-sample search on the source plane: the candidate
// displacements (candidateCount pairs dx, dy in full samples, moved into the
// window), then a small diamond walk from the best of them. Returns the
// distance and the absolute full-sample position; the caller refines it.
using PredictiveSearchRoutine = int (*)(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep,
                                        int x, int y, int rangeX, int rangeY, int blockHeight, int planeWidth,
                                        int planeHeight, const int* candidates, int candidateCount, int* outX,
                                        int* outY);
// ref points at the full-sample position of the prediction; 16 samples wide.
using BlockSquaredErrorRoutine = int (*)(const std::uint8_t* reference, const std::uint8_t* block, int lineStep,
                                         int halfX, int halfY, int lines);
using BiBlockDistanceRoutine = int (*)(const std::uint8_t* reference1, const std::uint8_t* reference2,
                                       const std::uint8_t* block, int lineStep, int halfX1, int halfY1, int halfX2,
                                       int halfY2, int lines);
using MacroblockVarianceRoutine = int (*)(const std::uint8_t* block, int lineStep);
// limit: 255 under MPEG-1 rules, 2047 under MPEG-2.
using QuantiseIntraRoutine = int (*)(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                                     const std::uint8_t* matrix, int quantiser, int limit);
using DequantiseIntraRoutine = void (*)(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                                        const std::uint8_t* matrix, int quantiser);
using QuantiseInterRoutine = int (*)(const std::int16_t* source, std::int16_t* destination,
                                     const std::uint8_t* matrix, int quantiser, int* nonZero, int limit);

// One column of the table.
struct SEncoderKernels {
  ForwardDctRoutine forwardDct;
  SubtractPredictionRoutine subtractPrediction;
  InverseDctRoutine inverseDct;
  AddPredictionRoutine addPrediction;
  DequantiseInterRoutine dequantiseInter;
  FullSearchRoutine fullSearch;
  BlockSquaredErrorRoutine blockSquaredError;
  BiBlockDistanceRoutine biBlockSad;
  BiBlockDistanceRoutine biBlockSquaredError;
  MacroblockVarianceRoutine macroblockVariance;
  QuantiseIntraRoutine quantiseIntra;
  DequantiseIntraRoutine dequantiseIntra;
  DequantiseIntraRoutine dequantiseIntraMpeg1;
  QuantiseInterRoutine quantiseInter;
  PredictiveSearchRoutine predictiveSearch;
};

extern const std::array<SEncoderKernels, kCpuLevelCount> kEncoderKernelTable;

// Milliseconds spent in each slot, process-wide, while kernel timing is on.
extern std::array<std::atomic<int>, kEncoderKernelSlotCount> g_encoderKernelTimers;

// Kernel timing switch, process-wide, off at start: two clock reads around
// every kernel call cost a few per cent of the encoding time, so they are
// made only when a profiling run asks for the per-slot times.
extern std::atomic<bool> g_encoderKernelTiming;
inline void SetEncoderKernelTiming(bool on) { g_encoderKernelTiming.store(on, std::memory_order_relaxed); }

// A coarse millisecond clock, cheap enough to read around every kernel call.
std::int64_t KernelTickMs();

// Adds the time since start to the slot's timer.
// The clock is coarse, so most calls see no time pass and leave the shared
// timer untouched (threads of the motion search do not contend for it).
inline void AddKernelTime(int slot, std::int64_t start) {
  const std::int64_t elapsed = KernelTickMs() - start;
  if (elapsed != 0) {
    g_encoderKernelTimers[static_cast<std::size_t>(slot)].fetch_add(static_cast<int>(elapsed),
                                                                    std::memory_order_relaxed);
  }
}

// Runs routine with the arguments, timing it into the slot's timer when
// kernel timing is on; returns the routine's result (0 for a void routine).
template <class Routine, class... Args>
auto CallKernel(int slot, Routine routine, Args... args) {
  if constexpr (std::is_void_v<decltype(routine(args...))>) {
    if (!g_encoderKernelTiming.load(std::memory_order_relaxed)) {
      routine(args...);
      return 0;
    }
    const std::int64_t start = KernelTickMs();
    routine(args...);
    AddKernelTime(slot, start);
    return 0;
  } else {
    if (!g_encoderKernelTiming.load(std::memory_order_relaxed)) {
      return routine(args...);
    }
    const std::int64_t start = KernelTickMs();
    const auto result = routine(args...);
    AddKernelTime(slot, start);
    return result;
  }
}

// ---- Portable members ---------------------------------------------------------
void ForwardDctPortable(std::int16_t* block);
void InverseDctPortable(std::int16_t* block);
void SubtractPredictionPortable(const std::uint8_t* prediction, const std::uint8_t* current, int lineStep,
                                std::int16_t* block);
void AddPredictionPortable(const std::uint8_t* prediction, std::uint8_t* destination, int lineStep,
                           const std::int16_t* block);
void DequantiseInterPortable(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                             int quantiser);
// MPEG-1 non-intra reconstruction (oddification, no mismatch control); not in
// the table (the core calls it directly).
void DequantiseInterMpeg1(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                          int quantiser);
int FullSearchPortable(const std::uint8_t* sourceRef, const std::uint8_t* reconRef, const std::uint8_t* block,
                       int lineStep, int x, int y, int rangeX, int rangeY, int blockHeight, int planeWidth,
                       int planeHeight, int seedX, int seedY, int* outX, int* outY);
#if defined(__SSE2__)
// The portable transforms' results, eight lanes at a time.
void ForwardDctSse2(std::int16_t* block);
void InverseDctSse2(std::int16_t* block);
// The portable non-intra reconstruction for the quantiser's levels
// (|level| at most 2048), eight at a time.
void DequantiseInterSse2(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                         int quantiser);
// The portable intra reconstruction (MPEG-2) for the quantiser's levels
// (|level| at most 2048, the DC coefficient as the intra quantiser leaves
// it), eight at a time.
void DequantiseIntraSse2(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                         const std::uint8_t* matrix, int quantiser);
// The portable quantisers' levels, eight coefficients at a time.
int QuantiseIntraSse2(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                      const std::uint8_t* matrix, int quantiser, int limit);
int QuantiseInterSse2(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                      int quantiser, int* nonZero, int limit);
#endif
// The SSE2 column's block search: the portable search's positions, the
// centre first and then ring by ring, ties to the nearer position.
int FullSearchCentreFirst(const std::uint8_t* sourceRef, const std::uint8_t* reconRef, const std::uint8_t* block,
                          int lineStep, int x, int y, int rangeX, int rangeY, int blockHeight, int planeWidth,
                          int planeHeight, int seedX, int seedY, int* outX, int* outY);
// The centre-first search by its builds: 128-bit line sums (SSE2 where the
// compiler target has it), and 256-bit ones pairing the block's lines
// (processors with AVX2; only where HaveWideBlockSearch() answers true).
// FullSearchCentreFirst takes the wide one when the processor has it; all
// give the same results.
int FullSearchCentreFirstNarrow(const std::uint8_t* sourceRef, const std::uint8_t* reconRef,
                                const std::uint8_t* block, int lineStep, int x, int y, int rangeX, int rangeY,
                                int blockHeight, int planeWidth, int planeHeight, int seedX, int seedY, int* outX,
                                int* outY);
int FullSearchCentreFirstWide(const std::uint8_t* sourceRef, const std::uint8_t* reconRef, const std::uint8_t* block,
                              int lineStep, int x, int y, int rangeX, int rangeY, int blockHeight, int planeWidth,
                              int planeHeight, int seedX, int seedY, int* outX, int* outY);
bool HaveWideBlockSearch();
// The inverse transform with 256-bit multiply-adds (only where
// HaveWideBlockSearch() answers true), and the SSE2 column's member, which
// takes it when the processor has AVX2 and InverseDctSse2 otherwise. All
// give the portable results.
void InverseDctWide(std::int16_t* block);
void InverseDctFast(std::int16_t* block);
// The forward transform's row weights for the vector builds:
// c[v][pair][half] holds, for output v, the weights of inputs (2 pair,
// 2 pair + 1) interleaved for the four column-pass rows u = 4 half + k, as
// fractions of 32768.
struct SForwardRowPairs {
  alignas(32) std::int16_t c[8][2][2][8] = {};
};
const SForwardRowPairs& ForwardRowPairs();
// The forward transform with its row pass in 256-bit multiply-adds (only
// where HaveWideBlockSearch() answers true), and the SSE2 column's member,
// which takes it when the processor has AVX2. The portable results.
void ForwardDctWide(std::int16_t* block);
void ForwardDctFast(std::int16_t* block);
// The non-intra dequantiser sixteen levels at a time (only where
// HaveWideBlockSearch() answers true), and the SSE2 column's member, which
// takes it when the processor has AVX2. The portable results.
void DequantiseInterWide(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                         int quantiser);
void DequantiseInterFast(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                         int quantiser);
// The predictive search by its builds: position by position with the
// portable block SAD, with 128-bit line sums, and with 256-bit ones pairing
// the block's lines (only where HaveWideBlockSearch() answers true).
// PredictiveSearchFast takes the wide one when the processor has it; all give
// the same results.
int PredictiveSearchPortable(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep, int x, int y,
                             int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                             const int* candidates, int candidateCount, int* outX, int* outY);
int PredictiveSearchNarrow(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep, int x, int y,
                           int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                           const int* candidates, int candidateCount, int* outX, int* outY);
int PredictiveSearchWide(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep, int x, int y,
                         int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                         const int* candidates, int candidateCount, int* outX, int* outY);
int PredictiveSearchFast(const std::uint8_t* sourceRef, const std::uint8_t* block, int lineStep, int x, int y,
                         int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                         const int* candidates, int candidateCount, int* outX, int* outY);
// The wide search's bound: the SADs of the block's first lines (the first
// eight, or all of an even count below eight) at the eight positions
// reference + 0 ... reference + 7 (24 bytes of each line read). Only where
// HaveWideBlockSearch() answers true.
void WideFirstLineSums8(const std::uint8_t* block, int lineStep, int lines, const std::uint8_t* reference,
                        std::uint16_t sums[8]);
int BlockSadPortable(const std::uint8_t* reference, const std::uint8_t* block, int lineStep, int halfX, int halfY,
                     int lines, int limit);
// The half-sample step of a search around the full-sample position
// (bestX, bestY) on the reconstruction: the nine half-sample positions
// around it and itself, in rows from the top, each row from the left, the
// first strictly smallest distance winning and a zero distance ending the
// step; positions outside the picture are left out. Returns the distance
// and the absolute half-sample position. The SSE2 build measures the nine
// positions in one pass over the lines they share.
int HalfSampleStep(const std::uint8_t* reconRef, const std::uint8_t* block, int lineStep, int bestX, int bestY,
                   int blockHeight, int planeWidth, int planeHeight, int* outX, int* outY);
// The same with 256-bit sums of two block lines at a time, for a position
// whose rows above and below lie inside the picture and an even line count
// (HalfSampleStep takes it there when HaveWideBlockSearch() answers true;
// planeHeight does not enter). The same results.
int HalfSampleStepWide(const std::uint8_t* reconRef, const std::uint8_t* block, int lineStep, int bestX, int bestY,
                       int blockHeight, int planeWidth, int* outX, int* outY);
// The same position by position (the portable search's step).
int HalfSampleStepPortable(const std::uint8_t* reconRef, const std::uint8_t* block, int lineStep, int bestX,
                           int bestY, int blockHeight, int planeWidth, int planeHeight, int* outX, int* outY);
int BlockSquaredErrorPortable(const std::uint8_t* reference, const std::uint8_t* block, int lineStep, int halfX,
                              int halfY, int lines);
int BiBlockSadPortable(const std::uint8_t* reference1, const std::uint8_t* reference2, const std::uint8_t* block,
                       int lineStep, int halfX1, int halfY1, int halfX2, int halfY2, int lines);
int BiBlockSquaredErrorPortable(const std::uint8_t* reference1, const std::uint8_t* reference2,
                                const std::uint8_t* block, int lineStep, int halfX1, int halfY1, int halfX2,
                                int halfY2, int lines);
int MacroblockVariancePortable(const std::uint8_t* block, int lineStep);
int QuantiseIntraPortable(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                          const std::uint8_t* matrix, int quantiser, int limit);
void DequantiseIntraPortable(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                             const std::uint8_t* matrix, int quantiser);
void DequantiseIntraMpeg1Portable(const std::int16_t* source, std::int16_t* destination, int intraDcPrecision,
                                  const std::uint8_t* matrix, int quantiser);
int QuantiseInterPortable(const std::int16_t* source, std::int16_t* destination, const std::uint8_t* matrix,
                          int quantiser, int* nonZero, int limit);

// The half-sample prediction of a 16-wide block of `lines` lines into out
// (line step outStep).
void PredictHalfSample(const std::uint8_t* reference, int lineStep, int halfX, int halfY, int width, int lines,
                       std::uint8_t* out, int outStep);
