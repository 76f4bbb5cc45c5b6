// Variable-length codes of the macroblock layer.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mpeg/encoder/encoder_vlc_tables.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/video/vlc_tables.h"

namespace {

// A table entry of length 0 marks a value that has no code. Throwing before any bit goes out keeps
// such a value from vanishing silently from the stream, where everything after it would be
// misread.
void Put(CMpegBitWriter& w, const SVlcCode& code) {
  if (code.length == 0) {
    throw std::logic_error("value without a variable-length code");
  }
  w.PutBits(code.code, code.length);
}

// The scan positions of a block's non-zero levels as a mask (bit p: scan
// position p): sixteen levels a compare where the build has SSE2, then one
// step a non-zero level. The writers walk the set bits instead of all 64
// positions.
struct SScanPositions {
  // Inverse of kScanTables, which lead from scan position to natural index. If kScanTables[0][2]
  // is 8, then of[0][8] is 2.
  std::uint8_t of[2][64];  // [scan table][natural index]
  SScanPositions() {
    for (int t = 0; t < 2; ++t) {
      for (int p = 0; p < 64; ++p) of[t][kScanTables[t][p]] = static_cast<std::uint8_t>(p);
    }
  }
};

// The table is built on the first call, which C++ makes safe against concurrent callers, and is
// only read afterwards.
const SScanPositions& ScanPositions() {
  static const SScanPositions positions;
  return positions;
}

// Works in two steps: first a mask by natural index, then each set bit is moved to its scan
// position through the inverse table. A block of zeros gives 0.
std::uint64_t CodedScanPositions(const std::int16_t* block, int scanTable) {
  std::uint64_t natural = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 16) {
    // The unaligned load puts no alignment demand on the caller's block. A zero level compares to
    // 0xFFFF, a non-zero one to 0.
    const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i)), zero);
    const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8)), zero);
    // Signed saturation packs 0xFFFF to 0xFF and 0 to 0, so movemask yields one bit a level, set
    // for zeros; the XOR turns that round. With only block[i + 3] non-zero the mask is 0xFFF7 and
    // becomes 0x0008.
    natural |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high))) ^
                                          0xFFFFu)
               << i;
  }
#else
  for (int i = 0; i < 64; ++i) {
    if (block[i] != 0) natural |= std::uint64_t{1} << i;
  }
#endif
  const std::uint8_t* position = ScanPositions().of[scanTable];
  std::uint64_t coded = 0;
  // Clearing the lowest set bit each round ends the loop at 0, a value for which __builtin_ctzll
  // is undefined.
  for (; natural != 0; natural &= natural - 1) {
    coded |= std::uint64_t{1} << position[__builtin_ctzll(natural)];
  }
  return coded;
}

// The run/level codes with the sign bit's room below them, so that a pair
// goes out in one put: code << 6 | (length + 1) (bits 0-4 the length with
// the sign), 0 where the pair has no code (escape).
struct SSignedRunLevelCodes {
  // Indexed by table, run and level. Level 0 is never filled and so stays 0, the mark for no code.
  std::uint32_t packed[2][32][41] = {};
  SSignedRunLevelCodes() {
    const SEncoderVlcTables& tables = EncoderVlcTables();
    for (int t = 0; t < 2; ++t) {
      for (int run = 0; run < 32; ++run) {
        for (int level = 1; level <= 40; ++level) {
          const SVlcCode& code = tables.dct[t][run][level];
          if (code.length != 0) {
            // The length with its sign must fit bits 0-4, which leaves bit 5 clear as the sign's
            // place. Code 3 of length 2 packs to 195; 195 >> 5 is 6, and a negative level makes it
            // 7, sent in 3 bits.
            packed[t][run][level] = (code.code << 6) | static_cast<std::uint32_t>(code.length + 1);
          }
        }
      }
    }
  }
};

const SSignedRunLevelCodes& SignedRunLevelCodes() {
  static const SSignedRunLevelCodes codes;
  return codes;
}

// A run and a non-zero level: one put where the pair has a code, else the
// escape (or the refusal of a value out of range) of WriteRunLevel.
inline void PutRunLevel(CMpegEncoderCore& core, CMpegBitWriter& w, const SSignedRunLevelCodes& codes, int run,
                        int signedLevel, int table) {
  const int level = signedLevel < 0 ? -signedLevel : signedLevel;
  // These bounds are the array's limits. A negative run is not caught here: callers must take runs
  // from rising scan positions.
  if (run < 32 && level <= 40) {
    const std::uint32_t packed = codes.packed[table][run][level];
    if (packed != 0) {
      w.PutBits((packed >> 5) | (signedLevel < 0 ? 1u : 0u), static_cast<int>(packed & 31));
      return;
    }
  }
  core.WriteRunLevel(run, signedLevel, table);
}

}  // namespace

