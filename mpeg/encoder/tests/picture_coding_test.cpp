// Picture-level behaviour of the video encoder: GOP headers, pulldown
// flags, skipped macroblocks, field pairs, slice numbering and user data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "mpeg/encoder/tests/encoder_test_support.h"

namespace {

using enctest::Encode;
using enctest::SmallSettings;
using enctest::TestSequence;

std::vector<mpegtest::SFrame> First(int count) {
  const auto& all = TestSequence(176, 144, 30);
  return std::vector<mpegtest::SFrame>(all.begin(), all.begin() + std::min<std::size_t>(all.size(), count));
}

// Offsets of every start code with the given value.
std::vector<std::size_t> StartCodes(const std::vector<std::uint8_t>& s, int code) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == code) at.push_back(i);
  }
  return at;
}

TEST(PictureCoding, EveryGopFollowsASequenceHeaderAndUnitsCoverTheStream) {
  const auto frames = First(24);
  ASSERT_EQ(frames.size(), 24u);
  const auto encoded = Encode(SmallSettings(2, 176, 144, 1500000), frames);
  const auto sequences = StartCodes(encoded.stream, 0xB3);
  const auto gops = StartCodes(encoded.stream, 0xB8);
  ASSERT_EQ(gops.size(), 2u);
  ASSERT_EQ(sequences.size(), 2u);
  EXPECT_LT(sequences[1], gops[1]);
  // Two extensions after each sequence header, one coding extension a picture.
  EXPECT_EQ(StartCodes(encoded.stream, 0xB5).size(), 2u * 2 + 24);
  std::size_t total = 0;
  for (const VideoUnit& u : encoded.units) total += static_cast<std::size_t>(u.size);
  EXPECT_EQ(total + 4, encoded.stream.size());  // all but the sequence end code
  // The unit of the second I picture starts at its sequence header.
  std::size_t before = 0;
  int index = 0;
  for (; index < static_cast<int>(encoded.units.size()); ++index) {
    if (index > 0 && encoded.units[static_cast<std::size_t>(index)].pictureType == 1) break;
    before += static_cast<std::size_t>(encoded.units[static_cast<std::size_t>(index)].size);
  }
  EXPECT_EQ(before, sequences[1]);
  // Time stamps: decoding order at the frame period, presentation after it.
  for (std::size_t i = 0; i < encoded.units.size(); ++i) {
    EXPECT_EQ(encoded.units[i].dts.low, static_cast<std::uint32_t>(i * 3600));
  }
}

TEST(PictureCoding, PulldownFlagsFollowTheDisplayFrame) {
  SVideoEncoderSettings s = SmallSettings(2, 176, 144, 1500000);
  s.pulldownMode = 1;
  s.progressiveSequence = 0;
  const auto encoded = Encode(s, First(8));
  EXPECT_EQ(encoded.stream[7] & 0x0F, 4);  // frame_rate_code
  const auto pictures = StartCodes(encoded.stream, 0x00);
  const auto extensions = StartCodes(encoded.stream, 0xB5);
  static const int kExpected[4][2] = {{1, 1}, {0, 0}, {0, 1}, {1, 0}};
  int checked = 0;
  for (std::size_t p : pictures) {
    const int temporalReference = (encoded.stream[p + 4] << 2) | (encoded.stream[p + 5] >> 6);
    for (std::size_t e : extensions) {
      if (e > p && (encoded.stream[e + 4] >> 4) == 8) {
        const int tff = encoded.stream[e + 7] >> 7;
        const int rff = (encoded.stream[e + 7] >> 1) & 1;
        EXPECT_EQ(tff, kExpected[temporalReference % 4][0]) << temporalReference;
        EXPECT_EQ(rff, kExpected[temporalReference % 4][1]) << temporalReference;
        ++checked;
        break;
      }
    }
  }
  EXPECT_EQ(checked, 8);
  int faults = 0;
  EXPECT_EQ(mpegtest::DecodeStream(encoded.stream, 176, 144, 0, 0, &faults).size(), 8u);
  EXPECT_EQ(faults, 0);
}

