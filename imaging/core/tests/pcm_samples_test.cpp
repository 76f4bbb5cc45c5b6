/*
 * Checks PCM conversion to 16-bit stereo, a mixer for up to four inputs and a rate converter that
 * repeats or drops whole frames. The mixer is reset, given its inputs and then asked to mix; the
 * resampler must be set up before it converts. All three report the bytes written through a
 * pointer and take the room in the target as a limit. Targets are often prefilled with 0xEE so
 * that writing past the reported end shows up.
 */
#include "imaging/core/pcm_samples.h"

#include "imaging/core/cpu_info.h"
#include "testing/lcg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the samples in the byte order of the machine; memcpy avoids any assumption about
// alignment.
std::vector<std::uint8_t> Bytes16(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

// The count is in bytes, not samples; an odd last byte is dropped.
std::vector<std::int16_t> Samples16(const std::uint8_t* bytes, int count) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count / 2));
  std::memcpy(samples.data(), bytes, samples.size() * 2);
  return samples;
}

struct ConvertRow {
  const char* name;
  std::vector<std::uint8_t> source;
  int channels;
  int bits;
  std::vector<std::int16_t> expected;
};

TEST(PcmSamplesTest, ConvertToSixteenBitStereo) {
  // 8-bit samples are unsigned with silence at 128, so each becomes (s - 128) * 256: 0 gives
  // -32768, 129 gives 256 and 255 gives 32512. Mono samples are written twice, once for each side.
  const std::vector<ConvertRow> rows = {
      {"8-bit mono", {0, 128, 255}, 1, 8, {-32768, -32768, 0, 0, 32512, 32512}},
      {"16-bit mono", Bytes16({-5, 1000}), 1, 16, {-5, -5, 1000, 1000}},
      {"8-bit stereo", {0, 255, 129, 127}, 2, 8, {-32768, 32512, 256, -256}},
      {"16-bit stereo copied", Bytes16({1, -2, 3, -4}), 2, 16, {1, -2, 3, -4}},
  };
  for (const ConvertRow& row : rows) {
    std::vector<std::uint8_t> target(64, 0xEE);
    // Starts at a value no conversion reports, so a call that leaves it untouched fails the next
    // check.
    int out = -1;
    const int n = ConvertPcmSamples(row.source.data(), target.data(), static_cast<int>(row.source.size()), row.channels,
                                    row.bits, &out, 64);
    EXPECT_EQ(n, out) << row.name;
    EXPECT_EQ(Samples16(target.data(), out), row.expected) << row.name;
    EXPECT_EQ(target[static_cast<std::size_t>(out)], 0xEE) << row.name << ": nothing beyond";
  }
}

TEST(PcmSamplesTest, ConvertKeepsWithinTheTarget) {
  const std::uint8_t source[5] = {1, 2, 3, 4, 5};
  std::uint8_t target[12];
  std::memset(target, 0xEE, sizeof target);
  int out = 0;
  // Five mono samples would need 5 * 4 = 20 bytes. A room of 10 holds two whole frames of 4 bytes,
  // and the 2 bytes left over stay unused.
  EXPECT_EQ(ConvertPcmSamples(source, target, 5, 1, 8, &out, 10), 8) << "two whole stereo samples fit";
  EXPECT_EQ(target[8], 0xEE);
  EXPECT_EQ(ConvertPcmSamples(nullptr, target, 5, 1, 8, &out, 10), 0);
}

// Volumes are percentages and pair with the inputs by position.
struct MixRow {
  const char* name;
  std::vector<std::vector<std::int16_t>> inputs;
  std::vector<int> volumes;
  std::vector<std::int16_t> expected;
};

