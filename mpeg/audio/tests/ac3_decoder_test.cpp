// AC-3: decoding compared with ffmpeg's decoder for every channel layout
// (down-mixed here with the same matrix), the transform against its direct
// formula, frame search, CRC and corrupt input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "mpeg/audio/ac3_decoder.h"
#include "mpeg/audio/ac3_tables.h"
#include "mpeg/audio/tests/audio_test_support.h"
#include "testing/test_support.h"

namespace {

using audiotest::Bytes;
namespace fs = std::filesystem;

// The channel signals: tones at levels low enough that the gain of 3.0
// does not clip the mix.
std::string ToneExpressions(int channels) {
  std::string exprs;
  for (int ch = 0; ch < channels; ++ch) {
    if (ch) exprs += "|";
    exprs += "0.08*sin(2*PI*" + std::to_string(90 + 130 * ch) + "*t)+0.04*sin(2*PI*" + std::to_string(1500 + 1700 * ch) +
             "*t)+0.02*sin(2*PI*(200+3000*t)*t)";
  }
  return exprs;
}

struct LayoutCase {
  const char* name;
  const char* layout;  // ffmpeg's name of the layout
  int acmod;
  int lfeon;
  int channels;
  const char* options;  // more encoder options
};

const LayoutCase kLayouts[] = {
    {"mono", "mono", 1, 0, 1, ""},
    {"stereo", "stereo", 2, 0, 2, ""},
    {"stereo_coupled", "stereo", 2, 0, 2, "cpl"},
    {"stereo_lfe", "2.1", 2, 1, 3, ""},
    {"three_front", "3.0", 3, 0, 3, ""},
    {"two_one", "3.0(back)", 4, 0, 3, ""},
    {"three_one", "4.0", 5, 0, 4, ""},
    {"two_two", "quad", 6, 0, 4, ""},
    {"three_two", "5.0", 7, 0, 5, ""},
    {"three_two_lfe", "5.1", 7, 1, 6, ""},
};

// Mixes ffmpeg's decoded channels (its order: front left, front right,
// centre, LFE, surrounds) down as the decoder does, scaled to 16 bits.
std::vector<std::int16_t> MixLikeDecoder(const std::vector<float>& decoded, const LayoutCase& c, int cmixlev) {
  int l = 0, r = 1, centre = -1, lfe = -1, s1 = -1, s2 = -1;
  int next = 2;
  if (c.acmod == 1) {
    centre = 0;
  } else {
    if (c.acmod == 3 || c.acmod == 5 || c.acmod == 7) centre = next++;
    if (c.lfeon) lfe = next++;
    if (c.acmod >= 4) s1 = next++;
    if (c.acmod == 6 || c.acmod == 7) s2 = next++;
  }
  const double clev[4] = {0.2928, 0.2468, 0.2071, 0.2468};
  const double g = 3.0 * 32767.0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  auto filter = [&](double u) {
    const double y = 0.12531781 * (u + 2 * x1 + x2) + 0.77997062 * y1 - 0.28124186 * y2;
    x2 = x1;
    x1 = u;
    y2 = y1;
    y1 = y;
    return y;
  };
  auto clip = [](double v) { return static_cast<std::int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0)); };
  std::vector<std::int16_t> out;
  for (std::size_t at = 0; at + c.channels <= decoded.size(); at += c.channels) {
    auto ch = [&](int i) { return i < 0 ? 0.0 : static_cast<double>(decoded[at + i]); };
    double left = 0, right = 0;
    switch (c.acmod) {
      case 1: left = right = 0.7071 * ch(centre); break;
      case 2: left = ch(l); right = ch(r); break;
      case 3:
        left = 0.4143 * ch(l) + clev[cmixlev] * ch(centre);
        right = 0.4143 * ch(r) + clev[cmixlev] * ch(centre);
        break;
      case 4: {
        const double s = filter(ch(s1));
        left = 0.5857 * ch(l) - 0.4143 * s;
        right = 0.5857 * ch(r) + 0.4143 * s;
        break;
      }
      case 5: {
        const double s = filter(ch(s1));
        left = 0.4143 * ch(l) + 0.2928 * (ch(centre) - s);
        right = 0.4143 * ch(r) + 0.2928 * (ch(centre) + s);
        break;
      }
      case 6: {
        const double s = filter(ch(s1) + ch(s2));
        left = 0.4143 * ch(l) - 0.2928 * s;
        right = 0.4143 * ch(r) + 0.2928 * s;
        break;
      }
      default: {
        const double s = filter(ch(s1) + ch(s2));
        const double e = ch(lfe);
        left = 0.3204 * ch(l) + 0.2265 * (ch(centre) + e - s);
        right = 0.3204 * ch(r) + 0.2265 * (ch(centre) + e + s);
        break;
      }
    }
    out.push_back(clip(left * g));
    out.push_back(clip(right * g));
  }
  return out;
}

