/*
 * Predicts pixel blocks from reference planes and adds residuals to them, in portable form and,
 * where the build has it, in SSE2 form. PlacePrediction turns a position and a half-sample vector
 * into clamped offsets and a mode, which PredictPlane hands to a kernel; the macroblock routines
 * take ready pointers and modes and check no bounds. A mode holds two half-sample bits and an
 * averaging bit, and averaging blends with what the destination already holds. A non-intra
 * residual is likewise added to the destination, so prediction must run before it. The routine
 * tables hold one entry per CPU level.
 */
#include "mpeg/video/motion_compensation.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Rows of the block lie `stride` apart, while the vertical half-sample neighbour lies `down` away;
// the two differ when a block takes every second line but interpolates between adjacent ones.
// Halves round up: samples 10 and 13 give (10 + 13 + 1) >> 1 = 12. The horizontal forms read one
// column past w, and the vertical forms read `down` past the last row.
template <int kMode>
void PredictPlain(std::uint8_t* dst, const std::uint8_t* src, int stride, int down, int w, int h) {
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      int p;
      if constexpr ((kMode & 3) == 0) {
        p = src[i];
      } else if constexpr ((kMode & 3) == kPredictHalfX) {
        p = (src[i] + src[i + 1] + 1) >> 1;
      } else if constexpr ((kMode & 3) == kPredictHalfY) {
        p = (src[i] + src[i + down] + 1) >> 1;
      } else {
        p = (src[i] + src[i + 1] + src[i + down] + src[i + down + 1] + 2) >> 2;
      }
      if constexpr ((kMode & kPredictAverage) != 0) {
        // The new prediction is already rounded when it is averaged with the destination, and this
        // second step rounds up again. The SSE2 kernels round in the same two steps, so merging
        // them into one sum would change samples.
        p = (dst[i] + p + 1) >> 1;
      }
      dst[i] = static_cast<std::uint8_t>(p);
    }
    src += stride;
    dst += stride;
  }
}

}  // namespace

// Turns the run-time mode into a template argument, so the sample loops carry no mode test. Bits
// above the low three are ignored, and a w or h of zero writes nothing.
void PredictComponent(std::uint8_t* dst, const std::uint8_t* src, int stride, int down, int w, int h, int mode) {
  switch (mode & 7) {
    case 0: PredictPlain<0>(dst, src, stride, down, w, h); break;
    case 1: PredictPlain<1>(dst, src, stride, down, w, h); break;
    case 2: PredictPlain<2>(dst, src, stride, down, w, h); break;
    case 3: PredictPlain<3>(dst, src, stride, down, w, h); break;
    case 4: PredictPlain<4>(dst, src, stride, down, w, h); break;
    case 5: PredictPlain<5>(dst, src, stride, down, w, h); break;
    case 6: PredictPlain<6>(dst, src, stride, down, w, h); break;
    default: PredictPlain<7>(dst, src, stride, down, w, h); break;
  }
}