TEST(PictureCoding, StaticMacroblocksAreSkippedInsideTheRow) {
  const auto& all = TestSequence(176, 144, 30);
  ASSERT_FALSE(all.empty());
  const std::vector<mpegtest::SFrame> still(4, all[0]);
  SVideoEncoderSettings s = SmallSettings(2, 176, 144, 1500000);
  s.referenceDistance = 1;
  s.rateControl = 0;
  s.fixedQuantiser = 10;
  CMpegEncoderCore core;
  core.SetupVideo(s);
  core.BeginVideoSequence();
  for (const auto& f : still) core.SubmitFrame(f.y.data(), f.cb.data(), f.cr.data(), 176, 88);
  // The last P picture: its records remain.
  EXPECT_EQ(core.picture_coding_type, 2);
  int skipped = 0;
  for (int row = 0; row < core.mbRows; ++row) {
    for (int column = 0; column < core.mbColumns; ++column) {
      const MacroblockInfo& mb = core.macroblocks[static_cast<std::size_t>(row * core.mbColumns + column)];
      if (column == 0 || column == core.mbColumns - 1) {
        EXPECT_EQ(mb.skipped, 0);
        if (mb.codedBlockPattern == 0) {
          EXPECT_EQ(mb.mbType, kMbTypeForward);
          EXPECT_EQ(mb.MV[0][0][0], 0);
          EXPECT_EQ(mb.MV[0][0][1], 0);
        }
      } else {
        skipped += mb.skipped;
      }
    }
  }
  EXPECT_GT(skipped, core.mbRows * (core.mbColumns - 2) * 3 / 4);
  core.EndVideoSequence();
}

TEST(PictureCoding, FieldPicturesCodeAnIntraFrameAsIThenP) {
  SVideoEncoderSettings s = SmallSettings(2, 176, 144, 1500000);
  s.fieldPictures = 1;
  const auto encoded = Encode(s, First(4));
  const auto pictures = enctest::ListPictures(encoded.stream);
  ASSERT_EQ(pictures.size(), 8u);
  EXPECT_EQ(pictures[0].type, 1);
  EXPECT_EQ(pictures[0].structure, 1);
  EXPECT_EQ(pictures[1].type, 2);
  EXPECT_EQ(pictures[1].structure, 2);
  ASSERT_EQ(encoded.units.size(), 4u);
  EXPECT_EQ(encoded.units[0].pictureType, 1);
  EXPECT_EQ(static_cast<std::int64_t>(encoded.units[0].size) * 8, pictures[0].bits + pictures[1].bits);
}

TEST(PictureCoding, TallPicturesExtendTheSlicePosition) {
  SVideoEncoderSettings s = SmallSettings(2, 16, 2816, 2000000);
  s.progressiveSequence = 1;
  s.progressiveFrame = 1;
  s.framePredFrameDct = {1, 1, 1};
  mpegtest::SFrame frame;
  frame.width = 16;
  frame.height = 2816;
  frame.y.assign(16 * 2816, 90);
  frame.cb.assign(8 * 1408, 120);
  frame.cr.assign(8 * 1408, 130);
  const auto encoded = Encode(s, {frame});
  // Rows 0..175: slice codes 0x01..0x80 then again from 0x01, each followed
  // by the 3-bit row / 128.
  const auto first = StartCodes(encoded.stream, 0x01);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(encoded.stream[first[0] + 4] >> 5, 0);
  EXPECT_EQ(encoded.stream[first[1] + 4] >> 5, 1);
  EXPECT_EQ(StartCodes(encoded.stream, 0xB0).size(), 0u);
  const auto decoded = mpegtest::DecodeStream(encoded.stream, 16, 2816, 0);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_GT(mpegtest::Psnr(decoded[0], frame), 40.0);
}

TEST(PictureCoding, ScanInformationFollowsIntraPictureHeadersOnly) {
  SVideoEncoderSettings s = SmallSettings(2, 176, 144, 1500000);
  s.mpegVersion = 3;
  s.muxType = 3;
  const auto encoded = Encode(s, First(13));
  const auto userData = StartCodes(encoded.stream, 0xB2);
  ASSERT_EQ(userData.size(), 2u);
  const std::vector<std::uint8_t> expected = {0x10, 0x0E, 0, 0x80, 0x80, 0, 0x80, 0x80, 0, 0x80, 0x80, 0, 0x80, 0x80};
  for (std::size_t at : userData) {
    EXPECT_EQ(std::vector<std::uint8_t>(encoded.stream.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                                        encoded.stream.begin() + static_cast<std::ptrdiff_t>(at) + 18),
              expected);
  }
  int faults = 0;
  EXPECT_EQ(mpegtest::DecodeStream(encoded.stream, 176, 144, 0, 0, &faults).size(), 13u);
  EXPECT_EQ(faults, 0);
}

}  // namespace

