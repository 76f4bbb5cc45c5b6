// AC-3 frame search, CRC, bit stream information, audio blocks, exponents,
// bit allocation, mantissas and coupling.
#include "mpeg/audio/ac3_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/core/memory_blocks.h"
#include "mpeg/audio/ac3_tables.h"

namespace {

constexpr std::uint16_t kSyncWord = 0x0B77;

// Two lookup tables filled at run time: the remainders of a CRC with polynomial 0x8005, high bit
// first, and the scale that turns a 16-bit mantissa and its exponent into a coefficient.
struct Ac3Constants {
  std::uint16_t crc[256];
  float exponentFactor[25];
  Ac3Constants() {
    for (int i = 0; i < 256; ++i) {
      unsigned r = static_cast<unsigned>(i) << 8;
      for (int b = 0; b < 8; ++b) r = (r & 0x8000) ? (r << 1) ^ 0x8005 : r << 1;
      crc[i] = static_cast<std::uint16_t>(r);
    }
    // The 15 undoes the 16-bit fraction scale and e is the exponent itself: mantissa 16384 with
    // exponent 1 gives 16384 / 65536 = 0.25.
    for (int e = 0; e < 25; ++e) exponentFactor[e] = static_cast<float>(std::ldexp(1.0, -(15 + e)));
  }
};

const Ac3Constants& Constants() {
  // Built on first use and then shared by all decoders; the constructor calls this, so the tables
  // exist before the first frame.
  static const Ac3Constants constants;
  return constants;
}

// Levels of the symmetric quantisers as 16-bit fractions (level x 32768,
// truncated toward zero).
constexpr int kLevels3[3] = {-21845, 0, 21845};
constexpr int kLevels5[5] = {-26214, -13107, 0, 13107, 26214};
constexpr int kLevels7[7] = {-28086, -18724, -9362, 0, 9362, 18724, 28086};
constexpr int kLevels11[11] = {-29789, -23831, -17873, -11915, -5957, 0, 5957, 11915, 17873, 23831, 29789};
constexpr int kLevels15[15] = {-30583, -26214, -21845, -17476, -13107, -8738, -4369, 0,
                               4369,   8738,   13107,  17476,  21845,  26214,  30583};
// Widths of the plain two's complement mantissas of bap 6-15.
constexpr int kMantissaBits[10] = {5, 6, 7, 8, 9, 10, 11, 12, 14, 16};

// Full-bandwidth channels of each acmod.
constexpr int kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

}  // namespace

CAc3Decoder::CAc3Decoder() {
  Constants();
  ac3::Window();
  Reset();
}

// Drops a partly collected frame and the fields, exponents and bit allocation that later blocks
// would otherwise inherit, since the parser overwrites a field only when the stream sends it.
void CAc3Decoder::Reset() {
  m_error = 0;
  m_collected = 0;
  m_syncWindow = 0;
  m_frameBytes = 0;
  m_fscod = m_frmsizecod = m_words = m_bitRate = m_sampleRate = 0;
  m_bsi = Bsi{};
  m_blk = Block{};
  std::memset(m_exp, 0, sizeof(m_exp));
  std::memset(m_bap, 0, sizeof(m_bap));
  std::memset(m_cplMantissa, 0, sizeof(m_cplMantissa));
  m_dither.Seed(0);
  ResetTransform();
}

// Takes up to 32 bits, high bit first, from an eight-byte load, so m_frame must be readable seven
// bytes past the frame's end. At position 13 with count 5 it loads from byte 1, shifts out 5 bits
// and keeps the top 5. A read past the limit returns 0, parks the position at the end and sets
// m_overrun, which stays set for the whole frame; parsers can therefore test it once at their end.
std::uint32_t CAc3Decoder::Bits(int count) {
  if (count <= 0) return 0;
  if (m_bitPosition + count > m_bitLimit) {
    m_overrun = true;
    m_bitPosition = m_bitLimit;
    return 0;
  }
  const std::uint8_t* p = m_frame + (m_bitPosition >> 3);
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word = word << 8 | p[i];
  const std::uint32_t value = static_cast<std::uint32_t>((word << (m_bitPosition & 7)) >> (64 - count));
  m_bitPosition += count;
  return value;
}

