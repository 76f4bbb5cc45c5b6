// Header writers, macroblock-layer codes and the set-up checks that keep
// every field inside its bit width.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/encoder/tests/encoder_test_support.h"
#include "mpeg/video/vlc_tables.h"

namespace {

// Flushes the core's video writer and returns what it wrote as '0'/'1'.
std::string Bits(CMpegEncoderCore& core) {
  // The pad must be worked out before the flush, which leaves no partial byte to count. With 11
  // bits held it is (8 - 3) % 8 = 5; the outer remainder turns the 8 of an already aligned writer
  // into 0.
  const int pad = (8 - core.VideoWriter().GetHeldBits() % 8) % 8;
  core.VideoWriter().Flush();
  CElementaryStreamBuffer* ring = core.GetVideoBuffer();
  const std::uint8_t* bytes = nullptr;
  // Reading the whole fill level empties the ring, so the next call returns just what was written
  // after this one. Tests that call Bits several times on one core depend on that.
  const std::int64_t n = ring->Read(ring->GetFillLevel(), &bytes);
  std::string s;
  for (std::int64_t i = 0; i < n; ++i) {
    // Bits go out from the highest to the lowest of a byte, the order in which the stream carries
    // them.
    for (int b = 7; b >= 0; --b) s += ((bytes[i] >> b) & 1) ? '1' : '0';
  }
  // Takes the flush's filler bits off the end, so expected strings need no padding.
  s.resize(s.size() - static_cast<std::size_t>(pad));
  return s;
}

// Lets expected codes be written in groups with spaces between the fields: whatever is not '0' or
// '1' is dropped.
std::string Clean(const char* bits) {
  std::string s;
  for (const char* p = bits; *p; ++p) {
    if (*p == '0' || *p == '1') s += *p;
  }
  return s;
}

// GoogleTest builds a new fixture, and so a new core, for every test. SetUpCore has to run before
// the first write, and its version decides which syntax the writers start with.
struct CoreFixture : ::testing::Test {
  void SetUpCore(int mpegVersion) {
    core.SetupVideo(enctest::SmallSettings(mpegVersion, 176, 144, 1000000));
  }
  CMpegEncoderCore core;
};

using VideoCodes = CoreFixture;

// The escape 0000 0001 000 stands for 33 and is repeated until the rest lies in 1..33. So 33 needs
// no escape, 34 is one escape and the code of 1, and 67 = 33 + 33 + 1 takes two.
TEST_F(VideoCodes, AddressIncrementEscapes) {
  SetUpCore(2);
  struct { int n; const char* bits; } cases[] = {
      {1, "1"}, {33, "0000 0011 000"}, {34, "0000 0001 000 1"}, {67, "0000 0001 000 0000 0001 000 1"},
      {35, "0000 0001 000 011"}};
  for (const auto& c : cases) {
    core.WriteAddressIncrement(c.n);
    EXPECT_EQ(Bits(core), Clean(c.bits)) << c.n;
  }
}

// After the escape 000001 come six bits of run, then the level. MPEG-1 uses 8 bits, or 16 beyond
// +-127: -200 is 10000000 and then 256 - 200 = 56. MPEG-2 uses 12 bits of two's complement, 4096 -
// 200 = 3896. Pairs with a table code end in a sign bit, 1 for negative.
TEST_F(VideoCodes, RunLevelCodesAndEscapes) {
  SetUpCore(1);
  struct { int version, run, level, table; const char* bits; } cases[] = {
      {1, 3, -200, 0, "000001 000011 10000000 00111000"},
      {1, 3, 200, 0, "000001 000011 00000000 11001000"},
      {1, 0, 100, 0, "000001 000000 01100100"},
      {2, 3, -200, 0, "000001 000011 111100111000"},
      {2, 0, 1, 0, "11 0"},
      {2, 0, -1, 1, "10 1"},
      {2, 1, 1, 1, "010 0"},
      {2, 0, 40, 0, "0000 0000 0010 000 0"},
      {2, 1, 18, 1, "0000 0000 0001 0000 0"},
      {2, 2, 6, 0, "000001 000010 000000000110"},
  };
  for (const auto& c : cases) {
    // Setting the version on the core that is already set up lets a single table of cases cover
    // both escape forms.
    core.mpegVersion = c.version;
    EXPECT_EQ(core.WriteRunLevel(c.run, c.level, c.table), 1);
    EXPECT_EQ(Bits(core), Clean(c.bits)) << c.run << "/" << c.level;
  }
  // As the first coefficient of an inter block, run 0 level 1 shortens from "11" to "1" before the
  // sign, because an end of block cannot stand there. Hence -1 gives "1" and the sign "1".
  core.mpegVersion = 2;
  core.WriteFirstRunLevel(0, -1);
  EXPECT_EQ(Bits(core), "11");
}

// The block writers give the bits of the block's pairs written one at a time
// in scan order (the first of an inter block by WriteFirstRunLevel), then
// the end of block: blocks from empty to full, with escaped levels and runs,
// levels at the first and last scan positions, both scans and both intra
// tables.
TEST_F(VideoCodes, BlocksAreTheirPairsInScanOrder) {
  SetUpCore(2);
  std::vector<std::array<std::int16_t, 64>> blocks(4);
  blocks[0][0] = 1;  // an inter block's first coefficient, run 0 level 1
  blocks[1][kScanTables[0][63]] = -2047;
  blocks[1][kScanTables[1][63]] = 41;
  blocks[2][0] = -1;
  blocks[2][kScanTables[0][40]] = 3;
  blocks[2][kScanTables[1][40]] = -3;
  // The full block has no zero anywhere (1, -1, 3, -3, 5, -5 and so on), so every run in it is 0.
  for (int i = 0; i < 64; ++i) blocks[3][static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 2 ? -i : i + 1);
  // A fixed seed and plain remainders make the same blocks in every run and with every standard
  // library; the library's distributions would not promise that.
  std::mt19937 random(11);
  for (const int density : {5, 30, 90}) {
    for (int k = 0; k < 20; ++k) {
      std::array<std::int16_t, 64> block{};
      // density is the percentage of positions that get a level. About one level in eight may
      // reach 2047, the largest MPEG-2 can code, and the others stay within 1..4, where most of
      // the short codes lie.
      for (auto& level : block) {
        if (static_cast<int>(random() % 100) >= density) continue;
        const bool large = random() % 8 == 0;
        const int magnitude = 1 + static_cast<int>(random() % (large ? 2047 : 4));
        level = static_cast<std::int16_t>(random() % 2 ? -magnitude : magnitude);
      }
      blocks.push_back(block);
    }
  }
  for (const bool intra : {false, true}) {
    for (const int scan : {0, 1}) {
      for (const int table : {0, 1}) {
        core.alternate_scan = scan;
        core.intra_vlc_format = table;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
          std::array<std::int16_t, 64> block = blocks[b];
          if (intra) block[0] = static_cast<std::int16_t>(b % 256);
          // The DC is coded as a difference from this predictor. Clearing it before each block
          // makes the difference equal to block[0], the value that the expected side passes to
          // WriteLumaDc below.
          core.dcPredictor[0] = 0;
          if (intra) {
            ASSERT_EQ(core.WriteIntraBlock(block.data(), 0), 1);
          } else {
            core.WriteInterBlock(block.data());
          }
          // The block writer's bits must be drained here, since the expected bits are then written
          // through the same core and read by the second Bits call.
          const std::string written = Bits(core);
          int run = 0;
          bool first = !intra;
          if (intra) core.WriteLumaDc(block[0]);
          // An intra block starts at scan position 1 because its DC is already written; that is
          // also why `first` starts false for it, its AC levels having no short first code.
          for (int p = intra ? 1 : 0; p < 64; ++p) {
            const int level = block[kScanTables[scan][p]];
            if (level == 0) {
              ++run;
              continue;
            }
            if (first) {
              core.WriteFirstRunLevel(run, level);
            } else {
              // intra_vlc_format has no say in inter blocks, which must come out in table 0 even
              // in the passes with table 1.
              ASSERT_EQ(core.WriteRunLevel(run, level, intra ? table : 0), 1);
            }
            first = false;
            run = 0;
          }
          // The end of block belongs to the table in use: 0110 for table 1, 10 for table 0 and for
          // inter blocks.
          core.VideoWriter().PutBits(intra && table ? 6u : 2u, intra && table ? 4 : 2);
          EXPECT_EQ(written, Bits(core)) << "block " << b << (intra ? " intra" : " inter") << " scan " << scan
                                         << " table " << table;
        }
      }
    }
  }
}