TEST(PcmSamplesTest, MixerRows) {
  // Scaling rounds toward zero: -7 at 50 gives -3, where a shift would give -4. Sums are clamped
  // to -32767 at the low end, while a single input at 100 keeps its -32768. Clamping follows each
  // input, so 32767 + 32767 - 32767 ends at 0; clamping only the final sum would give 32767. The
  // order of inputs therefore matters.
  const std::vector<MixRow> rows = {
      {"one input at 100 is copied", {{32767, -32768, 7, 1}}, {100}, {32767, -32768, 7, 1}},
      {"one input at 50 is halved", {{32767, -32768, 7, -7}}, {50}, {16383, -16384, 3, -3}},
      {"two at full scale clamp", {{32767, -32767}, {32767, -32767}}, {100, 100}, {32767, -32767}},
      {"a shorter input ends early", {{100, 100, 100, 100}, {50, 50}}, {100, 100}, {150, 150, 100, 100}},
      {"four inputs with volumes", {{1000, 1000}, {1000, 1000}, {1000, 1000}, {1000, -1000}}, {100, 50, 10, 0},
       {1600, 1600}},
      {"the clamp holds at every step", {{32767, 0}, {32767, 0}, {-32767, 0}}, {100, 100, 100}, {0, 0}},
  };
  for (const MixRow& row : rows) {
    CPcmMixer mixer;
    mixer.Reset();
    std::vector<std::vector<std::uint8_t>> data;
    // All inputs are converted before the first AddInput and live until after Mix, since the mixer
    // is handed bare pointers.
    for (const auto& input : row.inputs) data.push_back(Bytes16(input));
    for (std::size_t i = 0; i < data.size(); ++i)
      ASSERT_TRUE(mixer.AddInput(data[i].data(), static_cast<int>(data[i].size()), row.volumes[i], 16, 2)) << row.name;
    std::vector<std::uint8_t> out(64, 0xEE);
    int bytes = 0;
    ASSERT_TRUE(mixer.Mix(out.data(), &bytes, 64)) << row.name;
    EXPECT_EQ(Samples16(out.data(), bytes), row.expected) << row.name;
  }
}

