// The demultiplexer's audio path: audio PES headers of both kinds, the PCM
// ring, the read-ahead and what it restores, the A/V alternation test and
// the format probe, on hand-made packets and on program streams made by
// ffmpeg.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "imaging/core/my_error.h"
#include "mpeg/audio/audio_decoder.h"
#include "mpeg/demux/mpeg_demuxer.h"
#include "mpeg/demux/tests/mpeg_test_streams.h"
#include "testing/test_support.h"

using namespace mpegtest;

namespace {

namespace fs = std::filesystem;

Opened OpenAtStart(const Bytes& bytes) {
  Opened o;
  o.stream = std::make_unique<CSparseTestStream>(bytes);
  o.demuxer = std::make_unique<CMpegDemuxer>(o.stream.get());
  o.demuxer->SeekStream(0);
  return o;
}

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// An MPEG-2 pack header (14 bytes, no stuffing).
Bytes Pack() { return {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8}; }

// A private stream 1 packet: MPEG-2 header without PTS, sub-stream, the
// sub-stream's header bytes and the payload.
Bytes PrivatePes(std::uint8_t substream, const Bytes& payload) {
  Bytes out = {0x00, 0x00, 0x01, 0xBD, 0, 0, 0x81, 0x00, 0x00, substream};
  const Bytes header = substream == 0xA0 ? Bytes{1, 0, 4, 0x00, 0x01, 0x80} : Bytes{1, 0, 1};
  Append(out, header);
  Append(out, payload);
  const std::size_t length = out.size() - 6;
  out[4] = static_cast<std::uint8_t>(length >> 8);
  out[5] = static_cast<std::uint8_t>(length);
  return out;
}

// An MPEG audio packet (MPEG-2 header, optional PTS) of stream code.
Bytes MpegAudioPes(std::uint8_t code, const Bytes& payload) {
  Bytes out = {0x00, 0x00, 0x01, code, 0, 0, 0x81, 0x00, 0x00};
  Append(out, payload);
  const std::size_t length = out.size() - 6;
  out[4] = static_cast<std::uint8_t>(length >> 8);
  out[5] = static_cast<std::uint8_t>(length);
  return out;
}

Bytes Tail() {
  Bytes out;
  for (int i = 0; i < 64; ++i) Append(out, {0x00, 0x00, 0x01, 0xB9});
  return out;
}

TEST(DemuxerAudioTest, LpcmIsByteSwappedIntoTheRing) {
  Bytes file = Pack();
  Append(file, PrivatePes(0xA0, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}));
  Append(file, Tail());
  Opened o = OpenAtStart(file);
  CMpegDemuxer& d = *o.demuxer;
  d.SetPcmLayout(2, 1);
  EXPECT_EQ(d.pcmCapacity, 80);
  d.audioOnly = 1;
  d.FillAudio();
  ASSERT_EQ(d.pcmFill, 4);
  std::int16_t block[2];
  ASSERT_EQ(d.TakePcm(block), S_OK);
  EXPECT_EQ(static_cast<std::uint16_t>(block[0]), 0x1234);
  EXPECT_EQ(static_cast<std::uint16_t>(block[1]), 0x5678);
  EXPECT_EQ(d.pcmFill, 2);
  EXPECT_EQ(static_cast<std::uint16_t>(d.PcmRing()[0]), 0x9ABC);
  ASSERT_EQ(d.TakePcm(block), S_OK);
  // One sample fewer than a block: E_FAIL, ring unchanged.
  EXPECT_EQ(d.TakePcm(block), E_FAIL);
  EXPECT_EQ(d.pcmFill, 0);
}