// The cases step just outside the limits: run below 0 or above 63, level 0, which no pair may
// carry, and levels one past 2047 for MPEG-2 and 255 for MPEG-1. The unchanged bit count shows
// that the check comes before the first bit is put.
TEST_F(VideoCodes, RunLevelOutOfRangeIsRefusedAndWritesNothing) {
  SetUpCore(1);
  struct { int version, run, level; } cases[] = {{2, -1, 1}, {2, 64, 1}, {2, 0, 0}, {2, 0, 2048}, {1, 0, -256}};
  for (const auto& c : cases) {
    core.mpegVersion = c.version;
    const double before = core.VideoWriter().GetBitCount();
    EXPECT_EQ(core.WriteRunLevel(c.run, c.level, 0), 0);
    EXPECT_EQ(core.VideoWriter().GetBitCount(), before);
    // The whole text is compared, so it must hold this refusal alone and not those of the cases
    // before.
    EXPECT_EQ(core.GetErrorText(), "AC value out of range (run=" + std::to_string(c.run) +
                                       ", signed_level=" + std::to_string(c.level) + ")\n");
  }
}

// A difference of 300 needs a DC size of 9 bits, while MPEG-1 sizes end at 8 (up to 255). The same
// block passes once the version is 2 and the predictor is back at 0.
TEST_F(VideoCodes, IntraDcOutOfRangeFailsTheBlock) {
  SetUpCore(1);
  std::int16_t block[64] = {};
  block[0] = 300;
  EXPECT_EQ(core.WriteIntraBlock(block, 0), 0);
  EXPECT_EQ(core.GetErrorText(), "DC value out of range (300)\n");
  core.mpegVersion = 2;
  core.dcPredictor[0] = 0;
  EXPECT_EQ(core.WriteIntraBlock(block, 0), 1);
}