// Runs a byte-driven state machine: find the sync word, collect three header bytes, collect the
// rest, check the CRC, decode. The state lives in members, so a frame may be split over calls at
// any byte. The result is the number of PCM bytes written, in whole frames; a frame that is
// damaged or fails to decode adds nothing.
int CAc3Decoder::Decode(const std::uint8_t* input, int inputBytes, std::uint8_t* output, int capacity) {
  const std::uint16_t* crcTable = Constants().crc;
  int written = 0;
  int position = 0;
  while (position < inputBytes) {
    // The window keeps the sync value while a frame is being collected, and this is what sends the
    // following bytes to m_frame. The sync word itself is not stored, so m_frame[0] is the first
    // byte after it.
    if (m_syncWindow != kSyncWord) {
      m_syncWindow = static_cast<std::uint16_t>(m_syncWindow << 8 | input[position++]);
      continue;
    }
    if (m_collected < 3) {
      m_frame[m_collected++] = input[position++];
      if (m_collected < 3) continue;
      const int fscod = m_frame[2] >> 6;
      const int frmsizecod = m_frame[2] & 63;
      const int words = ac3::FrameWords(fscod, frmsizecod);
      if (words == 0) {
        // A reserved rate or a size code without a size: not a frame. The
        // search goes on right after the sync word.
        m_collected = 0;
        // The three bytes already taken must be searched too. If the first two are a sync word,
        // the third starts the new frame. Otherwise the last two go into the window, where they
        // either match at once or wait for the next input byte.
        if ((m_frame[0] << 8 | m_frame[1]) == kSyncWord) {
          m_frame[0] = m_frame[2];
          m_collected = 1;
          m_syncWindow = kSyncWord;
        } else {
          m_syncWindow = static_cast<std::uint16_t>(m_frame[1] << 8 | m_frame[2]);
        }
        continue;
      }
      m_fscod = fscod;
      m_frmsizecod = frmsizecod;
      m_words = words;
      m_bitRate = ac3::FrameBitRate(frmsizecod);
      m_sampleRate = fscod == 0 ? 48000 : fscod == 1 ? 44100 : 32000;
      // Words are 16 bits, and the two sync bytes are not stored: 768 words make 1534 bytes to
      // collect.
      m_frameBytes = 2 * words - 2;
      continue;
    }
    const int take = std::min(inputBytes - position, m_frameBytes - m_collected);
    std::memcpy(m_frame + m_collected, input + position, static_cast<std::size_t>(take));
    m_collected += take;
    position += take;
    // The input ran out in mid-frame; m_collected and the window carry the state into the next
    // call.
    if (m_collected < m_frameBytes) break;

    // A complete frame: CRC over everything after the sync word.
    unsigned crc = 0;
    // The frame's own check word makes the remainder zero when the data is intact, so no stored
    // value has to be compared.
    for (int i = 0; i < m_frameBytes; ++i) crc = ((crc << 8) ^ crcTable[((crc >> 8) ^ m_frame[i]) & 0xFF]) & 0xFFFF;
    // Restarts the search before any of the exits below. Left at the sync value, the window would
    // make the next bytes count as a frame header; 0xFFFF cannot form a sync word with the byte
    // that follows.
    m_syncWindow = 0xFFFF;
    m_collected = 0;
    if (crc != 0) continue;
    // Skips the 16-bit CRC word and the rate and size byte, which was evaluated during collection;
    // parsing starts at bsid.
    m_bitPosition = 24;
    m_bitLimit = m_frameBytes * 8;
    m_overrun = false;
    if (!DecodeFrame()) continue;
    if (kFramePcmBytes > capacity - written) return written;
    FastMemCopy(output + written, m_pcm, kFramePcmBytes);
    written += kFramePcmBytes;
  }
  return written;
}

// Parses the header, then six blocks in order, as each block may reuse what an earlier one sent. A
// failure leaves m_error set, which costs the next frame too. Decode copies m_pcm only on true, so
// a frame that stops halfway is never output in part.
bool CAc3Decoder::DecodeFrame() {
  if (m_error) {
    // A frame after a stopped one is dropped as well.
    m_error = 0;
    return false;
  }
  if (!ParseBsi()) {
    m_error = 1;
    return false;
  }
  for (int block = 0; block < 6; ++block) {
    if (!DecodeBlock(block)) {
      m_error = 1;
      return false;
    }
  }
  return true;
}

// Reads the header fields in stream order. Fields that nothing uses must still be read to keep the
// position right, and an optional field that is absent keeps its value from an earlier frame.
bool CAc3Decoder::ParseBsi() {
  Bsi& b = m_bsi;
  b.bsid = static_cast<int>(Bits(5));
  b.bsmod = static_cast<int>(Bits(3));
  b.acmod = static_cast<int>(Bits(3));
  // Odd modes other than 1 have a centre channel beside left and right, and modes with bit 4 set
  // have surround channels; just those send the mix level concerned.
  if ((b.acmod & 1) && b.acmod != 1) b.cmixlev = static_cast<int>(Bits(2));
  if (b.acmod & 4) b.surmixlev = static_cast<int>(Bits(2));
  if (b.acmod == 2) b.dsurmod = static_cast<int>(Bits(2));
  b.lfeon = static_cast<int>(Bits(1));
  b.dialnorm = static_cast<int>(Bits(5));
  b.compre = static_cast<int>(Bits(1));
  if (b.compre) b.compr = static_cast<int>(Bits(8));
  b.langcode = static_cast<int>(Bits(1));
  if (b.langcode) b.langcod = static_cast<int>(Bits(8));
  b.audprodie = static_cast<int>(Bits(1));
  if (b.audprodie) {
    b.mixlevel = static_cast<int>(Bits(5));
    b.roomtyp = static_cast<int>(Bits(2));
  }
  // Mode 0 carries two independent mono programmes, so the second repeats the level, compression,
  // language and production fields.
  if (b.acmod == 0) {
    b.dialnorm2 = static_cast<int>(Bits(5));
    b.compr2e = static_cast<int>(Bits(1));
    if (b.compr2e) b.compr2 = static_cast<int>(Bits(8));
    b.langcod2e = static_cast<int>(Bits(1));
    if (b.langcod2e) b.langcod2 = static_cast<int>(Bits(8));
    b.audprodi2e = static_cast<int>(Bits(1));
    if (b.audprodi2e) {
      b.mixlevel2 = static_cast<int>(Bits(5));
      b.roomtyp2 = static_cast<int>(Bits(2));
    }
  }
  b.copyrightb = static_cast<int>(Bits(1));
  b.origbs = static_cast<int>(Bits(1));
  b.timecod1e = static_cast<int>(Bits(1));
  if (b.timecod1e) b.timecod1 = static_cast<int>(Bits(14));
  b.timecod2e = static_cast<int>(Bits(1));
  if (b.timecod2e) b.timecod2 = static_cast<int>(Bits(14));
  b.addbsie = static_cast<int>(Bits(1));
  if (b.addbsie) {
    b.addbsil = static_cast<int>(Bits(6));
    // The length is sent as count minus one, so 0 to 63 means 1 to 64 bytes.
    for (int i = 0; i <= b.addbsil; ++i) b.addbsi[i] = static_cast<std::uint8_t>(Bits(8));
  }
  // The low-frequency channel is not counted here; lfeon stands for it everywhere.
  b.nfchans = kChannels[b.acmod];
  return !m_overrun;
}

