// Picture decoding: slices, macroblocks, coefficient blocks, motion vectors
// and the reconstruction of each macroblock into the frame stores.
#include "mpeg/video/picture_decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"
#include "mpeg/video/mpeg_video_decoder.h"
#include "mpeg/video/picture_conversion.h"
#include "mpeg/video/sequence_headers.h"
#include "mpeg/video/vlc_tables.h"

namespace {

// Sets the 64 coefficients of a block (16-byte aligned) to 0, inline: a
// call per coded block costs more than the stores.
inline void ClearBlock(std::int16_t* block) {
#if defined(__SSE2__)
  __m128i* rows = reinterpret_cast<__m128i*>(block);
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 8; ++i) {
    _mm_store_si128(rows + i, zero);
  }
#else
  std::memset(block, 0, 128);
#endif
}

// v divided by 2^k, truncating toward zero.
inline int ScaleDown(int v, int k) { return v >= 0 ? (v >> k) : -((-v) >> k); }

inline int ClampRSize(int fCode) {
  const int r = fCode - 1;
  return r < 0 ? 0 : (r > 8 ? 8 : r);
}

}  // namespace

void DualPrimeVectors(int mx, int my, const int dmv[2], bool frame, bool topFieldFirst, bool topField, int v1[2],
                      int v2[2]) {
  auto h = [](int v) { return (v + (v > 0 ? 1 : 0)) >> 1; };
  auto t = [](int v) { return (3 * v + (v > 0 ? 1 : 0)) >> 1; };
  if (frame) {
    if (topFieldFirst) {
      v1[0] = h(mx) + dmv[0];
      v1[1] = h(my) + dmv[1] - 1;
      v2[0] = t(mx) + dmv[0];
      v2[1] = t(my) + dmv[1] + 1;
    } else {
      v1[0] = t(mx) + dmv[0];
      v1[1] = t(my) + dmv[1] - 1;
      v2[0] = h(mx) + dmv[0];
      v2[1] = h(my) + dmv[1] + 1;
    }
  } else {
    v1[0] = h(mx) + dmv[0];
    v1[1] = h(my) + dmv[1] + (topField ? -1 : 1);
    v2[0] = v1[0];
    v2[1] = v1[1];
  }
}

#if defined(CORVALA_MPEG_AVX2)
namespace {

void IdctAddPairedAvx2(std::int16_t* block, std::uint8_t* destination, int stride, bool intra) {
  Idct8x8AddPairedAvx2(block, destination, stride, intra);
}

}  // namespace
#endif

CPictureDecoding::CPictureDecoding(CMpegVideoDecoder& decoder) : d(decoder), bw(decoder.bitWindow) {
  const int level = d.cpuLevel;
  m_idct8 = SelectRoutine(kIdct8x8Routines, level);
  m_predict = SelectRoutine(kPredictRoutines, level);
  m_predictMacroblock = SelectRoutine(kPredictMacroblockRoutines, level);
  m_predictBidirectional = SelectRoutine(kPredictBidirectionalRoutines, level);
  m_addBlock = SelectRoutine(kAddBlockRoutines, level);
#if defined(__SSE2__)
  // The SSE2 transform and adding of level 1, in one pass over the block.
  if (m_idct8 == &Idct8x8Sse2 && m_addBlock == &AddBlockSse2) {
    m_idctAdd = &Idct8x8AddSse2;
#if defined(CORVALA_MPEG_AVX2)
    // Full-size blocks go to the AVX2 form, stored in its order.
    if (HaveAvx2() && d.scaleShift == 0) {
      m_idctAdd = &IdctAddPairedAvx2;
      m_pairedBlocks = true;
    }
#endif
  }
#endif
#if defined(CORVALA_MPEG_AVX2)
  // The macroblock kernels of level 1 in their AVX2 forms, same samples.
  if (HaveAvx2()) {
    if (m_predictMacroblock == &PredictMacroblockSse2) {
      m_predictMacroblock = &PredictMacroblockAvx2;
    }
    if (m_predictBidirectional == &PredictMacroblockBidirectionalSse2) {
      m_predictBidirectional = &PredictMacroblockBidirectionalAvx2;
    }
  }
#endif
  m_addDc = SelectRoutine(kAddDcRoutines, level);
}

// ---- Variable-length decoders -----------------------------------------------

int CPictureDecoding::MacroblockAddressIncrement(CBitCursor& bits) {
  int increment = 0;
  for (;;) {
    const std::uint32_t code = bits.Peek(11);
    if (code >= 24) {
      const SVlcEntry& entry = kMacroblockAddressTable[code];
      bits.Consume(entry.length);
      return increment + entry.value;
    }
    if (code == 15) {  // macroblock_stuffing
      bits.Consume(11);
    } else if (code == 8 && increment < (1 << 20)) {  // macroblock_escape
      bits.Consume(11);
      increment += 33;
    } else {
      d.fault = kFaultAddressIncrement;
      return 1;
    }
  }
}

inline int CPictureDecoding::MacroblockType(CBitCursor& bits) {
  switch (d.picture_coding_type) {
    case 1: {
      const std::uint32_t code = bits.Peek(2);
      if (code >= 2) {
        bits.Consume(1);
        return kMbIntra;
      }
      if (code == 1) {
        bits.Consume(2);
        return kMbIntra | kMbQuant;
      }
      d.fault = kFaultMacroblockType;
      return kMbIntra | kMbQuant;
    }
    case 2:
    case 3: {
      const SVlcEntry& entry = (d.picture_coding_type == 2 ? kMacroblockTypeP : kMacroblockTypeB)[bits.Peek(6)];
      if (entry.length == 0) {
        d.fault = kFaultMacroblockType;
        return 0;
      }
      bits.Consume(entry.length);
      return entry.value;
    }
    default:  // D picture: one bit
      bits.Consume(1);
      return kMbIntra;
  }
}

inline int CPictureDecoding::CodedBlockPattern(CBitCursor& bits) {
  const SVlcEntry& entry = kCodedBlockPatternTable[bits.Peek(9)];
  if (entry.length == 0) {
    d.fault = kFaultCodedBlockPattern;
    return 0;
  }
  bits.Consume(entry.length);
  return entry.value;
}

__attribute__((always_inline)) inline int CPictureDecoding::DcDifferential(CBitCursor& bits, bool luma) {
  // dct_dc_size and dct_dc_differential (at most 10 + 11 bits) from one
  // look at the window.
  const std::uint32_t next = bits.Peek32();
  const SVlcEntry& entry = luma ? kDcSizeLumaTable[next >> 23] : kDcSizeChromaTable[next >> 22];
  const int size = entry.value;
  bits.Consume(entry.length + size);
  if (size == 0) {
    return 0;
  }
  const int v = static_cast<int>((next << entry.length) >> (32 - size));
  // A top bit of 0 marks a negative differential, v - (2^size - 1), made
  // without a branch on the sign.
  const int negative = (v >> (size - 1)) ^ 1;
  return v - (negative << size) + negative;
}

inline int CPictureDecoding::QuantiserScale(CBitCursor& bits) {
  const int code = static_cast<int>(bits.Get(5));
  if (d.isMpeg2) {
    return d.q_scale_type ? kNonLinearQuantiserScale[code] : 2 * code;
  }
  return code;
}

int CPictureDecoding::ReadMacroblockAddressIncrement() {
  CLocalBitWindow bits(bw);
  return MacroblockAddressIncrement(bits);
}

int CPictureDecoding::ReadMacroblockType() {
  CLocalBitWindow bits(bw);
  return MacroblockType(bits);
}

int CPictureDecoding::ReadCodedBlockPattern() {
  CLocalBitWindow bits(bw);
  return CodedBlockPattern(bits);
}

int CPictureDecoding::ReadDcDifferential(bool luma) {
  CLocalBitWindow bits(bw);
  return DcDifferential(bits, luma);
}

int CPictureDecoding::ReadQuantiserScale() {
  CLocalBitWindow bits(bw);
  return QuantiserScale(bits);
}

namespace {

// The inverse quantisation of a level (its magnitude) with the matrix entry
// already multiplied by quantiser_scale.
template <bool kMpeg2, bool kIntra>
inline int Dequantise(int level, int weight) {
  if constexpr (kMpeg2) {
    return kIntra ? (level * weight) >> 4 : ((2 * level + 1) * weight) >> 5;
  } else {
    int v = kIntra ? (level * weight) >> 3 : ((2 * level + 1) * weight) >> 4;
    if (v != 0) {
      v = (v - 1) | 1;
    }
    return v;
  }
}

}  // namespace