TEST_F(VideoCodes, DcDifferencesAndEndOfBlock) {
  SetUpCore(2);
  std::int16_t block[64] = {};
  block[0] = -3;  // size 2, bits 00
  // Component 1 takes the chroma size table, where size 2 is "10". It must also leave the luma
  // predictor alone, or the next block's difference would not be 5.
  core.WriteIntraBlock(block, 1);
  EXPECT_EQ(Bits(core), Clean("10 00 10"));
  block[0] = 5;  // luma, predictor 0: size 3 "101", bits 101
  core.intra_vlc_format = 1;
  core.WriteIntraBlock(block, 0);
  EXPECT_EQ(Bits(core), Clean("101 101 0110"));
}

TEST_F(VideoCodes, MotionDeltasFoldIntoTheirRangeOrAreRefused) {
  SetUpCore(2);
  core.WriteMotionDelta(17, 1);  // folded to -15
  EXPECT_EQ(Bits(core), Clean("0000 0011 011"));
  core.WriteMotionDelta(-5, 2);  // r 1: t = 6, code -3, residual 0
  EXPECT_EQ(Bits(core), Clean("0001 1 0"));
  // With f_code 1 the range is -16..15 and its width 32. Folding once gives 50 - 32 = 18, still
  // outside, so no code exists and the call must throw.
  EXPECT_THROW(core.WriteMotionDelta(50, 1), std::invalid_argument);
  core.WriteDualPrimeDelta(-1);
  EXPECT_EQ(Bits(core), "11");
}

// The first argument is the picture type, as the same flags have different codes in I, P and B
// pictures. Pattern 60 is 111100 in binary: four luma blocks coded, no chroma.
TEST_F(VideoCodes, MacroblockTypesAndPatterns) {
  SetUpCore(2);
  core.WriteMacroblockType(1, kMbTypeIntra | kMbTypeQuant);
  core.WriteMacroblockType(2, kMbTypeForward | kMbTypePattern);
  core.WriteMacroblockType(3, kMbTypeBackward);
  core.WriteCodedBlockPattern(60);
  EXPECT_EQ(Bits(core), Clean("01 1 010 111"));
}

// The fields from the low end are 6 bits of pictures, 6 of seconds, the marker at bit 12, minutes
// from bit 13 and hours from bit 19. At 25 frames per second 90000 frames are 3600 seconds, one
// hour; 25 * 61 + 3 is one minute, one second and three pictures.
TEST_F(VideoCodes, TimeCodeOfAnHour) {
  SetUpCore(2);
  EXPECT_EQ(core.MakeTimeCode(90000), (1u << 19) | (1u << 12));
  EXPECT_EQ(core.MakeTimeCode(25 * 61 + 3), (1u << 13) | (1u << 12) | (1u << 6) | 3u);
}