// Reads the side information of one block up to the mantissas. m_blk persists between blocks, so a
// field whose flag says "not sent" keeps its last value. Codes that would lead to bad ranges are
// refused before they are used, and false makes the caller drop the frame.
bool CAc3Decoder::ParseBlock() {
  Block& k = m_blk;
  const Bsi& b = m_bsi;
  const int nfchans = b.nfchans;
  for (int ch = 0; ch < nfchans; ++ch) k.blksw[ch] = static_cast<int>(Bits(1));
  for (int ch = 0; ch < nfchans; ++ch) k.dithflag[ch] = static_cast<int>(Bits(1));
  k.dynrnge = static_cast<int>(Bits(1));
  if (k.dynrnge) k.dynrng = static_cast<int>(Bits(8));
  if (b.acmod == 0) {
    k.dynrng2e = static_cast<int>(Bits(1));
    if (k.dynrng2e) k.dynrng2 = static_cast<int>(Bits(8));
  }
  k.cplstre = static_cast<int>(Bits(1));
  if (k.cplstre) {
    k.cplinu = static_cast<int>(Bits(1));
    if (k.cplinu) {
      for (int ch = 0; ch < nfchans; ++ch) k.chincpl[ch] = static_cast<int>(Bits(1));
      if (b.acmod == 2) k.phsflginu = static_cast<int>(Bits(1));
      k.cplbegf = static_cast<int>(Bits(4));
      k.cplendf = static_cast<int>(Bits(4));
      // Subbands are 12 bins wide. With cplbegf 8 and cplendf 6 there is one, and the ranges
      // derived further down agree: bins 133 up to 145.
      k.ncplsubnd = 3 + k.cplendf - k.cplbegf;
      if (k.ncplsubnd < 1) return false;  // coupling would end before it begins
      k.ncplbnd = k.ncplsubnd;
      k.cplbndstrc[0] = 0;
      for (int s = 1; s < k.ncplsubnd; ++s) {
        k.cplbndstrc[s] = static_cast<int>(Bits(1));
        // A set bit joins the subband to the one before it, leaving one band fewer. Four subbands
        // with bits 0, 1, 0 form three bands. The first subband has no bit, as it always opens a
        // band.
        k.ncplbnd -= k.cplbndstrc[s];
      }
    } else {
      for (int ch = 0; ch < nfchans; ++ch) k.chincpl[ch] = 0;
    }
  }
  if (k.cplinu) {
    bool anyCoordinates = false;
    for (int ch = 0; ch < nfchans; ++ch) {
      if (!k.chincpl[ch]) continue;
      k.cplcoe[ch] = static_cast<int>(Bits(1));
      // Without new coordinates the channel goes on with those of an earlier block.
      if (!k.cplcoe[ch]) continue;
      anyCoordinates = true;
      k.mstrcplco[ch] = static_cast<int>(Bits(2));
      for (int bnd = 0; bnd < k.ncplbnd; ++bnd) {
        k.cplcoexp[ch][bnd] = static_cast<int>(Bits(4));
        k.cplcomant[ch][bnd] = static_cast<int>(Bits(4));
      }
    }
    if (b.acmod == 2 && k.phsflginu && anyCoordinates) {
      for (int bnd = 0; bnd < k.ncplbnd; ++bnd) k.phsflg[bnd] = static_cast<int>(Bits(1));
    }
  }
  if (b.acmod == 2) {
    k.rematstr = static_cast<int>(Bits(1));
    if (k.rematstr) {
      // Only the rematrixing bands that begin below the coupling range have a flag: coupling from
      // bin 37 (cplbegf 0) leaves two, from bin 49 or 61 three, and higher up or without coupling
      // four.
      const int flags = (!k.cplinu || k.cplbegf > 2) ? 4 : (k.cplbegf > 0 ? 3 : 2);
      for (int r = 0; r < flags; ++r) k.rematflg[r] = static_cast<int>(Bits(1));
    }
  }
  if (k.cplinu) k.cplexpstr = static_cast<int>(Bits(2));
  for (int ch = 0; ch < nfchans; ++ch) k.chexpstr[ch] = static_cast<int>(Bits(2));
  if (b.lfeon) k.lfeexpstr = static_cast<int>(Bits(1));
  for (int ch = 0; ch < nfchans; ++ch) {
    // A coupled channel sends no bandwidth, because it ends where coupling starts.
    if (k.chexpstr[ch] != 0 && !(k.cplinu && k.chincpl[ch])) {
      k.chbwcod[ch] = static_cast<int>(Bits(6));
      if (k.chbwcod[ch] > 60) return false;  // past the last bin
    }
  }
  // Derived ranges.
  if (k.cplinu) {
    k.cplstrtmant = 12 * k.cplbegf + 37;
    k.cplendmant = 12 * k.cplendf + 73;
  }
  for (int ch = 0; ch < nfchans; ++ch) {
    k.endmant[ch] = (k.cplinu && k.chincpl[ch]) ? k.cplstrtmant : 3 * k.chbwcod[ch] + 73;
  }
  // Exponents.
  if (k.cplinu && k.cplexpstr != 0) {
    // Bins covered by one exponent group: three differences of 1, 2 or 4 bins each, so 3, 6 or 12.
    // The coupling range is a multiple of 12 and divides evenly.
    const int g = 3 << (k.cplexpstr - 1);
    k.ncplgrps = (k.cplendmant - k.cplstrtmant) / g;
    k.cplabsexp = static_cast<int>(Bits(4));
    // The coupling start value is sent at half size and serves only as the reference for the first
    // difference; it is not stored as a bin.
    if (!DecodeExponents(kCpl, k.cplexpstr, k.cplabsexp << 1, k.ncplgrps, k.cplstrtmant, nullptr, false)) return false;
  }
  for (int ch = 0; ch < nfchans; ++ch) {
    if (k.chexpstr[ch] == 0) continue;
    const int g = 3 << (k.chexpstr[ch] - 1);
    // Rounds (endmant - 1) / g up, as bin 0 has the absolute exponent. For endmant 79 and g 12
    // this is 87 / 12 = 7 groups, which reach bin 84, past the end but still below 253.
    k.nchgrps[ch] = (k.endmant[ch] + g - 4) / g;
    const int absexp = static_cast<int>(Bits(4));
    if (!DecodeExponents(ch, k.chexpstr[ch], absexp, k.nchgrps[ch], 0, nullptr, true)) return false;
    k.gainrng[ch] = static_cast<int>(Bits(2));
  }
  if (b.lfeon && k.lfeexpstr != 0) {
    const int absexp = static_cast<int>(Bits(4));
    // One absolute exponent and two groups of three give the seven low-frequency bins.
    if (!DecodeExponents(kLfe, 1, absexp, 2, 0, nullptr, true)) return false;
  }
  // Bit allocation parameters.
  k.baie = static_cast<int>(Bits(1));
  if (k.baie) {
    k.sdcycod = static_cast<int>(Bits(2));
    k.fdcycod = static_cast<int>(Bits(2));
    k.sgaincod = static_cast<int>(Bits(2));
    k.dbpbcod = static_cast<int>(Bits(2));
    k.floorcod = static_cast<int>(Bits(3));
  }
  k.snroffste = static_cast<int>(Bits(1));
  if (k.snroffste) {
    k.csnroffst = static_cast<int>(Bits(6));
    if (k.cplinu) {
      k.cplfsnroffst = static_cast<int>(Bits(4));
      k.cplfgaincod = static_cast<int>(Bits(3));
    }
    for (int ch = 0; ch < nfchans; ++ch) {
      k.fsnroffst[ch] = static_cast<int>(Bits(4));
      k.fgaincod[ch] = static_cast<int>(Bits(3));
    }
    if (b.lfeon) {
      k.lfefsnroffst = static_cast<int>(Bits(4));
      k.lfefgaincod = static_cast<int>(Bits(3));
    }
  }
  if (k.cplinu) {
    k.cplleake = static_cast<int>(Bits(1));
    if (k.cplleake) {
      k.cplfleak = static_cast<int>(Bits(3));
      k.cplsleak = static_cast<int>(Bits(3));
    }
  }
  k.deltbaie = static_cast<int>(Bits(1));
  if (k.deltbaie) {
    if (k.cplinu) k.cpldeltbae = static_cast<int>(Bits(2));
    for (int ch = 0; ch < nfchans; ++ch) k.deltbae[ch] = static_cast<int>(Bits(2));
    // Slots 0 to 4 belong to the full channels and 5 to coupling. The segment count is sent minus
    // one, so 1 to 8 segments follow.
    auto readSegments = [&](int index) {
      k.deltnseg[index] = static_cast<int>(Bits(3));
      for (int s = 0; s <= k.deltnseg[index]; ++s) {
        k.deltoffst[index][s] = static_cast<int>(Bits(5));
        k.deltlen[index][s] = static_cast<int>(Bits(4));
        k.deltba[index][s] = static_cast<int>(Bits(3));
      }
    };
    if (k.cplinu && k.cpldeltbae == 1) readSegments(5);
    for (int ch = 0; ch < nfchans; ++ch) {
      if (k.deltbae[ch] == 1) readSegments(ch);
    }
  }
  k.skiple = static_cast<int>(Bits(1));
  if (k.skiple) {
    k.skipl = static_cast<int>(Bits(9));
    // Filler bytes are read and dropped, because the mantissas start right after them.
    for (int i = 0; i < k.skipl; ++i) Bits(8);
  }
  return !m_overrun;
}