void CPictureDecoding::ResetScanWeights() {
  for (SScanWeights& weights : m_scanWeights[0]) {
    weights.q = -1;
  }
  for (SScanWeights& weights : m_scanWeights[1]) {
    weights.q = -1;
  }
}

inline const std::int32_t* CPictureDecoding::ScanWeights(int matrixIndex, bool paired) {
  SScanWeights& weights = m_scanWeights[paired ? 1 : 0][matrixIndex];
  return weights.q == d.quantiser_scale ? weights.entry : MakeScanWeights(matrixIndex, paired);
}

__attribute__((noinline)) const std::int32_t* CPictureDecoding::MakeScanWeights(int matrixIndex, bool paired) {
  SScanWeights& weights = m_scanWeights[paired ? 1 : 0][matrixIndex];
  const int q = d.quantiser_scale;
  const std::uint8_t* scan = kScanTables[d.isMpeg2 ? d.alternate_scan : 0];
  const std::int32_t* matrix = d.quantMatrix[matrixIndex];
  for (int i = 0; i < 64; ++i) {
    const int position = scan[i];
    const int stored = paired ? Avx2BlockPosition(position) : position;
    weights.entry[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(matrix[position] * q) << 8) | stored;
  }
  weights.q = q;
  return weights.entry;
}

bool CPictureDecoding::DecodeBlockIn(CBitCursor& bits, std::int16_t* block, bool intra, int cc, bool chroma,
                                     bool* acPresent) {
  const bool mpeg2 = d.isMpeg2 != 0;
  // The chroma matrices differ only for chroma formats other than 4:2:0.
  const int matrixIndex = (intra ? 0 : 1) + ((chroma && d.chroma_format != 1) ? 2 : 0);
  if (intra) {
    dcPredictor[cc] += DcDifferential(bits, cc == 0);
    const int dc = mpeg2 ? dcPredictor[cc] * (1 << (3 - d.intra_dc_precision)) : dcPredictor[cc] * 8;
    block[0] = static_cast<std::int16_t>(dc);
    if (d.picture_coding_type == 4) {
      *acPresent = false;
      return true;  // D pictures carry the DC coefficient only
    }
  }
  return DecodeCoefficients(bits, block, intra, ScanWeights(matrixIndex, false), acPresent);
}

bool CPictureDecoding::DecodeBlock(std::int16_t* block, bool intra, int cc, bool chroma, bool* acPresent) {
  CLocalBitWindow bits(bw);
  return DecodeBlockIn(bits, block, intra, cc, chroma, acPresent);
}

bool CPictureDecoding::SkipIntraAc(std::int16_t* block) {
  CLocalBitWindow bits(bw);
  bool ac;
  return DecodeCoefficients(bits, block, true, ScanWeights(0, false), &ac);
}

namespace {

// Stores the coefficient of scan index i: the level (magnitude) inverse
// quantised with the weight of that index, the sign applied to the result,
// at the index's stored position.
template <bool kIntra, bool kMpeg2>
inline void StoreCoefficient(std::int16_t* block, std::int32_t weight, int level, int signMask) {
  int value = Dequantise<kMpeg2, kIntra>(level, weight >> 8);
  value = (value ^ signMask) - signMask;
  if constexpr (!kMpeg2) {
    value = value > 2047 ? 2047 : (value < -2048 ? -2048 : value);
  }
  block[weight & 255] = static_cast<std::int16_t>(value);
}

// Direct bytes enough for any one block, counted from the window's direct
// read position: a block reads at most 65 codes (64 coefficients and what
// ends it) of at most 28 bits, under 230 bytes from a bit position that is
// no further on than the direct read position; a top-up leaves the direct
// read position at most eight bytes past the bit position and reads eight
// bytes from there.
constexpr std::ptrdiff_t kBlockInBytes = 320;

template <bool kInBytes>
inline void Consume(CBitCursor& bw, int n) {
  if constexpr (kInBytes) {
    bw.ConsumeInBytes(n);
  } else {
    bw.Consume(n);
  }
}

// The entry of the code at the top of the window: from the top 8 bits, or,
// after six zeros (long codes, seen far less often), from the 10 bits after
// them: a test rather than a computed index keeps the look-up short.
inline const SDctEntry& LookUpDct(const SDctEntry* table, std::uint64_t top) {
  return top >= (std::uint64_t{1} << 58) ? table[top >> 56] : table[256 + (top >> 48)];
}

// The codes of a block's coefficient loop whose run takes it to index 64 or
// further: end_of_block, escape, bits that start no code and a run past
// coefficient 63. With the window at the code (at least 28 bits in it);
// 1: the loop goes on (after an escape), 0: the block has ended, -1: the
// block is in error.
template <bool kIntra, bool kMpeg2, bool kInBytes>
__attribute__((always_inline)) inline int PastRunCode(CBitCursor& bw, const SDctEntry& entry, int& i,
                                                      std::int16_t* block, const std::int32_t* weights) {
  if (entry.run == kDctEndOfBlock) {
    Consume<kInBytes>(bw, entry.length);
    return 0;
  }
  if (entry.run != kDctEscape) {
    return -1;  // not a code of the table, or a run past coefficient 63
  }
  // Escape: all of it lies in the 32 bits looked at.
  const std::uint32_t bits = bw.Peek32();
  const int run = static_cast<int>((bits >> 20) & 63);
  int value;
  if constexpr (kMpeg2) {
    value = static_cast<int>((bits >> 8) & 0xFFF);  // 6 + 6 + 12 bits
    if (value & 0x800) {
      value -= 0x1000;
    }
    Consume<kInBytes>(bw, 24);
  } else {
    value = static_cast<int>((bits >> 12) & 0xFF);  // 6 + 6 + 8 (+ 8) bits
    if (value == 0) {
      value = static_cast<int>((bits >> 4) & 0xFF);
      Consume<kInBytes>(bw, 28);
    } else if (value == 128) {
      value = static_cast<int>((bits >> 4) & 0xFF) - 256;
      Consume<kInBytes>(bw, 28);
    } else {
      if (value > 128) {
        value -= 256;
      }
      Consume<kInBytes>(bw, 20);
    }
  }
  if (i + run > 63) {
    return -1;
  }
  i += run;
  StoreCoefficient<kIntra, kMpeg2>(block, weights[i], value < 0 ? -value : value, value < 0 ? -1 : 0);
  ++i;
  return 1;
}

// The coefficient loop of one block (ISO/IEC 13818-2 7.2 to 7.4 and the
// MPEG-1 equivalents), one copy per kind of block: intra or not, MPEG-2 or
// MPEG-1, and the intra table B-15 (intra_vlc_format) or B-14. weights:
// the packed position and weight of each scan index (ScanWeights).
// single (when not null): for a non-intra block with exactly one
// coefficient, its stored position; else -1.
template <bool kIntra, bool kMpeg2, bool kTable15>
inline bool DecodeCoefficientsOf(CBitCursor& bw, std::int16_t* block, const std::int32_t* weights,
                                 bool* acPresent, int* single = nullptr) {
  const SDctEntry* table = kTable15 ? kDctTable15.data() : kDctTable14.data();
  // Scan index 0 is raster position 0 in both scans and every other index
  // is another position: a coefficient other than the one at position 0
  // was stored exactly when the loop has passed index 1.
  int i = kIntra ? 1 : 0;
  int count = 0;  // coefficients stored
  if constexpr (!kIntra) {
    const std::uint32_t bits = bw.Peek32();
    if ((bits >> 31) != 0) {
      // First coefficient of a non-intra block: "1s" is run 0, level 1.
      StoreCoefficient<kIntra, kMpeg2>(block, weights[0], 1, bw.CodeAndSign(1));
      i = 1;
      count = 1;
    }
  }
  for (;;) {
    const SDctEntry& entry = LookUpDct(table, bw.Top());
    // end_of_block, escape and bits that start no code have runs from 64
    // on, so that one test finds them with the runs that pass the block.
    const int next = i + entry.run;
    if (next <= 63) {
      i = next;
      const int sign = bw.CodeAndSign(entry.length, entry.taken);
      StoreCoefficient<kIntra, kMpeg2>(block, weights[i], entry.level, sign);
      ++i;
      ++count;
      continue;
    }
    const int status = PastRunCode<kIntra, kMpeg2, false>(bw, entry, i, block, weights);
    if (status <= 0) {
      *acPresent = i >= 2;
      if (single != nullptr) {
        *single = (!kIntra && count == 1) ? (weights[i - 1] & 255) : -1;
      }
      return status == 0;
    }
    ++count;
  }
}

// DecodeCoefficientsOf for a caller that has made sure that the source's
// direct bytes hold the whole block and eight bytes more (kBlockInBytes),
// so that the window is topped up without a test for them. The codes go
// in twos: the first one's top-up is started and the second is looked up
// in the bits left after the first while the top-up's bytes load; the
// second's consumption places them. A code and its sign take at most 17
// bits, so that the window, at least 39 bits at the first code, still
// holds the second whole.
template <bool kIntra, bool kMpeg2, bool kTable15>
__attribute__((always_inline)) inline bool DecodeCoefficientsInBytes(CBitCursor& bw, std::int16_t* block, const std::int32_t* weights,
                                      bool* acPresent, int* single = nullptr) {
  const SDctEntry* table = kTable15 ? kDctTable15.data() : kDctTable14.data();
  int i = kIntra ? 1 : 0;
  int count = 0;  // coefficients stored
  const auto end = [&](int status) {
    *acPresent = i >= 2;
    if (single != nullptr) {
      *single = (!kIntra && count == 1) ? (weights[i - 1] & 255) : -1;
    }
    return status == 0;
  };
  if constexpr (!kIntra) {
    if ((bw.Peek32() >> 31) != 0) {
      StoreCoefficient<kIntra, kMpeg2>(block, weights[0], 1, bw.CodeAndSignInBytes(1, 2));
      i = 1;
      count = 1;
    }
  }
  bw.TopUpInBytes();
  for (;;) {
    // The first code of two, with at least 39 bits in the window.
    std::uint64_t top = bw.Top();
    const SDctEntry& first = LookUpDct(table, top);
    int next = i + first.run;
    if (next > 63) [[unlikely]] {
      const int status = PastRunCode<kIntra, kMpeg2, true>(bw, first, i, block, weights);
      if (status <= 0) {
        return end(status);
      }
      ++count;
      continue;  // 56 bits or more after the escape's top-up
    }
    i = next;
    const int firstSign = static_cast<int>(static_cast<std::int64_t>(top << first.length) >> 63);
    const std::uint64_t placed = bw.ConsumeStartingTopUp(first.taken);
    StoreCoefficient<kIntra, kMpeg2>(block, weights[i], first.level, firstSign);
    ++i;
    ++count;
    // The second, in the 22 bits or more left before the top-up.
    top = bw.Top();
    const SDctEntry& second = LookUpDct(table, top);
    next = i + second.run;
    if (next > 63) [[unlikely]] {
      bw.FinishTopUp(placed);
      const int status = PastRunCode<kIntra, kMpeg2, true>(bw, second, i, block, weights);
      if (status <= 0) {
        return end(status);
      }
      ++count;
      continue;
    }
    i = next;
    const int secondSign = bw.CodeAndSignAfterTopUp(second.length, second.taken, placed);
    StoreCoefficient<kIntra, kMpeg2>(block, weights[i], second.level, secondSign);
    ++i;
    ++count;
  }
}

}  // namespace