TEST(DemuxerAudioTest, OtherStreamsAndOversizedPacketsAreNotTaken) {
  Bytes file = Pack();
  Append(file, PrivatePes(0x81, {1, 2, 3, 4}));          // a second AC-3 stream
  Append(file, MpegAudioPes(0xC1, {0xFF, 0xFD, 0xA4, 0}));  // a second MPEG audio stream
  Append(file, PrivatePes(0xA0, {0x00, 0x07, 0x00, 0x09}));
  Append(file, Tail());
  Opened o = OpenAtStart(file);
  CMpegDemuxer& d = *o.demuxer;
  d.SetPcmLayout(1, 1);
  d.audioOnly = 1;
  d.FillAudio();
  EXPECT_EQ(d.pcmFill, 2);
  EXPECT_EQ(d.PcmRing()[0], 7);
  EXPECT_EQ(d.audioKind, 3);

  // A PES length above 30,720 is not taken and not skipped: the packet
  // search goes on right after the length field and finds the packet
  // hidden inside.
  Bytes big = Pack();
  Append(big, {0x00, 0x00, 0x01, 0xBD, 0x78, 0x01});
  Append(big, PrivatePes(0xA0, {0x00, 0x05, 0x00, 0x06}));
  Append(big, Tail());
  Opened b = OpenAtStart(big);
  b.demuxer->SetPcmLayout(1, 1);
  b.demuxer->audioOnly = 1;
  b.demuxer->FillAudio();
  EXPECT_EQ(b.demuxer->PcmRing()[0], 5);
}

TEST(DemuxerAudioTest, HeaderLongerThanItsPacketIsNotTaken) {
  // Header data length 200 in a packet of 10 bytes: the payload count would
  // go negative; the packet is refused instead.
  Bytes file = Pack();
  Append(file, {0x00, 0x00, 0x01, 0xC0, 0x00, 0x0A, 0x81, 0x80, 0xC8, 0x21, 0x00, 0x01, 0x00, 0x01, 0, 0});
  Append(file, Tail());
  Opened o = OpenAtStart(file);
  CMpegDemuxer& d = *o.demuxer;
  ASSERT_EQ(d.NextPacket(), 1);
  EXPECT_EQ(d.ParseAudioHeader(d.audioPacketKind), 0);
  EXPECT_EQ(d.payloadRemaining, 0);
}

TEST(DemuxerAudioTest, RingLayoutFullRingAndAlternation) {
  Bytes file = Pack();
  for (int i = 0; i < 3; ++i) Append(file, PrivatePes(0xA0, Bytes(40, static_cast<std::uint8_t>(i + 1))));
  Append(file, Bytes(10000, 0));
  Append(file, Tail());
  Opened o = OpenAtStart(file);
  CMpegDemuxer& d = *o.demuxer;
  d.SetPcmLayout(3528, 4);
  EXPECT_EQ(d.pcmCapacity, 564480);
  // A smaller ring keeps what it holds when that fits, else drops it.
  d.SetPcmLayout(1, 1);
  EXPECT_EQ(d.pcmCapacity, 40);
  d.audioOnly = 1;
  d.FillAudio();  // 20 samples
  EXPECT_EQ(d.pcmFill, 20);
  d.SetPcmLayout(1, 2);
  EXPECT_EQ(d.pcmFill, 20);
  EXPECT_EQ(d.PcmRing()[0], 0x0101);
  d.SetPcmLayout(1, 0);
  EXPECT_EQ(d.pcmFill, 0);
  EXPECT_EQ(d.pcmCapacity, 0);
  // LPCM that does not fit is lost and the ring counts as full.
  d.SetPcmLayout(1, 1);
  d.pcmFill = 30;
  d.FillAudio();
  EXPECT_EQ(d.pcmFill, 40);

  // The alternation test: with a block held, 1 up to 6,144 bytes past the
  // end of the last audio packet, 0 beyond.
  d.audioPacketPosition = 100;
  d.audioPacketLength = 50;
  ASSERT_TRUE(d.Seek(100 + 6 + 50 + 6144 - 6, false));
  EXPECT_EQ(d.NeedsAudio(), 1);
  ASSERT_TRUE(d.Seek(100 + 50 + 6144 + 1, false));
  EXPECT_EQ(d.NeedsAudio(), 0);
  d.pcmFill = 0;
  EXPECT_EQ(d.NeedsAudio(), 1);
  d.ResetAudio();
  EXPECT_EQ(d.audioPacketPosition, 0);
}

