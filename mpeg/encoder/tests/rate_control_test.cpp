// Rate control figures and the VBV model.
#include <gtest/gtest.h>

#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/encoder/tests/encoder_test_support.h"
#include "mpeg/video/vlc_tables.h"

namespace {

TEST(RateControl, DefaultsAt4MbitAnd25Frames) {
  CMpegEncoderCore core;
  SVideoEncoderSettings s = enctest::SmallSettings(2, 352, 288, 4000000);
  s.frameRate = 25;
  s.vbvBufferSize = 112;
  core.SetupVideo(s);
  core.StartRateControl();
  EXPECT_EQ(core.reaction, 320000);
  EXPECT_EQ(core.X_I, 556522);
  EXPECT_EQ(core.X_P, 208696);
  EXPECT_EQ(core.X_B, 146087);
  EXPECT_EQ(core.d0_I, 103226);
  EXPECT_EQ(core.d0_P, 103226);
  EXPECT_EQ(core.d0_B, 144516);
  EXPECT_EQ(core.Tmin, 20000);
  EXPECT_EQ(core.vbvFullness, 112 * 114688 / 8);
}

TEST(RateControl, ScaleToCodeMap) {
  struct { int scale, code, result; } cases[] = {{9, 8, 8}, {26, 16, 24}, {91, 29, 96}, {1, 1, 1}, {112, 31, 112}, {8, 8, 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(CMpegEncoderCore::NonLinearCode(c.scale), c.code) << c.scale;
    EXPECT_EQ(kNonLinearQuantiserScale[c.code], c.result);
  }
}

// A core in the middle of a picture with an empty virtual buffer far below
// zero, so that the macroblock quantiser asks for the finest step.
void PrepareFinestQuantiser(CMpegEncoderCore& core, int version, int qScaleType) {
  core.SetupVideo(enctest::SmallSettings(version, 176, 144, 1000000));
  core.StartRateControl();
  core.mpegVersion = version;
  core.q_scale_type = qScaleType;
  core.mbBase = 0;
  core.mbCount = static_cast<int>(core.macroblocks.size());
  core.d = -1e7;
  core.S = core.VideoWriter().GetBitCount();
  core.T = 1000;
  core.totalActivity = 100;
  core.activitySoFar = 0;
}

TEST(RateControl, FinestQuantiserByVersion) {
  struct { int version, qScaleType, expected; } cases[] = {{1, 0, 4}, {2, 0, 2}, {2, 1, 1}};
  for (const auto& c : cases) {
    CMpegEncoderCore core;
    PrepareFinestQuantiser(core, c.version, c.qScaleType);
    EXPECT_EQ(core.ComputeMacroblockQuantiser(0), c.expected) << c.version << "/" << c.qScaleType;
    core.d = 1e9;
    EXPECT_EQ(core.ComputeMacroblockQuantiser(1), c.qScaleType ? 112 : 62);
  }
}

TEST(RateControl, VirtualBufferNeverStaysPositive) {
  for (const double target : {1000.0, 5000.0}) {
    CMpegEncoderCore core;
    PrepareFinestQuantiser(core, 2, 0);
    core.picture_coding_type = 2;
    core.d = 0;
    core.T = target;
    core.quantiserSum = 8 * core.mbCount;
    core.minimumBits = 0;
    for (int i = 0; i < 100; ++i) core.VideoWriter().PutBits(0xFFFFF, 20);
    core.MarkPictureEnd();
    core.EndPictureRateControl();
    if (target < 2000) {
      EXPECT_EQ(core.d, 0);
    } else {
      EXPECT_EQ(core.d, 2000 - target);
    }
    EXPECT_EQ(core.d0_P, static_cast<int>(core.d));
  }
}

TEST(RateControl, SmallPicturesAreStuffedToTheMinimum) {
  CMpegEncoderCore core;
  PrepareFinestQuantiser(core, 2, 0);
  core.picture_coding_type = 3;
  core.quantiserSum = 8 * core.mbCount;
  core.minimumBits = 4000;
  core.VideoWriter().PutBits(1, 10);
  const double fullnessBefore = core.vbvFullness;
  core.MarkPictureEnd();
  core.EndPictureRateControl();
  const double spent = core.VideoWriter().GetBitCount() - core.S;
  EXPECT_GE(spent, 4000);
  EXPECT_LT(spent, 4000 + 8);
  EXPECT_EQ(core.vbvFullness, fullnessBefore + core.arrivalPerPicture - spent);
  // The next header counts only what follows the stuffing.
  EXPECT_EQ(core.pictureEndBits, core.VideoWriter().GetBitCount());
}

TEST(RateControl, VbvDelayIsWrittenWithRateControlOff) {
  SVideoEncoderSettings s = enctest::SmallSettings(2, 176, 144, 1000000);
  s.rateControl = 0;
  s.fixedQuantiser = 6;
  const auto& source = enctest::TestSequence(176, 144, 30);
  ASSERT_FALSE(source.empty());
  const auto encoded = enctest::Encode(s, std::vector<mpegtest::SFrame>(source.begin(), source.begin() + 4));
  const auto pictures = enctest::ListPictures(encoded.stream);
  ASSERT_EQ(pictures.size(), 4u);
  for (const auto& p : pictures) {
    EXPECT_NE(p.vbvDelay, 0xFFFF);
    EXPECT_GT(p.vbvDelay, 0);
  }
}

// A predicted picture that motion estimation found mostly intra (a scene
// cut) opens the rest of the GOP as a GOP of its own: the budget becomes the
// buffer's surplus plus the arrival of the pictures left, whatever the
// pictures before the cut spent, and the activity check starts its count
// again instead of resetting every quantiser at the next picture of the
// new scene. An ordinary predicted picture keeps the GOP's budget.
TEST(RateControl, SceneCutRebasesTheGopBudget) {
  for (const bool cut : {false, true}) {
    CMpegEncoderCore core;
    core.SetupVideo(enctest::SmallSettings(2, 176, 144, 1000000));
    core.StartRateControl();
    core.picture_coding_type = 2;
    core.mbBase = 0;
    core.mbCount = static_cast<int>(core.macroblocks.size());
    for (MacroblockInfo& mb : core.macroblocks) {
      mb.mbType = cut ? kMbTypeIntra : kMbTypeForward;
      mb.activity = 1000;
    }
    core.N_P = 2;  // this picture and one more
    core.N_B = 4;
    core.R = -50000;
    const double start = static_cast<double>(core.GetVideoSettings().vbvBufferSize * 114688 / 8);
    core.vbvFullness = start + 20000;
    core.picturesSinceReset = 40;
    // The activity of the macroblocks (1000, plus 1) is no change of its own.
    core.savedActivity[0] = core.savedActivity[1] = 1001;
    core.StartPictureRateControl();
    if (cut) {
      EXPECT_EQ(core.R, 20000 + 6 * 1000000 / 25);
      EXPECT_EQ(core.picturesSinceReset, 1);
      EXPECT_EQ(core.rateType, 1);
    } else {
      EXPECT_EQ(core.R, -50000);
      EXPECT_EQ(core.picturesSinceReset, 41);
      EXPECT_EQ(core.rateType, 2);
    }
  }
}

}  // namespace
