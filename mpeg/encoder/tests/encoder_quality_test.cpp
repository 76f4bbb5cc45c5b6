// Picture quality of the video encoder on natural-looking content at a
// DVD-like rate (1 Mbit/s at 352x288, the bits per sample of 4 Mbit/s at
// 720x576): quality floors measured with our decoder, and the decisions
// behind them (quantiser levels, scene cuts, frame or field DCT).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mpeg/encoder/tests/encoder_test_support.h"
#include "mpeg/encoder/tests/synthetic_video.h"

namespace {

using enctest::ESyntheticContent;

constexpr int kQualityWidth = 352;
constexpr int kQualityHeight = 288;

// What the encoder decided for one coded picture.
struct SCodedPictureStats {
  int display = 0;
  int type = 0;
  int intra = 0;            // intra macroblocks
  int fieldDct = 0;         // macroblocks with field DCT
  double meanQuantiser = 0;
  double topRowQuantiser = 0;  // mean over the first macroblock row
  int complexityI = 0;         // the I, P and B complexities after the picture
  int complexityP = 0;
  int complexityB = 0;
  double target = 0;           // the rate control's target in bits
};

struct SQualityRun {
  std::vector<std::uint8_t> stream;
  std::vector<SCodedPictureStats> pictures;  // coding order
  std::vector<double> psnrY;                 // display order, our decoder
  double meanPsnrY = 0;
};

SVideoEncoderSettings QualitySettings(bool interlaced) {
  SVideoEncoderSettings s = enctest::SmallSettings(2, kQualityWidth, kQualityHeight, 1000000);
  s.maxBitRate = 2500000;
  s.progressiveSequence = interlaced ? 0 : 1;
  s.progressiveFrame = interlaced ? 0 : 1;
  s.framePredFrameDct = interlaced ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{1, 1, 1};
  s.intraVlcFormat = {1, 1, 1};
  s.intraDcPrecision = 1;
  s.gopSize = 12;
  s.referenceDistance = 3;
  // The portable kernels: the same decisions on every processor.
  s.cpuLevel = 0;
  return s;
}

SQualityRun EncodeAndMeasure(ESyntheticContent content, int frames, const SVideoEncoderSettings& settings,
                             const enctest::SSyntheticOptions& options = {}) {
  const int width = settings.horizontalSize, height = settings.verticalSize;
  const std::vector<std::uint8_t> video = enctest::MakeSyntheticVideo(content, width, height, frames, options);
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3 / 2;
  SQualityRun run;
  CMpegEncoderCore core;
  SVideoEncoderSettings s = settings;
  s.reconstructionObserver = [&run, &core](int display, const std::uint8_t*, const std::uint8_t*,
                                           const std::uint8_t*, int, int) {
    SCodedPictureStats p;
    p.display = display;
    p.type = core.picture_coding_type;
    double sum = 0, top = 0;
    for (std::size_t k = 0; k < core.macroblocks.size(); ++k) {
      const MacroblockInfo& mb = core.macroblocks[k];
      p.intra += (mb.mbType & kMbTypeIntra) != 0;
      p.fieldDct += mb.dctType;
      sum += mb.quantiser;
      if (static_cast<int>(k) < core.mbColumns) top += mb.quantiser;
    }
    p.meanQuantiser = sum / static_cast<double>(core.macroblocks.size());
    p.topRowQuantiser = top / core.mbColumns;
    p.complexityI = core.X_I;
    p.complexityP = core.X_P;
    p.complexityB = core.X_B;
    p.target = core.T;
    run.pictures.push_back(p);
  };
  core.SetupVideo(s);
  core.BeginVideoSequence();
  const auto drain = [&] { core.TakeVideoStream(&run.stream); };
  for (int f = 0; f < frames; ++f) {
    const std::uint8_t* y = video.data() + frameBytes * static_cast<std::size_t>(f);
    const std::uint8_t* cb = y + static_cast<std::size_t>(width) * height;
    const std::uint8_t* cr = cb + static_cast<std::size_t>(width / 2) * (height / 2);
    EXPECT_EQ(core.SubmitFrame(y, cb, cr, width, width / 2), 1);
    drain();
  }
  core.EndVideoSequence();
  drain();
  int faults = 0;
  const auto decoded = mpegtest::DecodeStream(run.stream, width, height, 0, 0, &faults);
  EXPECT_EQ(faults, 0);
  EXPECT_EQ(static_cast<int>(decoded.size()), frames);
  for (std::size_t f = 0; f < decoded.size() && f < static_cast<std::size_t>(frames); ++f) {
    const std::uint8_t* original = video.data() + frameBytes * f;
    double squared = 0;
    for (std::size_t i = 0; i < decoded[f].y.size(); ++i) {
      const double e = static_cast<double>(decoded[f].y[i]) - original[i];
      squared += e * e;
    }
    const double mse = squared / static_cast<double>(decoded[f].y.size());
    run.psnrY.push_back(mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0);
    run.meanPsnrY += run.psnrY.back();
  }
  if (!run.psnrY.empty()) run.meanPsnrY /= static_cast<double>(run.psnrY.size());
  return run;
}

double BitRateOf(const SQualityRun& run, int frames) {
  return static_cast<double>(run.stream.size()) * 8 * 25.0 / frames;
}

// Quality floors by content at 1 Mbit/s. Each floor sits between what the
// encoder reached before its rate control kept the quantiser level between
// pictures, re-based at scene cuts and chose the DCT type by the vertical
// steps of the fields (the second column, for reference) and what it
// reaches now, with a margin for the rounding of the decoder's IDCT. (Scene
// cuts coded as I pictures opening a GOP raised the cuts from 41.55 dB.)
struct SQualityFloor {
  ESyntheticContent content;
  int frames;
  double floorDb;
  double earlierDb;
};

class EncoderQualityFloor : public ::testing::TestWithParam<SQualityFloor> {};

TEST_P(EncoderQualityFloor, ReachesTheFloorAtTheRate) {
  const SQualityFloor& c = GetParam();
  const bool interlaced = c.content == ESyntheticContent::kInterlaced;
  const SQualityRun run = EncodeAndMeasure(c.content, c.frames, QualitySettings(interlaced));
  const double rate = BitRateOf(run, c.frames);
  std::printf("%s: PSNR-Y %.2f dB (floor %.2f, earlier %.2f) at %.0f bit/s\n",
              enctest::SyntheticContentName(c.content), run.meanPsnrY, c.floorDb, c.earlierDb, rate);
  EXPECT_GE(run.meanPsnrY, c.floorDb);
  // The floor is reached at the rate, not by spending more.
  EXPECT_LT(rate, 1000000 * 1.1);
}

INSTANTIATE_TEST_SUITE_P(Contents, EncoderQualityFloor,
                         ::testing::Values(SQualityFloor{ESyntheticContent::kPan, 36, 41.8, 41.35},
                                           SQualityFloor{ESyntheticContent::kCuts, 36, 42.3, 40.05},
                                           SQualityFloor{ESyntheticContent::kInterlaced, 36, 37.35, 37.08}),
                         [](const ::testing::TestParamInfo<SQualityFloor>& info) {
                           return std::string(enctest::SyntheticContentName(info.param.content));
                         });

// Every picture opens at the quantiser level its type needed last time:
// the first macroblock row is not coded at the finest step while the rows
// below pay for it.
TEST(EncoderQuality, PicturesStartAtTheirTypesQuantiserLevel) {
  const SQualityRun run = EncodeAndMeasure(ESyntheticContent::kPan, 36, QualitySettings(false));
  double ratios = 0;
  int count = 0;
  for (const SCodedPictureStats& p : run.pictures) {
    // After the first GOP, whose pictures start from the initial fullness.
    if (p.type == 1 || p.display < 12) continue;
    ratios += p.topRowQuantiser / p.meanQuantiser;
    ++count;
  }
  ASSERT_GT(count, 10);
  EXPECT_GT(ratios / count, 0.6) << "first rows coded much finer than the pictures";
}

// A scene cut is coded as an I picture that opens a GOP (its headers before
// it), and the next GOP boundary falls N frames after the cut. A cut on a B
// picture's frame makes the next reference the I picture, the B pictures of
// the new scene before it leading its GOP. The rate control counts the cut
// as an intra picture: its complexity becomes the intra complexity, and the
// predicted pictures' complexity stays theirs.
TEST(EncoderQuality, SceneCutsOpenGopsWithIntraPictures) {
  struct SCase {
    int sceneLength;
    std::vector<int> iPictures;  // display indices
  };
  // N = 12, M = 3, 36 frames: cuts every nine frames land on P pictures'
  // frames; every ten frames the cut at 10 is followed by the GOP start at
  // 12, the cuts at 20 and 30 by the references at 21 and 30.
  const SCase cases[] = {{9, {0, 9, 18, 27}}, {10, {0, 12, 21, 30}}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "a cut every " << c.sceneLength << " frames");
    enctest::SSyntheticOptions options;
    options.sceneLength = c.sceneLength;
    const SQualityRun run = EncodeAndMeasure(ESyntheticContent::kCuts, 36, QualitySettings(false), options);
    std::vector<int> iPictures;
    for (std::size_t k = 0; k < run.pictures.size(); ++k) {
      const SCodedPictureStats& p = run.pictures[k];
      if (p.type == 1) {
        iPictures.push_back(p.display);
        if (k > 0 && p.display != 12) {
          EXPECT_EQ(p.complexityP, run.pictures[k - 1].complexityP) << "display " << p.display;
          EXPECT_NE(p.complexityI, run.pictures[k - 1].complexityI) << "display " << p.display;
        }
      }
      // No predicted picture is left to code a new scene intra.
      EXPECT_FALSE(p.type == 2 && 2 * p.intra > kQualityWidth * kQualityHeight / 256) << "display " << p.display;
    }
    EXPECT_EQ(iPictures, c.iPictures);
    int gops = 0;
    for (std::size_t i = 0; i + 3 < run.stream.size(); ++i) {
      gops += run.stream[i] == 0 && run.stream[i + 1] == 0 && run.stream[i + 2] == 1 && run.stream[i + 3] == 0xB8;
    }
    EXPECT_EQ(gops, static_cast<int>(c.iPictures.size()));
    // The frames of each new scene are as good as the scene's others.
    for (const int cut : c.iPictures) {
      if (cut == 0 || cut + 2 >= static_cast<int>(run.psnrY.size())) continue;
      EXPECT_GT(run.psnrY[static_cast<std::size_t>(cut)], run.meanPsnrY - 3) << "display " << cut;
    }
  }
}