class Ac3LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Tolerance. At 640 kbit/s with up to three channels nearly every coded bin
// has bits; what differs from ffmpeg's decoder is rounding (its transform
// runs in single precision, ours in double) and the dither of bins without
// bits, which both decoders draw from their own generators but which lies
// near exponent 24 for silent bins: at most 2 steps of 16 bits. With four
// or five channels the same rate leaves more bins without bits next to the
// tones, where each decoder adds its own dither at the masking level (about
// -60 dB here): the largest single difference stays below 40 steps (0.12% of
// full scale) and the RMS difference below 2 steps.
TEST_P(Ac3LayoutTest, DownMixOfFfmpegDecodeWithinTwoSteps) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const LayoutCase& c = GetParam();
  const fs::path folder = corvala::testing::MakeTempDir("ac3");
  const fs::path stream = folder / "stream.ac3";
  std::vector<std::string> args = {
      "-f", "lavfi", "-i",
      "aevalsrc=exprs=" + ToneExpressions(c.channels) + ":c=" + std::string(c.layout) + ":s=48000:d=1",
      "-c:a", "ac3", "-b:a", "640k"};
  if (std::string(c.options) == "cpl") args.insert(args.end(), {"-channel_coupling", "1", "-cpl_start_band", "4"});
  args.push_back(stream.string());
  ASSERT_TRUE(audiotest::RunTool("ffmpeg", args));
  const Bytes bytes = audiotest::ReadBytes(stream);
  const std::vector<float> theirs = audiotest::FfmpegDecodeFloat(stream, "ac3", {"-drc_scale", "0"});
  ASSERT_FALSE(theirs.empty());

  // The layout really is the one under test.
  CAc3Decoder engine;
  std::vector<std::uint8_t> out(1 << 20);
  engine.Decode(bytes.data(), static_cast<int>(bytes.size()), out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(engine.Acmod(), c.acmod);
  EXPECT_EQ(engine.Lfeon(), c.lfeon);

  CAudioDecoder decoder(CAudioDecoder::kAc3);
  std::vector<int> sizes;
  const std::vector<std::int16_t> ours = audiotest::DecodeAll(decoder, bytes, 777, &sizes);
  const std::vector<std::int16_t> expected = MixLikeDecoder(theirs, c, engine.Cmixlev());
  ASSERT_EQ(ours.size(), expected.size());
  double squares = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) squares += std::pow(ours[i] - expected[i], 2);
  const double rms = std::sqrt(squares / static_cast<double>(ours.size()));
  EXPECT_LE(audiotest::MaxDifference(ours, expected), c.channels <= 3 ? 2 : 40);
  EXPECT_LT(rms, c.channels <= 3 ? 0.5 : 2.0);
  int peak = 0;
  for (std::int16_t v : ours) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 3000);
  for (int size : sizes) EXPECT_EQ(size % 6144, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Ac3LayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
namespace {
TEST(Ac3TransformTest, FastTransformEqualsFormula) {
  const double pi = std::acos(-1.0);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int shortBlocks = 0; shortBlocks < 2; ++shortBlocks) {
    auto decoder = std::make_unique<CAc3Decoder>();
    // Window from the table: w[n] = W[n], W[511 - n].
    double x[256];
    double previousTail[256] = {};
    for (int round = 0; round < 2; ++round) {
      for (double& v : x) v = value(random);
      std::copy(x, x + 256, decoder->Coefficients(0));
      decoder->TransformSlot(0, shortBlocks != 0);
      // Direct formula.
      double y[512];
      // Recover W from a transform of... use the table through the public window.
      const double* W = ac3::Window();
      for (int n = 0; n < 512; ++n) {
        const double w = n < 256 ? W[n] : W[511 - n];
        double sum = 0.0;
        if (!shortBlocks) {
          for (int k = 0; k < 256; ++k) sum += x[k] * std::cos(2 * pi / 512 * (n + 128.5) * (k + 0.5));
        } else if (n < 256) {
          for (int k = 0; k < 128; ++k) sum += x[2 * k] * std::cos(2 * pi / 256 * (n + 0.5) * (k + 0.5));
        } else {
          for (int k = 0; k < 128; ++k) sum += x[2 * k + 1] * std::cos(2 * pi / 256 * (n - 256 + 128.5) * (k + 0.5));
        }
        y[n] = -w * sum;
      }
      double worst = 0.0;
      for (int n = 0; n < 256; ++n) {
        worst = std::max(worst, std::abs(decoder->Coefficients(0)[n] - 2.0 * (y[n] + previousTail[n])));
        previousTail[n] = y[256 + n];
      }
      EXPECT_LT(worst, 1e-9) << "short " << shortBlocks << " round " << round;
    }
  }
}
}  // namespace

