// The MPEG audio encoder: frame sizes and headers, decoding by our decoder
// and by ffmpeg, closeness to the source (compared with twolame at the same
// rate), joint stereo, CRC and the psychoacoustic models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "mpeg/audio/layer2_tables.h"
#include "mpeg/audio/mpeg_audio_decoder.h"
#include "mpeg/audio/tests/audio_test_support.h"
#include "mpeg/encoder/audio_encoder.h"
#include "mpeg/encoder/elementary_stream_buffer.h"
#include "mpeg/encoder/mpeg_bit_writer.h"
#include "mpeg/encoder/psychoacoustic_model.h"

namespace {

using Samples = std::vector<std::int16_t>;

// Stereo test signal: a tone and a sweep with a little noise.
Samples TestSignal(int rate, int channels, double seconds) {
  const int n = static_cast<int>(rate * seconds);
  Samples out(static_cast<std::size_t>(n * channels));
  unsigned seed = 12345;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    seed = seed * 1103515245u + 12345u;
    const double noise = (static_cast<double>((seed >> 16) & 0x7FFF) / 32768.0 - 0.5) * 0.01;
    const double left = 0.4 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * (200 + 3000 * t) * t) + noise;
    const double right = 0.3 * std::sin(2 * M_PI * 1000 * t) + 0.2 * std::sin(2 * M_PI * 5500 * t) + noise;
    out[static_cast<std::size_t>(i * channels)] = static_cast<std::int16_t>(std::lround(left * 32767));
    if (channels == 2) out[static_cast<std::size_t>(i * 2 + 1)] = static_cast<std::int16_t>(std::lround(right * 32767));
  }
  return out;
}

struct SEncodedAudio {
  std::vector<std::uint8_t> bytes;
  std::vector<int> frameSizes;
  std::vector<MpegAudioHeader> headers;
};

SEncodedAudio EncodeAll(const SAudioEncoderSettings& settings, const Samples& pcm) {
  CMpegAudioEncoder encoder;
  encoder.Setup(settings);
  CElementaryStreamBuffer ring(1 << 16);
  CMpegBitWriter writer(&ring);
  SEncodedAudio out;
  const int step = encoder.InputValues();
  for (std::size_t pos = 0; pos + static_cast<std::size_t>(step) <= pcm.size(); pos += static_cast<std::size_t>(step)) {
    const double before = writer.GetBitCount();
    const int bytes = encoder.EncodeFrame(pcm.data() + pos, writer);
    EXPECT_EQ(writer.GetBitCount() - before, bytes * 8.0);
    out.frameSizes.push_back(bytes);
    out.headers.push_back(encoder.LastHeader());
    writer.Flush();
    const std::uint8_t* data = nullptr;
    const auto n = ring.Read(ring.GetFillLevel(), &data);
    out.bytes.insert(out.bytes.end(), data, data + n);
  }
  return out;
}

// Signal-to-noise ratio (dB) of decoded against the source, channel 0,
// after finding the codec delay. Our decoder's output has the opposite sign
// of the standard filter's (negate).
double Snr(const Samples& source, int sourceChannels, const Samples& decoded, int decodedChannels,
           bool negate = false) {
  const std::size_t frames = std::min(source.size() / sourceChannels, decoded.size() / decodedChannels);
  double best = -100;
  for (int lag = 0; lag < 1600; ++lag) {
    double signal = 0, noise = 0;
    for (std::size_t i = 4000; i + static_cast<std::size_t>(lag) < frames; ++i) {
      const double s = source[i * static_cast<std::size_t>(sourceChannels)];
      double d = decoded[(i + static_cast<std::size_t>(lag)) * static_cast<std::size_t>(decodedChannels)];
      if (negate) d = -d;
      signal += s * s;
      noise += (s - d) * (s - d);
    }
    best = std::max(best, 10 * std::log10(signal / std::max(noise, 1.0)));
  }
  return best;
}

Samples DecodeOurs(const std::vector<std::uint8_t>& bytes) {
  CMpegAudioDecoder decoder;
  std::vector<std::uint8_t> pcm(bytes.size() * 64 + 65536);
  const int n = decoder.Decode(bytes.data(), static_cast<int>(bytes.size()), pcm.data(), static_cast<int>(pcm.size()));
  Samples out(static_cast<std::size_t>(n / 2));
  std::memcpy(out.data(), pcm.data(), out.size() * 2);
  return out;
}

std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() / name;
}