// Rebuilds exponents from differences and writes them to m_exp[channel]. Each 7-bit code holds
// three base-5 digits, each 2 too high: 87 = 3*25 + 2*5 + 2 means +1, 0, 0. A failure leaves the
// row partly overwritten, so the caller has to give up the block.
bool CAc3Decoder::DecodeExponents(int channel, int strategy, int absexp, int groups, int start, const int* /*codes*/,
                                  bool storeAbs) {
  std::int16_t* exp = m_exp[channel];
  const int repeat = 1 << (strategy - 1);  // 1, 2 or 4 bins per exponent
  int value = absexp;
  int bin = start;
  if (storeAbs) {
    if (value > 24) return false;
    exp[bin++] = static_cast<std::int16_t>(value);
  }
  for (int g = 0; g < groups; ++g) {
    const int code = static_cast<int>(Bits(7));
    if (code > 124) return false;
    const int diffs[3] = {code / 25 - 2, (code % 25) / 5 - 2, code % 5 - 2};
    for (int d : diffs) {
      value += d;
      // Exponents index exponentFactor, which has 25 entries, so the running value must stay
      // within 0 to 24.
      if (value < 0 || value > 24) return false;
      if (bin + repeat > 256) return false;
      for (int r = 0; r < repeat; ++r) exp[bin++] = static_cast<std::int16_t>(value);
    }
  }
  return !m_overrun;
}