TEST(DemuxerAudioTest, ParseMpegAudioHeaderSearchesThePayload) {
  const Bytes payload = {0x00, 0xFF, 0xFF, 0xFD, 0xA4, 0x40, 0x00};
  int rate = 0, layer = 0, bitRate = 0, channels = 0;
  EXPECT_EQ(CMpegDemuxer::ParseMpegAudioHeader(payload.data(), 7, rate, layer, bitRate, channels), 1);
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(layer, 2);
  EXPECT_EQ(bitRate, 192);
  EXPECT_EQ(channels, 2);
  const Bytes none = {0xFF, 0xFD, 0xFC, 0x00, 0x12};
  EXPECT_EQ(CMpegDemuxer::ParseMpegAudioHeader(none.data(), 5, rate, layer, bitRate, channels), 0);
}

// ---- Program streams made by ffmpeg ------------------------------------------

bool Ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  return corvala::testing::RunProcess("/usr/bin/ffmpeg", all) == 0;
}

Bytes ReadFile(const fs::path& path) { return corvala::testing::ReadFileBytes(path); }

struct ProbeCase {
  const char* name;
  const char* codec;
  int rate;
  const char* bitRate;
  const char* format;  // "vob" MPEG-2 program stream, "mpeg" MPEG-1 system stream
  int kind, layer, kbps, channels;
};

const ProbeCase kProbeCases[] = {
    {"mp2_48k_mpeg2", "mp2", 48000, "192k", "vob", 2, 2, 192, 2},
    {"mp2_24k_mpeg2", "mp2", 24000, "64k", "vob", 2, 2, 64, 2},
    {"mp2_44k_mpeg1", "mp2", 44100, "128k", "mpeg", 2, 2, 128, 2},
    {"ac3_48k", "ac3", 48000, "192k", "vob", 1, 0, 0, 2},
};

class DemuxerAudioStreamTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(DemuxerAudioStreamTest, ProbeAndDecodeMatchTheElementaryStream) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const ProbeCase& c = GetParam();
  const fs::path folder = corvala::testing::MakeTempDir("psaudio");
  const fs::path es = folder / (std::string("audio.") + c.codec);
  const fs::path ps = folder / "stream.mpg";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::to_string(c.rate), "-t", "1.5",
                      "-ac", "2", "-c:a", c.codec, "-b:a", c.bitRate, "-f", c.codec, es.string()}));
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-i", es.string(), "-t", "1.5", "-c:v",
                      std::string(c.format) == "vob" ? "mpeg2video" : "mpeg1video", "-c:a", "copy", "-f", c.format,
                      ps.string()}));
  const Bytes file = ReadFile(ps);
  Opened o = OpenAtStart(file);
  CMpegDemuxer& d = *o.demuxer;
  int kind = -1, rate = 0, layer = -1, kbps = -1, channels = 0;
  ASSERT_EQ(d.ProbeAudioFormat(kind, rate, layer, kbps, channels), S_OK);
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(rate, c.rate);
  EXPECT_EQ(layer, c.layer);
  EXPECT_EQ(kbps, c.kbps);
  EXPECT_EQ(channels, c.channels);
  EXPECT_EQ(d.skipAudio, 1);
  EXPECT_EQ(d.BlockPosition(), 0);

  // All audio through the ring equals the elementary stream decoded whole.
  CAudioDecoder reference(c.kind == 1 ? CAudioDecoder::kAc3 : CAudioDecoder::kMpegAudio);
  const Bytes esBytes = ReadFile(es);
  std::vector<std::uint8_t> out(8 << 20);
  const int bytes = reference.Decode(esBytes.data(), static_cast<int>(esBytes.size()), out.data(),
                                     static_cast<int>(out.size()));
  ASSERT_GT(bytes, 0);
  d.skipAudio = 0;
  d.audioOnly = 1;
  d.SetPcmLayout(1024, 8);
  std::vector<std::int16_t> taken;
  std::vector<std::int16_t> block(1024);
  try {
    for (;;) {
      while (d.TakePcm(block.data()) == S_OK) taken.insert(taken.end(), block.begin(), block.end());
      d.FillAudio();
    }
  } catch (const EMyFileEnd&) {
  }
  while (d.TakePcm(block.data()) == S_OK) taken.insert(taken.end(), block.begin(), block.end());
  const std::size_t whole = static_cast<std::size_t>(bytes) / 2 / 1024 * 1024;
  ASSERT_GE(taken.size() + 1024, whole);
  EXPECT_EQ(0, std::memcmp(taken.data(), out.data(), std::min(taken.size(), whole) * 2));
}