void WriteFile(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

TEST(AudioEncoderTest, FrameSizesFollowTheSlotAccounting) {
  struct SCase {
    int layer, rateIndex, bitRateIndex, mode, expectedSmall, expectedLarge;
  } cases[] = {
      {2, 0, 8, 0, 417, 418},  // 44.1 kHz, 128 kbit/s: mostly padded
      {2, 1, 8, 0, 384, 384},  // 48 kHz, 128 kbit/s: never padded
      {2, 2, 10, 3, 864, 864},  // 32 kHz, 192 kbit/s mono
      {1, 0, 6, 0, 4 * 52, 4 * 53},  // Layer I 44.1 kHz 192 kbit/s: 52.24 slots, few padded
  };
  for (const SCase& c : cases) {
    SAudioEncoderSettings s;
    s.layer = c.layer;
    s.sampleRateIndex = c.rateIndex;
    s.bitRateIndex = c.bitRateIndex;
    s.mode = c.mode;
    const int rate = c.rateIndex == 0 ? 44100 : c.rateIndex == 1 ? 48000 : 32000;
    const SEncodedAudio out = EncodeAll(s, TestSignal(rate, c.mode == 3 ? 1 : 2, 2.0));
    int small = 0, large = 0;
    for (std::size_t i = 0; i < out.frameSizes.size(); ++i) {
      const int size = out.frameSizes[i];
      ASSERT_TRUE(size == c.expectedSmall || size == c.expectedLarge) << size;
      (size == c.expectedSmall ? small : large)++;
      EXPECT_EQ(out.headers[i].frameLength, size);
    }
    if (c.expectedSmall != c.expectedLarge) {
      EXPECT_GT(small, 0);
      EXPECT_GT(large, 0);
      if (c.layer == 2) {
        EXPECT_GT(large, small);
      }
    }
    // Total matches the bit rate within a slot.
    const double seconds = out.frameSizes.size() * (c.layer == 1 ? 384.0 : 1152.0) / rate;
    const double expected = seconds * out.headers[0].bitRate * 125.0;
    EXPECT_NEAR(static_cast<double>(out.bytes.size()), expected, c.layer == 1 ? 4 : 1);
  }
}

TEST(AudioEncoderTest, RefusesSettingsOutsideTheirFields) {
  CMpegAudioEncoder encoder;
  SAudioEncoderSettings bad;
  bad.layer = 3;
  EXPECT_THROW(encoder.Setup(bad), std::invalid_argument);
  SAudioEncoderSettings noTable;  // Layer II stereo at 32 kbit/s has no table
  noTable.bitRateIndex = 1;
  EXPECT_THROW(encoder.Setup(noTable), std::invalid_argument);
  SAudioEncoderSettings rate;
  rate.sampleRateIndex = 3;
  EXPECT_THROW(encoder.Setup(rate), std::invalid_argument);
}

// Every layer, mode and model decodes with our decoder and ffmpeg and
// stays close to the source.
TEST(AudioEncoderTest, OutputDecodesCloseToTheSource) {
  struct SCase {
    int layer, mode, model, protection, bitRateIndex;
    double minimumSnr;
  } cases[] = {
      {2, 0, 1, 0, 10, 20}, {2, 0, 2, 0, 10, 20}, {2, 1, 1, 1, 8, 12}, {2, 3, 2, 1, 8, 20},
      {2, 2, 1, 0, 10, 15}, {1, 0, 1, 0, 10, 20}, {1, 0, 2, 1, 10, 20}, {1, 3, 1, 0, 6, 20},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " mode " << c.mode << " model " << c.model);
    SAudioEncoderSettings s;
    s.layer = c.layer;
    s.mode = c.mode;
    s.psychoModel = c.model;
    s.errorProtection = c.protection;
    s.bitRateIndex = c.bitRateIndex;
    s.sampleRateIndex = 1;
    const int channels = c.mode == 3 ? 1 : 2;
    const Samples source = TestSignal(48000, channels, 1.5);
    const SEncodedAudio out = EncodeAll(s, source);
    ASSERT_FALSE(out.bytes.empty());
    EXPECT_EQ(out.headers[0].crcPresent, c.protection);
    const Samples ours = DecodeOurs(out.bytes);
    const double ourSnr = Snr(source, channels, ours, 2, true);
    EXPECT_GT(ourSnr, c.minimumSnr);
    const auto file = TempFile("enc.mp" + std::to_string(c.layer));
    WriteFile(file, out.bytes.data(), out.bytes.size());
    const Samples theirs = audiotest::FfmpegDecode(file, c.layer == 1 ? "mp1" : "mp2", {"-err_detect", "crccheck"});
    ASSERT_FALSE(theirs.empty());
    const double theirSnr = Snr(source, channels, theirs, channels);
    EXPECT_GT(theirSnr, c.minimumSnr);
    std::printf("layer %d mode %d model %d crc %d: SNR ours %.1f dB, ffmpeg %.1f dB\n", c.layer, c.mode, c.model,
                c.protection, ourSnr, theirSnr);
  }
}