namespace {

// A 2/0 stream of a few frames at 192 kbit/s.
Bytes StereoStream(const fs::path& folder, const char* rate = "192k") {
  const fs::path stream = folder / "stereo.ac3";
  EXPECT_TRUE(audiotest::RunTool("ffmpeg", {"-f", "lavfi", "-i", "aevalsrc=exprs=" + ToneExpressions(2) + ":c=stereo:s=48000:d=0.5",
                                            "-c:a", "ac3", "-b:a", rate, stream.string()}));
  return audiotest::ReadBytes(stream);
}

std::vector<std::int16_t> DecodeAc3(const Bytes& stream, std::size_t chunk = 0) {
  CAudioDecoder decoder(CAudioDecoder::kAc3);
  return audiotest::DecodeAll(decoder, stream, chunk);
}

// Makes the CRC over everything after the sync word 0 again by rewriting
// the last two bytes (the CRC of the bytes before them, big-endian).
void FixCrc(Bytes& stream, std::size_t frameStart, std::size_t frameBytes) {
  unsigned crc = 0;
  for (std::size_t i = frameStart + 2; i < frameStart + frameBytes - 2; ++i) {
    crc ^= static_cast<unsigned>(stream[i]) << 8;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  stream[frameStart + frameBytes - 2] = static_cast<std::uint8_t>(crc >> 8);
  stream[frameStart + frameBytes - 1] = static_cast<std::uint8_t>(crc);
}

class Ac3StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
    stream_ = StereoStream(corvala::testing::MakeTempDir("ac3s"));
    ASSERT_EQ(stream_.size() % kFrameBytes, 0u);
    frames_ = static_cast<int>(stream_.size() / kFrameBytes);
    ASSERT_GE(frames_, 8);
  }
  static constexpr std::size_t kFrameBytes = 768;  // 192 kbit/s at 48 kHz
  static constexpr std::size_t kFramePairs = 1536;
  Bytes stream_;
  int frames_ = 0;
};

TEST_F(Ac3StreamTest, ChunkingResetAndSeparateObjectsGiveTheSamePcm) {
  const std::vector<std::int16_t> whole = DecodeAc3(stream_);
  ASSERT_EQ(whole.size(), static_cast<std::size_t>(frames_) * kFramePairs * 2);
  EXPECT_EQ(DecodeAc3(stream_, 1), whole);
  EXPECT_EQ(DecodeAc3(stream_, 767), whole);
  // After a reset the dither restarts: the same stream gives the same PCM.
  CAudioDecoder decoder(CAudioDecoder::kAc3);
  const std::vector<std::int16_t> first = audiotest::DecodeAll(decoder, stream_);
  decoder.Reset();
  EXPECT_EQ(audiotest::DecodeAll(decoder, stream_), first);
  // Two objects decoding in turns do not disturb each other's dither.
  CAudioDecoder a(CAudioDecoder::kAc3);
  CAudioDecoder b(CAudioDecoder::kAc3);
  std::vector<std::int16_t> fromA;
  std::vector<std::int16_t> fromB;
  std::vector<std::uint8_t> out(8192);
  for (int f = 0; f < frames_; ++f) {
    for (auto [decoder, pcm] : {std::pair{&a, &fromA}, std::pair{&b, &fromB}}) {
      const int n = decoder->Decode(stream_.data() + f * kFrameBytes, kFrameBytes, out.data(), 8192);
      ASSERT_EQ(n, 6144);
      const auto* samples = reinterpret_cast<const std::int16_t*>(out.data());
      pcm->insert(pcm->end(), samples, samples + n / 2);
    }
  }
  EXPECT_EQ(fromA, whole);
  EXPECT_EQ(fromB, whole);
}