namespace {

TEST(PictureCoding, DctTypeFollowsTheCorrelationOfTheFields) {
  // Textured frames whose odd lines repeat the even lines (frame DCT) or
  // mirror them around 128 (field DCT).
  for (const bool mirrored : {false, true}) {
    mpegtest::SFrame frame;
    frame.width = 64;
    frame.height = 64;
    frame.y.resize(64 * 64);
    for (int y = 0; y < 64; y += 2) {
      for (int x = 0; x < 64; ++x) {
        const int v = 128 + static_cast<int>(50 * std::sin(x * 0.4 + y * 0.23) + 30 * std::cos(x * 0.11 - y * 0.5));
        frame.y[static_cast<std::size_t>(y * 64 + x)] = static_cast<std::uint8_t>(v);
        frame.y[static_cast<std::size_t>((y + 1) * 64 + x)] = static_cast<std::uint8_t>(mirrored ? 256 - v : v);
      }
    }
    frame.cb.assign(32 * 32, 128);
    frame.cr.assign(32 * 32, 128);
    SVideoEncoderSettings s = SmallSettings(2, 64, 64, 1000000);
    s.framePredFrameDct = {0, 0, 0};
    CMpegEncoderCore core;
    core.SetupVideo(s);
    core.BeginVideoSequence();
    core.SubmitFrame(frame.y.data(), frame.cb.data(), frame.cr.data(), 64, 32);
    for (const MacroblockInfo& mb : core.macroblocks) {
      EXPECT_EQ(mb.dctType, mirrored ? 1 : 0);
    }
    core.EndVideoSequence();
  }
}

TEST(PictureCoding, FieldDctNeedsTheMarginOverFrameDct) {
  // Each macroblock's lines rise by 2 a line, the odd lines 4 above that:
  // frame steps alternate 6 and 2 (62 over 15 line pairs), field steps are
  // 4 (56 over 14), about a seventh less a pair. Without a margin that is
  // field DCT; a margin of a fifth keeps frame DCT. Lines mirrored around
  // 128 from field to field stay field DCT with the margin.
  for (const bool mirrored : {false, true}) {
    mpegtest::SFrame frame;
    frame.width = 64;
    frame.height = 64;
    frame.y.resize(64 * 64);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        int v = 60 + (x % 7) * 3 + 2 * (y % 16) + 4 * (y & 1);
        if (mirrored) {
          v = 128 + static_cast<int>(50 * std::sin(x * 0.4 + (y & ~1) * 0.23));
          if (y & 1) v = 256 - v;
        }
        frame.y[static_cast<std::size_t>(y * 64 + x)] = static_cast<std::uint8_t>(v);
      }
    }
    frame.cb.assign(32 * 32, 128);
    frame.cr.assign(32 * 32, 128);
    for (const int margin : {0, 20}) {
      SVideoEncoderSettings s = SmallSettings(2, 64, 64, 1000000);
      s.framePredFrameDct = {0, 0, 0};
      s.fieldMarginPercent = margin;
      CMpegEncoderCore core;
      core.SetupVideo(s);
      core.BeginVideoSequence();
      core.SubmitFrame(frame.y.data(), frame.cb.data(), frame.cr.data(), 64, 32);
      for (const MacroblockInfo& mb : core.macroblocks) {
        EXPECT_EQ(mb.dctType, mirrored || margin == 0 ? 1 : 0) << "mirrored " << mirrored << " margin " << margin;
      }
      core.EndVideoSequence();
    }
  }
}

// A still picture: once a P picture has coded the I picture's error at
// the sequence's quantiser, every later picture (and the B pictures between
// them) is that reconstruction again, coded as a copy: every macroblock
// inside a row skipped, nothing coded in the others, and decoded back as
// exactly the reference's picture.
TEST(PictureCoding, AStillPictureOverASettledReferenceIsCodedAsACopy) {
  const auto& all = TestSequence(176, 144, 30);
  ASSERT_FALSE(all.empty());
  const std::vector<mpegtest::SFrame> still(15, all[0]);
  SVideoEncoderSettings s = SmallSettings(2, 176, 144, 1500000);
  s.gopSize = 15;
  s.referenceDistance = 3;
  s.rateControl = 0;
  s.fixedQuantiser = 4;
  CMpegEncoderCore core;
  core.SetupVideo(s);
  core.BeginVideoSequence();
  for (int i = 0; i + 1 < static_cast<int>(still.size()); ++i) {
    const auto& f = still[static_cast<std::size_t>(i)];
    core.SubmitFrame(f.y.data(), f.cb.data(), f.cr.data(), 176, 88);
  }
  // The last picture coded so far is the B picture before the last P: both
  // its references hold the same picture, settled.
  EXPECT_EQ(core.picture_coding_type, 3);
  for (int row = 0; row < core.mbRows; ++row) {
    for (int column = 0; column < core.mbColumns; ++column) {
      const MacroblockInfo& mb = core.macroblocks[static_cast<std::size_t>(row * core.mbColumns + column)];
      EXPECT_NE(mb.sameSource, 0);
      EXPECT_EQ(mb.codedBlockPattern, 0);
      EXPECT_EQ(mb.MV[0][0][0] | mb.MV[0][0][1] | mb.MV[0][1][0] | mb.MV[0][1][1], 0);
      if (column != 0 && column != core.mbColumns - 1) {
        EXPECT_EQ(mb.skipped, 1) << row << "," << column;
      }
    }
  }
  core.EndVideoSequence();

  const auto encoded = Encode(s, still);
  const auto decoded = mpegtest::DecodeStream(encoded.stream, 176, 144);
  ASSERT_EQ(decoded.size(), still.size());
  // Display order I0 B1 B2 P3 ...: P3 refines the I picture; from there on
  // every picture, B1 and B2 too, is P3's, sample for sample. (The
  // encoder's reconstruction is the decoder's within the two inverse
  // transforms' rounding.)
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    EXPECT_LE(mpegtest::MaxDifference(decoded[i], encoded.reconstructions.at(static_cast<int>(i))), 2) << i;
    if (i != 0) {
      EXPECT_EQ(mpegtest::MaxDifference(decoded[i], decoded[3]), 0) << i;
    }
  }
  EXPECT_GE(mpegtest::Psnr(decoded[3], still[0]), mpegtest::Psnr(decoded[0], still[0]));
}

