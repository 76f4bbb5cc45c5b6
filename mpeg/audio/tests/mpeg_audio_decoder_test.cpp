// MPEG audio Layers I and II: decoding compared with ffmpeg's decoder on
// streams made by ffmpeg and twolame, hand-made frames for the sample
// formulas, the frame search, and corrupt input.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "mpeg/audio/mpeg_audio_decoder.h"
#include "mpeg/audio/mpeg_audio_header.h"
#include "mpeg/audio/layer2_tables.h"
#include "mpeg/audio/tests/audio_test_support.h"
#include "testing/test_support.h"

namespace {

using audiotest::Bytes;
namespace fs = std::filesystem;

struct EncodedCase {
  const char* name;
  const char* tool;  // "ffmpeg" or "twolame"
  int rate;
  int channels;
  int bitRate;
  const char* options;  // twolame: mode letter and flags
};

// Rates, modes and bit rates chosen to reach every Layer II allocation
// table (B.2a-d and the low sampling frequency table), mono, stereo, joint
// stereo, dual channel and CRC; the last three rows are bit rates the
// standard gives no table for with their mode (mono above 192 kbit/s,
// stereo below 64 or at 80), which ffmpeg writes all the same (its default
// for mono sound in MPEG files is 384 kbit/s).
const EncodedCase kEncodedCases[] = {
    {"ffmpeg_48k_stereo_192", "ffmpeg", 48000, 2, 192, ""},
    {"ffmpeg_44k_stereo_128", "ffmpeg", 44100, 2, 128, ""},
    {"ffmpeg_32k_mono_64", "ffmpeg", 32000, 1, 64, ""},
    {"ffmpeg_44k_stereo_384", "ffmpeg", 44100, 2, 384, ""},
    {"ffmpeg_24k_stereo_64", "ffmpeg", 24000, 2, 64, ""},
    {"ffmpeg_22k_mono_32", "ffmpeg", 22050, 1, 32, ""},
    {"ffmpeg_16k_stereo_96", "ffmpeg", 16000, 2, 96, ""},
    {"twolame_48k_joint_crc_128", "twolame", 48000, 2, 128, "j"},
    {"twolame_44k_stereo_64", "twolame", 44100, 2, 64, "s"},
    {"twolame_48k_mono_56", "twolame", 48000, 1, 56, "m"},
    {"twolame_32k_mono_48", "twolame", 32000, 1, 48, "m"},
    {"twolame_32k_dual_96", "twolame", 32000, 2, 96, "d"},
    {"twolame_32k_stereo_64", "twolame", 32000, 2, 64, "s"},
    {"twolame_48k_joint_64", "twolame", 48000, 2, 64, "j"},
    {"twolame_44k_joint_crc_320", "twolame", 44100, 2, 320, "j"},
    {"ffmpeg_48k_mono_384", "ffmpeg", 48000, 1, 384, ""},
    {"ffmpeg_44k_mono_256", "ffmpeg", 44100, 1, 256, ""},
    {"ffmpeg_44k_stereo_48", "ffmpeg", 44100, 2, 48, ""},
};

class MpegAudioEncodedTest : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(MpegAudioEncodedTest, MatchesFfmpegWithinOneStep) {
  const EncodedCase& c = GetParam();
  if (!corvala::testing::HaveTool(c.tool) || !corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "no " << c.tool;
  const fs::path folder = corvala::testing::MakeTempDir("mp2");
  const fs::path wav = audiotest::MakeWav(folder, c.rate, c.channels, 1.5);
  const fs::path stream = folder / "stream.mp2";
  if (std::string(c.tool) == "ffmpeg") {
    ASSERT_TRUE(audiotest::RunTool("ffmpeg", {"-i", wav.string(), "-c:a", "mp2", "-b:a", std::to_string(c.bitRate) + "k",
                                              "-f", "mp2", stream.string()}));
  } else {
    std::vector<std::string> args = {"-b", std::to_string(c.bitRate), "-m", std::string(1, c.options[0])};
    if (std::string(c.name).find("crc") != std::string::npos) args.push_back("-p");
    args.insert(args.end(), {wav.string(), stream.string()});
    ASSERT_TRUE(audiotest::RunTool("twolame", args));
  }
  const Bytes bytes = audiotest::ReadBytes(stream);
  ASSERT_GT(bytes.size(), 1000u);
  std::vector<std::int16_t> theirs = audiotest::FfmpegDecode(stream, "mp2float");
  ASSERT_FALSE(theirs.empty());
  if (c.channels == 1) {
    // Our decoder writes a mono stream with each sample left and right.
    std::vector<std::int16_t> both;
    for (std::int16_t v : theirs) both.insert(both.end(), {v, v});
    theirs.swap(both);
  }

  CAudioDecoder decoder(CAudioDecoder::kMpegAudio);
  const std::vector<std::int16_t> ours = audiotest::DecodeAll(decoder, bytes);
  ASSERT_EQ(ours.size(), theirs.size());
  // The filter bank gives the negative of the standard's output.
  EXPECT_LE(audiotest::MaxDifference(ours, theirs, true), 1);

  // Fed one byte per call: the same PCM in the same frame sizes.
  CAudioDecoder bytewise(CAudioDecoder::kMpegAudio);
  std::vector<int> sizes;
  const std::vector<std::int16_t> again = audiotest::DecodeAll(bytewise, bytes, 1, &sizes);
  EXPECT_EQ(again, ours);
  constexpr int frameBytes = 1152 * 4;
  for (int size : sizes) EXPECT_EQ(size, frameBytes);
}

INSTANTIATE_TEST_SUITE_P(Streams, MpegAudioEncodedTest, ::testing::ValuesIn(kEncodedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Hand-made frames ----------------------------------------------------------

// A Layer I frame of random content. bound < 32 makes it joint stereo with
// that bound; channels 1 makes it single channel.
Bytes RandomLayer1Frame(std::mt19937& random, int channels, int bound, int bitRateIndex, int rateIndex, int id) {
  const MpegAudioHeader probe = DecodeMpegAudioHeader(0xFFF60000u | (id ? 0x80000u : 0) |
                                                      static_cast<std::uint32_t>(bitRateIndex) << 12 |
                                                      static_cast<std::uint32_t>(rateIndex) << 10);
  const int dataBits = (probe.frameLength - 4) * 8;
  const int mode = channels == 1 ? 3 : (bound < 32 ? 1 : 0);
  const int modeExtension = bound < 32 ? (bound - 4) / 4 : 0;
  audiotest::CBitWriter w;
  w.Put(0xFFF, 12);
  w.Put(static_cast<std::uint32_t>(id), 1);
  w.Put(3, 2);  // Layer I
  w.Put(1, 1);  // no CRC
  w.Put(static_cast<std::uint32_t>(bitRateIndex), 4);
  w.Put(static_cast<std::uint32_t>(rateIndex), 2);
  w.Put(0, 2);
  w.Put(static_cast<std::uint32_t>(mode), 2);
  w.Put(static_cast<std::uint32_t>(modeExtension), 2);
  w.Put(0, 4);
  // Allocations within the bit budget: 256 bits of allocation, then per
  // allocated value 6 bits of scale factor and 12 samples.
  int alloc[2][32] = {};
  int budget = dataBits - 32 * 4 * channels - 16;
  std::uniform_int_distribution<int> allocation(0, 7);
  for (int sb = 0; sb < 32; ++sb) {
    const int shared = sb >= bound ? allocation(random) : -1;
    for (int ch = 0; ch < channels; ++ch) {
      int a = shared >= 0 ? shared : allocation(random);
      const int cost = a == 0 ? 0 : 6 + (sb >= bound && ch == 1 ? 0 : 12 * (a + 1));
      if (cost > budget) a = 0;
      alloc[ch][sb] = a;
      if (a != 0) budget -= cost;
    }
    if (sb >= bound && channels == 2 && alloc[0][sb] != alloc[1][sb]) alloc[0][sb] = alloc[1][sb] = 0;
  }
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) w.Put(static_cast<std::uint32_t>(alloc[ch][sb]), 4);
  }
  std::uniform_int_distribution<int> scale(12, 62);  // quiet enough not to clip
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (alloc[ch][sb] != 0) w.Put(static_cast<std::uint32_t>(scale(random)), 6);
    }
  }
  for (int slot = 0; slot < 12; ++slot) {
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
        const int a = alloc[ch][sb];
        if (a == 0) continue;
        std::uniform_int_distribution<int> code(0, (2 << a) - 2);  // all ones is not a code
        w.Put(static_cast<std::uint32_t>(code(random)), a + 1);
      }
    }
  }
  Bytes frame = w.Data();
  frame.resize(static_cast<std::size_t>(probe.frameLength), 0);
  return frame;
}