bool CPictureDecoding::DecodeCoefficients(CBitCursor& bits, std::int16_t* block, bool intra,
                                          const std::int32_t* weights, bool* acPresent) {
  bool ok;
  if (d.isMpeg2) {
    if (intra) {
      ok = d.intra_vlc_format ? DecodeCoefficientsOf<true, true, true>(bits, block, weights, acPresent)
                              : DecodeCoefficientsOf<true, true, false>(bits, block, weights, acPresent);
    } else {
      ok = DecodeCoefficientsOf<false, true, false>(bits, block, weights, acPresent);
    }
  } else {
    ok = intra ? DecodeCoefficientsOf<true, false, false>(bits, block, weights, acPresent)
               : DecodeCoefficientsOf<false, false, false>(bits, block, weights, acPresent);
  }
  if (!ok) {
    d.fault = kFaultCoefficient;
  }
  return ok;
}

template <bool kIntra, bool kMpeg2, bool kTable15>
bool CPictureDecoding::DecodeBlocksOf(CLocalBitWindow& window, int cbp) {
  CBorrowedBits bits(window);
  // The chroma matrices differ only for chroma formats other than 4:2:0.
  const std::int32_t* lumaWeights = ScanWeights(kIntra ? 0 : 1, m_pairedBlocks);
  const std::int32_t* chromaWeights =
      d.chroma_format != 1 ? ScanWeights(kIntra ? 2 : 3, m_pairedBlocks) : lumaWeights;
  const int dcScale = kMpeg2 ? 1 << (3 - d.intra_dc_precision) : 8;
  std::fill(std::begin(m_acPresent), std::end(m_acPresent), false);
  // The coded blocks only (block 0 at bit 5 of the pattern), in stream
  // order, without a test per block that the pattern makes unforeseeable.
  for (unsigned pattern = static_cast<unsigned>(cbp) & 63; pattern != 0;) {
    const int lead = __builtin_clz(pattern);
    const int k = lead - 26;
    pattern ^= 0x80000000u >> lead;
    std::int16_t* block = d.blocks[k];
    ClearBlock(block);
    if constexpr (kIntra) {
      const int cc = k < 4 ? 0 : k - 3;
      dcPredictor[cc] += DcDifferential(bits, cc == 0);
      block[0] = static_cast<std::int16_t>(dcPredictor[cc] * dcScale);
    }
    const std::int32_t* weights = k < 4 ? lumaWeights : chromaWeights;
    const bool ok = bits.DirectBytesLeft() >= kBlockInBytes
                        ? DecodeCoefficientsInBytes<kIntra, kMpeg2, kTable15>(bits, block, weights, &m_acPresent[k])
                        : DecodeCoefficientsOf<kIntra, kMpeg2, kTable15>(bits, block, weights, &m_acPresent[k]);
    if (!ok) {
      d.fault = kFaultCoefficient;
      return false;
    }
  }
  return true;
}

#if defined(CORVALA_MPEG_AVX2)
template <bool kIntra, bool kMpeg2, bool kTable15>
bool CPictureDecoding::DecodeAndAddBlocksOf(CLocalBitWindow& window, int cbp, const SBlockPlaces& places) {
  CBorrowedBits bits(window);
  const std::int32_t* lumaWeights = ScanWeights(kIntra ? 0 : 1, true);
  const std::int32_t* chromaWeights = d.chroma_format != 1 ? ScanWeights(kIntra ? 2 : 3, true) : lumaWeights;
  const int dcScale = kMpeg2 ? 1 << (3 - d.intra_dc_precision) : 8;
  std::int16_t* const block = m_block;
  // The coded blocks in stream order, as DecodeBlocksOf.
  for (unsigned pattern = static_cast<unsigned>(cbp) & 63; pattern != 0;) {
    const int lead = __builtin_clz(pattern);
    const int k = lead - 26;
    pattern ^= 0x80000000u >> lead;
    if constexpr (kIntra) {
      const int cc = k < 4 ? 0 : k - 3;
      dcPredictor[cc] += DcDifferential(bits, cc == 0);
      block[0] = static_cast<std::int16_t>(dcPredictor[cc] * dcScale);
    }
    const std::int32_t* weights = k < 4 ? lumaWeights : chromaWeights;
    bool ac;
    int single;
    const bool ok = bits.DirectBytesLeft() >= kBlockInBytes
                        ? DecodeCoefficientsInBytes<kIntra, kMpeg2, kTable15>(bits, block, weights, &ac, &single)
                        : DecodeCoefficientsOf<kIntra, kMpeg2, kTable15>(bits, block, weights, &ac, &single);
    if (!ok) {
      ClearBlock(block);
      d.fault = kFaultCoefficient;
      return false;
    }
    std::uint8_t* destination;
    int stride;
    if (k < 4) {
      destination = places.lumaOrigin + (k & 1) * 8 + ((k >> 1) & 1) * places.lumaDown;
      stride = places.lumaStride;
    } else {
      destination = places.chroma[k - 4];
      stride = places.chromaStride;
    }
    if (!kIntra && ac && single >= 0) {
      // One coefficient (as about a fifth of the non-intra blocks with AC
      // terms): the row pass of its row alone.
      Idct8x8AddSingleAvx2(single, block[single], destination, stride);
      block[single] = 0;
    } else if (ac) {
      Idct8x8AddPairedAvx2Clearing(block, destination, stride, kIntra);
    } else {
      // Only the coefficient at position 0 was stored.
      m_addDc(destination, stride, IdctDcOnlyValue(block[0]), 8, kIntra);
      block[0] = 0;
    }
  }
  return true;
}
#endif