// Interlaced frames whose fields differ by a constant offset (each field
// smooth on its own, as where something moved between the fields): field
// DCT, since frame blocks would carry the offset at the highest vertical
// frequency. Fields that are each other's copy keep frame DCT.
TEST(EncoderQuality, FieldDctWhereTheFieldsDiffer) {
  for (const int offset : {0, 24}) {
    mpegtest::SFrame frame;
    frame.width = 64;
    frame.height = 64;
    frame.y.resize(64 * 64);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const int field = y & 1, line = y >> 1;
        const int v = 100 + static_cast<int>(40 * std::sin(x * 0.3 + line * 0.2) + 20 * std::cos(x * 0.07 - line * 0.4));
        frame.y[static_cast<std::size_t>(y * 64 + x)] = static_cast<std::uint8_t>(v + field * offset);
      }
    }
    frame.cb.assign(32 * 32, 128);
    frame.cr.assign(32 * 32, 128);
    SVideoEncoderSettings s = enctest::SmallSettings(2, 64, 64, 1000000);
    s.framePredFrameDct = {0, 0, 0};
    CMpegEncoderCore core;
    core.SetupVideo(s);
    core.BeginVideoSequence();
    core.SubmitFrame(frame.y.data(), frame.cb.data(), frame.cr.data(), 64, 32);
    for (const MacroblockInfo& mb : core.macroblocks) {
      EXPECT_EQ(mb.dctType, offset != 0 ? 1 : 0) << "offset " << offset;
    }
    core.EndVideoSequence();
  }
}