TEST_F(VideoCodes, SequenceHeaderFields) {
  SVideoEncoderSettings s = enctest::SmallSettings(2, 720, 576, 6000000);
  s.pulldownMode = 1;
  core.SetupVideo(s);
  core.WriteSequenceHeader();
  const std::string bits = Bits(core);
  EXPECT_EQ(bits.substr(0, 32), Clean("0000 0000 0000 0000 0000 0001 1011 0011"));
  EXPECT_EQ(bits.substr(32, 12), "001011010000");  // 720
  EXPECT_EQ(bits.substr(44, 12), "001001000000");  // 576
  EXPECT_EQ(bits.substr(60, 4), "0100");           // frame_rate_code 4 under pulldown
  // The rate is carried in units of 400 bit/s: 6000000 / 400 = 15000, in 18 bits.
  EXPECT_EQ(std::stoi(bits.substr(64, 18), nullptr, 2), 15000);
}

// A plain function pointer suffices because the lambdas in the list capture nothing.
struct SRefusedCase {
  const char* name;
  void (*change)(SVideoEncoderSettings&);
};

class RefusedSettings : public ::testing::TestWithParam<SRefusedCase> {};

// Starts from MPEG-1 settings at 352x288 and applies one case's change. SetupVideo must throw
// std::invalid_argument itself; another exception type fails the test.
TEST_P(RefusedSettings, SetupRejectsFieldsThatDoNotFit) {
  SVideoEncoderSettings s = enctest::SmallSettings(1, 352, 288, 1150000);
  GetParam().change(s);
  CMpegEncoderCore core;
  EXPECT_THROW(core.SetupVideo(s), std::invalid_argument);
}

// Most cases go one past a limit: 4096 does not fit 12 bits, and 2816 lines make 176 macroblock
// rows where slice start codes end at 175. Cases about MPEG-2 limits switch mpegVersion
// themselves, as the starting settings are MPEG-1. A forward range of 16 samples fails with f_code
// 2, which reaches 15.5.
INSTANTIATE_TEST_SUITE_P(
    Video, RefusedSettings,
    ::testing::Values(
        SRefusedCase{"width4096mpeg1", [](SVideoEncoderSettings& s) { s.horizontalSize = 4096; }},
        SRefusedCase{"height2816mpeg1", [](SVideoEncoderSettings& s) { s.verticalSize = 2816; }},
        SRefusedCase{"bitrate18bits", [](SVideoEncoderSettings& s) { s.bitRate = 400.0 * 262143; s.maxBitRate = 2 * s.bitRate; }},
        SRefusedCase{"vbv1024", [](SVideoEncoderSettings& s) { s.vbvBufferSize = 1024; }},
        SRefusedCase{"aspect16", [](SVideoEncoderSettings& s) { s.aspectRatioInformation = 16; }},
        SRefusedCase{"gop1024", [](SVideoEncoderSettings& s) { s.gopSize = 1024; }},
        SRefusedCase{"rangeBeyondFCode", [](SVideoEncoderSettings& s) { s.motionSearch[0].forwardRangeX = 16; s.motionSearch[0].forwardHorizontalFCode = 2; s.motionSearch[0].forwardVerticalFCode = 2; }},
        SRefusedCase{"fCode8mpeg1", [](SVideoEncoderSettings& s) { s.motionSearch[1].backwardHorizontalFCode = 8; }},
        SRefusedCase{"fewerSearchEntriesThanM", [](SVideoEncoderSettings& s) { s.motionSearch.resize(2); }},
        SRefusedCase{"fieldPicturesMpeg1", [](SVideoEncoderSettings& s) { s.fieldPictures = 1; }},
        SRefusedCase{"chroma422", [](SVideoEncoderSettings& s) { s.chromaFormat = 2; }},
        SRefusedCase{"quantiser32", [](SVideoEncoderSettings& s) { s.fixedQuantiser = 32; }},
        SRefusedCase{"nonLinearMpeg1", [](SVideoEncoderSettings& s) { s.qScaleType[1] = 1; }},
        SRefusedCase{"colour256", [](SVideoEncoderSettings& s) { s.mpegVersion = 2; s.colourPrimaries = 256; }},
        SRefusedCase{"width16384mpeg2", [](SVideoEncoderSettings& s) { s.mpegVersion = 2; s.horizontalSize = 16384; }},
        SRefusedCase{"variableRateMpeg1", [](SVideoEncoderSettings& s) { s.variableRate = 1; }},
        SRefusedCase{"variableRateFixedQuantiser", [](SVideoEncoderSettings& s) { s.mpegVersion = 2; s.rateControl = 0; s.variableRate = 1; }},
        SRefusedCase{"variableRate2", [](SVideoEncoderSettings& s) { s.mpegVersion = 2; s.variableRate = 2; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