struct Layer1Case {
  const char* name;
  int channels;
  int bound;
  int bitRateIndex;
  int rateIndex;
  int id;
};

const Layer1Case kLayer1Cases[] = {
    {"stereo_48k_384", 2, 32, 12, 1, 1},
    {"joint_bound8_44k_320", 2, 8, 10, 0, 1},
    {"joint_bound16_32k_448", 2, 16, 14, 2, 1},
    {"mono_48k_192", 1, 32, 6, 1, 1},
    {"lsf_stereo_24k_256", 2, 32, 14, 1, 0},
};

class MpegAudioLayer1Test : public ::testing::TestWithParam<Layer1Case> {};

TEST_P(MpegAudioLayer1Test, RandomFramesMatchFfmpeg) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const Layer1Case& c = GetParam();
  std::mt19937 random(77);
  Bytes stream;
  for (int i = 0; i < 40; ++i) {
    const Bytes frame = RandomLayer1Frame(random, c.channels, c.bound, c.bitRateIndex, c.rateIndex, c.id);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  const fs::path file = corvala::testing::MakeTempDir("mp1") / "stream.mp1";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }
  std::vector<std::int16_t> theirs = audiotest::FfmpegDecode(file, "mp1float", {"-f", "mp3"});
  ASSERT_FALSE(theirs.empty());
  if (c.channels == 1) {
    std::vector<std::int16_t> both;
    for (std::int16_t v : theirs) both.insert(both.end(), {v, v});
    theirs.swap(both);
  }
  CAudioDecoder decoder(CAudioDecoder::kMpegAudio);
  std::vector<int> sizes;
  const std::vector<std::int16_t> ours = audiotest::DecodeAll(decoder, stream, 1000, &sizes);
  ASSERT_EQ(ours.size(), 40u * 384 * 2);
  ASSERT_EQ(theirs.size(), ours.size());
  EXPECT_LE(audiotest::MaxDifference(ours, theirs, true), 1);
  for (int size : sizes) EXPECT_EQ(size % 1536, 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, MpegAudioLayer1Test, ::testing::ValuesIn(kLayer1Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A Layer II frame, 48 kHz, 192 kbit/s, stereo (table B.2a): subband 0 of
// channel 0 carries 3-level groups with the given codes (one per granule),
// scale factor index `scale`; everything else is silent.
Bytes Layer2Frame(const std::vector<int>& codes, int scale = 10) {
  audiotest::CBitWriter w;
  w.Put(0xFFFD, 16);  // MPEG-1 Layer II, no CRC
  w.Put(0xA4, 8);     // 192 kbit/s, 48 kHz
  w.Put(0x00, 8);     // stereo
  w.Put(1, 4);        // sb 0, ch 0: allocation 1 (3 levels)
  w.Put(0, 4);
  for (int sb = 1; sb < 27; ++sb) {
    const int width = sb < 11 ? 4 : (sb < 23 ? 3 : 2);
    w.Put(0, width);
    w.Put(0, width);
  }
  w.Put(2, 2);  // one scale factor for all three parts
  w.Put(static_cast<std::uint32_t>(scale), 6);
  for (int g = 0; g < 12; ++g) w.Put(static_cast<std::uint32_t>(codes[static_cast<std::size_t>(g) % codes.size()]), 5);
  Bytes frame = w.Data();
  frame.resize(576, 0);
  return frame;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<std::int16_t> DecodeMpeg(const Bytes& stream, std::size_t chunk = 0) {
  CAudioDecoder decoder(CAudioDecoder::kMpegAudio);
  return audiotest::DecodeAll(decoder, stream, chunk);
}

TEST(MpegAudioHeaderTest, FrameLengthsAndFields) {
  struct Row {
    std::uint32_t word;
    int layer, id, rate, bitRate, channels, length;
  };
  const Row rows[] = {
      {0xFFFDA400u, 2, 1, 48000, 192, 2, 576},   // Layer II, 48 kHz, 192 kbit/s
      {0xFFF58400u, 2, 0, 24000, 64, 2, 384},    // low sampling frequency Layer II
      {0xFFFFC2C0u, 1, 1, 44100, 384, 1, 420},   // Layer I with padding
      {0xFFFB9064u, 3, 1, 44100, 128, 2, 417},   // Layer III
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(IsMpegAudioHeader(r.word)) << std::hex << r.word;
    const MpegAudioHeader h = DecodeMpegAudioHeader(r.word);
    EXPECT_EQ(h.layer, r.layer);
    EXPECT_EQ(h.id, r.id);
    EXPECT_EQ(h.sampleRate, r.rate);
    EXPECT_EQ(h.bitRate, r.bitRate);
    EXPECT_EQ(h.channels, r.channels);
    EXPECT_EQ(h.frameLength, r.length) << std::hex << r.word;
  }
  // Not headers: layer 00, bit-rate index 15, rate index 3, MPEG-2.5 sync.
  for (std::uint32_t word : {0xFFF9A400u, 0xFFFDF400u, 0xFFFDAC00u, 0xFFE5A400u}) {
    EXPECT_FALSE(IsMpegAudioHeader(word)) << std::hex << word;
  }
  EXPECT_EQ(MpegAudioSyncStep(0xFFFFFB90u), 1);
  EXPECT_EQ(MpegAudioSyncStep(0x00FFF000u), 1);
  EXPECT_EQ(MpegAudioSyncStep(0x0000FFF0u), 2);
  EXPECT_EQ(MpegAudioSyncStep(0x000000FFu), 3);
  EXPECT_EQ(MpegAudioSyncStep(0x12345678u), 4);
}

TEST(MpegAudioFramesTest, SearchSkipsStrayBytesAndLayer3Frames) {
  const Bytes a = Layer2Frame({5, 13, 21});
  const Bytes b = Layer2Frame({22, 4, 9});
  const std::vector<std::int16_t> plain = DecodeMpeg(Join({a, b}));
  ASSERT_EQ(plain.size(), 2u * 1152 * 2);
  // A stray 0xFF before a header: the search moves one byte and takes it.
  EXPECT_EQ(DecodeMpeg(Join({{0xFF}, a, b})), plain);
  // Garbage between frames costs nothing.
  EXPECT_EQ(DecodeMpeg(Join({a, {0x00, 0x12, 0xFF, 0x00}, b})), plain);
  // A Layer III frame between two Layer II frames gives no PCM and leaves
  // the second frame as it was.
  Bytes layer3 = {0xFF, 0xFB, 0x90, 0x64};
  layer3.resize(417, 0);
  EXPECT_EQ(DecodeMpeg(Join({a, layer3, b})), plain);
}

TEST(MpegAudioFramesTest, BadFramesCostOnlyThemselves) {
  const Bytes good = Layer2Frame({5, 13, 21});
  const std::vector<std::int16_t> one = DecodeMpeg(good);
  ASSERT_EQ(one.size(), 1152u * 2);
  // A grouped code outside 0-26 has no levels: that frame is dropped.
  EXPECT_EQ(DecodeMpeg(Join({Layer2Frame({31}), good})), one);
  // A free-format header (bit-rate index 0) carries no length: it is passed
  // over and the frames after it decode.
  Bytes freeFormat = {0xFF, 0xFD, 0x04, 0x00};
  freeFormat.resize(300, 0);
  EXPECT_EQ(DecodeMpeg(Join({freeFormat, good})), one);
  // Layer II at 48 kHz stereo with bit-rate index 1 (32 kbit/s) has no
  // table of its own: it decodes with the table of 16 kbit/s per channel
  // (B.2c), here a frame of silence, and the frame after it as alone.
  Bytes lowRate = {0xFF, 0xFD, 0x14, 0x00};
  lowRate.resize(DecodeMpegAudioHeader(0xFFFD1400u).frameLength, 0);
  std::vector<std::int16_t> silenceThenOne(1152u * 2, 0);
  silenceThenOne.insert(silenceThenOne.end(), one.begin(), one.end());
  EXPECT_EQ(DecodeMpeg(Join({lowRate, good})), silenceThenOne);
}

TEST(MpegAudioFramesTest, ModesAndBitRatesWithoutTheirOwnTableTakeTheTableOfTheirRatePerChannel) {
  struct Row {
    std::uint32_t word;
    const AllocTable* table;
  };
  const Row rows[] = {
      {0xFFFDE4C0u, &kTableA},  // 48 kHz mono 384 kbit/s
      {0xFFFDB0C0u, &kTableB},  // 44.1 kHz mono 224 kbit/s
      {0xFFFDE8C0u, &kTableB},  // 32 kHz mono 384 kbit/s
      {0xFFFD1000u, &kTableC},  // 44.1 kHz stereo 32 kbit/s
      {0xFFFD3800u, &kTableD},  // 32 kHz stereo 56 kbit/s
      {0xFFFD5400u, &kTableC},  // 48 kHz stereo 80 kbit/s
      {0xFFFDA400u, &kTableA},  // 48 kHz stereo 192 kbit/s: its own table
      {0xFFF58400u, &kTableLsf},
  };
  for (const Row& r : rows) {
    const MpegAudioHeader h = DecodeMpegAudioHeader(r.word);
    EXPECT_EQ(ChooseDecodingTable(h), r.table) << std::hex << r.word;
  }
  // The encoder keeps to the standard's cells.
  EXPECT_EQ(ChooseTable(DecodeMpegAudioHeader(0xFFFDE4C0u)), nullptr);
}

TEST(MpegAudioFramesTest, JointStereoAboveBoundScalesEachChannel) {
  // Joint stereo with bound 4: subband 8 is shared; channel 0 scale factor
  // index 0 (2.0), channel 1 index 3 (1.0).
  audiotest::CBitWriter w;
  w.Put(0xFFFF, 16);  // Layer I, no CRC
  w.Put(0xC4, 8);     // 384 kbit/s, 48 kHz
  w.Put(0x40, 8);     // joint stereo, mode extension 0: bound 4
  for (int sb = 0; sb < 32; ++sb) {
    const int count = sb < 4 ? 2 : 1;
    for (int i = 0; i < count; ++i) w.Put(sb == 8 ? 5 : 0, 4);
  }
  w.Put(0, 6);
  w.Put(3, 6);
  for (int slot = 0; slot < 12; ++slot) w.Put(static_cast<std::uint32_t>(23 + (slot * 7) % 17), 6);
  Bytes frame = w.Data();
  frame.resize(384, 0);
  const std::vector<std::int16_t> pcm = DecodeMpeg(frame);
  ASSERT_EQ(pcm.size(), 384u * 2);
  int peak = 0;
  for (std::size_t i = 0; i < pcm.size(); i += 2) {
    EXPECT_NEAR(pcm[i], 2 * pcm[i + 1], 2) << i;
    peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
  }
  EXPECT_GT(peak, 1000);
}

TEST(MpegAudioFramesTest, OutputRoomAndReset) {
  const Bytes a = Layer2Frame({5, 13, 21});
  const Bytes b = Layer2Frame({22, 4, 9});
  const Bytes both = Join({a, b});
  CAudioDecoder decoder(CAudioDecoder::kMpegAudio);
  std::vector<std::uint8_t> out(6000, 0xEE);
  // Room for one frame: the first is written, the count says so, and
  // nothing past it is touched.
  EXPECT_EQ(decoder.Decode(both.data(), static_cast<int>(both.size()), out.data(), 6000), 4608);
  EXPECT_EQ(out[4608], 0xEE);
  EXPECT_EQ(decoder.Decode(both.data(), static_cast<int>(both.size()), out.data(), 0), 0);

  // Reset between two halves of a frame drops the first half; the second
  // half alone gives nothing.
  CAudioDecoder halves(CAudioDecoder::kMpegAudio);
  EXPECT_EQ(halves.Decode(a.data(), 300, out.data(), 6000), 0);
  halves.Reset();
  EXPECT_EQ(halves.Decode(a.data() + 300, static_cast<int>(a.size()) - 300, out.data(), 6000), 0);
  EXPECT_EQ(halves.Decode(b.data(), static_cast<int>(b.size()), out.data(), 6000), 4608);
}

TEST(MpegAudioFramesTest, CorruptStreamsNeverOverrun) {
  const Bytes a = Layer2Frame({5, 13, 21});
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 200; ++round) {
    Bytes stream = Join({a, a, a});
    const int flips = 1 + round % 20;
    for (int i = 0; i < flips; ++i) {
      stream[static_cast<std::size_t>(random() % stream.size())] = static_cast<std::uint8_t>(byte(random));
    }
    if (round % 3 == 0) {
      for (int i = 0; i < 600; ++i) stream.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 0xFF : byte(random)));
    }
    CAudioDecoder decoder(CAudioDecoder::kMpegAudio);
    std::vector<std::uint8_t> out(20000);
    const int n = decoder.Decode(stream.data(), static_cast<int>(stream.size()), out.data(), 20000);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 20000);
    EXPECT_EQ(n % 4, 0);
  }
}

}  // namespace