#if defined(__SSE2__)
namespace {

// The 8-wide form reads just 8 bytes and zeroes the upper half of the register, so a block at the
// end of a plane is not read past its width.
template <int kWidth>
inline __m128i Load(const std::uint8_t* p) {
  if constexpr (kWidth == 16) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
}

// The 8-wide form writes just the low 8 bytes, leaving the samples to the right of the block
// untouched.
template <int kWidth>
inline void Store(std::uint8_t* p, __m128i v) {
  if constexpr (kWidth == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
}

// (a + b + c + d + 2) >> 2 exactly, on bytes, from rounded-up averages:
// with t1 = avg(a, b) and t2 = avg(c, d), avg(t1, t2) is one too large
// exactly when a + b or c + d is odd and t1 + t2 is odd.
inline __m128i Average4(__m128i a, __m128i b, __m128i c, __m128i d) {
  // Example: 0, 1, 0, 0 gives t1 = 1 and t2 = 0, whose average is 1, but the exact result is (1 +
  // 2) >> 2 = 0, so one is taken off. For 1, 1, 0, 0 neither pair is odd and the 1 stands.
  const __m128i t1 = _mm_avg_epu8(a, b);
  const __m128i t2 = _mm_avg_epu8(c, d);
  const __m128i odd = _mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
  // The low bit of an exclusive-or is the parity of the sum, hence the mask with 1 in each byte.
  // The subtraction cannot wrap: a correction needs t1 and t2 to differ, which makes their average
  // at least 1.
  const __m128i correction = _mm_and_si128(_mm_and_si128(odd, _mm_xor_si128(t1, t2)), _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(t1, t2), correction);
}

// Gives the same samples as PredictPlain for widths 16 and 8, because _mm_avg_epu8 computes (a + b
// + 1) >> 1 on each byte. Unaligned loads are needed since a motion vector can point at any
// column.
template <int kWidth, int kMode>
void PredictSimd(std::uint8_t* dst, const std::uint8_t* src, int stride, int down, int h) {
  for (int j = 0; j < h; ++j) {
    __m128i p;
    if constexpr ((kMode & 3) == 0) {
      p = Load<kWidth>(src);
    } else if constexpr ((kMode & 3) == kPredictHalfX) {
      p = _mm_avg_epu8(Load<kWidth>(src), Load<kWidth>(src + 1));
    } else if constexpr ((kMode & 3) == kPredictHalfY) {
      p = _mm_avg_epu8(Load<kWidth>(src), Load<kWidth>(src + down));
    } else {
      p = Average4(Load<kWidth>(src), Load<kWidth>(src + 1), Load<kWidth>(src + down),
                   Load<kWidth>(src + down + 1));
    }
    if constexpr ((kMode & kPredictAverage) != 0) {
      p = _mm_avg_epu8(p, Load<kWidth>(dst));
    }
    Store<kWidth>(dst, p);
    src += stride;
    dst += stride;
  }
}

template <int kWidth>
void PredictSimdWidth(std::uint8_t* dst, const std::uint8_t* src, int stride, int down, int h, int mode) {
  switch (mode & 7) {
    case 0: PredictSimd<kWidth, 0>(dst, src, stride, down, h); break;
    case 1: PredictSimd<kWidth, 1>(dst, src, stride, down, h); break;
    case 2: PredictSimd<kWidth, 2>(dst, src, stride, down, h); break;
    case 3: PredictSimd<kWidth, 3>(dst, src, stride, down, h); break;
    case 4: PredictSimd<kWidth, 4>(dst, src, stride, down, h); break;
    case 5: PredictSimd<kWidth, 5>(dst, src, stride, down, h); break;
    case 6: PredictSimd<kWidth, 6>(dst, src, stride, down, h); break;
    default: PredictSimd<kWidth, 7>(dst, src, stride, down, h); break;
  }
}

}  // namespace

// Only widths 16 and 8 fill a load exactly; other widths fall back to the portable loop, so w has
// no further restriction.
void PredictComponentSse2(std::uint8_t* dst, const std::uint8_t* src, int stride, int down, int w, int h,
                          int mode) {
  if (w == 16) {
    PredictSimdWidth<16>(dst, src, stride, down, h, mode);
  } else if (w == 8) {
    PredictSimdWidth<8>(dst, src, stride, down, h, mode);
  } else {
    PredictComponent(dst, src, stride, down, w, h, mode);
  }
}
#endif

// Entry 1 is the SSE2 version when it is compiled in and the portable one otherwise, so the table
// keeps its size and an index stays valid in either build. The entries' order must match the CPU
// level numbers.
const std::array<PredictRoutine, kCpuLevelCount> kPredictRoutines = {
    &PredictComponent,
#if defined(__SSE2__)
    &PredictComponentSse2,
#else
    &PredictComponent,
#endif
    &PredictComponent,
};

// The stride is passed as `down` too, so the half-sample neighbour is the next line of the block.
// For a field inside a frame, the caller therefore passes doubled strides and pointers to the
// field's first line.
void PredictMacroblock(std::uint8_t* const destination[3], const std::uint8_t* const source[3], int stride,
                       int chromaStride, int lumaMode, int chromaMode) {
  PredictComponent(destination[0], source[0], stride, stride, 16, 16, lumaMode);
  PredictComponent(destination[1], source[1], chromaStride, chromaStride, 8, 8, chromaMode);
  PredictComponent(destination[2], source[2], chromaStride, chromaStride, 8, 8, chromaMode);
}

#if defined(__SSE2__)
namespace {

// One line of a block as the kernels see it: 16 luma samples, or the 8 Cb
// samples in the low half and the 8 Cr samples in the high half.
struct SLumaLine {
  std::uint8_t* destination;
  const std::uint8_t* source;
  __m128i Load(std::ptrdiff_t offset) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + offset)); }
  __m128i Current() const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination)); }
  void Store(__m128i v) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), v); }
};

