// A DVD movie coded at a variable rate, as the movie render makes it:
// a pan, still GOPs and the pan again, coded on GOP lanes and multiplexed at the
// peak rate without padding. Read back from its packs (SCR, mux_rate) and
// the pictures' decoding times and sizes, the decoder's video buffer
// never runs dry before a picture is due and never holds more than its
// size; the packs' mux_rate covers the bytes they carry and the peak rate
// of the sequence header; the still GOPs are shorter than the pan's; and
// the stream is the same on one lane as on eight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/gop_lanes.h"
#include "mpeg/encoder/memory_mux_output.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/encoder/tests/synthetic_video.h"
#include "mpeg/mux/program_multiplexer.h"

namespace variable_rate_stream_test {

constexpr int kWidth = 720, kHeight = 576;
constexpr int kSlotValues = 3840;  // 1/25 s of 48 kHz stereo
constexpr int kStillGops = 3, kPanGops = 5, kPanBefore = 2;
constexpr double kAverageRate = 3300000, kPeakRate = 9300000;
constexpr double kClock = 27000000.0;

using CCollect = CMemoryMuxOutput;

// Two GOPs of a pan, three of a still photo (the pan's first frame), and
// three more of the pan.
std::vector<std::uint8_t> Frames(int gopSize) {
  const std::vector<std::uint8_t> pan =
      enctest::MakeSyntheticVideo(enctest::ESyntheticContent::kPan, kWidth, kHeight, kPanGops * gopSize);
  const auto frameBytes = static_cast<std::ptrdiff_t>(kWidth) * kHeight * 3 / 2;
  const std::ptrdiff_t before = kPanBefore * gopSize * frameBytes;
  std::vector<std::uint8_t> raw(pan.begin(), pan.begin() + before);
  for (int i = 0; i < kStillGops * gopSize; ++i) raw.insert(raw.end(), pan.begin(), pan.begin() + frameBytes);
  raw.insert(raw.end(), pan.begin() + before, pan.end());
  return raw;
}

// The frames coded on `laneCount` lanes at the average rate under the
// peak and multiplexed as the movie render's muxer does it for DVD.
std::vector<std::uint8_t> RenderVariableRate(int laneCount) {
  SVideoEncoderSettings video;
  video.bitRate = kAverageRate;
  video.maxBitRate = kPeakRate;
  video.threads = 1;
  const std::vector<std::uint8_t> raw = Frames(video.gopSize);
  const std::size_t frameBytes = static_cast<std::size_t>(kWidth) * kHeight * 3 / 2;
  const int frames = static_cast<int>(raw.size() / frameBytes);

  CCollect output;
  CEncoderAudioQueue queue(16, kSlotValues);
  EXPECT_GT(queue.Allocate(), 0);
  auto core = std::make_unique<CMpegEncoderCore>(&queue, nullptr, &output);
  SVideoEncoderSettings headers = video;
  headers.bitRate = kPeakRate;
  core->SetupVideo(headers);
  SAudioEncoderSettings sound;
  sound.layer = 2;
  sound.sampleRateIndex = 1;
  sound.bitRateIndex = 11;  // 224 kbit/s
  core->SetupAudio(sound);
  SMuxSettings mux = SMuxSettings::Dvd(kPeakRate, sound.bitRateIndex);
  mux.variableRate = 1;
  mux.videoDelayMs = mux.audioDelayMs = 500;
  core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, mux));
  {
    CGopLaneEncoder lanes(video, laneCount, true);
    CMpegEncoder encoder(std::move(core));
    std::vector<std::int16_t> silence(kSlotValues, 0);
    std::vector<std::uint8_t> picture;
    int emitted = 0;
    const auto take = [&](bool wait) {
      while (lanes.HasPicture(wait) && lanes.TakePicture(&picture)) {
        EXPECT_EQ(encoder.AddCodedPicture(picture.data(), static_cast<int>(picture.size())), CMpegEncoder::kGoingOn);
        EXPECT_EQ(encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(silence.data()), kSlotValues * 2, false),
                  CMpegEncoder::kGoingOn);
        ++emitted;
      }
    };
    const std::size_t luma = static_cast<std::size_t>(kWidth) * kHeight;
    for (int i = 0; i < frames; ++i) {
      const std::uint8_t* y = raw.data() + static_cast<std::size_t>(i) * frameBytes;
      lanes.Submit(y, y + luma, y + luma * 5 / 4, kWidth, kWidth / 2);
      take(false);
    }
    lanes.End();
    take(true);
    EXPECT_EQ(emitted, frames);
    EXPECT_EQ(lanes.Failure(), "");
    encoder.Finish(false);
  }
  return output.data;
}