// Each escape stands for 33, and the rest must stay in 1 to 33 because the table is read at that
// index.
void CMpegEncoderCore::WriteAddressIncrement(int n) {
  const SEncoderVlcTables& t = EncoderVlcTables();
  if (n < 1) {
    throw std::invalid_argument("macroblock address increment below 1");
  }
  if (n > 33) {
    // Counting from 34 keeps the rest from becoming 0: 66 gives one escape and 33, while 67 gives
    // two escapes and 1.
    const int escapes = (n - 34) / 33 + 1;
    for (int i = 0; i < escapes; ++i) {
      Put(m_videoWriter, t.addressEscape);
    }
    n = (n - 34) % 33 + 1;
  }
  Put(m_videoWriter, t.addressIncrement[n]);
}

void CMpegEncoderCore::WriteMacroblockType(int pictureType, int flags) {
  const SEncoderVlcTables& t = EncoderVlcTables();
  const SVlcCode* table = pictureType == 1 ? t.macroblockTypeI : (pictureType == 2 ? t.macroblockTypeP : t.macroblockTypeB);
  Put(m_videoWriter, table[flags & 31]);
}

void CMpegEncoderCore::WriteCodedBlockPattern(int pattern) { Put(m_videoWriter, EncoderVlcTables().codedBlockPattern[pattern & 63]); }

// The table is shifted by 16 so that codes -16 to 16 land on indices 0 to 32.
void CMpegEncoderCore::WriteMotionCode(int code) {
  if (code < -16 || code > 16) {
    throw std::invalid_argument("motion_code out of range: " + std::to_string(code));
  }
  Put(m_videoWriter, EncoderVlcTables().motionCode[code + 16]);
}

// fCode must be at least 1, or the shift count turns negative. It sets the range to -16 * f
// through 16 * f - 1.
void CMpegEncoderCore::WriteMotionDelta(int delta, int fCode) {
  const int r = fCode - 1;
  const int f = 1 << r;
  // Vectors are rebuilt modulo 32 * f, so a difference outside the range may be sent as its
  // equivalent inside. With fCode 2, f is 2 and a difference of 40 goes out as -24.
  if (delta > 16 * f - 1) {
    delta -= 32 * f;
  } else if (delta < -16 * f) {
    delta += 32 * f;
  }
  // A difference that still does not fit the f_code would need a motion_code
  // beyond the table; set-up keeps the search ranges inside the f_codes, so
  // reaching this is a fault of the caller.
  if (delta > 16 * f - 1 || delta < -16 * f) {
    throw std::invalid_argument("motion vector difference " + std::to_string(delta) + " does not fit f_code " +
                                std::to_string(fCode));
  }
  // Splits the magnitude into a motion_code and r low bits. For -24 with fCode 2, t is 25, so the
  // code is -12 and the residual 1. A difference of -16 * f still gives code -16, the table's end.
  const int t = std::abs(delta) + f - 1;
  const int motionCode = delta < 0 ? -(t >> r) : (t >> r);
  WriteMotionCode(motionCode);
  // Code 0 arises only for a zero difference, which has no residual; with r at 0 the code alone
  // says everything.
  if (r > 0 && motionCode != 0) {
    m_videoWriter.PutBits(static_cast<std::uint32_t>(t & (f - 1)), r);
  }
}

void CMpegEncoderCore::WriteDualPrimeDelta(int d) {
  if (d == 0) {
    m_videoWriter.PutBits(0, 1);
  } else if (d == 1) {
    m_videoWriter.PutBits(2, 2);
  } else if (d == -1) {
    m_videoWriter.PutBits(3, 2);
  } else {
    throw std::invalid_argument("dual-prime differential out of range");
  }
}