// Pairing Cb and Cr lets one 16-byte operation predict an 8-sample line of both planes, and lets
// PredictLines serve luma and chroma with the same code.
struct SChromaLine {
  std::uint8_t* cb;
  std::uint8_t* cr;
  const std::uint8_t* sourceCb;
  const std::uint8_t* sourceCr;
  static __m128i Pair(const std::uint8_t* low, const std::uint8_t* high) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high)));
  }
  __m128i Load(std::ptrdiff_t offset) const { return Pair(sourceCb + offset, sourceCr + offset); }
  __m128i Current() const { return Pair(cb, cr); }
  void Store(__m128i v) const {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb), v);
    // The 8-byte store writes the low half of a register, so the Cr half is moved down first.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr), _mm_unpackhi_epi64(v, v));
  }
};

// The lines of a block: line j of luma, or line j of Cb and Cr together.
struct SLumaBlock {
  std::uint8_t* destination;
  const std::uint8_t* source;
  std::ptrdiff_t stride;
  SLumaLine Line(int j) const { return {destination + j * stride, source + j * stride}; }
};

struct SChromaBlock {
  std::uint8_t* cb;
  std::uint8_t* cr;
  const std::uint8_t* sourceCb;
  const std::uint8_t* sourceCr;
  std::ptrdiff_t stride;
  SChromaLine Line(int j) const {
    return {cb + j * stride, cr + j * stride, sourceCb + j * stride, sourceCr + j * stride};
  }
};

// h lines of a block in one mode; lines below a line are `stride` further
// on in source and destination. The half-sample forms keep the previous
// source line (and its byte averages) for the next line.
template <int kMode, int kLines, class Block>
inline void PredictLines(const Block& block) {
  constexpr bool kAverage = (kMode & kPredictAverage) != 0;
  // Stores a predicted line, first blending it with the destination in the averaging modes. The
  // other modes compile without the read, so their destination may hold anything.
  const auto put = [](const auto& line, __m128i p) {
    if constexpr (kAverage) {
      p = _mm_avg_epu8(p, line.Current());
    }
    line.Store(p);
  };
  if constexpr ((kMode & 3) == 0) {
    for (int j = 0; j < kLines; ++j) {
      const auto line = block.Line(j);
      put(line, line.Load(0));
    }
  } else if constexpr ((kMode & 3) == kPredictHalfX) {
    for (int j = 0; j < kLines; ++j) {
      const auto line = block.Line(j);
      put(line, _mm_avg_epu8(line.Load(0), line.Load(1)));
    }
  } else if constexpr ((kMode & 3) == kPredictHalfY) {
    // Each line's lower neighbour is the next line's upper one, so carrying it over means 17 loads
    // for 16 lines instead of 32. The line after the block is read as well and must exist.
    __m128i above = block.Line(0).Load(0);
    for (int j = 0; j < kLines; ++j) {
      const auto line = block.Line(j);
      const __m128i below = line.Load(block.stride);
      put(line, _mm_avg_epu8(above, below));
      above = below;
    }
  } else {
    // (a + b + c + d + 2) >> 2 as in Average4: the rounded-up average of the
    // two lines' pair averages, less one where both roundings went up.
    const __m128i one = _mm_set1_epi8(1);
    const auto first = block.Line(0);
    __m128i a = first.Load(0);
    __m128i b = first.Load(1);
    __m128i pairAbove = _mm_avg_epu8(a, b);
    __m128i oddAbove = _mm_xor_si128(a, b);
    for (int j = 0; j < kLines; ++j) {
      const auto line = block.Line(j);
      a = line.Load(block.stride);
      b = line.Load(block.stride + 1);
      const __m128i pairBelow = _mm_avg_epu8(a, b);
      const __m128i oddBelow = _mm_xor_si128(a, b);
      // Example: 0, 1 above and 2, 2 below give pair averages 1 and 2, which average to 2. The
      // upper pair is odd and 1 + 2 is odd, so one is taken off, matching (0 + 1 + 2 + 2 + 2) >> 2
      // = 1.
      const __m128i correction = _mm_and_si128(
          _mm_and_si128(_mm_or_si128(oddAbove, oddBelow), _mm_xor_si128(pairAbove, pairBelow)), one);
      put(line, _mm_sub_epi8(_mm_avg_epu8(pairAbove, pairBelow), correction));
      // Must follow the store: the line just used as the lower one becomes the upper one of the
      // next step.
      pairAbove = pairBelow;
      oddAbove = oddBelow;
    }
  }
}