// Our Layer II output against twolame at the same rate on the same input.
TEST(AudioEncoderTest, SnrComparedWithTwolame) {
  const Samples source = TestSignal(44100, 2, 3.0);
  const auto raw = TempFile("twolame_in.raw");
  WriteFile(raw, source.data(), source.size() * 2);
  const auto theirFile = TempFile("twolame_out.mp2");
  ASSERT_TRUE(audiotest::RunTool("twolame", {"--quiet", "-r", "-s", "44100", "-N", "2", "-b", "192", "-m", "s",
                                             raw.string(), theirFile.string()}));
  for (int model : {1, 2}) {
    SAudioEncoderSettings s;
    s.bitRateIndex = 10;
    s.psychoModel = model;
    const SEncodedAudio out = EncodeAll(s, source);
    const Samples ours = DecodeOurs(out.bytes);
    const Samples theirs = DecodeOurs(audiotest::ReadBytes(theirFile));
    const double ourSnr = Snr(source, 2, ours, 2, true), theirSnr = Snr(source, 2, theirs, 2, true);
    std::printf("Layer II 192 kbit/s model %d: SNR ours %.1f dB, twolame %.1f dB\n", model, ourSnr, theirSnr);
    // Model 1 spends its bits much as twolame does; model 2 follows the
    // masking threshold more closely, which costs plain SNR.
    EXPECT_GT(ourSnr, model == 1 ? theirSnr - 3.0 : 12.0);
  }
}

TEST(AudioEncoderTest, JointStereoFallsBackToStereoWhenBitsSuffice) {
  SAudioEncoderSettings s;
  s.mode = 1;
  s.bitRateIndex = 14;  // 384 kbit/s
  const SEncodedAudio rich = EncodeAll(s, TestSignal(44100, 2, 0.5));
  for (const MpegAudioHeader& h : rich.headers) EXPECT_EQ(h.mode, 0);
  s.bitRateIndex = 4;  // 64 kbit/s: too few bits for plain stereo
  const SEncodedAudio poor = EncodeAll(s, TestSignal(44100, 2, 0.5));
  int joint = 0;
  for (const MpegAudioHeader& h : poor.headers) joint += h.mode == 1;
  EXPECT_GT(joint, 0);
}

// Reads the fields of a frame most significant bit first.
class CFrameBits {
 public:
  CFrameBits(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  int Get(int bits) {
    int value = 0;
    for (int i = 0; i < bits; ++i, ++m_position) {
      const std::size_t byte = m_position / 8;
      const int bit = byte < m_size ? (m_data[byte] >> (7 - m_position % 8)) & 1 : 0;
      value = value << 1 | bit;
    }
    return value;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_position = 0;
};

// The scale factor indices a Layer I or II frame carries, read from its
// allocation, selection and scale factor fields (plain stereo or one
// channel, so every subband has its own allocation per channel).
std::vector<int> FrameScaleFactors(const std::uint8_t* frame, std::size_t size, const MpegAudioHeader& h) {
  CFrameBits bits(frame, size);
  bits.Get(32);
  if (h.crcPresent) bits.Get(16);
  const int channels = h.channels;
  int allocation[2][32] = {};
  std::vector<int> factors;
  if (h.layer == 1) {
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < channels; ++ch) allocation[ch][sb] = bits.Get(4);
    }
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < channels; ++ch) {
        if (allocation[ch][sb] != 0) factors.push_back(bits.Get(6));
      }
    }
    return factors;
  }
  const AllocTable* table = ChooseTable(h);
  if (table == nullptr) return factors;
  for (int sb = 0; sb < table->limit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) allocation[ch][sb] = bits.Get(GroupOf(*table, sb).bits);
  }
  int selection[2][32] = {};
  for (int sb = 0; sb < table->limit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (allocation[ch][sb] != 0) selection[ch][sb] = bits.Get(2);
    }
  }
  for (int sb = 0; sb < table->limit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (allocation[ch][sb] == 0) continue;
      const int count = selection[ch][sb] == 0 ? 3 : selection[ch][sb] == 2 ? 1 : 2;
      for (int k = 0; k < count; ++k) factors.push_back(bits.Get(6));
    }
  }
  return factors;
}