// Derives the mantissa size class of each bin from the exponents alone, so the stream need not
// send it: power per bin, power per band, excitation, masking curve, corrections, then table
// lookup. Levels are logarithmic, with 128 units per exponent step. The fastleak and slowleak
// arguments matter only for coupling; a range that starts at bin 0 replaces them at band 2.
void CAc3Decoder::BitAllocation(int channel, int start, int end, int fgain, int snroffset, int fastleak,
                                int slowleak, int deltaIndex, int deltbae) {
  using namespace ac3;
  if (end <= start) return;
  const std::int16_t* exp = m_exp[channel];
  std::int16_t* bap = m_bap[channel];
  int psd[256];
  int bndpsd[50];
  int excite[50];
  int mask[50];
  // Exponent 0 gives the loudest level, 3072, and exponent 24 gives 0.
  for (int bin = start; bin < end; ++bin) psd[bin] = 3072 - (exp[bin] << 7);

  // Adds two powers in the logarithmic domain: the larger level plus a table correction that
  // depends on the difference.
  auto logAdd = [](int a, int b) {
    const int c = a - b;
    const int address = std::min(std::abs(c) >> 1, 255);
    return c >= 0 ? a + kLogAdd[address] : b + kLogAdd[address];
  };
  // Integration into bands.
  int j = start;
  int k = kMaskTab[start];
  int lastbin;
  do {
    // The last band is cut off at end. The test after the loop body is enough, since an empty
    // range has already returned.
    lastbin = std::min<int>(kBandStart[k] + kBandSize[k], end);
    bndpsd[k] = psd[j++];
    for (; j < lastbin; ++j) bndpsd[k] = logAdd(bndpsd[k], psd[j]);
    ++k;
  } while (end > lastbin);

  // Excitation.
  const int bndstrt = kMaskTab[start];
  const int bndend = kMaskTab[end - 1] + 1;
  // Low-frequency compensation, subtracted from the excitation so that the mask drops. A rise of
  // exactly 256 to the next band sets it to 384, or 320 from band 7 on; a fall lowers it by 64,
  // other cases keep it. From band 20 it fades by 128 per band.
  auto lowComp = [](int a, int b0, int b1, int bin) {
    if (bin < 7) {
      if (b0 + 256 == b1) return 384;
      if (b0 > b1) return std::max(0, a - 64);
      return a;
    }
    if (bin < 20) {
      if (b0 + 256 == b1) return 320;
      if (b0 > b1) return std::max(0, a - 64);
      return a;
    }
    return std::max(0, a - 128);
  };
  int begin;
  if (bndstrt == 0) {
    // Only the low-frequency channel ends at band 7. Band 6 is its last, so the steps that look at
    // the next band must be skipped there, as bndpsd[7] is not filled.
    const bool lfe = bndend == 7;
    int lowcomp = lowComp(0, bndpsd[0], bndpsd[1], 0);
    excite[0] = bndpsd[0] - fgain - lowcomp;
    lowcomp = lowComp(lowcomp, bndpsd[1], bndpsd[2], 1);
    excite[1] = bndpsd[1] - fgain - lowcomp;
    begin = 7;
    for (int bin = 2; bin < 7; ++bin) {
      const bool last = lfe && bin == 6;
      if (!last) lowcomp = lowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
      fastleak = bndpsd[bin] - fgain;
      slowleak = bndpsd[bin] - m_sgain;
      excite[bin] = fastleak - lowcomp;
      // While levels fall from band to band, excitation follows the band itself. At the first band
      // that does not fall, the loop hands over to the next one, where the leaks decay and spread
      // upward.
      if (!last && bndpsd[bin] <= bndpsd[bin + 1]) {
        begin = bin + 1;
        break;
      }
    }
    for (int bin = begin; bin < std::min(bndend, 22); ++bin) {
      if (!(lfe && bin == 6)) lowcomp = lowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
      fastleak = std::max(fastleak - m_fdecay, bndpsd[bin] - fgain);
      slowleak = std::max(slowleak - m_sdecay, bndpsd[bin] - m_sgain);
      excite[bin] = std::max(fastleak - lowcomp, slowleak);
    }
    // For the low-frequency channel this lies past bndend, so the loop below does not run.
    begin = 22;
  } else {
    begin = bndstrt;
  }
  for (int bin = begin; bin < bndend; ++bin) {
    fastleak = std::max(fastleak - m_fdecay, bndpsd[bin] - fgain);
    slowleak = std::max(slowleak - m_sdecay, bndpsd[bin] - m_sgain);
    excite[bin] = std::max(fastleak, slowleak);
  }

  // Masking curve.
  for (int bin = bndstrt; bin < bndend; ++bin) {
    // Bands below the knee get their mask raised by a quarter of the shortfall: 400 units below
    // adds 100.
    if (bndpsd[bin] < m_dbknee) excite[bin] += (m_dbknee - bndpsd[bin]) >> 2;
    mask[bin] = std::max<int>(excite[bin], kHearingThreshold[m_fscod][bin]);
  }

  // Delta bit allocation.
  if (deltaIndex >= 0 && (deltbae == 0 || deltbae == 1)) {
    const Block& blk = m_blk;
    int band = 0;
    for (int s = 0; s <= blk.deltnseg[deltaIndex]; ++s) {
      band += blk.deltoffst[deltaIndex][s];
      const int code = blk.deltba[deltaIndex][s];
      // The codes skip zero: 0 to 3 mean -4 to -1 steps and 4 to 7 mean +1 to +4, so code 5 adds
      // 256.
      const int delta = (code >= 4 ? code - 3 : code - 4) * 128;
      for (int n = 0; n < blk.deltlen[deltaIndex][s] && band < 50; ++n, ++band) {
        if (band >= bndstrt && band < bndend) mask[band] += delta;
      }
    }
  }

  // Pointers.
  int i = start;
  j = kMaskTab[start];
  do {
    lastbin = std::min<int>(kBandStart[j] + kBandSize[j], end);
    int m = mask[j] - snroffset - m_floor;
    if (m < 0) m = 0;
    // Drops the low five bits, so the mask moves in steps of 32 above the floor: 1000 becomes 992
    // before the floor is added back.
    m = (m & 0x1FE0) + m_floor;
    for (; i < lastbin; ++i) {
      const int address = std::clamp((psd[i] - m) >> 5, 0, 63);
      bap[i] = kBapTab[address];
    }
    ++j;
  } while (end > lastbin);
}