template <int kLumaMode, int kChromaMode>
void PredictMacroblockOf(std::uint8_t* const destination[3], const std::uint8_t* const source[3], int stride,
                         int chromaStride) {
  PredictLines<kLumaMode, 16>(SLumaBlock{destination[0], source[0], stride});
  PredictLines<kChromaMode, 8>(SChromaBlock{destination[1], destination[2], source[1], source[2], chromaStride});
}

using MacroblockKernel = void (*)(std::uint8_t* const destination[3], const std::uint8_t* const source[3], int stride,
                                  int chromaStride);

// Instantiates one kernel for each pairing of luma and chroma half-sample modes at compile time.
// Entry 6, for instance, has luma mode 6 >> 2 = 1 and chroma mode 6 & 3 = 2, the order in which
// PredictMacroblockSse2 computes its index.
template <int kAverage, int... kChroma>
constexpr std::array<MacroblockKernel, 16> MacroblockKernels(std::integer_sequence<int, kChroma...>) {
  return {&PredictMacroblockOf<kAverage | (kChroma >> 2), kAverage | (kChroma & 3)>...};
}

// [average][luma half-sample bits * 4 + chroma half-sample bits]
constexpr std::array<MacroblockKernel, 16> kMacroblockKernels[2] = {
    MacroblockKernels<0>(std::make_integer_sequence<int, 16>{}),
    MacroblockKernels<kPredictAverage>(std::make_integer_sequence<int, 16>{}),
};

}  // namespace

// The averaging choice is read from lumaMode and applied to chroma too, so both modes must carry
// the same averaging bit for the result to equal PredictMacroblock's.
void PredictMacroblockSse2(std::uint8_t* const destination[3], const std::uint8_t* const source[3], int stride,
                           int chromaStride, int lumaMode, int chromaMode) {
  kMacroblockKernels[(lumaMode & kPredictAverage) != 0][(lumaMode & 3) * 4 + (chromaMode & 3)](
      destination, source, stride, chromaStride);
}
#endif

const std::array<PredictMacroblockRoutine, kCpuLevelCount> kPredictMacroblockRoutines = {
    &PredictMacroblock,
#if defined(__SSE2__)
    &PredictMacroblockSse2,
#else
    &PredictMacroblock,
#endif
    &PredictMacroblock,
};

// The forward pass overwrites the destination and the backward pass averages into it, so the order
// matters: forward 10 and backward 13 leave 12. Masking with 3 drops an averaging bit in the
// caller's modes, which would otherwise mix old destination samples into the forward pass.
void PredictMacroblockBidirectional(std::uint8_t* const destination[3], const std::uint8_t* const forward[3],
                                    const std::uint8_t* const backward[3], int stride, int chromaStride,
                                    int forwardLuma, int forwardChroma, int backwardLuma, int backwardChroma) {
  PredictMacroblock(destination, forward, stride, chromaStride, forwardLuma & 3, forwardChroma & 3);
  PredictMacroblock(destination, backward, stride, chromaStride, (backwardLuma & 3) | kPredictAverage,
                    (backwardChroma & 3) | kPredictAverage);
}

#if defined(__SSE2__)
namespace {

// The source lines of one block as the kernels see them: 16 luma samples,
// or the 8 Cb samples in the low half and the 8 Cr samples in the high
// half; line j at j * stride from the start, `offset` bytes on.
struct SLumaSource {
  const std::uint8_t* source;
  std::ptrdiff_t stride;
  __m128i Load(int j, std::ptrdiff_t offset) const {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + j * stride + offset));
  }
};

struct SChromaSource {
  const std::uint8_t* cb;
  const std::uint8_t* cr;
  std::ptrdiff_t stride;
  __m128i Load(int j, std::ptrdiff_t offset) const {
    return SChromaLine::Pair(cb + j * stride + offset, cr + j * stride + offset);
  }
};