// Codes each vector against PMV and then stores it there, so the calls must follow stream order
// for the predictions to match the decoder's. The order of the puts is bitstream syntax and cannot
// be rearranged.
void CMpegEncoderCore::WriteMotionVectors(const MacroblockInfo& record, int PMV[2][2][2], int s, int motionType,
                                          int hf, int vf) {
  CMpegBitWriter& w = m_videoWriter;
  const auto& MV = record.MV;
  if (picture_structure == 3) {
    if (motionType == kMotionFrame) {
      WriteMotionDelta(MV[0][s][0] - PMV[0][s][0], hf);
      WriteMotionDelta(MV[0][s][1] - PMV[0][s][1], vf);
      // One vector serves the whole macroblock, so both predictors take it and a following
      // field-predicted macroblock starts from the same value.
      for (int r = 0; r < 2; ++r) {
        PMV[r][s][0] = MV[0][s][0];
        PMV[r][s][1] = MV[0][s][1];
      }
    } else if (motionType == kMotionField) {
      for (int r = 0; r < 2; ++r) {
        w.PutBits(static_cast<std::uint32_t>(record.motionVerticalFieldSelect[r][s]), 1);
        WriteMotionDelta(MV[r][s][0] - PMV[r][s][0], hf);
        // Both values are halved before the subtraction, since halving the difference can round
        // otherwise: 4 and 1 give 2 - 0 = 2, but 3 >> 1 is 1.
        WriteMotionDelta((MV[r][s][1] >> 1) - (PMV[r][s][1] >> 1), vf);
      }
      for (int r = 0; r < 2; ++r) {
        // The predictor keeps the unhalved vertical value; the halving is repeated at each use.
        PMV[r][s][0] = MV[r][s][0];
        PMV[r][s][1] = MV[r][s][1];
      }
    } else {
      // Any remaining motion type is coded as dual prime, with each differential directly behind
      // its vector component.
      WriteMotionDelta(MV[0][s][0] - PMV[0][s][0], hf);
      WriteDualPrimeDelta(record.dualPrimeDelta[0]);
      WriteMotionDelta((MV[0][s][1] >> 1) - (PMV[0][s][1] >> 1), vf);
      WriteDualPrimeDelta(record.dualPrimeDelta[1]);
      for (int r = 0; r < 2; ++r) {
        PMV[r][s][0] = MV[0][s][0];
        PMV[r][s][1] = MV[0][s][1];
      }
    }
    return;
  }
  // From here on vertical vectors are already in field units, so nothing is halved.
  if (motionType == kMotionField) {
    w.PutBits(static_cast<std::uint32_t>(record.motionVerticalFieldSelect[0][s]), 1);
    WriteMotionDelta(MV[0][s][0] - PMV[0][s][0], hf);
    WriteMotionDelta(MV[0][s][1] - PMV[0][s][1], vf);
    for (int r = 0; r < 2; ++r) {
      PMV[r][s][0] = MV[0][s][0];
      PMV[r][s][1] = MV[0][s][1];
    }
  } else if (motionType == kMotion16x8) {
    // Each half has its own field select and predictor, so updating PMV[r] inside the loop does
    // not disturb the other half.
    for (int r = 0; r < 2; ++r) {
      w.PutBits(static_cast<std::uint32_t>(record.motionVerticalFieldSelect[r][s]), 1);
      WriteMotionDelta(MV[r][s][0] - PMV[r][s][0], hf);
      WriteMotionDelta(MV[r][s][1] - PMV[r][s][1], vf);
      PMV[r][s][0] = MV[r][s][0];
      PMV[r][s][1] = MV[r][s][1];
    }
  } else {
    WriteMotionDelta(MV[0][s][0] - PMV[0][s][0], hf);
    WriteDualPrimeDelta(record.dualPrimeDelta[0]);
    WriteMotionDelta(MV[0][s][1] - PMV[0][s][1], vf);
    WriteDualPrimeDelta(record.dualPrimeDelta[1]);
    for (int r = 0; r < 2; ++r) {
      PMV[r][s][0] = MV[0][s][0];
      PMV[r][s][1] = MV[0][s][1];
    }
  }
}

// The size is the number of bits in the magnitude. A difference of 0 has size 0 and sends the size
// code alone.
void CMpegEncoderCore::WriteDcDifference(int chroma, int difference) {
  const SEncoderVlcTables& t = EncoderVlcTables();
  int magnitude = std::abs(difference);
  int size = 0;
  while (magnitude != 0) {
    ++size;
    magnitude >>= 1;
  }
  Put(m_videoWriter, chroma ? t.dcSizeChroma[size] : t.dcSizeLuma[size]);
  if (size > 0) {
    // Negative values are moved up so that their top bit is 0, while positive ones have it set.
    // With size 3, 5 goes out as 101 and -5 as -5 + 8 - 1 = 2, or 010.
    const int bits = difference < 0 ? difference + (1 << size) - 1 : difference;
    m_videoWriter.PutBits(static_cast<std::uint32_t>(bits), size);
  }
}

