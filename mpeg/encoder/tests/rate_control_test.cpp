// Rate control figures and the VBV model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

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
  core.totalShare = 100;
  core.shareSoFar = 0;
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

// Pieces of a stream coded one after the other by one core as closed
// sequences of known length (each a sequence header, a closed GOP and its
// pictures): every piece decodes on its own to its frames, and the rate
// control carries from piece to piece, so the pieces together spend what
// their rates give them.
struct SPiece {
  int frames;
  double rate;
};

std::vector<std::uint8_t> CodePiece(CMpegEncoderCore& core, const std::vector<mpegtest::SFrame>& source, int first,
                                    const SPiece& piece, bool continueRateControl = true) {
  std::vector<std::uint8_t> stream;
  const auto drain = [&] { core.TakeVideoStream(&stream); };
  core.BeginClosedSequence(piece.frames, piece.rate, continueRateControl);
  for (int i = 0; i < piece.frames; ++i) {
    const mpegtest::SFrame& f = source[static_cast<std::size_t>(first + i)];
    EXPECT_EQ(core.SubmitFrame(f.y.data(), f.cb.data(), f.cr.data(), f.width, f.width / 2), 1);
    drain();
  }
  core.EndVideoSequence();
  drain();
  return stream;
}

TEST(RateControl, ClosedSequencesDecodeAloneAndTogetherSpendTheirRates) {
  constexpr int kWidth = 352, kHeight = 288;
  const std::vector<mpegtest::SFrame>& source = enctest::TestSequence(kWidth, kHeight, 76);
  ASSERT_EQ(source.size(), 76u);
  SVideoEncoderSettings s = enctest::SmallSettings(2, kWidth, kHeight, 1500000);
  s.maxBitRate = 4000000;
  s.vbvBufferSize = 112;
  s.qScaleType = {1, 1, 1};
  s.suppressSequenceEnd = 1;
  CMpegEncoderCore core;
  core.SetupVideo(s);
  // Lengths below, at and above M, and rates that change by piece.
  const SPiece pieces[] = {{15, 1500000}, {12, 800000}, {15, 2500000}, {1, 1200000}, {2, 1200000},
                           {4, 1000000},  {12, 1200000}, {15, 1500000}};
  int first = 0;
  double budget = 0, spent = 0;
  for (const SPiece& piece : pieces) {
    SCOPED_TRACE(testing::Message() << "piece at frame " << first << ", " << piece.frames << " frames");
    const std::vector<std::uint8_t> stream = CodePiece(core, source, first, piece);
    // A sequence header first, then a closed GOP whose first picture is an
    // I picture displayed first.
    ASSERT_GT(stream.size(), 12u);
    EXPECT_EQ(std::memcmp(stream.data(), "\x00\x00\x01\xB3", 4), 0);
    const std::vector<enctest::SStreamPicture> pictures = enctest::ListPictures(stream);
    ASSERT_EQ(static_cast<int>(pictures.size()), piece.frames);
    EXPECT_EQ(pictures[0].type, 1);
    for (std::size_t i = 0; i + 8 <= stream.size(); ++i) {
      if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0xB8) {
        EXPECT_NE(stream[i + 7] & 0x40, 0) << "closed_gop";
        break;
      }
    }
    int faults = 0;
    const std::vector<mpegtest::SFrame> decoded = mpegtest::DecodeStream(stream, kWidth, kHeight, -1, 0, &faults);
    EXPECT_EQ(faults, 0);
    ASSERT_EQ(static_cast<int>(decoded.size()), piece.frames);
    for (int i = 0; i < piece.frames; ++i) {
      EXPECT_GT(mpegtest::Psnr(decoded[static_cast<std::size_t>(i)], source[static_cast<std::size_t>(first + i)]), 24.0)
          << "frame " << i;
    }
    budget += piece.rate * piece.frames / s.frameRate;
    spent += static_cast<double>(stream.size()) * 8;
    first += piece.frames;
  }
  EXPECT_NEAR(spent / budget, 1.0, 0.1) << spent << " bits for a budget of " << budget;
}