// The predicted lines of a block in one half-sample mode (0..3), one after
// the other, with the arithmetic of PredictLines: the half-sample forms keep
// the previous line's loads and byte averages for the next line.
template <int kHalf, class Source>
class CLinePredictor {
 public:
  explicit CLinePredictor(const Source& source) : m_source(source) {
    if constexpr (kHalf == kPredictHalfY) {
      m_above = source.Load(0, 0);
    } else if constexpr (kHalf == (kPredictHalfX | kPredictHalfY)) {
      const __m128i a = source.Load(0, 0);
      const __m128i b = source.Load(0, 1);
      m_above = _mm_avg_epu8(a, b);
      m_oddAbove = _mm_xor_si128(a, b);
    }
  }
  // Line j; lines are asked for in order from 0.
  __m128i Line(int j) {
    if constexpr (kHalf == 0) {
      return m_source.Load(j, 0);
    } else if constexpr (kHalf == kPredictHalfX) {
      return _mm_avg_epu8(m_source.Load(j, 0), m_source.Load(j, 1));
    } else if constexpr (kHalf == kPredictHalfY) {
      // Reads line j + 1 and relies on m_above still holding line j. A skipped or repeated call
      // would pair the wrong lines, and the last call reads one line past the block.
      const __m128i below = m_source.Load(j + 1, 0);
      const __m128i p = _mm_avg_epu8(m_above, below);
      m_above = below;
      return p;
    } else {
      const __m128i a = m_source.Load(j + 1, 0);
      const __m128i b = m_source.Load(j + 1, 1);
      const __m128i pairBelow = _mm_avg_epu8(a, b);
      const __m128i oddBelow = _mm_xor_si128(a, b);
      const __m128i correction =
          _mm_and_si128(_mm_and_si128(_mm_or_si128(m_oddAbove, oddBelow), _mm_xor_si128(m_above, pairBelow)),
                        _mm_set1_epi8(1));
      const __m128i p = _mm_sub_epi8(_mm_avg_epu8(m_above, pairBelow), correction);
      m_above = pairBelow;
      m_oddAbove = oddBelow;
      return p;
    }
  }

 private:
  // A copy rather than a reference, because the callers construct the predictor from a temporary.
  Source m_source;
  __m128i m_above = _mm_setzero_si128();
  __m128i m_oddAbove = _mm_setzero_si128();
};

// kModes: forward half-sample mode * 4 + backward half-sample mode.
template <int kModes>
void PredictLumaBidirectional(std::uint8_t* destination, const std::uint8_t* forward, const std::uint8_t* backward,
                              std::ptrdiff_t stride) {
  // Both predictions stay in registers and are averaged before the single store, so the
  // destination is never read. The result equals that of the two passes in
  // PredictMacroblockBidirectional, as both round each prediction first and their average
  // afterwards.
  CLinePredictor<(kModes >> 2), SLumaSource> f(SLumaSource{forward, stride});
  CLinePredictor<kModes & 3, SLumaSource> b(SLumaSource{backward, stride});
  for (int j = 0; j < 16; ++j) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + j * stride), _mm_avg_epu8(f.Line(j), b.Line(j)));
  }
}

template <int kModes>
void PredictChromaBidirectional(std::uint8_t* const destination[3], const std::uint8_t* const forward[3],
                                const std::uint8_t* const backward[3], std::ptrdiff_t stride) {
  // Source index 0 is luma and is left to the luma kernel; this one takes planes 1 and 2 together.
  CLinePredictor<(kModes >> 2), SChromaSource> f(SChromaSource{forward[1], forward[2], stride});
  CLinePredictor<kModes & 3, SChromaSource> b(SChromaSource{backward[1], backward[2], stride});
  for (int j = 0; j < 8; ++j) {
    const __m128i p = _mm_avg_epu8(f.Line(j), b.Line(j));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination[1] + j * stride), p);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination[2] + j * stride), _mm_unpackhi_epi64(p, p));
  }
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

// Luma and chroma are looked up separately, which needs 16 + 16 kernels where one table over all
// four modes would need 256. Forward luma mode 3 with backward mode 1 selects entry 3 * 4 + 1 =
// 13.
void PredictMacroblockBidirectionalSse2(std::uint8_t* const destination[3], const std::uint8_t* const forward[3],
                                        const std::uint8_t* const backward[3], int stride, int chromaStride,
                                        int forwardLuma, int forwardChroma, int backwardLuma, int backwardChroma) {
  kLumaBidirectionalKernels[(forwardLuma & 3) * 4 + (backwardLuma & 3)](destination[0], forward[0], backward[0],
                                                                         stride);
  kChromaBidirectionalKernels[(forwardChroma & 3) * 4 + (backwardChroma & 3)](destination, forward, backward,
                                                                               chromaStride);
}
#endif