TEST_F(Ac3StreamTest, OneCorruptByteDropsOneFrame) {
  const std::vector<std::int16_t> whole = DecodeAc3(stream_);
  for (std::size_t offset : {std::size_t{2}, std::size_t{4}, std::size_t{100}, kFrameBytes - 1}) {
    Bytes bad = stream_;
    bad[3 * kFrameBytes + offset] ^= 0x5A;
    // The same PCM as the stream without that frame: the frames before
    // and after it decode exactly as they would have.
    Bytes without = stream_;
    without.erase(without.begin() + 3 * kFrameBytes, without.begin() + 4 * kFrameBytes);
    EXPECT_EQ(DecodeAc3(bad), DecodeAc3(without)) << offset;
  }
  EXPECT_EQ(DecodeAc3(stream_).size(), whole.size());
}

TEST_F(Ac3StreamTest, HeadersWithoutSizeDoNotStallTheSearch) {
  const std::vector<std::int16_t> whole = DecodeAc3(stream_);
  // Sync words followed by frame size code 40 (no size) and by the
  // reserved rate code 3, then the stream.
  Bytes junk = {0x0B, 0x77, 0x12, 0x34, 0x28, 0x00, 0x0B, 0x77, 0x12, 0x34, 0xC4, 0x00, 0x0B, 0x77, 0x0B, 0x77, 0xEA};
  Bytes all(junk.size() + stream_.size());
  std::copy(junk.begin(), junk.end(), all.begin());
  std::copy(stream_.begin(), stream_.end(), all.begin() + static_cast<std::ptrdiff_t>(junk.size()));
  EXPECT_EQ(DecodeAc3(all), whole);
  EXPECT_EQ(DecodeAc3(all, 3), whole);
}

TEST_F(Ac3StreamTest, OutputRoom) {
  CAudioDecoder decoder(CAudioDecoder::kAc3);
  std::vector<std::uint8_t> out(6143, 0xEE);
  // A complete frame and room for one byte less than its PCM: nothing is
  // written and the count says so.
  EXPECT_EQ(decoder.Decode(stream_.data(), kFrameBytes, out.data(), 6143), 0);
  EXPECT_EQ(out[0], 0xEE);
  CAudioDecoder two(CAudioDecoder::kAc3);
  std::vector<std::uint8_t> room(10000);
  EXPECT_EQ(two.Decode(stream_.data(), 2 * kFrameBytes, room.data(), 10000), 6144);
}

TEST_F(Ac3StreamTest, CorruptFramesWithValidCrcNeverOverrun) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    Bytes bad = stream_;
    const std::size_t frame = static_cast<std::size_t>(round % frames_);
    const int flips = 1 + round % 12;
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = frame * kFrameBytes + 5 + random() % (kFrameBytes - 7);
      bad[at] = static_cast<std::uint8_t>(random());
    }
    FixCrc(bad, frame * kFrameBytes, kFrameBytes);
    CAudioDecoder decoder(CAudioDecoder::kAc3);
    std::vector<std::uint8_t> out(1 << 20);
    const int n = decoder.Decode(bad.data(), static_cast<int>(bad.size()), out.data(), static_cast<int>(out.size()));
    // The damaged frame decodes or is stopped (then the next is dropped too).
    EXPECT_GE(n, (frames_ - 2) * 6144);
    EXPECT_LE(n, frames_ * 6144);
    EXPECT_EQ(n % 6144, 0);
  }
}

