// The whole-macroblock prediction kernels of level 1 on processors with
// AVX2 (HaveAvx2): the samples of PredictMacroblockSse2 and
// PredictMacroblockBidirectionalSse2, two lines of a block per register
// (line j in the low half, line j + 1 in the high one), so that each byte
// average works on two lines at once. A line is 16 luma samples, or the 8
// Cb samples with the 8 Cr samples of the same line above them, as in the
// SSE2 kernels. This file is compiled for AVX2 and entered only after
// HaveAvx2(); it holds no object with a dynamic initialiser.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "mpeg/video/motion_compensation.h"

namespace {

// The lines of one plane's block (luma) or of the two chroma blocks side
// by side: Load(j, offset) reads line j, `offset` samples on.
struct SLumaLines {
  const std::uint8_t* source;
  std::ptrdiff_t stride;
  __m128i Load(int j, std::ptrdiff_t offset) const {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + j * stride + offset));
  }
};

struct SChromaLines {
  const std::uint8_t* cb;
  const std::uint8_t* cr;
  std::ptrdiff_t stride;
  __m128i Load(int j, std::ptrdiff_t offset) const {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + j * stride + offset)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + j * stride + offset)));
  }
};

// Where the predicted lines go.
struct SLumaTarget {
  std::uint8_t* destination;
  std::ptrdiff_t stride;
  __m128i Load(int j) const {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + j * stride));
  }
  void Store(int j, __m128i v) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + j * stride), v);
  }
};

struct SChromaTarget {
  std::uint8_t* cb;
  std::uint8_t* cr;
  std::ptrdiff_t stride;
  __m128i Load(int j) const {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + j * stride)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + j * stride)));
  }
  void Store(int j, __m128i v) const {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + j * stride), v);
    // The high half through the store that takes any alignment.
    _mm_storeh_pi(reinterpret_cast<__m64*>(cr + j * stride), _mm_castsi128_ps(v));
  }
};