// Runs the same mix at levels 0 and 1 and demands identical bytes, rounding and clamping included.
TEST(PcmSamplesTest, MixerLevelsAgree) {
  // A fixed seed keeps the data the same on each run.
  corvala::testing::Lcg random(56);
  std::vector<std::vector<std::uint8_t>> data(4);
  // 3998 and 1234 are not multiples of 4, so these inputs end in the middle of a stereo frame, and
  // every input but the longest two ends early.
  const int lengths[4] = {4000, 3998, 1234, 4000};
  for (int i = 0; i < 4; ++i) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(lengths[i] / 2));
    for (auto& sample : samples) sample = static_cast<std::int16_t>(random.Next() & 0xFFFF);
    data[static_cast<std::size_t>(i)] = Bytes16(samples);
  }
  // Covers the full volume, a scaled one that needs rounding, and silence.
  const int volumes[4] = {100, 37, 100, 0};
  std::vector<std::vector<std::uint8_t>> results;
  for (int level = 0; level < 2; ++level) {
    CScopedCpuLevel forced(level);
    CPcmMixer mixer;
    mixer.Reset();
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(mixer.AddInput(data[static_cast<std::size_t>(i)].data(), lengths[i], volumes[i], 16, 2));
    std::vector<std::uint8_t> out(4000);
    int bytes = 0;
    ASSERT_TRUE(mixer.Mix(out.data(), &bytes, 4000));
    // The output is as long as the longest input.
    EXPECT_EQ(bytes, 4000);
    results.push_back(out);
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST(PcmSamplesTest, MixerRefusals) {
  CPcmMixer mixer;
  mixer.Reset();
  const std::uint8_t data[8] = {};
  int bytes = 0;
  std::uint8_t out[8];
  EXPECT_FALSE(mixer.Mix(out, &bytes, 8)) << "no input";
  // The last two arguments are bits and channels; inputs other than 16-bit stereo are refused.
  EXPECT_FALSE(mixer.AddInput(data, 8, 100, 8, 2));
  EXPECT_FALSE(mixer.AddInput(data, 8, 100, 16, 1));
  EXPECT_FALSE(mixer.AddInput(nullptr, 8, 100, 16, 2));
  EXPECT_FALSE(mixer.AddInput(data, 0, 100, 16, 2));
  // All four succeed, which also shows that the refused calls above took up no place.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(mixer.AddInput(data, 8, 100, 16, 2));
  EXPECT_FALSE(mixer.AddInput(data, 8, 100, 16, 2)) << "a fifth input";
  EXPECT_FALSE(mixer.Mix(nullptr, &bytes, 8));
  // The failed Mix just before must leave the inputs in place for this one.
  EXPECT_TRUE(mixer.Mix(out, &bytes, 4));
  EXPECT_EQ(bytes, 4) << "the mix stops at the room given";
}

// The step is the output rate per input rate in thousandths, rounded down: 48000 * 1000 / 44100
// gives 1088.
struct ResampleRow {
  int from;
  int to;
  int frames;
  int step;
  int written;
};

TEST(PcmSamplesTest, ResamplerRows) {
  const ResampleRow rows[] = {
      {22050, 44100, 10, 2000, 20}, {44100, 48000, 441, 1088, 480}, {44100, 44100, 10, 1000, 10},
      {44100, 22050, 10, 500, 5},   {48000, 44100, 480, 918, 441},
  };
  for (const ResampleRow& row : rows) {
    CPcmResampler resampler;
    ASSERT_TRUE(resampler.Setup(row.from, 2, 16, row.to, 2, 16));
    EXPECT_EQ(resampler.GetStep(), row.step);
    std::vector<std::uint32_t> source(static_cast<std::size_t>(row.frames));
    // Each 32-bit value stands for one 16-bit stereo frame and holds its number from 1 up, so the
    // output shows which source frame was taken.
    for (int i = 0; i < row.frames; ++i) source[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i + 1);
    const int bytes = row.frames * 4;
    // MaxOutputBytes must cover the real output, as the target is sized from it alone.
    std::vector<std::uint32_t> target(static_cast<std::size_t>(resampler.MaxOutputBytes(bytes) / 4));
    int out = 0;
    ASSERT_TRUE(resampler.Resample(reinterpret_cast<const std::uint8_t*>(source.data()),
                                   reinterpret_cast<std::uint8_t*>(target.data()), bytes, &out,
                                   static_cast<int>(target.size() * 4)));
    EXPECT_EQ(out, row.written * 4) << row.from << " -> " << row.to;
    EXPECT_EQ(target[static_cast<std::size_t>(out / 4 - 1)], static_cast<std::uint32_t>(row.frames))
        << "the last frame is written once more";
    // At double rate, 10 frames become 1 + 9 * 2 = 19, and writing the last one again makes 20.
    if (row.to == 2 * row.from) {
      EXPECT_EQ(target[0], 1u);
      EXPECT_EQ(target[1], 2u) << "the first frame once";
      EXPECT_EQ(target[2], 2u) << "the later ones twice";
    }
  }
}

TEST(PcmSamplesTest, ResamplerRefusalsAndRoom) {
  CPcmResampler resampler;
  EXPECT_FALSE(resampler.Setup(0, 2, 16, 44100, 2, 16)) << "a rate of 0";
  EXPECT_FALSE(resampler.Setup(44100, 2, 16, 0, 2, 16));
  EXPECT_FALSE(resampler.Setup(44100, 2, 24, 48000, 2, 16));
  const std::uint8_t source[40] = {};
  std::uint8_t target[16];
  // Starts at a nonzero value to prove that a refused call sets it to 0.
  int out = 7;
  EXPECT_FALSE(resampler.Resample(source, target, 40, &out, 16)) << "not set up";
  EXPECT_EQ(out, 0);
  ASSERT_TRUE(resampler.Setup(22050, 2, 8, 44100, 2, 8));
  std::memset(target, 0xEE, sizeof target);
  // An 8-bit stereo frame takes 2 bytes, so 40 bytes are 20 frames and would become 40. The room
  // of 12 bytes takes the first 6, and the call still succeeds.
  EXPECT_TRUE(resampler.Resample(source, target, 40, &out, 12));
  EXPECT_EQ(out, 12) << "frames beyond the room are dropped";
  EXPECT_EQ(target[12], 0xEE);
}

}  // namespace