// Centres the noise on zero within the 16-bit mantissa scale: a draw of 0 gives -23170 (about
// -0.707) and a draw of 16384 gives 1.
int CAc3Decoder::DitherValue() {
  return static_cast<int>(std::lrint(m_dither.Next() * 1.4142277291177099)) - 23170;
}

// Returns the next mantissa as a 16-bit fraction. Classes 1, 2 and 4 pack several values into one
// code, and the unused ones wait in the m_group arrays for the next bin of that class, even in
// another channel. bap must be 1 to 15, since callers handle 0. An invalid code gives 0 and sets
// m_error, which ReadMantissas reports at its end.
int CAc3Decoder::Mantissa(int bap) {
  switch (bap) {
    case 1:
      if (m_group1Pos > 2) {
        const int code = static_cast<int>(Bits(5));
        if (code > 26) {
          m_error = 1;
          m_group1[0] = m_group1[1] = m_group1[2] = 0;
        } else {
          // Base-3 digits, first value highest: code 14 is 1, 1, 2 and yields 0, 0, 21845.
          m_group1[0] = kLevels3[code / 9];
          m_group1[1] = kLevels3[(code % 9) / 3];
          m_group1[2] = kLevels3[code % 3];
        }
        m_group1Pos = 0;
      }
      return m_group1[m_group1Pos++];
    case 2:
      if (m_group2Pos > 2) {
        const int code = static_cast<int>(Bits(7));
        if (code > 124) {
          m_error = 1;
          m_group2[0] = m_group2[1] = m_group2[2] = 0;
        } else {
          m_group2[0] = kLevels5[code / 25];
          m_group2[1] = kLevels5[(code % 25) / 5];
          m_group2[2] = kLevels5[code % 5];
        }
        m_group2Pos = 0;
      }
      return m_group2[m_group2Pos++];
    case 3: {
      const int code = static_cast<int>(Bits(3));
      if (code == 7) {
        m_error = 1;
        return 0;
      }
      return kLevels7[code];
    }
    case 4:
      if (m_group4Pos > 1) {
        const int code = static_cast<int>(Bits(7));
        if (code > 120) {
          m_error = 1;
          m_group4[0] = m_group4[1] = 0;
        } else {
          m_group4[0] = kLevels11[code / 11];
          m_group4[1] = kLevels11[code % 11];
        }
        m_group4Pos = 0;
      }
      return m_group4[m_group4Pos++];
    case 5: {
      const int code = static_cast<int>(Bits(4));
      if (code == 15) {
        m_error = 1;
        return 0;
      }
      return kLevels15[code];
    }
    default: {
      const int bits = kMantissaBits[bap - 6];
      const std::uint32_t value = Bits(bits);
      // Moving the value to the top of 16 bits brings its sign bit into place: the 5-bit value 31
      // becomes 0xF800, which is -2048.
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(value << (16 - bits)));
    }
  }
}