inline __m256i Join(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Lines j and j + 1 of a source.
template <class Source>
inline __m256i LoadTwo(const Source& lines, int j, std::ptrdiff_t offset) {
  return Join(lines.Load(j, offset), lines.Load(j + 1, offset));
}

// Stores lines j and j + 1 to a target.
template <class Target>
inline void StoreTwo(const Target& target, int j, __m256i v) {
  target.Store(j, _mm256_castsi256_si128(v));
  target.Store(j + 1, _mm256_extracti128_si256(v, 1));
}

// The predicted lines of a block in one half-sample mode (0..3), two at a
// time, with the arithmetic of the SSE2 kernels: the vertical forms keep
// the lines below of one pair (and their byte averages) for the lines above
// of the next, which are those moved up by one line across the halves.
template <int kHalf, class Source>
class CPairPredictor {
 public:
  explicit CPairPredictor(const Source& source) : m_source(source) {
    if constexpr (kHalf == kPredictHalfY) {
      m_below = LoadTwo(source, 0, 0);
    } else if constexpr (kHalf == (kPredictHalfX | kPredictHalfY)) {
      const __m256i a = LoadTwo(source, 0, 0);
      const __m256i b = LoadTwo(source, 0, 1);
      m_below = _mm256_avg_epu8(a, b);
      m_oddBelow = _mm256_xor_si256(a, b);
    }
  }
  // Lines j and j + 1; j = 0, 2, 4, ... in order.
  __m256i Lines(int j) {
    if constexpr (kHalf == 0) {
      return LoadTwo(m_source, j, 0);
    } else if constexpr (kHalf == kPredictHalfX) {
      return _mm256_avg_epu8(LoadTwo(m_source, j, 0), LoadTwo(m_source, j, 1));
    } else if constexpr (kHalf == kPredictHalfY) {
      const __m256i below = LoadTwo(m_source, j + 1, 0);
      const __m256i above = Above(j, m_below, below);
      m_below = below;
      return _mm256_avg_epu8(above, below);
    } else {
      const __m256i a = LoadTwo(m_source, j + 1, 0);
      const __m256i b = LoadTwo(m_source, j + 1, 1);
      const __m256i pairBelow = _mm256_avg_epu8(a, b);
      const __m256i oddBelow = _mm256_xor_si256(a, b);
      const __m256i pairAbove = Above(j, m_below, pairBelow);
      const __m256i oddAbove = Above(j, m_oddBelow, oddBelow);
      m_below = pairBelow;
      m_oddBelow = oddBelow;
      // (a + b + c + d + 2) >> 2 as in the SSE2 kernels: the rounded-up
      // average of the two lines' pair averages, less one where both
      // roundings went up.
      const __m256i correction = _mm256_and_si256(
          _mm256_and_si256(_mm256_or_si256(oddAbove, oddBelow), _mm256_xor_si256(pairAbove, pairBelow)),
          _mm256_set1_epi8(1));
      return _mm256_sub_epi8(_mm256_avg_epu8(pairAbove, pairBelow), correction);
    }
  }

 private:
  // The values of lines j and j + 1 from those of lines j - 1 and j (kept,
  // or for j = 0 those of lines 0 and 1 themselves) and of lines j + 1 and
  // j + 2 (below).
  static __m256i Above(int j, __m256i kept, __m256i below) {
    return j == 0 ? kept : _mm256_permute2x128_si256(kept, below, 0x21);
  }

  Source m_source;
  __m256i m_below = _mm256_setzero_si256();
  __m256i m_oddBelow = _mm256_setzero_si256();
};

// kLines lines of a block in one mode (with kPredictAverage: averaged into
// the target).
template <int kMode, int kLines, class Source, class Target>
inline void PredictBlock(const Source& source, const Target& target) {
  CPairPredictor<kMode & 3, Source> predictor(source);
  for (int j = 0; j < kLines; j += 2) {
    __m256i p = predictor.Lines(j);
    if constexpr ((kMode & kPredictAverage) != 0) {
      p = _mm256_avg_epu8(p, Join(target.Load(j), target.Load(j + 1)));
    }
    StoreTwo(target, j, p);
  }
}

template <int kLumaMode, int kChromaMode>
void PredictMacroblockOf(std::uint8_t* const destination[3], const std::uint8_t* const source[3], int stride,
                         int chromaStride) {
  PredictBlock<kLumaMode, 16>(SLumaLines{source[0], stride}, SLumaTarget{destination[0], stride});
  PredictBlock<kChromaMode, 8>(SChromaLines{source[1], source[2], chromaStride},
                               SChromaTarget{destination[1], destination[2], chromaStride});
}

using MacroblockKernel = void (*)(std::uint8_t* const destination[3], const std::uint8_t* const source[3], int stride,
                                  int chromaStride);

template <int kAverage, int... kModes>
constexpr std::array<MacroblockKernel, 16> MacroblockKernels(std::integer_sequence<int, kModes...>) {
  return {&PredictMacroblockOf<kAverage | (kModes >> 2), kAverage | (kModes & 3)>...};
}

// [average][luma half-sample bits * 4 + chroma half-sample bits]
constexpr std::array<MacroblockKernel, 16> kMacroblockKernels[2] = {
    MacroblockKernels<0>(std::make_integer_sequence<int, 16>{}),
    MacroblockKernels<kPredictAverage>(std::make_integer_sequence<int, 16>{}),
};

// Both predictions of kLines lines made two lines at a time and averaged in
// registers: the target is written once and not read.
template <int kModes, int kLines, class Source, class Target>
inline void PredictBlockBidirectional(const Source& forward, const Source& backward, const Target& target) {
  CPairPredictor<(kModes >> 2), Source> f(forward);
  CPairPredictor<kModes & 3, Source> b(backward);
  for (int j = 0; j < kLines; j += 2) {
    StoreTwo(target, j, _mm256_avg_epu8(f.Lines(j), b.Lines(j)));
  }
}

// kModes: forward half-sample mode * 4 + backward half-sample mode.
template <int kModes>
void PredictLumaBidirectional(std::uint8_t* destination, const std::uint8_t* forward, const std::uint8_t* backward,
                              std::ptrdiff_t stride) {
  PredictBlockBidirectional<kModes, 16>(SLumaLines{forward, stride}, SLumaLines{backward, stride},
                                        SLumaTarget{destination, stride});
}

template <int kModes>
void PredictChromaBidirectional(std::uint8_t* const destination[3], const std::uint8_t* const forward[3],
                                const std::uint8_t* const backward[3], std::ptrdiff_t stride) {
  PredictBlockBidirectional<kModes, 8>(SChromaLines{forward[1], forward[2], stride},
                                       SChromaLines{backward[1], backward[2], stride},
                                       SChromaTarget{destination[1], destination[2], stride});
}

using LumaBidirectionalKernel = void (*)(std::uint8_t* destination, const std::uint8_t* forward,
                                         const std::uint8_t* backward, std::ptrdiff_t stride);
using ChromaBidirectionalKernel = void (*)(std::uint8_t* const destination[3], const std::uint8_t* const forward[3],
                                           const std::uint8_t* const backward[3], std::ptrdiff_t stride);

template <int... kModes>
constexpr std::array<LumaBidirectionalKernel, 16> LumaBidirectionalKernels(std::integer_sequence<int, kModes...>) {
  return {&PredictLumaBidirectional<kModes>...};
}

template <int... kModes>
constexpr std::array<ChromaBidirectionalKernel, 16> ChromaBidirectionalKernels(
    std::integer_sequence<int, kModes...>) {
  return {&PredictChromaBidirectional<kModes>...};
}

// [forward half-sample bits * 4 + backward half-sample bits]
constexpr std::array<LumaBidirectionalKernel, 16> kLumaBidirectionalKernels =
    LumaBidirectionalKernels(std::make_integer_sequence<int, 16>{});
constexpr std::array<ChromaBidirectionalKernel, 16> kChromaBidirectionalKernels =
    ChromaBidirectionalKernels(std::make_integer_sequence<int, 16>{});

}  // namespace

void PredictMacroblockAvx2(std::uint8_t* const destination[3], const std::uint8_t* const source[3], int stride,
                           int chromaStride, int lumaMode, int chromaMode) {
  kMacroblockKernels[(lumaMode & kPredictAverage) != 0][(lumaMode & 3) * 4 + (chromaMode & 3)](
      destination, source, stride, chromaStride);
}

void PredictMacroblockBidirectionalAvx2(std::uint8_t* const destination[3], const std::uint8_t* const forward[3],
                                        const std::uint8_t* const backward[3], int stride, int chromaStride,
                                        int forwardLuma, int forwardChroma, int backwardLuma, int backwardChroma) {
  kLumaBidirectionalKernels[(forwardLuma & 3) * 4 + (backwardLuma & 3)](destination[0], forward[0], backward[0],
                                                                         stride);
  kChromaBidirectionalKernels[(forwardChroma & 3) * 4 + (backwardChroma & 3)](destination, forward, backward,
                                                                               chromaStride);
}