// A fade between two smooth pictures (where the change from frame to frame
// is close to a flat offset, the zero vector is taken without a search):
// every picture decodes close to its source. A ramp moving sideways changes
// by a flat offset too at the same place, but the search finds its motion.
TEST(PictureCoding, AFadeDecodesCloseAndAMovingRampKeepsItsMotion) {
  const int width = 176, height = 144;
  const auto ramp = [&](int shift, double weight) {
    mpegtest::SFrame f;
    f.width = width;
    f.height = height;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double a = 120 + 60 * std::sin(x / 70.0) * std::cos(y / 50.0);
        const double b = 110 + 50 * std::cos(x / 60.0 + y / 80.0);
        f.y.push_back(static_cast<std::uint8_t>(shift != 0 ? 30 + x + shift : std::lround((1 - weight) * a + weight * b)));
      }
    }
    f.cb.assign(static_cast<std::size_t>(width * height / 4), 110);
    f.cr.assign(static_cast<std::size_t>(width * height / 4), 140);
    return f;
  };
  SVideoEncoderSettings s = SmallSettings(2, width, height, 1500000);
  s.gopSize = 12;
  s.referenceDistance = 3;
  s.rateControl = 0;
  s.fixedQuantiser = 4;
  std::vector<mpegtest::SFrame> fade;
  for (int i = 0; i < 10; ++i) fade.push_back(ramp(0, i / 9.0));
  const auto encoded = Encode(s, fade);
  const auto decoded = mpegtest::DecodeStream(encoded.stream, width, height);
  ASSERT_EQ(decoded.size(), fade.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    EXPECT_LE(mpegtest::MaxDifference(decoded[i], encoded.reconstructions.at(static_cast<int>(i))), 8) << i;
    EXPECT_GT(mpegtest::Psnr(decoded[i], fade[i]), 40.0) << i;
  }
  // A ramp moving 4 samples a frame (P pictures one frame apart, frame
  // prediction): the search finds the 4-sample displacement inside the
  // picture.
  {
    SVideoEncoderSettings p = s;
    p.referenceDistance = 1;
    p.progressiveSequence = 1;
    p.progressiveFrame = 1;
    p.framePredFrameDct = {1, 1, 1};
    CMpegEncoderCore core;
    core.SetupVideo(p);
    core.BeginVideoSequence();
    std::vector<mpegtest::SFrame> moving;
    for (int i = 0; i < 4; ++i) moving.push_back(ramp(4 * i + 1, 0));
    for (const auto& f : moving) core.SubmitFrame(f.y.data(), f.cb.data(), f.cr.data(), width, width / 2);
    ASSERT_EQ(core.picture_coding_type, 2);
    int found = 0, inner = 0;
    for (int row = 1; row + 1 < core.mbRows; ++row) {
      for (int column = 1; column + 1 < core.mbColumns; ++column) {
        const MacroblockInfo& mb = core.macroblocks[static_cast<std::size_t>(row * core.mbColumns + column)];
        ++inner;
        found += std::abs(mb.MV[0][0][0]) == 8 && mb.MV[0][0][1] == 0 ? 1 : 0;
      }
    }
    EXPECT_GT(found, inner * 9 / 10);
    core.EndVideoSequence();
  }
}

TEST(PictureCoding, MotionSearchThreadsGiveTheSameStream) {
  const auto frames = First(13);
  SVideoEncoderSettings s = SmallSettings(2, 176, 144, 1500000);
  s.framePredFrameDct = {0, 0, 0};
  s.threads = 1;
  const auto one = Encode(s, frames);
  s.threads = 4;
  const auto four = Encode(s, frames);
  EXPECT_EQ(one.stream, four.stream);
}

}  // namespace