std::int64_t Scr(const std::uint8_t* p) {
  const std::int64_t base = static_cast<std::int64_t>(p[4] >> 3 & 7) << 30 | static_cast<std::int64_t>(p[4] & 3) << 28 |
                            static_cast<std::int64_t>(p[5]) << 20 | static_cast<std::int64_t>(p[6] >> 3) << 15 |
                            static_cast<std::int64_t>(p[6] & 3) << 13 | static_cast<std::int64_t>(p[7]) << 5 | p[8] >> 3;
  const int extension = (p[8] & 3) << 7 | p[9] >> 1;
  return base * 300 + extension;
}

std::int64_t Stamp(const std::uint8_t* p) {
  return static_cast<std::int64_t>(p[0] >> 1 & 7) << 30 | static_cast<std::int64_t>(p[1]) << 22 |
         static_cast<std::int64_t>(p[2] >> 1) << 15 | static_cast<std::int64_t>(p[3]) << 7 | p[4] >> 1;
}

struct SVideoPacket {
  std::int64_t arrives = 0;  // 27 MHz: its pack's SCR
  std::int64_t arrived = 0;  // 27 MHz: the pack's last byte in at mux_rate
  std::size_t end = 0;       // offset in the elementary stream after its payload
  std::size_t begin = 0;
  bool stamped = false;
  std::int64_t dts = 0;  // 90 kHz, the decoding time of the first picture starting in it
};

struct SPackStream {
  std::vector<std::int64_t> scr;
  std::vector<int> muxRates;
  int paddingSectors = 0;  // sectors that carry nothing but padding
  std::vector<SVideoPacket> video;
  std::vector<std::uint8_t> elementary;
};

SPackStream ReadPacks(const std::vector<std::uint8_t>& d) {
  SPackStream out;
  for (std::size_t at = 0; at + 2048 <= d.size(); at += 2048) {
    const std::uint8_t* s = d.data() + at;
    EXPECT_TRUE(s[0] == 0 && s[1] == 0 && s[2] == 1 && s[3] == 0xBA) << "sector " << at / 2048;
    const std::int64_t scr = Scr(s);
    const int muxRate = s[10] << 14 | s[11] << 6 | s[12] >> 2;
    out.scr.push_back(scr);
    out.muxRates.push_back(muxRate);
    std::size_t p = 14 + (s[13] & 7);
    bool carries = false;
    while (p + 6 <= 2048 && s[p] == 0 && s[p + 1] == 0 && s[p + 2] == 1) {
      const int id = s[p + 3];
      if (id == 0xB9) break;
      const std::size_t length = static_cast<std::size_t>(s[p + 4]) << 8 | s[p + 5];
      const std::size_t end = std::min<std::size_t>(2048, p + 6 + length);
      carries = carries || id != 0xBE;
      if (id == 0xE0) {
        SVideoPacket packet;
        packet.arrives = scr;
        packet.arrived = scr + static_cast<std::int64_t>(2048.0 * kClock / (muxRate * 50.0) + 0.5);
        packet.begin = out.elementary.size();
        const int flags = s[p + 7] >> 6;
        if (flags == 3) packet.dts = Stamp(s + p + 14);
        if (flags == 2) packet.dts = Stamp(s + p + 9);
        packet.stamped = flags >= 2;
        out.elementary.insert(out.elementary.end(), s + p + 9 + s[p + 8], s + end);
        packet.end = out.elementary.size();
        out.video.push_back(packet);
      }
      p = end;
    }
    if (!carries) ++out.paddingSectors;
  }
  return out;
}