void CPictureDecoding::SelectBlockDecoding() {
  m_addIntraBlocks = m_addNonIntraBlocks = nullptr;
  if (d.picture_coding_type == 4) {
    m_decodeIntraBlocks = m_decodeNonIntraBlocks = nullptr;  // DC terms only: block by block
  } else if (d.isMpeg2) {
    m_decodeIntraBlocks = d.intra_vlc_format ? &CPictureDecoding::DecodeBlocksOf<true, true, true>
                                             : &CPictureDecoding::DecodeBlocksOf<true, true, false>;
    m_decodeNonIntraBlocks = &CPictureDecoding::DecodeBlocksOf<false, true, false>;
#if defined(CORVALA_MPEG_AVX2)
    if (m_pairedBlocks) {
      m_addIntraBlocks = d.intra_vlc_format ? &CPictureDecoding::DecodeAndAddBlocksOf<true, true, true>
                                            : &CPictureDecoding::DecodeAndAddBlocksOf<true, true, false>;
      m_addNonIntraBlocks = &CPictureDecoding::DecodeAndAddBlocksOf<false, true, false>;
    }
#endif
  } else {
    m_decodeIntraBlocks = &CPictureDecoding::DecodeBlocksOf<true, false, false>;
    m_decodeNonIntraBlocks = &CPictureDecoding::DecodeBlocksOf<false, false, false>;
#if defined(CORVALA_MPEG_AVX2)
    if (m_pairedBlocks) {
      m_addIntraBlocks = &CPictureDecoding::DecodeAndAddBlocksOf<true, false, false>;
      m_addNonIntraBlocks = &CPictureDecoding::DecodeAndAddBlocksOf<false, false, false>;
    }
#endif
  }
}

template <bool kDualPrime, bool kFieldScaling, bool kFullPel>
__attribute__((always_inline)) inline void CPictureDecoding::MotionVectorOf(CBitCursor& window, int* pmv, int hrSize,
                                                                            int vrSize) {
  for (int t = 0; t < 2; ++t) {
    const int rSize = t == 0 ? hrSize : vrSize;
    // motion_code with its sign and motion_residual from one look at the
    // window (at most 11 + 8 bits), and the predictor update without
    // branches on the code's sign.
    const std::uint32_t bits = window.Peek32();
    const SVlcEntry& entry = kMotionCodeTable[bits >> 21];
    if (entry.length == 0) {
      d.fault = kFaultMotionCode;  // the component counts as 0 and nothing is read
    }
    const int code = entry.length != 0 ? entry.value : 0;
    // Masks rather than tests of the code's sign, which the stream makes
    // unforeseeable: present is all ones for a code other than 0, sign all
    // ones for a negative code.
    const int present = -static_cast<int>(code != 0);
    const int sign = code >> 31;
    int residual = 0;
    if (rSize != 0) {
      residual = static_cast<int>((bits << entry.length) >> (32 - rSize)) & present;
    }
    window.Consume(entry.length + (rSize & present));
    // Field vectors of a frame picture are held doubled: their vertical
    // part is predicted in field units.
    constexpr bool kScaled = kFieldScaling;
    int pred = pmv[t];
    if (kScaled && t == 1) {
      pred >>= 1;
    }
    const int lim = 16 << rSize;
    int v = kFullPel ? (pred >> 1) : pred;
    const int magnitude = (code ^ sign) - sign;
    const int step = ((((magnitude - 1) * (1 << rSize)) + residual + 1) & present);
    v += (step ^ sign) - sign;
    // Back into -lim..lim - 1 by the range 2 lim, a power of two: the sum
    // lies within one range of it (also with a doubled field vector as the
    // predictor), so that the mask gives what adding or taking the range
    // once below -lim or above lim - 1 gives.
    v = ((v + lim) & (lim + lim - 1)) - lim;
    pred = kFullPel ? v * 2 : v;
    if (kScaled && t == 1) {
      pred *= 2;
    }
    pmv[t] = pred;
    if constexpr (kDualPrime) {
      // Table B-11: "0" 0, "10" +1, "11" -1.
      const std::uint32_t dm = window.Peek32() >> 30;
      if (dm < 2) {
        window.Consume(1);
        dmvector[t] = 0;
      } else {
        dmvector[t] = dm == 2 ? 1 : -1;
        window.Consume(2);
      }
    }
  }
}

void CPictureDecoding::MotionVector(CBitCursor& bits, int* pmv, int hrSize, int vrSize, bool dualPrime,
                                    bool fieldScaling, bool fullPel) {
  if (fullPel) {
    // MPEG-1 vectors: neither dual prime nor field vectors.
    MotionVectorOf<false, false, true>(bits, pmv, hrSize, vrSize);
  } else if (dualPrime) {
    fieldScaling ? MotionVectorOf<true, true, false>(bits, pmv, hrSize, vrSize)
                 : MotionVectorOf<true, false, false>(bits, pmv, hrSize, vrSize);
  } else {
    fieldScaling ? MotionVectorOf<false, true, false>(bits, pmv, hrSize, vrSize)
                 : MotionVectorOf<false, false, false>(bits, pmv, hrSize, vrSize);
  }
}

__attribute__((always_inline)) inline void CPictureDecoding::MotionVectors(CBitCursor& bits, int s, int count,
                                                                           bool fieldFormat, bool dualPrime,
                                                                           bool fieldScaling) {
  if (count == 1 && !fieldFormat && !dualPrime) {
    // One frame vector, as good as every vector of a progressive stream,
    // read in the caller with the window in its registers. It is worked out
    // in a copy and stored in both places from there: a copy read back from
    // PMV[0] as one 8-byte load would wait for the two 4-byte stores just
    // made to it to reach the cache.
    int vector[2] = {PMV[0][s][0], PMV[0][s][1]};
    MotionVectorOf<false, false, false>(bits, vector, ClampRSize(d.f_code[s][0]), ClampRSize(d.f_code[s][1]));
    PMV[0][s][0] = PMV[1][s][0] = vector[0];
    PMV[0][s][1] = PMV[1][s][1] = vector[1];
    return;
  }
  FieldMotionVectors(bits, s, count, fieldFormat, dualPrime, fieldScaling);
}

void CPictureDecoding::FieldMotionVectors(CBitCursor& bits, int s, int count, bool fieldFormat, bool dualPrime,
                                          bool fieldScaling) {
  const int hr = ClampRSize(d.f_code[s][0]);
  const int vr = ClampRSize(d.f_code[s][1]);
  if (count == 1) {
    if (fieldFormat && !dualPrime) {
      motionVerticalFieldSelect[0][s] = motionVerticalFieldSelect[1][s] = static_cast<int>(bits.Get(1));
    }
    int vector[2] = {PMV[0][s][0], PMV[0][s][1]};
    MotionVector(bits, vector, hr, vr, dualPrime, fieldScaling, false);
    PMV[0][s][0] = PMV[1][s][0] = vector[0];
    PMV[0][s][1] = PMV[1][s][1] = vector[1];
  } else {
    motionVerticalFieldSelect[0][s] = static_cast<int>(bits.Get(1));
    MotionVector(bits, PMV[0][s], hr, vr, dualPrime, fieldScaling, false);
    motionVerticalFieldSelect[1][s] = static_cast<int>(bits.Get(1));
    MotionVector(bits, PMV[1][s], hr, vr, dualPrime, fieldScaling, false);
  }
}

void CPictureDecoding::ReadMotionVector(int* pmv, int hrSize, int vrSize, bool dualPrime, bool fieldScaling,
                                        bool fullPel) {
  CLocalBitWindow bits(bw);
  MotionVector(bits, pmv, hrSize, vrSize, dualPrime, fieldScaling, fullPel);
}

