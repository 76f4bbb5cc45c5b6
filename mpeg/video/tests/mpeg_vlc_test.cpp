// Variable-length decoding: every code of every table decodes to its value
// through the decoder's own readers, the code lists are prefix-free and
// complete where the standard's tables are, and the escapes, the motion
// vector wrap and the parse errors follow the standard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "mpeg/video/mpeg_video_decoder.h"
#include "mpeg/video/picture_decoder.h"
#include "mpeg/video/tests/mpeg_video_test_support.h"
#include "mpeg/video/vlc_tables.h"

namespace {

using mpegtest::CBitWriter;

std::string Bits(const char* code) {
  std::string s;
  for (const char* p = code; *p; ++p) {
    if (*p == '0' || *p == '1') {
      s += *p;
    }
  }
  return s;
}

// A decoder whose bit window stands at the bits written after a slice start
// code. Keeps the stream alive.
struct SBitHarness {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<CMemoryVideoSource> source;
  std::unique_ptr<CMpegVideoDecoder> decoder;
};

SBitHarness MakeHarness(const std::function<void(CBitWriter&)>& body, bool mpeg2) {
  CBitWriter w;
  mpegtest::WriteSequenceHeader(w, 176, 144, mpeg2);
  w.StartCode(0x101);
  body(w);
  w.Put(0, 32);  // room for look-ahead
  w.StartCode(0x1B7);
  SBitHarness h;
  h.bytes = w.Bytes();
  h.source = std::make_unique<CMemoryVideoSource>(h.bytes);
  h.decoder = std::make_unique<CMpegVideoDecoder>(*h.source, 0);
  h.decoder->SetOutputScale(0, kOutputPlanar, 0);
  EXPECT_EQ(h.decoder->bitWindow.Peek32(), 0x101u);
  h.decoder->bitWindow.Consume(32);
  return h;
}

void ExpectPrefixFree(SCodeList list, const char* name) {
  for (int i = 0; i < list.count; ++i) {
    for (int j = 0; j < list.count; ++j) {
      if (i == j) continue;
      const std::string a = Bits(list.entries[i].bits);
      const std::string b = Bits(list.entries[j].bits);
      EXPECT_FALSE(b.compare(0, a.size(), a) == 0 && a.size() <= b.size())
          << name << ": " << a << " is a prefix of " << b;
    }
  }
}

double KraftSum(SCodeList list, int extraBits) {
  double sum = 0;
  for (int i = 0; i < list.count; ++i) {
    sum += std::ldexp(1.0, -static_cast<int>(Bits(list.entries[i].bits).size()) - extraBits);
  }
  return sum;
}

TEST(VlcTables, CodeListsArePrefixFreeAndFillTheirCodeSpace) {
  struct SCase {
    const char* name;
    SCodeList list;
    double expected;  // share of the code space the standard's table covers
  };
  const SCase cases[] = {
      // Everything but the codes below 0000 0011 000 (eleven bits).
      {"macroblock_address_increment", GetMacroblockAddressCodes(), 1.0 - 24.0 / 2048 + 2.0 / 2048},
      {"macroblock_type P", GetMacroblockTypePCodes(), 1.0 - 1.0 / 64},
      {"macroblock_type B", GetMacroblockTypeBCodes(), 1.0 - 1.0 / 64},
      {"coded_block_pattern", GetCodedBlockPatternCodes(), 1.0 - 1.0 / 512},
      {"motion_code", GetMotionCodeCodes(), 1.0 - 24.0 / 2048},
      {"dct_dc_size_luminance", GetDcSizeLumaCodes(), 1.0},
      {"dct_dc_size_chrominance", GetDcSizeChromaCodes(), 1.0},
  };
  for (const SCase& c : cases) {
    ExpectPrefixFree(c.list, c.name);
    EXPECT_NEAR(KraftSum(c.list, 0), c.expected, 1e-12) << c.name;
  }
  // Coefficient tables: a sign bit follows each run/level code.
  for (SCodeList list : {GetDctTable14Codes(), GetDctTable15Codes()}) {
    ExpectPrefixFree(list, "dct");
  }
  // Table B-14 covers everything but the codes with twelve leading zeros.
  double sum14 = 0;
  const SCodeList b14 = GetDctTable14Codes();
  for (int i = 0; i < b14.count; ++i) {
    const int extra = (b14.entries[i].value >> 8) >= kDctEndOfBlock ? 0 : 1;
    sum14 += std::ldexp(1.0, -static_cast<int>(Bits(b14.entries[i].bits).size()) - extra) * (extra ? 2 : 1);
  }
  EXPECT_NEAR(sum14, 1.0 - 1.0 / 4096, 1e-12);
}

TEST(VlcTables, MacroblockCodesDecodeThroughTheReaders) {
  // macroblock_address_increment, with stuffing and escapes in front.
  const SCodeList mba = GetMacroblockAddressCodes();
  for (int i = 0; i < mba.count; ++i) {
    if (mba.entries[i].value < 0) continue;
    auto h = MakeHarness([&](CBitWriter& w) {
      w.PutCode("0000 0001 111");  // stuffing
      w.PutCode("0000 0001 000");  // escape
      w.PutCode("0000 0001 000");  // escape
      w.PutCode(mba.entries[i].bits);
    }, true);
    EXPECT_EQ(h.decoder->ReadMacroblockAddressIncrement(), mba.entries[i].value + 66) << mba.entries[i].bits;
    EXPECT_EQ(h.decoder->fault, 0);
  }
  // macroblock_type of P and B pictures.
  for (int type : {2, 3}) {
    const SCodeList list = type == 2 ? GetMacroblockTypePCodes() : GetMacroblockTypeBCodes();
    for (int i = 0; i < list.count; ++i) {
      auto h = MakeHarness([&](CBitWriter& w) { w.PutCode(list.entries[i].bits); w.PutCode("1"); }, true);
      h.decoder->picture_coding_type = type;
      EXPECT_EQ(h.decoder->ReadMacroblockType(), list.entries[i].value) << list.entries[i].bits;
      EXPECT_EQ(h.decoder->bitWindow.Peek(1), 1u);  // exactly the code was consumed
    }
  }
  // coded_block_pattern.
  const SCodeList cbp = GetCodedBlockPatternCodes();
  for (int i = 0; i < cbp.count; ++i) {
    auto h = MakeHarness([&](CBitWriter& w) { w.PutCode(cbp.entries[i].bits); w.PutCode("1"); }, true);
    EXPECT_EQ(h.decoder->ReadCodedBlockPattern(), cbp.entries[i].value) << cbp.entries[i].bits;
    EXPECT_EQ(h.decoder->bitWindow.Peek(1), 1u);
  }
}

TEST(VlcTables, ParseErrorsSetTheirFaults) {
  struct SCase {
    const char* bits;
    int pictureType;
    int which;  // 0 address increment, 1 macroblock_type, 2 coded_block_pattern
    int fault;
  };
  const SCase cases[] = {
      {"0000 0000 0001", 1, 0, kFaultAddressIncrement},
      {"0000 0010 000", 1, 0, kFaultAddressIncrement},
      {"00", 1, 1, kFaultMacroblockType},
      {"0000 00", 2, 1, kFaultMacroblockType},
      {"0000 00", 3, 1, kFaultMacroblockType},
      {"0000 0000 0", 2, 2, kFaultCodedBlockPattern},
  };
  for (const SCase& c : cases) {
    auto h = MakeHarness([&](CBitWriter& w) { w.PutCode(c.bits); }, true);
    h.decoder->picture_coding_type = c.pictureType;
    if (c.which == 0) {
      h.decoder->ReadMacroblockAddressIncrement();
    } else if (c.which == 1) {
      h.decoder->ReadMacroblockType();
    } else {
      h.decoder->ReadCodedBlockPattern();
    }
    EXPECT_EQ(h.decoder->fault, c.fault) << c.bits;
  }
}

TEST(VlcTables, DcSizesAndDifferentialsDecode) {
  for (bool luma : {true, false}) {
    const SCodeList list = luma ? GetDcSizeLumaCodes() : GetDcSizeChromaCodes();
    for (int i = 0; i < list.count; ++i) {
      const int size = list.entries[i].value;
      for (int negative = 0; negative < 2; ++negative) {
        // The largest magnitude of the size, positive or negative.
        const int magnitude = size == 0 ? 0 : (1 << size) - 1;
        const int expected = negative ? -magnitude : magnitude;
        auto h = MakeHarness([&](CBitWriter& w) {
          w.PutCode(list.entries[i].bits);
          if (size > 0) w.Put(negative ? 0 : magnitude, size);
        }, true);
        const int value = luma ? h.decoder->ReadLumaDcDifferential() : h.decoder->ReadChromaDcDifferential();
        EXPECT_EQ(value, expected) << list.entries[i].bits;
      }
    }
  }
}

// Decodes one non-intra block of a single coefficient code (and end of
// block) and returns the coefficient found, as (raster position, value).
struct SCoefficient {
  int position = -1;
  int value = 0;
  int fault = 0;
};

SCoefficient DecodeSingle(const std::function<void(CBitWriter&)>& code, bool mpeg2, bool intraTable15 = false) {
  auto h = MakeHarness([&](CBitWriter& w) {
    if (intraTable15) w.PutCode("100");  // dct_dc_size_luminance 0
    code(w);
    w.PutCode(intraTable15 ? "0110" : "10");  // end_of_block
  }, mpeg2);
  CMpegVideoDecoder& d = *h.decoder;
  d.quantiser_scale = mpeg2 ? 2 : 1;
  for (int i = 0; i < 64; ++i) {
    d.quantMatrix[0][i] = 16;
    d.quantMatrix[1][i] = 16;
  }
  SCoefficient result;
  if (intraTable15) {
    d.intra_vlc_format = 1;
    d.picture_coding_type = 1;
    d.quantiser_scale = 1;
    CPictureDecoding parser(d);
    std::memset(d.blocks[0], 0, 128);
    bool ac = false;
    parser.DecodeBlock(d.blocks[0], true, 0, false, &ac);
  } else if (mpeg2) {
    d.DecodeMpeg2NonIntraBlock(0);
  } else {
    d.DecodeMpeg1NonIntraBlock(0);
  }
  result.fault = d.fault;
  for (int i = intraTable15 ? 1 : 0; i < 64; ++i) {
    if (d.blocks[0][i] != 0) {
      result.position = i;
      result.value = d.blocks[0][i];
    }
  }
  return result;
}

TEST(VlcTables, EveryCoefficientCodeDecodesToItsRunAndLevel) {
  // Table B-14 in non-intra blocks: a first coefficient "1s" (run 0, level 1)
  // and then the code under test. MPEG-2 with a flat matrix of 16 and
  // quantiser_scale 2: value = 2 level + 1.
  const SCodeList b14 = GetDctTable14Codes();
  for (int i = 0; i < b14.count; ++i) {
    const int run = b14.entries[i].value >> 8;
    const int level = b14.entries[i].value & 0xFF;
    if (run >= kDctEndOfBlock) continue;
    for (int sign = 0; sign < 2; ++sign) {
      const SCoefficient c = DecodeSingle([&](CBitWriter& w) {
        w.PutCode("10");  // first coefficient: run 0, level 1, +
        w.PutCode(b14.entries[i].bits);
        w.Put(sign, 1);
      }, true);
      ASSERT_EQ(c.fault, 0) << b14.entries[i].bits;
      EXPECT_EQ(c.position, kScanTables[0][1 + run]) << b14.entries[i].bits;
      EXPECT_EQ(c.value, sign ? -(2 * level + 1) : 2 * level + 1) << b14.entries[i].bits;
    }
  }
  // Table B-15 in intra blocks (intra_vlc_format 1, flat matrix, q 1:
  // value = level).
  const SCodeList b15 = GetDctTable15Codes();
  for (int i = 0; i < b15.count; ++i) {
    const int run = b15.entries[i].value >> 8;
    const int level = b15.entries[i].value & 0xFF;
    if (run >= kDctEndOfBlock) continue;
    const SCoefficient c = DecodeSingle([&](CBitWriter& w) {
      w.PutCode(b15.entries[i].bits);
      w.Put(1, 1);
    }, true, true);
    ASSERT_EQ(c.fault, 0) << b15.entries[i].bits;
    EXPECT_EQ(c.position, kScanTables[0][1 + run]) << b15.entries[i].bits;
    EXPECT_EQ(c.value, -level) << b15.entries[i].bits;
  }
}

TEST(VlcTables, EscapesAndCoefficientErrors) {
  // MPEG-1 escape: level byte 0 then 200 gives 200; 128 then 56 gives -200.
  // Non-intra MPEG-1 with q 1 and matrix 16: ((2l+1) 16) >> 4 = 2l+1, made
  // odd, saturated at 2047.
  auto mpeg1Escape = [](int first, int second) {
    return DecodeSingle([&](CBitWriter& w) {
      w.PutCode("0000 01");
      w.Put(3, 6);  // run 3
      w.Put(first, 8);
      w.Put(second, 8);
    }, false);
  };
  SCoefficient c = mpeg1Escape(0, 200);
  EXPECT_EQ(c.position, kScanTables[0][3]);
  EXPECT_EQ(c.value, 401);
  c = mpeg1Escape(128, 56);
  EXPECT_EQ(c.value, -401);
  // MPEG-2 escape with level field 0x801 is -2047: ((2 * 2047 + 1) * 16 * 2)
  // >> 5 = 4095, stored without saturation.
  c = DecodeSingle([](CBitWriter& w) {
    w.PutCode("0000 01");
    w.Put(0, 6);
    w.Put(0x801, 12);
  }, true);
  EXPECT_EQ(c.position, 0);
  EXPECT_EQ(c.value, -4095);
  // Twelve leading zeros: coefficient error.
  c = DecodeSingle([](CBitWriter& w) { w.PutCode("10 0000 0000 0000 1111"); }, true);
  EXPECT_EQ(c.fault, kFaultCoefficient);
  // A run that passes coefficient 63.
  c = DecodeSingle([](CBitWriter& w) {
    w.PutCode("10");
    for (int i = 0; i < 3; ++i) {
      w.PutCode("0000 01");
      w.Put(30, 6);
      w.Put(1, 12);
    }
  }, true);
  EXPECT_EQ(c.fault, kFaultCoefficient);
}

// Reads one motion vector (both components) with r_size, from a predictor.
struct SVectorCase {
  const char* codes;
  int rSize;
  bool fullPel;
  bool fieldScaling;
  bool dualPrime;
  int predictor[2];
  int expected[2];
  int dmv[2];
};

TEST(VlcTables, MotionVectorsDecodeWrapAndScale) {
  const SVectorCase cases[] = {
      // motion_code 1 with r_size 0 from 15 reaches lim 16 and wraps to -16.
      {"010 1", 0, false, false, false, {15, 0}, {-16, 0}, {0, 0}},
      // -1 from -16 passes -lim and wraps to 15.
      {"011 1", 0, false, false, false, {-16, 0}, {15, 0}, {0, 0}},
      // Full-pel: a predictor of 10 half samples is 5 full ones; +2 gives 7,
      // doubled again to 14.
      {"0010 1", 0, true, false, false, {10, 0}, {14, 0}, {0, 0}},
      // r_size 2: code 3, residual 01: 3 - 1 = 2, << 2 = 8, + 1 + 1 = 10.
      {"0001 0 01 1", 2, false, false, false, {0, 0}, {10, 0}, {0, 0}},
      // Field scaling: the vertical predictor -6 is halved to -3, +1 gives
      // -2, doubled to -4.
      {"1 010", 0, false, true, false, {0, -6}, {0, -4}, {0, 0}},
      // Dual prime: dmvector "11" is -1 and "10" is +1.
      {"1 11 1 10", 0, false, false, true, {4, 4}, {4, 4}, {-1, 1}},
  };
  for (const SVectorCase& c : cases) {
    auto h = MakeHarness([&](CBitWriter& w) { w.PutCode(c.codes); w.PutCode("1111"); }, true);
    CPictureDecoding parser(*h.decoder);
    int pmv[2] = {c.predictor[0], c.predictor[1]};
    parser.ReadMotionVector(pmv, c.rSize, c.rSize, c.dualPrime, c.fieldScaling, c.fullPel);
    EXPECT_EQ(h.decoder->fault, 0) << c.codes;
    EXPECT_EQ(pmv[0], c.expected[0]) << c.codes;
    EXPECT_EQ(pmv[1], c.expected[1]) << c.codes;
    if (c.dualPrime) {
      EXPECT_EQ(parser.dmvector[0], c.dmv[0]);
      EXPECT_EQ(parser.dmvector[1], c.dmv[1]);
    }
    EXPECT_EQ(h.decoder->bitWindow.Peek(4), 0xFu) << c.codes;
  }
  // Every motion_code decodes, and the bits below the table are an error.
  const SCodeList list = GetMotionCodeCodes();
  for (int i = 0; i < list.count; ++i) {
    auto h = MakeHarness([&](CBitWriter& w) {
      w.PutCode(list.entries[i].bits);
      if (list.entries[i].value != 0) w.Put(0, 4);  // motion_residual
      w.PutCode("1");                               // vertical: 0
    }, true);
    CPictureDecoding parser(*h.decoder);
    int pmv[2] = {0, 0};
    parser.ReadMotionVector(pmv, 4, 4, false, false, false);
    const int code = list.entries[i].value;
    const int expected = code == 0 ? 0 : (code > 0 ? ((code - 1) << 4) + 1 : -(((-code - 1) << 4) + 1));
    EXPECT_EQ(pmv[0], expected) << list.entries[i].bits;
  }
  auto bad = MakeHarness([](CBitWriter& w) { w.PutCode("0000 0001 0000 0000"); }, true);
  CPictureDecoding parser(*bad.decoder);
  int pmv[2] = {0, 0};
  parser.ReadMotionVector(pmv, 0, 0, false, false, false);
  EXPECT_EQ(bad.decoder->fault, kFaultMotionCode);
}

TEST(VlcTables, DualPrimeVectors) {
  const int dmv[2] = {1, -1};
  int v1[2];
  int v2[2];
  DualPrimeVectors(5, -3, dmv, true, true, true, v1, v2);
  EXPECT_EQ(v1[0], 3 + 1);       // (5 + 1) >> 1, + 1
  EXPECT_EQ(v1[1], -2 - 1 - 1);  // (-3 + 0) >> 1 = -2, -1, -1
  EXPECT_EQ(v2[0], 8 + 1);       // (15 + 1) >> 1
  EXPECT_EQ(v2[1], -5 - 1 + 1);  // (-9) >> 1 = -5
  DualPrimeVectors(5, -3, dmv, false, false, false, v1, v2);
  EXPECT_EQ(v1[1], -2 - 1 + 1);  // bottom field: + 1
}

}  // namespace