TEST(VariableRateStreamTest, TheDecoderBufferNeitherRunsDryNorOverflowsAndTheMuxRateCoversThePacks) {
  const std::vector<std::uint8_t> stream = RenderVariableRate(CGopLaneEncoder::kLanes);
  ASSERT_EQ(stream.size() % 2048, 0u);
  const SPackStream packs = ReadPacks(stream);
  ASSERT_FALSE(packs.video.empty());
  const std::vector<std::uint8_t>& es = packs.elementary;

  // The sequence header: the peak rate and the buffer the packs are sized for.
  std::size_t sequence = 0;
  while (sequence + 12 < es.size() && !(es[sequence] == 0 && es[sequence + 1] == 0 && es[sequence + 2] == 1 && es[sequence + 3] == 0xB3)) {
    ++sequence;
  }
  ASSERT_LT(sequence + 12, es.size());
  const int bitRateField = es[sequence + 8] << 10 | es[sequence + 9] << 2 | es[sequence + 10] >> 6;
  const int vbvField = (es[sequence + 10] & 0x1F) << 5 | es[sequence + 11] >> 3;
  EXPECT_EQ(bitRateField * 400.0, kPeakRate);
  EXPECT_EQ(vbvField, 112);
  const double buffer = vbvField * 16384.0 / 8;  // bytes

  // One mux_rate in every pack: at most a DVD's, at least the peak video
  // rate and the sound; each pack's bytes delivered at it before the next
  // pack's SCR.
  const int muxRate = packs.muxRates.front();
  for (int rate : packs.muxRates) EXPECT_EQ(rate, muxRate);
  EXPECT_LE(muxRate, 25200);
  EXPECT_GE(muxRate * 400.0, kPeakRate + 224000);
  const double packTicks = 2048.0 * kClock / (muxRate * 50.0);
  for (std::size_t i = 1; i < packs.scr.size(); ++i) {
    EXPECT_GE(static_cast<double>(packs.scr[i] - packs.scr[i - 1]), packTicks - 1) << "pack " << i;
  }
  // No padding to keep a constant rate: the stream's last sector alone.
  EXPECT_LE(packs.paddingSectors, 1);

  // The pictures: where each ends in the elementary stream, its decoding time.
  std::vector<std::size_t> starts, ends;
  for (std::size_t i = 0; i + 3 < es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    const int code = es[i + 3];
    if (code == 0x00 || code == 0xB3 || code == 0xB8 || code == 0xB7) {
      if (starts.size() > ends.size()) ends.push_back(i);
      if (code == 0x00) {
        starts.push_back(i);
        // A variable-rate picture carries no vbv_delay.
        const int vbvDelay = (es[i + 5] & 7) << 13 | es[i + 6] << 5 | es[i + 7] >> 3;
        EXPECT_EQ(vbvDelay, 0xFFFF) << "picture " << starts.size() - 1;
      }
    }
  }
  if (starts.size() > ends.size()) ends.push_back(es.size());
  const int gopSize = SVideoEncoderSettings{}.gopSize;
  ASSERT_EQ(static_cast<int>(starts.size()), (kStillGops + kPanGops) * gopSize);
  // A stamped packet stamps the first picture starting in it; pictures are
  // decoded a frame period (3600 at 90 kHz) apart in coding order.
  std::int64_t firstDts = -1;
  int stampsChecked = 0;
  for (const SVideoPacket& packet : packs.video) {
    if (!packet.stamped) continue;
    const auto first = std::lower_bound(starts.begin(), starts.end(), packet.begin);
    ASSERT_TRUE(first != starts.end() && *first < packet.end);
    const auto index = static_cast<std::int64_t>(first - starts.begin());
    if (firstDts < 0) firstDts = packet.dts - 3600 * index;
    // B pictures carry a PTS alone, a frame after their decoding time's
    // place in coding order would give; I and P pictures their DTS.
    const int type = es[*first + 5] >> 3 & 7;
    if (type != 3) {
      EXPECT_NEAR(static_cast<double>(packet.dts), static_cast<double>(firstDts + 3600 * index), 1) << "picture " << index;
      ++stampsChecked;
    }
  }
  EXPECT_GT(stampsChecked, kStillGops + kPanGops);
  const auto dtsOf = [&](std::size_t k) { return (firstDts + 3600 * static_cast<std::int64_t>(k)) * 300; };

  // Every byte of a picture is in by its decoding time (the byte's pack in
  // whole at the mux rate), and the buffer never holds more than its size
  // (a packet counted from its pack's SCR, a picture leaving at its DTS).
  std::size_t packet = 0;
  for (std::size_t k = 0; k < ends.size(); ++k) {
    while (packet < packs.video.size() && packs.video[packet].end < ends[k]) ++packet;
    ASSERT_LT(packet, packs.video.size());
    EXPECT_LE(packs.video[packet].arrived, dtsOf(k)) << "picture " << k << " is late";
  }
  std::size_t removed = 0;
  double highest = 0;
  for (const SVideoPacket& p : packs.video) {
    while (removed < ends.size() && dtsOf(removed) <= p.arrives) ++removed;
    const double removedBytes = removed == 0 ? 0.0 : static_cast<double>(ends[removed - 1]);
    const double held = static_cast<double>(p.end) - removedBytes;
    highest = std::max(highest, held);
    EXPECT_LE(held, buffer) << "at SCR " << p.arrives;
  }
  EXPECT_GT(highest, buffer / 2);  // the buffer was filled ahead: the test would see an overflow

  // The bits went where the pictures need them: the still GOPs take less
  // than their share of the average rate, the pan's GOP after them more,
  // and the whole stays about the average (the GOPs planned while earlier
  // ones still code may overshoot a little).
  const double share = kAverageRate * gopSize / 25.0 / 8;
  std::vector<double> gopBytes(kStillGops + kPanGops, 0.0);
  for (std::size_t k = 0; k < ends.size(); ++k) gopBytes[k / static_cast<std::size_t>(gopSize)] += static_cast<double>(ends[k] - starts[k]);
  double still = 0;
  for (int g = kPanBefore; g < kPanBefore + kStillGops; ++g) still += gopBytes[static_cast<std::size_t>(g)];
  EXPECT_LT(still, share * kStillGops * 0.8);
  EXPECT_GT(gopBytes[kPanBefore + kStillGops], share * 1.2);
  double all = 0;
  for (double b : gopBytes) all += b;
  EXPECT_LE(all, share * (kStillGops + kPanGops) * 1.06);

  EXPECT_TRUE(RenderVariableRate(1) == stream);
}

}  // namespace variable_rate_stream_test