// Digital silence: every scale factor is index 62, the smallest factor
// (the largest index whose factor still covers a peak of 0), while the
// allocation still spends bits on subbands; it decodes to silence.
TEST(AudioEncoderTest, SilenceEncodesWithLowestScaleFactors) {
  struct SCase {
    int layer, mode, protection;
  } cases[] = {{2, 0, 0}, {2, 3, 1}, {1, 0, 0}, {1, 3, 1}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " mode " << c.mode);
    SAudioEncoderSettings s;
    s.layer = c.layer;
    s.mode = c.mode;
    s.errorProtection = c.protection;
    s.bitRateIndex = c.layer == 1 ? 6 : 8;
    const int channels = c.mode == 3 ? 1 : 2;
    const Samples silence(static_cast<std::size_t>(1152 * channels * 4), 0);
    const SEncodedAudio out = EncodeAll(s, silence);
    ASSERT_FALSE(out.frameSizes.empty());
    std::size_t offset = 0;
    for (std::size_t f = 0; f < out.frameSizes.size(); ++f) {
      const auto size = static_cast<std::size_t>(out.frameSizes[f]);
      ASSERT_LE(offset + size, out.bytes.size());
      const std::vector<int> factors = FrameScaleFactors(out.bytes.data() + offset, size, out.headers[f]);
      EXPECT_FALSE(factors.empty()) << "frame " << f << " allocates no subband";
      for (std::size_t k = 0; k < factors.size(); ++k) EXPECT_EQ(factors[k], 62) << "frame " << f << " factor " << k;
      offset += size;
    }
    const Samples decoded = DecodeOurs(out.bytes);
    ASSERT_FALSE(decoded.empty());
    for (std::int16_t v : decoded) EXPECT_LE(std::abs(v), 1);
  }
}

TEST(PsychoModelTest, Model2TablesAndRateIndex) {
  CPsychoModel2 unusual(2, 22050);
  EXPECT_EQ(unusual.SampleRateIndex(), 0);
  CPsychoModel2 m32(2, 32000);
  EXPECT_DOUBLE_EQ(m32.AbsoluteThreshold(10), 1.0858e5);
  EXPECT_DOUBLE_EQ(m32.AbsoluteThreshold(512), 6.0777e13);
  CPsychoModel2 m48(2, 48000);
  EXPECT_EQ(m48.SampleRateIndex(), 2);
}

// Model 1 gathers its noise maskers in the critical bands of the
// standard's tables: their length and last line depend on the layer and
// the sampling frequency.
TEST(PsychoModelTest, Model1CriticalBandsFollowTheStandardTables) {
  struct SCase {
    int layer, sampleRate, count, last;
  } cases[] = {
      {1, 44100, 25, 232}, {1, 48000, 26, 216}, {1, 32000, 24, 240},
      {2, 44100, 27, 464}, {2, 48000, 27, 432}, {2, 32000, 25, 480},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " at " << c.sampleRate << " Hz");
    const CPsychoModel1 model(c.layer, c.sampleRate, 64);
    const std::vector<int>& bands = model.BandBoundaries();
    ASSERT_EQ(static_cast<int>(bands.size()), c.count);
    EXPECT_EQ(bands.front(), 1);
    EXPECT_EQ(bands.back(), c.last);
    EXPECT_TRUE(std::is_sorted(bands.begin(), bands.end()));
    EXPECT_EQ(std::adjacent_find(bands.begin(), bands.end()), bands.end());
  }
}

TEST(PsychoModelTest, Model1ThresholdLoweredAtHighRates) {
  CPsychoModel1 low(2, 44100, 80), high(2, 44100, 96);
  ASSERT_EQ(low.Frequencies().size(), 132u);
  EXPECT_NEAR(low.Frequencies()[5].absolute - high.Frequencies()[5].absolute, 12.0, 1e-9);
  EXPECT_EQ(CPsychoModel1(2, 48000, 64).Frequencies().size(), 128u);
  EXPECT_EQ(CPsychoModel1(1, 44100, 64).Frequencies().size(), 108u);
}

}  // namespace

// The Layer II frames of the test signal, stereo at 48 kHz and joint stereo
// at 44.1 kHz (224 kbit/s, model 1), and of model 2 at 32 kHz, byte for
// byte: the digests are those of the filter bank summed one product at a
// time along each window and matrix row, so a faster form of it that gave
// other sums (another order of additions) is seen here.
TEST(AudioEncoderTest, LayerTwoFramesKeepTheirBytes) {
  struct SCase {
    int sampleRateIndex, mode, psychoModel, rate;
    std::uint64_t digest;
  };
  const SCase cases[] = {
      {1, 0, 1, 48000, 0xaabacfeaa32a80ecull},
      {0, 1, 1, 44100, 0x8fa133292c3ef854ull},
      {2, 0, 2, 32000, 0xda5f4c6686783e72ull},
  };
  for (const SCase& c : cases) {
    SAudioEncoderSettings settings;
    settings.layer = 2;
    settings.bitRateIndex = 11;
    settings.sampleRateIndex = c.sampleRateIndex;
    settings.mode = c.mode;
    settings.psychoModel = c.psychoModel;
    const SEncodedAudio encoded = EncodeAll(settings, TestSignal(c.rate, 2, 3.0));
    std::uint64_t digest = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : encoded.bytes) digest = (digest ^ byte) * 0x100000001b3ull;
    EXPECT_EQ(digest, c.digest) << c.rate;
  }
}