void CPictureDecoding::ReadMotionVectors(int s, int count, bool fieldFormat, bool dualPrime, bool fieldScaling) {
  CLocalBitWindow bits(bw);
  MotionVectors(bits, s, count, fieldFormat, dualPrime, fieldScaling);
}

// ---- Picture and slice loops --------------------------------------------------

void CPictureDecoding::SetWritePlanes(std::uint8_t* const base[3]) {
  for (int i = 0; i < 3; ++i) {
    d.writePlanes[i] = base[i];
  }
  if (d.picture_structure == 2) {
    d.writePlanes[0] += d.outputWidth;
    d.writePlanes[1] += d.scaledChromaWidth;
    d.writePlanes[2] += d.scaledChromaWidth;
  }
}

void CPictureDecoding::ResetSliceState() {
  dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 0;
  std::memset(PMV, 0, sizeof(PMV));
}

void CPictureDecoding::DecodePicture() {
  d.fault = 0;
  const int type = d.picture_coding_type;
  const bool supported = (type >= 1 && type <= 3) || (type == 4 && !d.isMpeg2);
  const bool fieldPicture = d.picture_structure != 3;
  if (!supported || d.picture_structure == 0 || (fieldPicture && (d.mbHeight & 1) != 0)) {
    d.fault = kFaultUnsupportedPicture;
    return;
  }
  // Frame-store rotation: an anchor picture goes into the older anchor's
  // store, which becomes the newest reference; a B picture into bFrame.
  if (type != 3) {
    for (int i = 0; i < 3; ++i) {
      std::swap(d.forwardRef[i], d.backwardRef[i]);
    }
  }
  std::uint8_t* const* target = type == 3 ? d.bFrame : d.backwardRef;
  d.lastWasB = type == 3;
  for (int i = 0; i < 3; ++i) {
    d.m_decodedPlanes[i] = target[i];
  }
  d.secondField = 0;
  SetWritePlanes(target);
  RunSlices();
  if (!fieldPicture) {
    return;
  }
  const int firstStructure = d.picture_structure;
  const int savedFault = d.fault;
  // Only the second field's picture header may follow the first field. Any
  // other header (a sequence header could change the picture size and make
  // the frame stores again in the middle of this frame) ends the picture and
  // is left for the next header search.
  bw.NextStartCode();
  const std::uint32_t next = bw.Peek32();
  if (next != kPictureStartCode && next != kSequenceEndCode) {
    d.fault = savedFault != 0 ? savedFault : kFaultUnsupportedPicture;
    return;
  }
  if (d.NextPicture(0, false) == 0) {
    return;
  }
  if (d.picture_structure == 3 || d.picture_structure == 0 || d.picture_structure == firstStructure ||
      (d.picture_coding_type == 3) != (type == 3)) {
    // Not the second field of this frame: leave it undecoded.
    d.fault = savedFault != 0 ? savedFault : kFaultUnsupportedPicture;
    return;
  }
  d.secondField = 1;
  SetWritePlanes(target);
  RunSlices();
}

bool CPictureDecoding::RunSlices() {
  m_isP = d.picture_coding_type == 2;
  // The scan, the matrices and the code tables are those of this field's
  // headers.
  ResetScanWeights();
  SelectBlockDecoding();
  m_mbCount = d.mbWidth * d.mbHeight;
  if (d.picture_structure != 3) {
    m_mbCount /= 2;
  }
  for (;;) {
    bw.NextStartCode();
    const std::uint32_t code = bw.Peek32();
    if (!IsSliceStartCode(code)) {
      // The picture ends here; the start code is left for the next header
      // search, so that the next picture is not lost.
      d.fault = kFaultMotionCode;
      return false;
    }
    bw.Consume(32);
    const int extension = d.ReadSliceHeader();
    const int increment = ReadMacroblockAddressIncrement();
    if (d.fault != 0) {
      return false;  // fault 4: the picture (or field) ends
    }
    const long long address =
        (static_cast<long long>(extension) * 128 + (code & 0xFF) - 1) * d.mbWidth + increment - 1;
    if (address >= m_mbCount) {
      return true;
    }
    ResetSliceState();
    m_lastType = 0;
    m_lastMotionType = 0;
    if (DecodeSlice(static_cast<int>(address))) {
      return true;  // the last macroblock of the picture was reconstructed
    }
    d.fault = 0;  // the rest of the slice is abandoned
  }
}

bool CPictureDecoding::DecodeSlice(int address) {
  // The whole slice reads through one local window.
  CLocalBitWindow bits(bw);
  for (;;) {
    if (!DecodeCodedMacroblock(bits, address) || d.fault != 0) {
      return false;
    }
    if (++address >= m_mbCount) {
      return true;
    }
    if (bits.Peek(23) == 0) {
      return false;  // end of slice
    }
    const int increment = MacroblockAddressIncrement(bits);
    if (d.fault != 0) {
      return false;
    }
    // An increment of n: n - 1 skipped macroblocks, then a coded one.
    for (int skipped = 1; skipped < increment; ++skipped) {
      DecodeSkippedMacroblock(address);
      if (++address >= m_mbCount) {
        return true;
      }
    }
  }
}

void CPictureDecoding::DecodeSkippedMacroblock(int address) {
  dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 0;
  const bool frame = d.picture_structure == 3;
  if (m_isP) {
    PMV[0][0][0] = PMV[0][0][1] = PMV[1][0][0] = PMV[1][0][1] = 0;
  }
  const int motionType = frame ? 2 : 1;
  if (!frame) {
    const int same = d.picture_structure == 2 ? 1 : 0;
    motionVerticalFieldSelect[0][0] = motionVerticalFieldSelect[0][1] = same;
  }
  const int type = m_lastType & ~kMbIntra;
  ReconstructMacroblock(address, type, motionType, 0, 0);
}

__attribute__((always_inline)) inline bool CPictureDecoding::ReadMacroblockHeader(CLocalBitWindow& window,
                                                                                SMacroblockHeader* header) {
  // The header through a copy of the window in registers.
  CBorrowedBits bits(window);
  const int type = MacroblockType(bits);
  if (d.fault != 0) {
    return false;
  }
  const bool frame = d.picture_structure == 3;
  const bool intra = (type & kMbIntra) != 0;
  const bool conceal = intra && d.concealment_motion_vectors;
  int motionType = 0;
  if (type & (kMbForward | kMbBackward)) {
    motionType = (frame && d.frame_pred_frame_dct) ? 2 : static_cast<int>(bits.Get(2));
  } else if (conceal) {
    motionType = frame ? 2 : 1;
  }
  int count;
  bool fieldFormat;
  if (frame) {
    count = motionType == 1 ? 2 : 1;
    fieldFormat = motionType != 2;
  } else {
    count = motionType == 2 ? 2 : 1;
    fieldFormat = true;
  }
  const bool dualPrime = motionType == 3;
  const bool fieldScaling = fieldFormat && frame;
  int dctType = 0;
  if (frame && !d.frame_pred_frame_dct && (type & (kMbIntra | kMbPattern))) {
    dctType = static_cast<int>(bits.Get(1));
  }
  if (type & kMbQuant) {
    d.quantiser_scale = QuantiserScale(bits);
  }
  if ((type & kMbForward) || conceal) {
    if (d.isMpeg2) {
      MotionVectors(bits, 0, count, fieldFormat, dualPrime, fieldScaling);
    } else {
      const int r = ClampRSize(d.forward_f_code);
      MotionVector(bits, PMV[0][0], r, r, false, false, d.full_pel_forward_vector != 0);
    }
    if (d.fault != 0) {
      return false;
    }
  }
  if (type & kMbBackward) {
    if (d.isMpeg2) {
      MotionVectors(bits, 1, count, fieldFormat, dualPrime, fieldScaling);
    } else {
      const int r = ClampRSize(d.backward_f_code);
      MotionVector(bits, PMV[0][1], r, r, false, false, d.full_pel_backward_vector != 0);
    }
    if (d.fault != 0) {
      return false;
    }
  }
  if (conceal) {
    bits.Consume(1);  // marker_bit
  }
  int cbp;
  if (type & kMbPattern) {
    cbp = CodedBlockPattern(bits);
    if (d.fault != 0) {
      return false;
    }
  } else {
    cbp = intra ? 0x3F : 0;
  }
  header->type = type;
  header->motionType = motionType;
  header->dctType = dctType;
  header->cbp = cbp;
  return true;
}