const std::array<PredictBidirectionalRoutine, kCpuLevelCount> kPredictBidirectionalRoutines = {
    &PredictMacroblockBidirectional,
#if defined(__SSE2__)
    &PredictMacroblockBidirectionalSse2,
#else
    &PredictMacroblockBidirectional,
#endif
    &PredictMacroblockBidirectional,
};

// `block` holds n rows of n values without gaps. Intra blocks have no prediction, so their values
// are centred on 128 and the old destination is ignored. Sums are clamped rather than wrapped:
// intra -140 gives -12 and is stored as 0, while 20 added to a sample of 250 is stored as 255.
void AddBlock(std::uint8_t* dst, int stride, const std::int16_t* block, int n, bool intra) {
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int v = block[j * n + i] + (intra ? 128 : dst[i]);
      dst[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    dst += stride;
  }
}

#if defined(__SSE2__)
void AddBlockSse2(std::uint8_t* dst, int stride, const std::int16_t* block, int n, bool intra) {
  if (n != 8) {
    AddBlock(dst, stride, block, n, intra);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(128);
  for (int j = 0; j < 8; ++j) {
    // This load requires 16-byte alignment, so `block` must be aligned to 16 when n is 8; each row
    // is 16 bytes long, which keeps the later rows aligned as well.
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * j));
    __m128i sum;
    if (intra) {
      sum = _mm_adds_epi16(v, offset);
    } else {
      sum = _mm_adds_epi16(v, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), zero));
    }
    // Packing with unsigned saturation does the clamp to 0..255. The saturating addition before it
    // cannot change the outcome, since a sum held at 32767 packs to 255 just as the true sum
    // would.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
    dst += stride;
  }
}
#endif

const std::array<AddBlockRoutine, kCpuLevelCount> kAddBlockRoutines = {
    &AddBlock,
#if defined(__SSE2__)
    &AddBlockSse2,
#else
    &AddBlock,
#endif
    &AddBlock,
};

// Does what AddBlock would do with a block whose values are all `value`, without needing the block
// to be filled.
void AddDc(std::uint8_t* dst, int stride, int value, int n, bool intra) {
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int v = value + (intra ? 128 : dst[i]);
      dst[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    dst += stride;
  }
}

#if defined(__SSE2__)
void AddDcSse2(std::uint8_t* dst, int stride, int value, int n, bool intra) {
  if (n != 8) {
    AddDc(dst, stride, value, n, intra);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  // The value is clamped before narrowing, because a plain cast would wrap: 40000 would become
  // -25536 and store 0, whereas 32767 stores 255 as AddDc does.
  const __m128i dc = _mm_set1_epi16(static_cast<short>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value)));
  // Without a prediction all rows are equal, so the packed row is computed once and just stored
  // eight times.
  if (intra) {
    const __m128i sum = _mm_adds_epi16(dc, _mm_set1_epi16(128));
    const __m128i packed = _mm_packus_epi16(sum, sum);
    for (int j = 0; j < 8; ++j) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
      dst += stride;
    }
    return;
  }
  for (int j = 0; j < 8; ++j) {
    const __m128i sum =
        _mm_adds_epi16(dc, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
    dst += stride;
  }
}
#endif

const std::array<AddDcRoutine, kCpuLevelCount> kAddDcRoutines = {
    &AddDc,
#if defined(__SSE2__)
    &AddDcSse2,
#else
    &AddDc,
#endif
    &AddDc,
};

// A block is 64 coefficients of 2 bytes, so count blocks lying one after another take 128 * count
// bytes. count must not be negative, as the cast would turn it into a huge size.
void ClearBlocks(std::int16_t* blocks, int count) {
  std::memset(blocks, 0, sizeof(std::int16_t) * 64 * static_cast<std::size_t>(count));
}

const std::array<ClearBlocksRoutine, kCpuLevelCount> kClearBlocksRoutines = {&ClearBlocks, &ClearBlocks,
                                                                             &ClearBlocks};

