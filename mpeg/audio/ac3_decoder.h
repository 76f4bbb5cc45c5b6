#pragma once
// CAc3Decoder: the AC-3 (ATSC A/52) engine behind CAudioDecoder kind 0.
//
// Frame decoding (ac3_decoder.cpp): sync frames are found in a byte stream
// handed over in blocks of any size, each frame's CRC is checked, the bit
// stream information and the six audio blocks are parsed, exponents decoded,
// the bit allocation computed, mantissas dequantised with dither and coupled
// channels rebuilt. Transform and output (ac3_transform.cpp): rematrixing,
// the inverse transform with windowing and overlap, and a fixed down-mix of
// every channel layout to one stereo pair, scaled by 3.0 and clipped to
// 16 bits. One frame gives 1536 sample pairs (6144 bytes).
//
// Bad data costs frames, never more: a frame whose CRC fails is dropped and
// the search resumes after it; a header with a reserved sample rate code or
// a frame size code without a size is not taken and the search resumes right
// after its sync word; a frame that passes the CRC but holds invalid values
// (exponents outside 0-24, group codes out of range, reads past the frame)
// is stopped without output and the next accepted frame is dropped too. The
// bit reader never reads outside the frame.
//
// The object allocates nothing after construction; all state, the dither
// generator and the surround filter included, belongs to the object.

#include <cstdint>

#include "mpeg/audio/ac3_dither.h"

// The gain of a dynamic range word (2^(X+1) x (32 + Y) / 64, X its signed
// top three bits, Y the low five; 0 is 1.0) raised to `scale`.
double Ac3DynamicRangeGain(int code, double scale);

class CAc3Decoder {
 public:
  static constexpr int kFrameBufferBytes = 4096;
  static constexpr int kFramePcmBytes = 6144;
  static constexpr double kOutputGain = 3.0;

  CAc3Decoder();

  // Back to the state after construction (tables rebuilt, histories zeroed,
  // dither reseeded with 0); the dynamic range scale stays.
  void Reset();

  // How much of the stream's dynamic range words to apply: 0 none (the
  // default: full range), 1 all of them, between: that fraction of each
  // word's gain in decibels.
  void SetDynamicRangeScale(double scale) { m_dynamicRangeScale = scale < 0 ? 0 : (scale > 1 ? 1 : scale); }
  double DynamicRangeScale() const { return m_dynamicRangeScale; }

  // Consumes every input byte; returns the bytes of PCM written. When the
  // next frame's 6144 bytes do not fit in the room left, the call stops and
  // returns the bytes written so far; that frame and the rest of the input
  // are lost.
  int Decode(const std::uint8_t* input, int inputBytes, std::uint8_t* output, int capacity);

  // Values of the frame decoded last (for inspection and tests).
  int Acmod() const { return m_bsi.acmod; }
  int Lfeon() const { return m_bsi.lfeon; }
  int Cmixlev() const { return m_bsi.cmixlev; }
  int SampleRate() const { return m_sampleRate; }
  int BitRate() const { return m_bitRate; }

  // ---- Pieces exposed for tests ----------------------------------------------
  // The inverse transform of one channel slot (coefficients in, 256 output
  // samples out in place, overlap kept in the slot's delay line).
  void TransformSlot(int slot, bool shortBlocks);
  double* Coefficients(int slot) { return m_coef[slot]; }
  double* DelayLine(int slot) { return m_delay[slot]; }
  // Mixes the outputs of the slots (after TransformSlot) into pairs of
  // block `block` of the frame's PCM, as the layout of acmod, lfeon and
  // cmixlev asks.
  void MixBlock(int block, int acmod, int lfeon, int cmixlev);
  const std::int16_t* FramePcm() const { return m_pcm; }

 private:
  struct Bsi {
    int bsid = 0, bsmod = 0, acmod = 0, cmixlev = 0, surmixlev = 0, dsurmod = 0, lfeon = 0;
    int dialnorm = 0, compre = 0, compr = 0, langcode = 0, langcod = 0, audprodie = 0, mixlevel = 0, roomtyp = 0;
    int dialnorm2 = 0, compr2e = 0, compr2 = 0, langcod2e = 0, langcod2 = 0, audprodi2e = 0, mixlevel2 = 0,
        roomtyp2 = 0;
    int copyrightb = 0, origbs = 0, timecod1e = 0, timecod1 = 0, timecod2e = 0, timecod2 = 0;
    int addbsie = 0, addbsil = 0;
    std::uint8_t addbsi[64] = {};
    int nfchans = 0;
  };