// Levels chosen by rate and distortion (rdLevelLambda) make the pictures
// look better at the same rate than the plain quantisers' levels.
class EncoderRdLevels : public ::testing::TestWithParam<ESyntheticContent> {};

TEST_P(EncoderRdLevels, LookBetterAtTheSameRate) {
  const ESyntheticContent content = GetParam();
  const bool interlaced = content == ESyntheticContent::kInterlaced;
  SVideoEncoderSettings s = QualitySettings(interlaced);
  s.rdLevelLambda = 0;
  const SQualityRun plain = EncodeAndMeasure(content, 36, s);
  s.rdLevelLambda = 0.2;
  const SQualityRun chosen = EncodeAndMeasure(content, 36, s);
  std::printf("%s: PSNR-Y plain %.2f dB at %.0f bit/s, chosen %.2f dB at %.0f bit/s\n",
              enctest::SyntheticContentName(content), plain.meanPsnrY, BitRateOf(plain, 36), chosen.meanPsnrY,
              BitRateOf(chosen, 36));
  EXPECT_GT(chosen.meanPsnrY, plain.meanPsnrY + 0.15);
  EXPECT_LT(BitRateOf(chosen, 36), 1000000 * 1.1);
  EXPECT_LT(BitRateOf(chosen, 36), BitRateOf(plain, 36) * 1.02);
}