// A closed sequence begun without going on from the one before codes its
// frames as a new core would (the GOP lanes' pieces, each far from the last
// piece of its lane in the movie): the same bytes, and not those of the
// sequence that goes on.
TEST(RateControl, AClosedSequenceStartedAfreshIsCodedAsByANewCore) {
  constexpr int kWidth = 176, kHeight = 144;
  const std::vector<mpegtest::SFrame>& source = enctest::TestSequence(kWidth, kHeight, 24);
  ASSERT_EQ(source.size(), 24u);
  SVideoEncoderSettings s = enctest::SmallSettings(2, kWidth, kHeight, 600000);
  s.maxBitRate = 2000000;
  s.suppressSequenceEnd = 1;
  CMpegEncoderCore fresh, continued, alone;
  for (CMpegEncoderCore* core : {&fresh, &continued, &alone}) core->SetupVideo(s);
  CodePiece(fresh, source, 0, {12, 600000});
  CodePiece(continued, source, 0, {12, 600000});
  // The pictures, from the first picture start code on (the GOP header's
  // time code counts the frames the core coded before).
  const auto pictures = [](const std::vector<std::uint8_t>& stream) {
    static constexpr std::uint8_t kPictureStart[] = {0, 0, 1, 0};
    const auto at = std::search(stream.begin(), stream.end(), std::begin(kPictureStart), std::end(kPictureStart));
    return std::vector<std::uint8_t>(at, stream.end());
  };
  const std::vector<std::uint8_t> afresh = pictures(CodePiece(fresh, source, 12, {12, 600000}, false));
  const std::vector<std::uint8_t> goingOn = pictures(CodePiece(continued, source, 12, {12, 600000}));
  const std::vector<std::uint8_t> first = pictures(CodePiece(alone, source, 12, {12, 600000}));
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(afresh == first);
  EXPECT_FALSE(goingOn == first);
}

// What a closed sequence keeps of the one before it: each picture type's
// complexity and quantiser level, the VBV fullness and the bits left over;
// the virtual buffers follow the reaction parameter to the new rate. A
// sequence begun the ordinary way starts afresh.
TEST(RateControl, AClosedSequenceGoesOnFromTheRateControlBeforeIt) {
  constexpr int kWidth = 176, kHeight = 144;
  const std::vector<mpegtest::SFrame>& source = enctest::TestSequence(kWidth, kHeight, 24);
  ASSERT_EQ(source.size(), 24u);
  SVideoEncoderSettings s = enctest::SmallSettings(2, kWidth, kHeight, 600000);
  s.maxBitRate = 2000000;
  s.suppressSequenceEnd = 1;
  CMpegEncoderCore core;
  core.SetupVideo(s);
  CodePiece(core, source, 0, {12, 600000});
  const double quantiserI = core.quantiserBase[0], fullness = core.vbvFullness, left = core.R;
  const int complexityI = core.X_I, complexityP = core.X_P, bufferP = core.d0_P, reaction = core.reaction;
  ASSERT_GT(quantiserI, 0);
  core.BeginClosedSequence(12, 1200000);
  EXPECT_EQ(core.quantiserBase[0], quantiserI);
  EXPECT_EQ(core.X_I, complexityI);
  EXPECT_EQ(core.X_P, complexityP);
  EXPECT_EQ(core.vbvFullness, fullness);
  EXPECT_EQ(core.R, left);
  EXPECT_EQ(core.reaction, 2 * reaction);
  EXPECT_EQ(core.d0_P, static_cast<int>(bufferP * 2.0));
  EXPECT_EQ(core.GetVideoSettings().bitRate, 1200000);
  EXPECT_EQ(core.GetVideoSettings().gopSize, 12);
  core.EndVideoSequence();
  core.BeginVideoSequence();
  EXPECT_EQ(core.quantiserBase[0], 0);
  EXPECT_EQ(core.R, 0);
  core.EndVideoSequence();
  // Lengths and rates the stream cannot carry are refused.
  EXPECT_THROW(core.BeginClosedSequence(0, 600000), std::invalid_argument);
  EXPECT_THROW(core.BeginClosedSequence(1024, 600000), std::invalid_argument);
  EXPECT_THROW(core.BeginClosedSequence(12, 3000000), std::invalid_argument);
  EXPECT_THROW(core.BeginClosedSequence(12, 100), std::invalid_argument);
}

// With a coarse mean quantiser the predicted pictures' high frequencies
// are weighted down; with the weighting switched off a block keeps every
// coefficient as it came from the transform.
TEST(RateControl, CoefficientWeightingCanBeSwitchedOff) {
  for (const int weighting : {1, 0}) {
    for (const int type : {2, 3}) {
      SCOPED_TRACE(testing::Message() << "weighting " << weighting << ", picture type " << type);
      CMpegEncoderCore core;
      SVideoEncoderSettings s = enctest::SmallSettings(2, 176, 144, 600000);
      s.coefficientWeighting = weighting;
      core.SetupVideo(s);
      core.picture_coding_type = type;
      core.quantiserMean = 12;
      core.lastPScale = core.lastBScale = 12;
      core.bufferLow = 0;
      core.UpdateCoefficientWeighting();
      std::int16_t block[64];
      for (int i = 0; i < 64; ++i) block[i] = static_cast<std::int16_t>(100 + i);
      core.MaybeWeightCoefficients(block);
      int changed = 0;
      for (int i = 0; i < 64; ++i) changed += block[i] != 100 + i;
      if (weighting) {
        EXPECT_GT(changed, 0);
        EXPECT_LT(block[63], 100 + 63) << "the highest frequency";
      } else {
        EXPECT_EQ(changed, 0);
      }
    }
  }
}