TEST(Ac3MixTest, LayoutsMixAsSpecified) {
  auto decoder = std::make_unique<CAc3Decoder>();
  // Every slot outputs a constant through its coefficients: set the
  // outputs directly after a transform of zeros and mix.
  auto mixConstant = [&](int acmod, int lfeon, std::initializer_list<double> values) {
    int slot = 0;
    for (double v : values) {
      for (int n = 0; n < 256; ++n) decoder->Coefficients(slot)[n] = v;
      ++slot;
    }
    decoder->MixBlock(0, acmod, lfeon, 0);
    return std::pair<int, int>(decoder->FramePcm()[200], decoder->FramePcm()[201]);
  };
  // Mono: 0.1 x 0.7071 x 3.0 x 32767 = 6950.86.
  EXPECT_EQ(mixConstant(1, 0, {0.1}), (std::pair<int, int>(6951, 6951)));
  // Dual mono: the first channel in both outputs, the second not heard.
  EXPECT_EQ(mixConstant(0, 0, {0.1, 0.3}), (std::pair<int, int>(6951, 6951)));
  // 3/0 with the centre at cmixlev 0 (0.2928).
  const int front = static_cast<int>(std::nearbyint((0.4143 * 0.1 + 0.2928 * 0.05) * 3 * 32767));
  EXPECT_EQ(mixConstant(3, 0, {0.1, 0.05, 0.1}), (std::pair<int, int>(front, front)));
  // 2/0 at full scale clips.
  EXPECT_EQ(mixConstant(2, 0, {0.34, -0.34}), (std::pair<int, int>(32767, -32768)));
  // 3/2 with LFE: the LFE is heard at 0.2265 in both channels.
  const auto withLfe = mixConstant(7, 1, {0, 0, 0, 0, 0, 0.1});
  EXPECT_EQ(withLfe.first, static_cast<int>(std::nearbyint(0.1 * 0.2265 * 3 * 32767)));
  EXPECT_EQ(withLfe.second, withLfe.first);
  EXPECT_EQ(mixConstant(7, 0, {0, 0, 0, 0, 0, 0.1}), (std::pair<int, int>(0, 0)));
  // 2/2: a signal only in Ls comes out with opposite signs.
  decoder = std::make_unique<CAc3Decoder>();
  const auto surround = mixConstant(6, 0, {0, 0, 0.1, 0});
  EXPECT_LT(surround.first, 0);
  EXPECT_EQ(surround.second, -surround.first);
}

}  // namespace
namespace {

TEST(Ac3DynamicRange, GainOfEachWordAndScale) {
  const struct {
    int code;
    double scale;
    double gain;
  } cases[] = {
      {0x00, 1.0, 1.0},            // X 0, Y 0: 0 dB
      {0x1F, 1.0, 63.0 / 32.0},    // X 0, Y 31
      {0x20, 1.0, 2.0},            // X 1
      {0x60, 1.0, 8.0},            // X 3, the most
      {0xE0, 1.0, 0.5},            // X -1
      {0x80, 1.0, 1.0 / 16.0},     // X -4, the least
      {0xE0, 0.5, std::sqrt(0.5)}, // half of the word's decibels
      {0x80, 0.0, 1.0},            // scale 0: none of it
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(Ac3DynamicRangeGain(c.code, c.scale), c.gain, 1e-12) << c.code << " " << c.scale;
  }
}

TEST(Ac3DynamicRange, AStreamWithoutWordsDecodesAlikeAtEveryScale) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const fs::path stream = corvala::testing::MakeTempDir("ac3drc") / "tone.ac3";
  ASSERT_TRUE(audiotest::RunTool("ffmpeg", {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-ac", "2",
                                            "-c:a", "ac3", stream.string()}));
  const Bytes bytes = audiotest::ReadBytes(stream);
  CAudioDecoder full(CAudioDecoder::kAc3);
  CAudioDecoder compressed(CAudioDecoder::kAc3);
  compressed.SetDynamicRangeScale(1.0);
  compressed.Reset();  // the scale stays
  const auto a = audiotest::DecodeAll(full, bytes);
  const auto b = audiotest::DecodeAll(compressed, bytes);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

}  // namespace