INSTANTIATE_TEST_SUITE_P(Contents, EncoderRdLevels,
                         ::testing::Values(ESyntheticContent::kPan, ESyntheticContent::kCuts,
                                           ESyntheticContent::kInterlaced),
                         [](const ::testing::TestParamInfo<ESyntheticContent>& info) {
                           return std::string(enctest::SyntheticContentName(info.param));
                         });

// The rate control's defaults against the settings they replaced, at the
// same rate: each makes the pictures look better on natural content.
// bitShareExponent 0.5 (a macroblock's share of its picture's target as
// the square root of its activity, against the activity itself: the
// quantiser swings less along a picture); bQuantiserRatio 2 (against 1.4:
// more of a GOP's bits for the references the B pictures predict from; on
// the pan at this size 1.4 spends a tenth more than the rate, so the pan is
// not compared).
struct SRateControlDefault {
  const char* name;
  ESyntheticContent content;
  void (*earlier)(SVideoEncoderSettings&);
  double gainDb;  // at least
};

void EarlierShare(SVideoEncoderSettings& s) { s.bitShareExponent = 1; }
void EarlierBRatio(SVideoEncoderSettings& s) { s.bQuantiserRatio = 1.4; }

class EncoderRateControlDefaults : public ::testing::TestWithParam<SRateControlDefault> {};

TEST_P(EncoderRateControlDefaults, LookBetterAtTheSameRate) {
  const SRateControlDefault& c = GetParam();
  const bool interlaced = c.content == ESyntheticContent::kInterlaced;
  SVideoEncoderSettings s = QualitySettings(interlaced);
  const SQualityRun now = EncodeAndMeasure(c.content, 36, s);
  c.earlier(s);
  const SQualityRun earlier = EncodeAndMeasure(c.content, 36, s);
  std::printf("%s, %s: PSNR-Y %.2f dB at %.0f bit/s, earlier setting %.2f dB at %.0f bit/s\n", c.name,
              enctest::SyntheticContentName(c.content), now.meanPsnrY, BitRateOf(now, 36), earlier.meanPsnrY,
              BitRateOf(earlier, 36));
  EXPECT_GT(now.meanPsnrY, earlier.meanPsnrY + c.gainDb);
  EXPECT_LT(BitRateOf(now, 36), 1000000 * 1.1);
  // Not bought with bits: no more than 2 % over the earlier setting's rate,
  // or within the asked rate where the earlier setting fell short of it.
  EXPECT_LT(BitRateOf(now, 36), std::max(BitRateOf(earlier, 36) * 1.02, 1000000.0));
}

INSTANTIATE_TEST_SUITE_P(Settings, EncoderRateControlDefaults,
                         ::testing::Values(SRateControlDefault{"share", ESyntheticContent::kPan, EarlierShare, 0.3},
                                           SRateControlDefault{"share", ESyntheticContent::kCuts, EarlierShare, 0.3},
                                           SRateControlDefault{"share", ESyntheticContent::kInterlaced, EarlierShare, 0.3},
                                           SRateControlDefault{"bratio", ESyntheticContent::kCuts, EarlierBRatio, 0.1},
                                           SRateControlDefault{"bratio", ESyntheticContent::kInterlaced, EarlierBRatio,
                                                               0.03}),
                         [](const ::testing::TestParamInfo<SRateControlDefault>& info) {
                           return std::string(info.param.name) + "_" +
                                  enctest::SyntheticContentName(info.param.content);
                         });