// A closed sequence planned with how much of each frame the one before does
// not predict: a still picture, then from the sequence's middle on a
// dissolve to another picture. The rate control shares the budget by the
// plan, so the dissolve's pictures get bits the still ones do not need,
// where the complexities learnt from the still pictures would have planned
// them as cheap and left the dissolve's last pictures the coarsest of the
// sequence; the sequence spends about the same and the buffer stays within
// its bounds.
TEST(RateControl, APlannedSequenceGivesTheUnpredictedPicturesTheirBits) {
  constexpr int kWidth = 176, kHeight = 144, kFrames = 15, kStill = 9;
  const std::vector<mpegtest::SFrame>& clip = enctest::TestSequence(kWidth, kHeight, 40);
  ASSERT_EQ(clip.size(), 40u);
  const mpegtest::SFrame& photo = clip.front();
  const mpegtest::SFrame& next = clip.back();
  std::vector<mpegtest::SFrame> source(kFrames, photo);
  for (int i = kStill; i < kFrames; ++i) {
    // A dissolve to another picture.
    const int weight = 256 * (i - kStill + 1) / (kFrames - kStill + 1);
    mpegtest::SFrame& frame = source[static_cast<std::size_t>(i)];
    const auto blend = [&](std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& a,
                           const std::vector<std::uint8_t>& b) {
      for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = static_cast<std::uint8_t>((a[k] * (256 - weight) + b[k] * weight + 128) >> 8);
      }
    };
    blend(frame.y, photo.y, next.y);
    blend(frame.cb, photo.cb, next.cb);
    blend(frame.cr, photo.cr, next.cr);
  }
  std::vector<double> plan(kFrames, 0.0);
  for (int i = kStill; i < kFrames; ++i) plan[static_cast<std::size_t>(i)] = 1.0;
  SVideoEncoderSettings s = enctest::SmallSettings(2, kWidth, kHeight, 200000);
  const double level = static_cast<double>(s.vbvBufferSize * 114688 / 8);
  struct SResult {
    double lowest = 99;  // PSNR-Y of the worst picture
    std::size_t bytes = 0;
  };
  const auto code = [&](bool planned) {
    SResult result;
    CMpegEncoderCore core;
    core.SetupVideo(s);
    core.PlanBufferLevels(level, level);
    core.PlanPictureUnpredicted(planned ? plan : std::vector<double>());
    const std::vector<std::uint8_t> stream = CodePiece(core, source, 0, SPiece{kFrames, s.bitRate}, false);
    result.bytes = stream.size();
    const std::vector<enctest::SStreamPicture> pictures = enctest::ListPictures(stream);
    const enctest::SVbvReplay replay = enctest::ReplayVbv(pictures, s.bitRate, 1 / s.frameRate);
    EXPECT_GE(replay.lowestMargin, 0) << "underflow";
    EXPECT_LE(replay.highestFullness, s.vbvBufferSize * 16384.0) << "overflow";
    const std::vector<mpegtest::SFrame> decoded = mpegtest::DecodeStream(stream, kWidth, kHeight);
    EXPECT_EQ(static_cast<int>(decoded.size()), kFrames);
    for (int i = 0; i < std::min<int>(kFrames, static_cast<int>(decoded.size())); ++i) {
      const double psnr = mpegtest::Psnr(decoded[static_cast<std::size_t>(i)], source[static_cast<std::size_t>(i)]);
      result.lowest = std::min(result.lowest, psnr);
    }
    return result;
  };
  const SResult even = code(false), planned = code(true);
  std::printf("worst picture %.2f dB planned, %.2f dB not; %zu and %zu bytes\n", planned.lowest, even.lowest,
              planned.bytes, even.bytes);
  EXPECT_GT(planned.lowest, even.lowest + 0.5);
  EXPECT_NEAR(static_cast<double>(planned.bytes), static_cast<double>(even.bytes), 0.1 * static_cast<double>(even.bytes));
}

}  // namespace