// The predictions a coded macroblock resets: the DC predictors after a
// non-intra one, the motion vector predictors after an intra one without
// concealment vectors; a P macroblock without forward motion is a zero
// frame (or same-parity field) prediction. Returns its motion type.
int CPictureDecoding::ResetPredictions(int type, int motionType) {
  const bool frame = d.picture_structure == 3;
  const bool intra = (type & kMbIntra) != 0;
  if (!intra) {
    dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 0;
  } else if (!d.concealment_motion_vectors) {
    std::memset(PMV, 0, sizeof(PMV));
  }
  if (m_isP && !intra && !(type & kMbForward)) {
    PMV[0][0][0] = PMV[0][0][1] = PMV[1][0][0] = PMV[1][0][1] = 0;
    motionType = frame ? 2 : 1;
    if (!frame) {
      motionVerticalFieldSelect[0][0] = d.picture_structure == 2 ? 1 : 0;
    }
  }
  return motionType;
}

bool CPictureDecoding::DecodeCodedMacroblock(CLocalBitWindow& bits, int address) {
  SMacroblockHeader header{};
  if (!ReadMacroblockHeader(bits, &header)) {
    return false;
  }
  const int type = header.type;
  int motionType = header.motionType;
  const int cbp = header.cbp;
  const bool intra = (type & kMbIntra) != 0;
  if (m_addIntraBlocks != nullptr) {
    // The prediction first, then each block added as soon as it is
    // decoded: the same samples as ReconstructMacroblock after all blocks.
    motionType = ResetPredictions(type, motionType);
    m_lastType = type;
    m_lastMotionType = motionType;
    int bx;
    int by;
    PredictMacroblockAt(address, type, motionType, &bx, &by);
    if (cbp == 0) {
      return true;
    }
    return (this->*(intra ? m_addIntraBlocks : m_addNonIntraBlocks))(bits, cbp, BlockPlaces(bx, by, header.dctType));
  }
  const BlocksRoutine decodeBlocks = intra ? m_decodeIntraBlocks : m_decodeNonIntraBlocks;
  if (decodeBlocks != nullptr) {
    if (!(this->*decodeBlocks)(bits, cbp)) {
      return false;
    }
  } else {
    for (int k = 0; k < 6; ++k) {
      m_acPresent[k] = false;
      if ((cbp & (32 >> k)) == 0) {
        continue;
      }
      std::int16_t* block = d.blocks[k];
      ClearBlock(block);
      const int cc = k < 4 ? 0 : k - 3;
      if (!DecodeBlockIn(bits, block, intra, cc, k >= 4, &m_acPresent[k])) {
        return false;
      }
    }
  }
  motionType = ResetPredictions(type, motionType);
  if (d.picture_coding_type == 4) {
    bits.Consume(1);  // end_of_macroblock
  }
  m_lastType = type;
  m_lastMotionType = motionType;
  ReconstructMacroblock(address, type, motionType, header.dctType, cbp);
  return true;
}

// ---- Reconstruction -------------------------------------------------------------

void CPictureDecoding::Predict(std::uint8_t* const ref[3], int sourceField, int destinationField, int lx, int lx2,
                               int w, int h, int x, int y, int dx, int dy, bool average) {
  const int W = d.outputWidth;
  const int H = d.outputHeight;
  const int CW = d.scaledChromaWidth;
  const int CH = d.scaledChromaHeight;
  const int bottomOffset = d.picture_structure == 2 ? 1 : 0;
  PredictPlane(m_predict, SPredictionPlane{ref[0], W, H}, sourceField,
               SPredictionPlane{d.writePlanes[0], W, H - bottomOffset}, destinationField, lx, lx2, w, h, x, y, dx,
               dy, average);
  int ch = h / 2;
  if (h <= 1) {
    // One luma line per call (field prediction at 1/8 size): the macroblock
    // has a single chroma line, which belongs to the field of its line
    // parity. Only the call whose destination line has that parity predicts
    // it; the other call's chroma would land on the neighbouring row.
    if (((y + destinationField) & 1) != 0) {
      return;
    }
    ch = 1;
  }
  // Cb and Cr have one size: one placement serves both.
  SPredictionPlace place;
  if (PlacePrediction(SPredictionPlane{ref[1], CW, CH}, sourceField,
                      SPredictionPlane{d.writePlanes[1], CW, CH - bottomOffset}, destinationField, lx / 2, lx2 / 2,
                      w / 2, ch, x / 2, y / 2, dx / 2, dy / 2, average, &place)) {
    for (int c = 1; c < 3; ++c) {
      m_predict(d.writePlanes[c] + place.destination, ref[c] + place.source, lx2 / 2, lx / 2, w / 2, ch, place.mode);
    }
  }
}

bool CPictureDecoding::PredictFrameBlockInside(std::uint8_t* const ref[3], int bx, int by, int vx, int vy,
                                               bool average) {
  const int S = d.blockSize;
  const int C = S / 2;
  const int W = d.outputWidth;
  const int CW = d.scaledChromaWidth;
  // The source blocks with their half-sample neighbours, in luma and in
  // chroma (whose vector is the luma vector halved toward zero).
  const int x = bx + (vx >> 1);
  const int y = by + (vy >> 1);
  const int cvx = vx / 2;
  const int cvy = vy / 2;
  const int cx = bx / 2 + (cvx >> 1);
  const int cy = by / 2 + (cvy >> 1);
  if ((x | y | cx | cy) < 0 || x + S + (vx & 1) > W || y + S + (vy & 1) > d.outputHeight ||
      cx + C + (cvx & 1) > CW || cy + C + (cvy & 1) > d.scaledChromaHeight) {
    return false;
  }
  const int avg = average ? kPredictAverage : 0;
  const int lumaMode = (vx & 1) | ((vy & 1) << 1) | avg;
  const int chromaMode = (cvx & 1) | ((cvy & 1) << 1) | avg;
  const std::ptrdiff_t destination = static_cast<std::ptrdiff_t>(by / 2) * CW + bx / 2;
  const std::ptrdiff_t source = static_cast<std::ptrdiff_t>(cy) * CW + cx;
  std::uint8_t* const to[3] = {d.writePlanes[0] + static_cast<std::ptrdiff_t>(by) * W + bx,
                               d.writePlanes[1] + destination, d.writePlanes[2] + destination};
  const std::uint8_t* const from[3] = {ref[0] + static_cast<std::ptrdiff_t>(y) * W + x, ref[1] + source,
                                       ref[2] + source};
  if (S == 16) {
    m_predictMacroblock(to, from, W, CW, lumaMode, chromaMode);
  } else {
    m_predict(to[0], from[0], W, W, S, S, lumaMode);
    m_predict(to[1], from[1], CW, CW, C, C, chromaMode);
    m_predict(to[2], from[2], CW, CW, C, C, chromaMode);
  }
  return true;
}

inline bool CPictureDecoding::MacroblockSourceInside(std::uint8_t* const ref[3], int bx, int by, int vx, int vy,
                                                     SMacroblockSource* source) const {
  const int W = d.outputWidth;
  const int x = bx + (vx >> 1);
  const int y = by + (vy >> 1);
  // The chroma planes are half the luma planes in each direction, so a
  // luma block inside with its half-sample neighbours has chroma blocks
  // inside with theirs.
  if ((x | y) < 0 || x + 16 + (vx & 1) > W || y + 16 + (vy & 1) > d.outputHeight) {
    return false;
  }
  const int CW = d.scaledChromaWidth;
  const int cvx = vx / 2;  // toward zero
  const int cvy = vy / 2;
  const std::ptrdiff_t chroma = static_cast<std::ptrdiff_t>(by / 2 + (cvy >> 1)) * CW + bx / 2 + (cvx >> 1);
  source->from[0] = ref[0] + static_cast<std::ptrdiff_t>(y) * W + x;
  source->from[1] = ref[1] + chroma;
  source->from[2] = ref[2] + chroma;
  source->lumaMode = (vx & 1) | ((vy & 1) << 1);
  source->chromaMode = (cvx & 1) | ((cvy & 1) << 1);
  return true;
}

inline bool CPictureDecoding::PredictMacroblockInside(std::uint8_t* const to[3], std::uint8_t* const ref[3], int bx,
                                                      int by, int vx, int vy, bool average) {
  SMacroblockSource source;
  if (!MacroblockSourceInside(ref, bx, by, vx, vy, &source)) {
    return false;
  }
  const int avg = average ? kPredictAverage : 0;
  m_predictMacroblock(to, source.from, d.outputWidth, d.scaledChromaWidth, source.lumaMode | avg,
                      source.chromaMode | avg);
  return true;
}