namespace {

// Division in C++ truncates toward zero, which would put a negative bound one row too high. Here
// -5 over 3 gives -((5 + 2) / 3) = -2.
int FloorDiv(int a, int b) {  // b > 0
  if (b == 1) {
    return a;
  }
  if (b == 2) {
    return a >> 1;  // arithmetic: rounds toward minus infinity
  }
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// v / L for the line distances of a prediction, which are one or two lines.
inline int Lines(int v, int L) {
  return v == L ? 1 : (v == 2 * L ? 2 : v / L);
}

}  // namespace

// Coordinates advance by lx per row, while the block's own rows lie lx2 apart, and a field's
// second line starts at lx2 / 2. A vector leading outside the reference is clamped, but a
// destination outside its plane is refused. On false, *place is left unwritten.
bool PlacePrediction(const SPredictionPlane& reference, int sourceField, const SPredictionPlane& destination,
                     int destinationField, int lx, int lx2, int w, int h, int x, int y, int dx, int dy,
                     bool average, SPredictionPlace* place) {
  if (w <= 0 || h <= 0) {
    return false;
  }
  const int L = reference.width;
  // The low bit is the half step and the shift used further down rounds toward minus infinity, so
  // negative vectors split correctly: -3 becomes -2 whole samples plus one half.
  int xh = dx & 1;
  int yh = dy & 1;
  // Columns: the block and its right neighbour column must lie inside.
  int maxCol = L - w - xh;
  // With no room for the extra column the half step is dropped: a 16-wide block in a 16-wide plane
  // gives -1, then falls back to column 0 at full samples.
  if (maxCol < 0) {
    xh = 0;
    maxCol = L - w;
    if (maxCol < 0) {
      return false;
    }
  }
  const int col = std::clamp(x + (dx >> 1), 0, maxCol);
  // Rows, in lines of the plane: line of row j = a * yy + f + j * b (+ a
  // for the half-sample neighbour), with yy = y + dy / 2.
  const int a = Lines(lx, L);
  // The column check above has ensured L >= w > 0, so these divisions by L are defined. lx must be
  // at least one line, because a is a divisor below.
  const int b = Lines(lx2, L);
  const int f = sourceField ? Lines(lx2 / 2, L) : 0;
  const int minY = -FloorDiv(f, a);
  // The largest yy whose last line read is still in the plane. For height 480, h = 8, a = b = 2, f
  // = 1 and no half step it is (480 - 1 - 1 - 14) / 2 = 232, and the last line is 2 * 232 + 1 + 14
  // = 479.
  int maxY = FloorDiv(reference.height - 1 - f - (h - 1) * b - yh * a, a);
  if (maxY < minY) {
    yh = 0;
    maxY = FloorDiv(reference.height - 1 - f - (h - 1) * b, a);
    if (maxY < minY) {
      return false;
    }
  }
  // std::clamp requires its lower bound not to exceed the upper one, which the returns above
  // guarantee.
  const int row = std::clamp(y + (dy >> 1), minY, maxY);
  // The destination block must lie inside its plane as well. lx is a whole
  // number of lines (a), so the first line is a y plus the field's line.
  const int dstFirst = y >= 0 ? a * y + (destinationField ? Lines(lx2 / 2, L) : 0)
                              : (lx * y + (destinationField ? lx2 / 2 : 0)) / L;
  const int dstLast = dstFirst + (h - 1) * b;
  if (x < 0 || x + w > L || dstFirst < 0 || dstLast >= destination.height) {
    return false;
  }
  // Widening before the multiplication keeps the offset from overflowing int. Offsets count bytes
  // from each plane's base, and the field's start is added in bytes, not lines.
  place->source = static_cast<std::ptrdiff_t>(lx) * row + col + (sourceField ? lx2 / 2 : 0);
  place->destination = static_cast<std::ptrdiff_t>(lx) * y + x + (destinationField ? lx2 / 2 : 0);
  // Uses the half-sample flags as they stand after the checks, so a dropped half step also leaves
  // the mode and the kernel does not read the missing neighbour.
  place->mode = xh | (yh << 1) | (average ? kPredictAverage : 0);
  return true;
}

// The kernel's `stride` is lx2 and its `down` is lx, in that order. If the placement is refused
// nothing is drawn and the destination keeps its samples; the caller is not told.
void PredictPlane(PredictRoutine kernel, const SPredictionPlane& reference, int sourceField,
                  const SPredictionPlane& destination, int destinationField, int lx, int lx2, int w, int h, int x,
                  int y, int dx, int dy, bool average) {
  SPredictionPlace place;
  if (PlacePrediction(reference, sourceField, destination, destinationField, lx, lx2, w, h, x, y, dx, dy, average,
                      &place)) {
    kernel(destination.base + place.destination, reference.base + place.source, lx2, lx, w, h, place.mode);
  }
}