// The first P and B pictures of a sequence open at the I picture's mean
// quantiser (a B picture's times the B ratio), not at the starting
// fullness's, which would be about three and two times that here.
TEST(EncoderQuality, FirstPredictedPicturesOpenAtTheIPicturesLevel) {
  const SVideoEncoderSettings s = QualitySettings(false);
  const SQualityRun run = EncodeAndMeasure(ESyntheticContent::kPan, 12, s);
  ASSERT_GE(run.pictures.size(), 3u);
  ASSERT_EQ(run.pictures[0].type, 1);
  ASSERT_EQ(run.pictures[1].type, 2);
  ASSERT_EQ(run.pictures[2].type, 3);
  const double level = run.pictures[0].meanQuantiser;
  for (std::size_t k = 1; k < 3; ++k) {
    const double expected = level * (run.pictures[k].type == 3 ? s.bQuantiserRatio : 1.0);
    std::printf("picture type %d: first row's quantiser %.2f, the I picture's level %.2f\n", run.pictures[k].type,
                run.pictures[k].topRowQuantiser, expected);
    EXPECT_GT(run.pictures[k].topRowQuantiser, 0.7 * expected);
    EXPECT_LT(run.pictures[k].topRowQuantiser, 1.3 * expected);
  }
}

// Bits of each coded picture, coding order, by picture_coding_type.
std::vector<enctest::SStreamPicture> CodedPictures(const SQualityRun& run) { return enctest::ListPictures(run.stream); }

// With orderedComplexities an I picture is planned as at least as costly
// as a P picture: a complexity that says otherwise (here the starting one,
// a twentieth of the P pictures') does not starve it.
TEST(EncoderQuality, OrderedComplexitiesKeepTheIPictureAboveThePPictures) {
  SVideoEncoderSettings s = QualitySettings(false);
  s.initialXP = 150000;
  s.initialXI = s.initialXP / 20;
  for (const int ordered : {0, 1}) {
    s.orderedComplexities = ordered;
    const SQualityRun run = EncodeAndMeasure(ESyntheticContent::kPan, 12, s);
    const auto pictures = CodedPictures(run);
    ASSERT_EQ(pictures.size(), 12u);
    ASSERT_EQ(pictures[0].type, 1);
    double pBits = 0;
    int pCount = 0;
    for (const auto& p : pictures) {
      if (p.type == 2) {
        pBits += static_cast<double>(p.bits);
        ++pCount;
      }
    }
    ASSERT_GT(pCount, 0);
    const double ratio = static_cast<double>(pictures[0].bits) / (pBits / pCount);
    std::printf("ordered %d: the I picture has %.2f times the bits of the mean P picture, PSNR-Y %.2f dB\n", ordered,
                ratio, run.psnrY[0]);
    if (ordered) {
      EXPECT_GT(ratio, 1.0);
    } else {
      EXPECT_LT(ratio, 1.0) << "the starting complexity does starve the I picture when not ordered";
    }
  }
}

// With plannedLevelWeight each picture starts at (or towards) the
// quantiser its type's complexity gives for its target, rather than at the
// level of its type's last picture: the pictures come out nearer their
// targets.
TEST(EncoderQuality, PlannedLevelsBringThePicturesNearerTheirTargets) {
  for (const ESyntheticContent content : {ESyntheticContent::kPan, ESyntheticContent::kCuts}) {
    double miss[2] = {};
    for (const int planned : {0, 1}) {
      SVideoEncoderSettings s = QualitySettings(false);
      s.plannedLevelWeight = planned ? 0.75 : 0;
      const SQualityRun run = EncodeAndMeasure(content, 36, s);
      const auto pictures = CodedPictures(run);
      ASSERT_EQ(pictures.size(), run.pictures.size());
      // After the first GOP, which starts from the rate's guesses.
      int count = 0;
      for (std::size_t k = 0; k < pictures.size(); ++k) {
        if (run.pictures[k].display < 12) continue;
        miss[planned] += std::fabs(static_cast<double>(pictures[k].bits) - run.pictures[k].target) / run.pictures[k].target;
        ++count;
      }
      ASSERT_GT(count, 0);
      miss[planned] /= count;
      EXPECT_LT(BitRateOf(run, 36), 1000000 * 1.1);
    }
    std::printf("%s: mean miss of the targets %.1f %% from the last level, %.1f %% planned\n",
                enctest::SyntheticContentName(content), 100 * miss[0], 100 * miss[1]);
    EXPECT_LT(miss[1], miss[0]) << enctest::SyntheticContentName(content);
  }
}

}  // namespace