INSTANTIATE_TEST_SUITE_P(Streams, DemuxerAudioStreamTest, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DemuxerAudioStreamTest, VideoOnlyFileProbesAsFailureAndRewinds) {
  EsBuilder es;
  es.SequenceHeader(true);
  es.Gop(0, 0, 0, 0);
  es.Picture(0, 1);
  es.SequenceEnd();
  PsOptions options;
  options.audioBetween = false;
  const BuiltStream built = BuildProgramStream(es.bytes(), options);
  Opened o = OpenAtStart(built.bytes);
  CMpegDemuxer& d = *o.demuxer;
  int kind = -1, rate = 0, layer = 0, kbps = 0, channels = 0;
  EXPECT_EQ(d.ProbeAudioFormat(kind, rate, layer, kbps, channels), E_FAIL);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(d.BlockPosition(), 0);
  EXPECT_EQ(d.ReadOffset(), 0);
  EXPECT_EQ(d.probeMode, 0);
  EXPECT_EQ(d.skipAudio, 1);
}

TEST(DemuxerAudioStreamTest, ReadAheadRestoresTheVideoPosition) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const fs::path folder = corvala::testing::MakeTempDir("psahead");
  const fs::path ps = folder / "stream.mpg";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=48000", "-t", "3", "-c:v", "mpeg2video", "-b:v", "3M",
                      "-c:a", "mp2", "-b:a", "192k", "-f", "vob", ps.string()}));
  const Bytes file = ReadFile(ps);

  // The video bytes read straight through, and read with a read-ahead of
  // audio after every 4,000 bytes: the same.
  auto readVideo = [&](bool readAhead) {
    Opened o = OpenAtStart(file);
    CMpegDemuxer& d = *o.demuxer;
    d.skipAudio = 0;
    d.SetReadOffset(-1);
    d.SetSystemStream();
    d.SetPcmLayout(2 * 1920, 4);
    Bytes video;
    std::vector<std::int16_t> block(2 * 1920);
    try {
      for (int i = 0; i < 60000; ++i) {
        const std::uint32_t w = d.ReadBitsDword();
        for (int s = 24; s >= 0; s -= 8) video.push_back(static_cast<std::uint8_t>(w >> s));
        if (readAhead && i % 1000 == 999) {
          const std::int64_t start = d.videoPayloadStart;
          const std::int64_t end = d.videoPayloadEnd;
          const std::int64_t offset = d.ReadOffset();
          d.FillAudio();
          EXPECT_EQ(d.videoPayloadStart, start);
          EXPECT_EQ(d.videoPayloadEnd, end);
          EXPECT_EQ(d.ReadOffset(), offset);
          EXPECT_GT(d.pcmFill, 2 * 1920);
          while (d.TakePcm(block.data()) == S_OK) {
          }
        }
      }
    } catch (const EMyFileEnd&) {
    }
    return video;
  };
  const Bytes plain = readVideo(false);
  ASSERT_GT(plain.size(), 50000u);
  EXPECT_EQ(readVideo(true), plain);
}

}  // namespace