void CPictureDecoding::FormFramePrediction(std::uint8_t* const ref[3], int s, int motionType, bool average, int bx,
                                           int by) {
  const int sh = d.scaleShift;
  const int S = d.blockSize;
  const int W = d.outputWidth;
  const int(&mv)[2][2][2] = PMV;
  const int(&sel)[2][2] = motionVerticalFieldSelect;
  if (motionType == 2) {
    const int vx = ScaleDown(mv[0][s][0], sh);
    const int vy = ScaleDown(mv[0][s][1], sh);
    // Both fields with one vector are the whole block: one prediction gives
    // the same samples as the two field predictions.
    if (!PredictFrameBlockInside(ref, bx, by, vx, vy, average)) {
      // Near the edges each field is kept inside the picture on its own.
      Predict(ref, 0, 0, W, 2 * W, S, S / 2, bx, by, vx, vy, average);
      Predict(ref, 1, 1, W, 2 * W, S, S / 2, bx, by, vx, vy, average);
    }
  } else if (motionType == 3 && s == 0) {
    const int mx = mv[0][0][0];
    const int my = mv[0][0][1] >> 1;
    int v1[2];
    int v2[2];
    DualPrimeVectors(mx, my, dmvector, true, d.top_field_first != 0, true, v1, v2);
    const int x0 = ScaleDown(mx, sh), y0 = ScaleDown(my, sh);
    Predict(ref, 0, 0, 2 * W, 2 * W, S, S / 2, bx, by / 2, x0, y0, false);
    Predict(ref, 1, 0, 2 * W, 2 * W, S, S / 2, bx, by / 2, ScaleDown(v1[0], sh), ScaleDown(v1[1], sh), true);
    Predict(ref, 1, 1, 2 * W, 2 * W, S, S / 2, bx, by / 2, x0, y0, false);
    Predict(ref, 0, 1, 2 * W, 2 * W, S, S / 2, bx, by / 2, ScaleDown(v2[0], sh), ScaleDown(v2[1], sh), true);
  } else if (motionType == 1 || (s == 1 && motionType != 2)) {
    for (int r = 0; r < 2; ++r) {
      Predict(ref, sel[r][s], r, 2 * W, 2 * W, S, S / 2, bx, by / 2, ScaleDown(mv[r][s][0], sh),
              ScaleDown(mv[r][s][1], sh + 1), average);
    }
  } else {
    d.fault = kFaultMotionType;
  }
}

void CPictureDecoding::FormFieldPrediction(int s, int motionType, bool average, int bx, int by) {
  const int sh = d.scaleShift;
  const int S = d.blockSize;
  const int W = d.outputWidth;
  const int same = d.picture_structure == 2 ? 1 : 0;
  const int(&mv)[2][2][2] = PMV;
  const int(&sel)[2][2] = motionVerticalFieldSelect;
  auto reference = [&](int r) -> std::uint8_t* const* {
    if (s == 1) {
      return d.backwardRef;
    }
    if (d.secondField && d.picture_coding_type == 2 && sel[r][0] != same) {
      return d.backwardRef;  // the first field of this frame
    }
    return d.forwardRef;
  };
  if (motionType == 1) {
    Predict(reference(0), sel[0][s], 0, 2 * W, 2 * W, S, S, bx, by, ScaleDown(mv[0][s][0], sh),
            ScaleDown(mv[0][s][1], sh), average);
  } else if (motionType == 2) {
    for (int r = 0; r < 2; ++r) {
      Predict(reference(r), sel[r][s], 0, 2 * W, 2 * W, S, S / 2, bx, by + r * (S / 2), ScaleDown(mv[r][s][0], sh),
              ScaleDown(mv[r][s][1], sh), average);
    }
  } else if (motionType == 3 && s == 0) {
    int v1[2];
    int v2[2];
    DualPrimeVectors(mv[0][0][0], mv[0][0][1], dmvector, false, false, same == 0, v1, v2);
    std::uint8_t* const* opposite = d.secondField ? d.backwardRef : d.forwardRef;
    Predict(d.forwardRef, same, 0, 2 * W, 2 * W, S, S, bx, by, ScaleDown(mv[0][0][0], sh),
            ScaleDown(mv[0][0][1], sh), false);
    Predict(opposite, 1 - same, 0, 2 * W, 2 * W, S, S, bx, by, ScaleDown(v1[0], sh), ScaleDown(v1[1], sh), true);
  } else {
    d.fault = kFaultMotionType;
  }
}

CPictureDecoding::SBlockPlaces CPictureDecoding::BlockPlaces(int bx, int by, int dctType) const {
  const int W = d.outputWidth;
  const bool frame = d.picture_structure == 3;
  const int lineStep = frame ? W : 2 * W;
  SBlockPlaces places;
  places.lumaOrigin = d.writePlanes[0] + static_cast<std::ptrdiff_t>(by) * lineStep + bx;
  if (frame && dctType) {
    places.lumaDown = W;
    places.lumaStride = 2 * W;
  } else {
    places.lumaDown = static_cast<std::ptrdiff_t>(8) * lineStep;
    places.lumaStride = lineStep;
  }
  places.chromaStride = frame ? d.scaledChromaWidth : 2 * d.scaledChromaWidth;
  const std::ptrdiff_t chroma = static_cast<std::ptrdiff_t>(by / 2) * places.chromaStride + bx / 2;
  places.chroma[0] = d.writePlanes[1] + chroma;
  places.chroma[1] = d.writePlanes[2] + chroma;
  return places;
}

void CPictureDecoding::PredictMacroblockAt(int address, int type, int motionType, int* bxOut, int* byOut) {
  const int S = d.blockSize;
  // The macroblock's column and row, stepped on from the last
  // macroblock's, which is as good as always the one before it.
  if (address == m_placeAddress + 1) {
    if (++m_placeColumn == d.mbWidth) {
      m_placeColumn = 0;
      ++m_placeRow;
    }
  } else {
    m_placeColumn = address % d.mbWidth;
    m_placeRow = address / d.mbWidth;
  }
  m_placeAddress = address;
  const int bx = m_placeColumn * S;
  const int by = m_placeRow * S;
  *bxOut = bx;
  *byOut = by;
  const bool frame = d.picture_structure == 3;
  const bool intra = (type & kMbIntra) != 0;
  if (!intra) {
    const bool forward = (type & kMbForward) || m_isP;
    const bool backward = (type & kMbBackward) != 0;
    if (frame && motionType == 2 && S == 16) {
      // Frame motion at full size, as good as every macroblock of a
      // progressive stream.
      const std::ptrdiff_t chroma = static_cast<std::ptrdiff_t>(by / 2) * d.scaledChromaWidth + bx / 2;
      std::uint8_t* const to[3] = {d.writePlanes[0] + static_cast<std::ptrdiff_t>(by) * d.outputWidth + bx,
                                   d.writePlanes[1] + chroma, d.writePlanes[2] + chroma};
      SMacroblockSource from[2];
      if (forward && backward && MacroblockSourceInside(d.forwardRef, bx, by, PMV[0][0][0], PMV[0][0][1], &from[0]) &&
          MacroblockSourceInside(d.backwardRef, bx, by, PMV[0][1][0], PMV[0][1][1], &from[1])) {
        // Both directions inside (most macroblocks of a B picture): both
        // predictions and their average in one pass.
        m_predictBidirectional(to, from[0].from, from[1].from, d.outputWidth, d.scaledChromaWidth, from[0].lumaMode,
                               from[0].chromaMode, from[1].lumaMode, from[1].chromaMode);
      } else {
        if (forward && !PredictMacroblockInside(to, d.forwardRef, bx, by, PMV[0][0][0], PMV[0][0][1], false)) {
          FormFramePrediction(d.forwardRef, 0, motionType, false, bx, by);
        }
        if (backward &&
            !PredictMacroblockInside(to, d.backwardRef, bx, by, PMV[0][1][0], PMV[0][1][1], forward)) {
          FormFramePrediction(d.backwardRef, 1, motionType, forward, bx, by);
        }
      }
    } else if (frame) {
      if (forward) {
        FormFramePrediction(d.forwardRef, 0, motionType, false, bx, by);
      }
      if (backward) {
        FormFramePrediction(d.backwardRef, 1, motionType, forward, bx, by);
      }
    } else {
      if (forward) {
        FormFieldPrediction(0, motionType, false, bx, by);
      }
      if (backward) {
        FormFieldPrediction(1, motionType, forward, bx, by);
      }
    }
  }
}