  // Channel index of the coupling channel and the LFE channel in the
  // exponent and pointer arrays (0-4 the full-bandwidth channels).
  static constexpr int kCpl = 5;
  static constexpr int kLfe = 6;

  struct Block {
    int blksw[5] = {}, dithflag[5] = {};
    int dynrnge = 0, dynrng = 0, dynrng2e = 0, dynrng2 = 0;
    int cplstre = 0, cplinu = 0, chincpl[5] = {}, phsflginu = 0, cplbegf = 0, cplendf = 0;
    int cplbndstrc[18] = {};
    int cplcoe[5] = {}, mstrcplco[5] = {}, cplcoexp[5][18] = {}, cplcomant[5][18] = {};
    int phsflg[18] = {};
    int rematstr = 0, rematflg[4] = {};
    int cplexpstr = 0, chexpstr[5] = {}, lfeexpstr = 0, chbwcod[5] = {};
    int cplabsexp = 0, gainrng[5] = {};
    int baie = 0, sdcycod = 0, fdcycod = 0, sgaincod = 0, dbpbcod = 0, floorcod = 0;
    int snroffste = 0, csnroffst = 0, cplfsnroffst = 0, cplfgaincod = 0, fsnroffst[5] = {}, fgaincod[5] = {},
        lfefsnroffst = 0, lfefgaincod = 0;
    int cplleake = 0, cplfleak = 0, cplsleak = 0;
    int deltbaie = 0, cpldeltbae = 0, deltbae[5] = {};
    // Delta segments: index 0-4 full-bandwidth channels, 5 coupling.
    int deltnseg[6] = {}, deltoffst[6][8] = {}, deltlen[6][8] = {}, deltba[6][8] = {};
    int skiple = 0, skipl = 0;
    // Derived.
    int ncplsubnd = 0, ncplbnd = 0, nchgrps[5] = {}, ncplgrps = 0, endmant[5] = {}, cplstrtmant = 0,
        cplendmant = 0;
  };

  // Frame search and decoding.
  // True when the frame's PCM is ready in m_pcm.
  bool DecodeFrame();
  bool ParseBsi();
  bool DecodeBlock(int block);
  bool ParseBlock();
  bool DecodeExponents(int channel, int strategy, int absexp, int groups, int start, const int* codes, bool storeAbs);
  void BitAllocation(int channel, int start, int end, int fgain, int snroffset, int fastleak, int slowleak,
                     int deltaIndex, int deltbae);
  bool ReadMantissas();
  int Mantissa(int bap);
  int DitherValue();
  void Couple();
  bool BlockCheck() const;
  // Transform and output.
  void Rematrix();
  void ResetTransform();
  void Fft(double* re, double* im, int bits) const;

  std::uint32_t Bits(int count);

  // Search state.
  std::uint16_t m_syncWindow = 0;
  std::uint8_t m_frame[kFrameBufferBytes] = {};
  int m_collected = 0;
  int m_frameBytes = 0;  // bytes after the sync word: 2 * words - 2
  int m_error = 0;

  // Frame header.
  int m_fscod = 0;
  int m_frmsizecod = 0;
  int m_words = 0;
  int m_bitRate = 0;
  int m_sampleRate = 0;

  // Bit reader over the accepted frame.
  int m_bitPosition = 0;
  int m_bitLimit = 0;
  bool m_overrun = false;

  Bsi m_bsi;
  Block m_blk;

  // Exponents and bit allocation pointers: 0-4 full-bandwidth, 5 coupling,
  // 6 LFE.
  std::int16_t m_exp[7][256] = {};
  std::int16_t m_bap[7][256] = {};
  std::int16_t m_cplMantissa[256] = {};
  double m_coef[6][256] = {};
  int m_sdecay = 0, m_fdecay = 0, m_sgain = 0, m_dbknee = 0, m_floor = 0;

  // Mantissa groups.
  int m_group1[3] = {}, m_group2[3] = {}, m_group4[2] = {};
  int m_group1Pos = 3, m_group2Pos = 3, m_group4Pos = 3;

  CAc3DitherGenerator m_dither;

  // Transform and output state.
  double m_delay[6][256] = {};
  double m_cos1[128] = {}, m_sin1[128] = {}, m_cos2[64] = {}, m_sin2[64] = {};
  double m_twiddleRe[7][64] = {}, m_twiddleIm[7][64] = {};
  int m_reverse128[128] = {}, m_reverse64[64] = {};
  double m_surroundX1 = 0, m_surroundX2 = 0, m_surroundY1 = 0, m_surroundY2 = 0;
  std::int16_t m_pcm[1536 * 2] = {};
  double m_dynamicRangeScale = 0.0;
};