// Returns 1 once the block is written, or 0 with m_errorText set and no bits put when the DC
// difference is out of range. Blocks of a component must come in coding order, as each DC value
// predicts the next.
int CMpegEncoderCore::WriteIntraBlock(const std::int16_t* block, int component) {
  const int difference = block[0] - dcPredictor[component];
  dcPredictor[component] = block[0];
  if (std::abs(difference) > 2047 || (mpegVersion == 1 && std::abs(difference) > 255)) {
    char text[64];
    std::snprintf(text, sizeof text, "DC value out of range (%d)\n", difference);
    m_errorText = text;
    return 0;
  }
  WriteDcDifference(component == 0 ? 0 : 1, difference);
  const int scanTable = alternate_scan ? 1 : 0;
  const std::uint8_t* scan = kScanTables[scanTable];
  const SSignedRunLevelCodes& codes = SignedRunLevelCodes();
  const int table = intra_vlc_format ? 1 : 0;
  int previous = 0;
  // Bit 0 is masked out because the DC value has already gone out. Levels at positions 1 and 4
  // then get runs 0 and 2.
  for (std::uint64_t coded = CodedScanPositions(block, scanTable) & ~std::uint64_t{1}; coded != 0;
       coded &= coded - 1) {
    const int p = __builtin_ctzll(coded);
    PutRunLevel(*this, m_videoWriter, codes, p - previous - 1, block[scan[p]], table);
    previous = p;
  }
  // The end-of-block code belongs to the run/level table in use: 0110 for table 1, 10 for table 0.
  if (intra_vlc_format) {
    m_videoWriter.PutBits(6, 4);
  } else {
    m_videoWriter.PutBits(2, 2);
  }
  return 1;
}

// Unlike the intra case, position 0 is an ordinary level here, and table 0 is always used. The
// first level is written apart from the rest because it has a short form of its own.
void CMpegEncoderCore::WriteInterBlock(const std::int16_t* block) {
  const int scanTable = alternate_scan ? 1 : 0;
  const std::uint8_t* scan = kScanTables[scanTable];
  const SSignedRunLevelCodes& codes = SignedRunLevelCodes();
  std::uint64_t coded = CodedScanPositions(block, scanTable);
  if (coded != 0) {
    const int p = __builtin_ctzll(coded);
    // With nothing coded before it, the first level's run is simply its scan position.
    WriteFirstRunLevel(p, block[scan[p]]);
    int previous = p;
    for (coded &= coded - 1; coded != 0; coded &= coded - 1) {
      const int q = __builtin_ctzll(coded);
      PutRunLevel(*this, m_videoWriter, codes, q - previous - 1, block[scan[q]], 0);
      previous = q;
    }
  }
  m_videoWriter.PutBits(2, 2);
}

void CMpegEncoderCore::WriteFirstRunLevel(int run, int signedLevel) {
  // The short form for +1 is 10, the same bits as the end of block in table 0. It works only for
  // the first level, where no end of block is expected.
  if (run == 0 && (signedLevel == 1 || signedLevel == -1)) {
    m_videoWriter.PutBits(signedLevel < 0 ? 3u : 2u, 2);
    return;
  }
  WriteRunLevel(run, signedLevel, 0);
}

// Returns 1 after writing the pair, by table code or escape, or 0 with m_errorText set and nothing
// written.
int CMpegEncoderCore::WriteRunLevel(int run, int signedLevel, int table) {
  const int level = std::abs(signedLevel);
  if (run < 0 || run > 63 || signedLevel == 0 || level > 2047 || (mpegVersion == 1 && level > 255)) {
    char text[96];
    std::snprintf(text, sizeof text, "AC value out of range (run=%d, signed_level=%d)\n", run, signedLevel);
    m_errorText = text;
    return 0;
  }
  CMpegBitWriter& w = m_videoWriter;
  if (run < 32 && level <= 40) {
    const SVlcCode& code = EncoderVlcTables().dct[table ? 1 : 0][run][level];
    if (code.length != 0) {
      w.PutBits(code.code, code.length);
      w.PutBits(signedLevel < 0 ? 1u : 0u, 1);
      return 1;
    }
  }
  // The escape is 000001, followed by the run in 6 plain bits.
  w.PutBits(1, 6);
  w.PutBits(static_cast<std::uint32_t>(run), 6);
  if (mpegVersion >= 2) {
    // Twelve bits of two's complement: -3 becomes 0xFFD. The limit of 2047 checked above makes
    // every level fit.
    w.PutBits(static_cast<std::uint32_t>(signedLevel) & 0xFFFu, 12);
  } else if (signedLevel > 127) {
    // MPEG-1 sends larger levels in two bytes, the first being 0 or 128: 200 gives 0 then 200, and
    // -200 gives 128 then 56. Neither first byte can be a short level, since 0 is refused above
    // and -128 takes the long form.
    w.PutBits(0, 8);
    w.PutBits(static_cast<std::uint32_t>(signedLevel) & 0xFFu, 8);
  } else if (signedLevel < -127) {
    w.PutBits(128, 8);
    w.PutBits(static_cast<std::uint32_t>(signedLevel) & 0xFFu, 8);
  } else {
    w.PutBits(static_cast<std::uint32_t>(signedLevel) & 0xFFu, 8);
  }
  return 1;
}