void CPictureDecoding::ReconstructMacroblock(int address, int type, int motionType, int dctType, int cbp) {
  int bx;
  int by;
  PredictMacroblockAt(address, type, motionType, &bx, &by);
  if (cbp == 0) {
    return;
  }
  const bool frame = d.picture_structure == 3;
  const bool intra = (type & kMbIntra) != 0;
  const int W = d.outputWidth;
  const int CW = d.scaledChromaWidth;
  const int n = 8 >> d.scaleShift;
  const int lineStep = frame ? W : 2 * W;
  // The coded blocks only (block 0 at bit 5 of the pattern), last first:
  // they cover separate samples.
  for (unsigned pattern = static_cast<unsigned>(cbp) & 63; pattern != 0; pattern &= pattern - 1) {
    const int k = 5 - __builtin_ctz(pattern);
    std::uint8_t* dst;
    int stride;
    if (k < 4) {
      const int x = bx + (k & 1) * n;
      if (frame && dctType) {
        dst = d.writePlanes[0] + static_cast<std::ptrdiff_t>(by + ((k >> 1) & 1)) * W + x;
        stride = 2 * W;
      } else {
        dst = d.writePlanes[0] + static_cast<std::ptrdiff_t>(by + ((k >> 1) & 1) * n) * lineStep + x;
        stride = lineStep;
      }
    } else {
      stride = frame ? CW : 2 * CW;
      dst = d.writePlanes[k - 3] + static_cast<std::ptrdiff_t>(by / 2) * stride + bx / 2;
    }
    std::int16_t* block = d.blocks[k];
    if (n == 8) {
      if (m_acPresent[k]) {
        if (m_idctAdd != nullptr) {
          m_idctAdd(block, dst, stride, intra);
        } else {
          m_idct8(block);
          m_addBlock(dst, stride, block, 8, intra);
        }
      } else {
        m_addDc(dst, stride, IdctDcOnlyValue(block[0]), 8, intra);
      }
    } else {
      if (n == 4) {
        Idct4x4(block);
      } else if (n == 2) {
        Idct2x2(block);
      } else {
        Idct1x1(block);
      }
      AddBlock(dst, stride, block, n, intra);
    }
  }
}

// ---- Operations of the decoder ------------------------------------------------

void CMpegVideoDecoder::DecodeCore() {
  if (SizeChangePending()) {
    RebuildStores();
  }
  if (!m_storesAllocated) {
    throw EMyInternalError();  // SetOutputScale was not called
  }
  CPictureDecoding picture(*this);
  picture.DecodePicture();
}

void CMpegVideoDecoder::DecodePicture() {
  DecodeCore();
}

void CMpegVideoDecoder::BaseWritePlanes(std::uint8_t** y, std::uint8_t** cb, std::uint8_t** cr) const {
  *y = m_decodedPlanes[0];
  *cb = m_decodedPlanes[1];
  *cr = m_decodedPlanes[2];
}

void CMpegVideoDecoder::DecodeToPlanes(std::uint8_t** y, std::uint8_t** cb, std::uint8_t** cr) {
  DecodeCore();
  for (int i = 0; i < 3; ++i) {
    writePlanes[i] = m_decodedPlanes[i];
  }
  BaseWritePlanes(y, cb, cr);
}

void CMpegVideoDecoder::ConvertPlanes(std::uint8_t* const planes[3], const SOutputTarget& image, bool displayPath) {
  if (image.bits == nullptr) {
    return;
  }
  int format = outputFormat;
  if (format != kOutputYuy2 && format != kOutputPlanar) {
    // The display path tells 24-bit rows from 32-bit ones by the pitch it
    // was given; the decode-order path writes 32-bit pixels only.
    format = (displayPath && outputPitch / 4 < outputWidth) ? kOutputRgb24 : kOutputRgb32;
  }
  WritePlanes(planes, image, format, !displayPath);
}

void CMpegVideoDecoder::DecodeToImage(const SOutputTarget& image) {
  // The caller's rows were made for the size before the decode: a picture
  // of a new size is decoded but not written.
  const bool newSize = SizeChangePending();
  DecodeCore();
  for (int i = 0; i < 3; ++i) {
    writePlanes[i] = m_decodedPlanes[i];
  }
  if (!newSize) {
    ConvertPlanes(m_decodedPlanes, image, false);
  }
}

bool CMpegVideoDecoder::PrepareDisplayPlanes() {
  if (!m_storesAllocated) {
    return false;
  }
  return PrepareDisplayPlanes(lastWasB ? bFrame : forwardRef);
}

bool CMpegVideoDecoder::PrepareDisplayPlanes(std::uint8_t* const show[3]) {
  if (!m_storesAllocated) {
    return false;
  }
  if (progressive_sequence) {
    for (int i = 0; i < 3; ++i) {
      displayPlanes[i] = show[i];
    }
    return true;
  }
  if (deinterlacePlanes[0] == nullptr) {
    const std::size_t lumaBytes = static_cast<std::size_t>(outputWidth) * outputHeight;
    for (int i = 0; i < 3; ++i) {
      deinterlacePlanes[i] = static_cast<std::uint8_t*>(AlignedAlloc(i == 0 ? lumaBytes : lumaBytes / 4, true));
      if (deinterlacePlanes[i] == nullptr) {
        throw EMyInternalError();
      }
    }
  }
  BlendDeinterlacePlane(cpuLevel, deinterlacePlanes[0], show[0], outputWidth, outputHeight, outputWidth);
  BlendDeinterlacePlane(cpuLevel, deinterlacePlanes[1], show[1], outputWidth / 2, outputHeight / 2,
                        outputWidth / 2);
  BlendDeinterlacePlane(cpuLevel, deinterlacePlanes[2], show[2], outputWidth / 2, outputHeight / 2,
                        outputWidth / 2);
  for (int i = 0; i < 3; ++i) {
    displayPlanes[i] = deinterlacePlanes[i];
  }
  return true;
}

void CMpegVideoDecoder::DecodeForDisplay(const SOutputTarget& image, bool decode) {
  if (decode && SizeChangePending()) {
    // The first picture of a new size shows nothing yet: the last reference
    // picture of the old size, still waiting, is due (at the old size the
    // caller's rows are made for); then the stores are made again.
    if (PrepareDisplayPlanes(backwardRef)) {
      ConvertPlanes(displayPlanes, image, true);
    }
    DecodeCore();
    return;
  }
  if (decode) {
    DecodeCore();
  }
  if (PrepareDisplayPlanes()) {
    ConvertPlanes(displayPlanes, image, true);
  }
}

int CMpegVideoDecoder::ReadMacroblockAddressIncrement() { return CPictureDecoding(*this).ReadMacroblockAddressIncrement(); }
int CMpegVideoDecoder::ReadMacroblockType() { return CPictureDecoding(*this).ReadMacroblockType(); }
int CMpegVideoDecoder::ReadCodedBlockPattern() { return CPictureDecoding(*this).ReadCodedBlockPattern(); }
int CMpegVideoDecoder::ReadLumaDcDifferential() { return CPictureDecoding(*this).ReadDcDifferential(true); }
int CMpegVideoDecoder::ReadChromaDcDifferential() { return CPictureDecoding(*this).ReadDcDifferential(false); }

void CMpegVideoDecoder::DecodeMpeg1NonIntraBlock(int k) {
  std::memset(blocks[k], 0, 128);
  bool ac;
  const int saved = isMpeg2;
  isMpeg2 = 0;
  CPictureDecoding(*this).DecodeBlock(blocks[k], false, 0, k >= 4, &ac);
  isMpeg2 = saved;
}

void CMpegVideoDecoder::DecodeMpeg2NonIntraBlock(int k) {
  std::memset(blocks[k], 0, 128);
  bool ac;
  const int saved = isMpeg2;
  isMpeg2 = 1;
  CPictureDecoding(*this).DecodeBlock(blocks[k], false, 0, k >= 4, &ac);
  isMpeg2 = saved;
}