bool CAc3Decoder::ReadMantissas() {
  const Block& k = m_blk;
  const float* factor = Constants().exponentFactor;
  // Positions past the end mark the groups as empty, because packed codes do not carry over from
  // one block to the next.
  m_group1Pos = m_group2Pos = 3;
  m_group4Pos = 3;
  bool couplingRead = false;
  for (int ch = 0; ch < m_bsi.nfchans; ++ch) {
    const std::int16_t* exp = m_exp[ch];
    const std::int16_t* bap = m_bap[ch];
    double* coef = m_coef[ch];
    for (int bin = 0; bin < k.endmant[ch]; ++bin) {
      int value;
      if (bap[bin] == 0) {
        value = k.dithflag[ch] ? DitherValue() : 0;
      } else {
        value = Mantissa(bap[bin]);
      }
      coef[bin] = value * static_cast<double>(factor[exp[bin]]);
    }
    // The shared coupling mantissas come once, right after the first coupled channel's own;
    // reading them elsewhere would put every later read out of step.
    if (k.cplinu && k.chincpl[ch] && !couplingRead) {
      couplingRead = true;
      for (int bin = k.cplstrtmant; bin < k.cplendmant; ++bin) {
        const int b = m_bap[kCpl][bin];
        // Stored without exponent or dither. Couple adds both per channel, so coupled channels get
        // separate noise in bins without bits.
        m_cplMantissa[bin] = static_cast<std::int16_t>(b == 0 ? 0 : Mantissa(b));
      }
    }
  }
  if (m_bsi.lfeon) {
    for (int bin = 0; bin < 7; ++bin) {
      const int b = m_bap[kLfe][bin];
      const int value = b == 0 ? 0 : Mantissa(b);
      m_coef[5][bin] = value * static_cast<double>(factor[m_exp[kLfe][bin]]);
    }
  }
  if (k.cplinu) Couple();
  return !m_overrun && m_error == 0;
}

// Fills the upper bins of each coupled channel from the shared mantissas, scaled by the shared
// exponent and the channel's own coordinate for the band. It reads no bits, so it can run after
// the low-frequency channel.
void CAc3Decoder::Couple() {
  const Block& k = m_blk;
  const float* factor = Constants().exponentFactor;
  for (int ch = 0; ch < m_bsi.nfchans; ++ch) {
    if (!k.chincpl[ch]) continue;
    int bnd = -1;
    double coordinate = 0.0;
    for (int s = 0; s < k.ncplsubnd; ++s) {
      // A subband joined to the one before keeps that band's coordinate.
      if (s == 0 || !k.cplbndstrc[s]) {
        ++bnd;
        const int cexp = k.cplcoexp[ch][bnd];
        const int cmant = k.cplcomant[ch][bnd];
        // Exponent 15 has no implied leading one, so small values down to zero can be expressed.
        // Otherwise exponent 2, mantissa 4 and master 0 give 20 << 10 = 20480, times 8 / 2^17 =
        // 1.25.
        const int value = cexp == 15 ? cmant << 11 : (cmant + 16) << 10;
        coordinate = value * 8.0 * std::ldexp(1.0, -(15 + cexp + 3 * k.mstrcplco[ch]));
        if (m_bsi.acmod == 2 && k.phsflginu && ch == 1 && k.phsflg[bnd]) coordinate = -coordinate;
      }
      const int first = k.cplstrtmant + 12 * s;
      for (int bin = first; bin < first + 12 && bin < 256; ++bin) {
        int value;
        if (m_bap[kCpl][bin] == 0) {
          value = k.dithflag[ch] ? DitherValue() : 0;
        } else {
          value = m_cplMantissa[bin];
        }
        m_coef[ch][bin] = value * static_cast<double>(factor[m_exp[kCpl][bin]]) * coordinate;
      }
    }
  }
}

// Bandwidth code 60 and the highest coupling end both stop at 253, so the last three bins must
// still be zero. Anything else there means a range went wrong, and the block is refused.
bool CAc3Decoder::BlockCheck() const {
  for (int ch = 0; ch <= kCpl; ++ch) {
    for (int bin = 253; bin < 256; ++bin) {
      if (m_exp[ch][bin] != 0 || m_bap[ch][bin] != 0) return false;
    }
  }
  for (int bin = 253; bin < 256; ++bin) {
    if (m_cplMantissa[bin] != 0) return false;
  }
  for (int ch = 0; ch < m_bsi.nfchans; ++ch) {
    if (!(m_blk.cplinu && m_blk.chincpl[ch]) && m_blk.chbwcod[ch] > 60) return false;
  }
  return true;
}

double Ac3DynamicRangeGain(int code, double scale) {
  int x = (code >> 5) & 7;
  if (x >= 4) x -= 8;
  const int y = code & 31;
  const double linear = std::ldexp(static_cast<double>(32 + y) / 64.0, x + 1);
  return scale <= 0 ? 1.0 : std::pow(linear, scale);
}

bool CAc3Decoder::DecodeBlock(int block) {
  // Bins above a channel's end are not written later, so they must start at zero.
  std::memset(m_coef, 0, sizeof(m_coef));
  Block& k = m_blk;
  if (block == 0) {
    // A frame whose first block sends no dynamic range word has none (0 dB).
    k.dynrng = 0;
    k.dynrng2 = 0;
    // Delta bit allocation not re-sent in the first block of a frame is off.
    k.cpldeltbae = 2;
    for (int& d : k.deltbae) d = 2;
  }
  if (!ParseBlock()) return false;

  // When nothing that feeds the allocation was sent, m_bap from the previous block stays in force.
  const bool newAllocation = k.baie || k.snroffste || k.deltbaie || (k.cplinu && k.cplexpstr != 0) ||
                             (m_bsi.lfeon && k.lfeexpstr != 0) ||
                             std::any_of(k.chexpstr, k.chexpstr + m_bsi.nfchans, [](int s) { return s != 0; });
  if (newAllocation) {
    m_sdecay = ac3::kSlowDecay[k.sdcycod];
    m_fdecay = ac3::kFastDecay[k.fdcycod];
    m_sgain = ac3::kSlowGain[k.sgaincod];
    m_dbknee = ac3::kDbPerBit[k.dbpbcod];
    m_floor = ac3::kFloor[k.floorcod];
    // With all offsets at zero the block has no mantissa bits, and every class must be 0 so that
    // none are read.
    bool allZero = k.csnroffst == 0 && (!k.cplinu || k.cplfsnroffst == 0) && (!m_bsi.lfeon || k.lfefsnroffst == 0);
    for (int ch = 0; ch < m_bsi.nfchans; ++ch) allZero = allZero && k.fsnroffst[ch] == 0;
    if (allZero) {
      std::memset(m_bap, 0, sizeof(m_bap));
    } else {
      // The offset is zero at coarse 15 and fine 0; coarse 20 and fine 3 give (5 * 16 + 3) * 4 =
      // 332.
      auto offset = [&](int fine) { return ((k.csnroffst - 15) * 16 + fine) * 4; };
      for (int ch = 0; ch < m_bsi.nfchans; ++ch) {
        BitAllocation(ch, 0, k.endmant[ch], ac3::kFastGain[k.fgaincod[ch]], offset(k.fsnroffst[ch]), 0, 0, ch,
                      k.deltbae[ch]);
      }
      if (k.cplinu) {
        BitAllocation(kCpl, k.cplstrtmant, k.cplendmant, ac3::kFastGain[k.cplfgaincod], offset(k.cplfsnroffst),
                      k.cplfleak * 256 + 768, k.cplsleak * 256 + 768, 5, k.cpldeltbae);
      }
      if (m_bsi.lfeon) {
        BitAllocation(kLfe, 0, 7, ac3::kFastGain[k.lfefgaincod], offset(k.lfefsnroffst), 0, 0, -1, 2);
      }
    }
  }
  if (!ReadMantissas()) return false;

  // The dynamic range gain scales the coefficients (the transform is
  // linear); the second channel of a dual-mono stream has its own word.
  if (m_dynamicRangeScale > 0) {
    const double gain = Ac3DynamicRangeGain(k.dynrng, m_dynamicRangeScale);
    const double gain2 = m_bsi.acmod == 0 ? Ac3DynamicRangeGain(k.dynrng2, m_dynamicRangeScale) : gain;
    for (int slot = 0; slot < 6; ++slot) {
      // Slot 1 has its own gain only in dual mono. In stereo both channels share one, so scaling
      // before Rematrix does not disturb their relation.
      const double g = (slot == 1) ? gain2 : gain;
      if (g == 1.0) continue;
      for (int bin = 0; bin < 256; ++bin) m_coef[slot][bin] *= g;
    }
  }

  Rematrix();
  for (int ch = 0; ch < m_bsi.nfchans; ++ch) TransformSlot(ch, k.blksw[ch] != 0);
  // The low-frequency channel has no block switch flag, hence the fixed false.
  if (m_bsi.lfeon) TransformSlot(5, false);
  MixBlock(block, m_bsi.acmod, m_bsi.lfeon, m_bsi.cmixlev);
  return BlockCheck();
}
