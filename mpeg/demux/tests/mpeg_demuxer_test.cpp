// The demultiplexer core: blocks and their padding, packet parsing, the
// video word reader the decoder uses, the pattern search, positioning and
// backward reading, files larger than 4 GB, and damaged input.

#include "mpeg/demux/mpeg_demuxer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "mpeg/demux/tests/mpeg_test_streams.h"
#include "testing/test_support.h"

using namespace mpegtest;

namespace {

constexpr std::size_t kEndPadding = CMpegDemuxer::kVideoEndPadding;

Opened Open(const Bytes& bytes) {
  Opened o;
  o.stream = std::make_unique<CSparseTestStream>(bytes);
  o.demuxer = std::make_unique<CMpegDemuxer>(o.stream.get());
  return o;
}

// A filler of n bytes without a start code prefix.
Bytes Filler(std::size_t n, std::uint8_t seed = 0x21) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + (i * 13) % 180 + 1);
  return out;
}

// Every video byte the decoder's refill would see, until the end of data.
Bytes ReadAllVideo(CMpegDemuxer& d, std::size_t limitBytes) {
  Bytes out;
  try {
    while (out.size() < limitBytes) {
      const std::uint32_t w = d.ReadBitsDword();
      out.insert(out.end(), {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                             static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
    }
  } catch (const EMyFileEnd&) {
  }
  return out;
}

// An elementary stream of a few GOPs with pictures of varied sizes.
Bytes SmallEs(int gops = 3, int sliceBytes = 700) {
  EsBuilder es;
  es.SequenceHeader(true);
  for (int g = 0; g < gops; ++g) {
    es.Gop(0, 0, g, 0);
    es.Picture(2, 1, kFrame, sliceBytes);
    es.Picture(0, 3, kFrame, sliceBytes / 3);
    es.Picture(1, 3, kFrame, sliceBytes / 3 + 1);
    es.Picture(5, 2, kFrame, sliceBytes / 2);
    es.Picture(3, 3, kFrame, sliceBytes / 3 + 2);
    es.Picture(4, 3, kFrame, sliceBytes / 3 + 3);
  }
  es.SequenceEnd();
  return es.bytes();
}

}  // namespace

// ---- Blocks ---------------------------------------------------------------------

TEST(MpegDemuxerBlocks, ShortLastBlockIsPaddedWithSequenceEndCodes) {
  const Bytes data = Filler(102);
  auto o = Open(data);
  o.demuxer->SetReadOffset(-1);
  const std::uint8_t* block = o.demuxer->Block();
  EXPECT_EQ(Bytes(block, block + 102), data);
  EXPECT_EQ(block[102], 0);
  EXPECT_EQ(block[103], 0);
  for (int i = 104; i < kBlock; i += 4) {
    ASSERT_EQ(block[i], 0x00) << i;
    ASSERT_EQ(block[i + 1], 0x00) << i;
    ASSERT_EQ(block[i + 2], 0x01) << i;
    ASSERT_EQ(block[i + 3], 0xB7) << i;
  }
  EXPECT_EQ(o.demuxer->BlockValid(), 102);

  // The decoder reads the real bytes, then sequence end codes, then the end.
  const Bytes video = ReadAllVideo(*o.demuxer, 1 << 20);
  ASSERT_EQ(video.size(), static_cast<std::size_t>(kBlock));
  EXPECT_EQ(Bytes(video.begin(), video.begin() + 102), data);
  EXPECT_THROW(o.demuxer->ReadByteRefill(), EMyFileEnd);
}

TEST(MpegDemuxerBlocks, EmptyStreamThrowsFileEnd) {
  auto o = Open({});
  EXPECT_THROW(o.demuxer->SetReadOffset(-1), EMyFileEnd);
  EXPECT_THROW(o.demuxer->ReadByteRefill(), EMyFileEnd);
}

TEST(MpegDemuxerBlocks, ShortReadsOfTheStreamStillFillWholeBlocks) {
  const Bytes data = Filler(3 * kBlock + 17);
  auto o = Open(data);
  o.stream->SetMaxReadChunk(999);
  o.demuxer->SetReadOffset(-1);
  EXPECT_EQ(o.demuxer->BlockValid(), kBlock);
  Bytes got;
  for (std::size_t i = 0; i < data.size(); ++i) got.push_back(static_cast<std::uint8_t>(o.demuxer->ReadByteRefill()));
  EXPECT_EQ(got, data);
}

// ---- Packets ----------------------------------------------------------------------

TEST(MpegDemuxerPackets, ProgramStreamsDeliverExactlyTheVideoElementaryStream) {
  const Bytes es = SmallEs(4);
  struct Case {
    const char* name;
    PsOptions options;
  };
  std::vector<Case> cases;
  cases.push_back({"mpeg2", {}});
  PsOptions m1;
  m1.mpeg1 = true;
  cases.push_back({"mpeg1 with STD and PTS", m1});
  PsOptions m1plain = m1;
  m1plain.ptsInHeaders = false;
  cases.push_back({"mpeg1 plain headers", m1plain});
  PsOptions nav;
  nav.navPackets = true;
  nav.packStuffing = true;
  nav.ptsInHeaders = false;
  cases.push_back({"mpeg2 nav packets and pack stuffing", nav});
  PsOptions tiny;
  tiny.payloadPerPacket = 7;
  cases.push_back({"7-byte payloads", tiny});
  PsOptions big;
  big.payloadPerPacket = 30000;
  big.audioBetween = false;
  cases.push_back({"30000-byte payloads across blocks", big});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BuiltStream ps = BuildProgramStream(es, c.options);
    auto o = Open(ps.bytes);
    o.demuxer->SetReadOffset(-1);
    o.demuxer->SetSystemStream();
    const Bytes video = ReadAllVideo(*o.demuxer, es.size() + 4096);
    EXPECT_TRUE(IsEsThenEndCodes(video, es, kEndPadding));
    EXPECT_EQ(o.demuxer->navPacketsSeen, c.options.navPackets ? 1 : 0);
    // After the end, a reposition reads the video from the start again.
    o.demuxer->SeekToByte(0);
    const Bytes again = ReadAllVideo(*o.demuxer, 100);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), es.begin()));
  }
}

TEST(MpegDemuxerPackets, DecoderSwitchAfterMeetingThePackCodeDeliversOnlyVideo) {
  // The decoder reads the first words raw, meets the pack start code and
  // switches; everything it reads from then on is video payload.
  const Bytes es = SmallEs(2);
  for (bool mpeg1 : {false, true}) {
    PsOptions options;
    options.mpeg1 = mpeg1;
    const BuiltStream ps = BuildProgramStream(es, options);
    auto o = Open(ps.bytes);
    o.demuxer->skipAudio = 1;
    o.demuxer->SetReadOffset(-1);
    EXPECT_EQ(o.demuxer->ReadBitsDword(), 0x000001BAu);
    o.demuxer->ReadBitsDword();  // the decoder's 64-bit window reads ahead
    o.demuxer->SetSystemStream();
    o.demuxer->skipAudio = 0;
    const Bytes video = ReadAllVideo(*o.demuxer, es.size() + 4096);
    EXPECT_TRUE(IsEsThenEndCodes(video, es, kEndPadding)) << mpeg1;
  }
}

TEST(MpegDemuxerPackets, StreamStartingWithAVideoPacketIsEnteredAtThatPacket) {
  const Bytes es = SmallEs(1);
  Bytes file = VideoPes(Bytes(es.begin(), es.begin() + 500), 9000);
  const Bytes rest = VideoPes(Bytes(es.begin() + 500, es.end()));
  file.insert(file.end(), rest.begin(), rest.end());
  auto o = Open(file);
  o.demuxer->SetReadOffset(-1);
  EXPECT_EQ(o.demuxer->ReadBitsDword(), 0x000001E0u);
  o.demuxer->ReadBitsDword();
  o.demuxer->SetSystemStream();
  const Bytes video = ReadAllVideo(*o.demuxer, es.size() + 4096);
  EXPECT_TRUE(IsEsThenEndCodes(video, es, kEndPadding));
  EXPECT_EQ(o.demuxer->videoPacketPosition, static_cast<std::int64_t>(file.size() - rest.size()));
}

TEST(MpegDemuxerPackets, VideoWordSplitByAnAudioPacketIsReturnedWhole) {
  // Video payloads "AA BB" and "CC DD" with an audio packet between them.
  Bytes file = VideoPes({0xAA, 0xBB});
  const std::size_t audioAt = file.size();
  const Bytes audio = AudioPes(50);
  file.insert(file.end(), audio.begin(), audio.end());
  const Bytes second = VideoPes({0xCC, 0xDD, 0x11, 0x22});
  file.insert(file.end(), second.begin(), second.end());
  auto o = Open(file);
  o.demuxer->SetSystemStream();
  o.demuxer->SetReadOffset(-1);
  EXPECT_EQ(o.demuxer->ReadBitsDword(), 0xAABBCCDDu);
  // The audio packet was offered to the audio path on the way.
  EXPECT_EQ(o.demuxer->audioPacketPosition, static_cast<std::int64_t>(audioAt));
  EXPECT_EQ(o.demuxer->audioPacketKind, 2);
}

TEST(MpegDemuxerPackets, AudioPacketTakenBeforeIsSkipped) {
  Bytes file = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01};
  const Bytes audio = AudioPes(40);
  file.insert(file.end(), audio.begin(), audio.end());
  const Bytes video = VideoPes({1, 2, 3, 4});
  file.insert(file.end(), video.begin(), video.end());

  auto fresh = Open(file);
  fresh.demuxer->SetReadOffset(-1);
  EXPECT_EQ(fresh.demuxer->NextPacket(), 1);  // offered to the audio path
  EXPECT_EQ(fresh.demuxer->audioPacketKind, 2);
  EXPECT_EQ(fresh.demuxer->audioPacketPosition, 12);

  auto taken = Open(file);
  taken.demuxer->SetReadOffset(-1);
  taken.demuxer->audioPacketPosition = 12;  // taken by a read-ahead: skipped
  EXPECT_EQ(taken.demuxer->NextPacket(), 0);
  EXPECT_EQ(taken.demuxer->ReadByteRefill(), 1);

  auto skipping = Open(file);
  skipping.demuxer->skipAudio = 1;
  skipping.demuxer->SetReadOffset(-1);
  EXPECT_EQ(skipping.demuxer->NextPacket(), 0);
  EXPECT_EQ(skipping.demuxer->payloadRemaining, static_cast<int>(AudioPes(40).size() - 6));
}

TEST(MpegDemuxerPackets, PtsOfMpeg2VideoHeaderInMilliseconds) {
  struct Case {
    std::int64_t pts;
    int ms;
  };
  const Case cases[] = {{900000, 10000}, {0, 0}, {89, 0}, {90, 1}, {0x7FFFFFFF, 0x7FFFFFFF / 90},
                        // Taken modulo 2^32 as a signed value, divided toward zero.
                        {0xFFFFFF4Cll, -2}, {0x1FFFFFFFFll, 0}};
  for (const auto& c : cases) {
    auto o = Open(VideoPes({9, 9, 9, 9}, c.pts));
    o.demuxer->SetReadOffset(-1);
    ASSERT_EQ(o.demuxer->NextPacket(), 0);
    EXPECT_EQ(o.demuxer->videoPts, c.ms) << c.pts;
    EXPECT_EQ(o.demuxer->ReadByteRefill(), 9);
  }
}

TEST(MpegDemuxerPackets, PesHeaderVariants) {
  // Bytes after "00 00 01 E0 len len", then the payload 0x5A 0x5B. A
  // damaged header drops its packet: the next packet is the one entered.
  struct Case {
    const char* name;
    Bytes header;
    bool damaged;
  };
  const Case cases[] = {
      {"mpeg1 stuffing, STD, PTS", {0xFF, 0xFF, 0x42, 0x00, 0x21, 0x00, 0x01, 0x00, 0x01}, false},
      {"mpeg1 PTS and DTS", {0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1}, false},
      {"mpeg1 no time stamps", {0x0F}, false},
      {"mpeg1 STD then nothing", {0x40, 0x00, 0x0F}, false},
      {"mpeg1 0x81 after stuffing", {0xFF, 0x81, 0x00}, true},
      {"mpeg1 bad byte after STD", {0x42, 0x00, 0x55}, true},
      {"mpeg1 bad marker byte", {0x10}, true},
      {"mpeg2 no PTS, header data", {0x81, 0x00, 0x03, 0xEE, 0xEE, 0xEE}, false},
      {"mpeg2 PTS flag with short header", {0x81, 0x80, 0x02, 0xEE, 0xEE}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00};
    file.insert(file.end(), c.header.begin(), c.header.end());
    file.push_back(0x5A);
    file.push_back(0x5B);
    file[5] = static_cast<std::uint8_t>(file.size() - 6);
    auto o = Open(file);
    o.demuxer->SetReadOffset(-1);
    if (c.damaged) {
      const std::int64_t next = static_cast<std::int64_t>(file.size());
      const Bytes good = VideoPes({0x6A, 0x6B});
      file.insert(file.end(), good.begin(), good.end());
      auto resync = Open(file);
      resync.demuxer->SetReadOffset(-1);
      ASSERT_EQ(resync.demuxer->NextPacket(), 0);
      EXPECT_EQ(resync.demuxer->videoPacketPosition, next);
      EXPECT_EQ(resync.demuxer->ReadByteRefill(), 0x6A);
      continue;
    }
    ASSERT_EQ(o.demuxer->NextPacket(), 0);
    EXPECT_EQ(o.demuxer->ReadByteRefill(), 0x5A);
    EXPECT_EQ(o.demuxer->videoPayloadStart, static_cast<std::int64_t>(file.size() - 2));
    EXPECT_EQ(o.demuxer->videoPayloadEnd, static_cast<std::int64_t>(file.size()));
  }
}

TEST(MpegDemuxerPackets, UntrustedLengthIsPassedOverRightAfterTheLengthField) {
  // A packet claiming 30,721 bytes, then (inside what it claims) a real one.
  Bytes file = {0x00, 0x00, 0x01, 0xE0, 0x78, 0x01};
  const Bytes real = VideoPes({0x77, 0x66});
  file.insert(file.end(), real.begin(), real.end());
  file.resize(file.size() + 100, 0xEE);
  auto o = Open(file);
  o.demuxer->SetReadOffset(-1);
  ASSERT_EQ(o.demuxer->NextPacket(), 0);
  EXPECT_EQ(o.demuxer->videoPacketPosition, 6);
  EXPECT_EQ(o.demuxer->ReadByteRefill(), 0x77);

  // 30,720 is still trusted: its payload is entered.
  Bytes limit = {0x00, 0x00, 0x01, 0xE0, 0x78, 0x00, 0x0F, 0x44};
  limit.resize(6 + 30720, 0x44);
  auto l = Open(limit);
  l.demuxer->SetReadOffset(-1);
  ASSERT_EQ(l.demuxer->NextPacket(), 0);
  EXPECT_EQ(l.demuxer->videoPacketPosition, 0);
  EXPECT_EQ(l.demuxer->videoPayloadEnd, 6 + 30720);
}

// ---- The pattern search ---------------------------------------------------------------

TEST(MpegDemuxerFindDword, StartCodeSplitAtEveryPointOfABlockBoundary) {
  // 00 00 01 B8 placed so that 0 to 4 of its bytes lie before the boundary,
  // in an elementary stream and in a program stream whose packet is larger
  // than the block.
  PsOptions options;
  options.payloadPerPacket = 30000;
  const std::size_t esSize = static_cast<std::size_t>(kBlock + 4000);
  const BuiltStream layout = BuildProgramStream(Filler(esSize), options);
  for (int before = 0; before <= 4; ++before) {
    SCOPED_TRACE(before);
    const auto place = [&](std::size_t at) {
      Bytes es = Filler(esSize);
      es[at] = 0x00;
      es[at + 1] = 0x00;
      es[at + 2] = 0x01;
      es[at + 3] = 0xB8;
      es[at + 4] = 0x42;
      return es;
    };
    const std::size_t at = static_cast<std::size_t>(kBlock - before);
    const Bytes es = place(at);
    {
      auto o = Open(es);
      o.demuxer->SetReadOffset(-1);
      ASSERT_EQ(o.demuxer->FindDword(0x000001B8, 0xFFFFFF), 1);
      EXPECT_EQ(o.demuxer->Tell(), static_cast<std::int64_t>(at + 4));
      EXPECT_EQ(o.demuxer->ReadByteRefill(), 0x42);
    }
    {
      // In the program stream: the elementary stream byte at file offset
      // kBlock - before.
      const auto it = std::find(layout.esToFile.begin(), layout.esToFile.end(), kBlock - before);
      ASSERT_NE(it, layout.esToFile.end());
      const BuiltStream ps = BuildProgramStream(place(static_cast<std::size_t>(it - layout.esToFile.begin())), options);
      ASSERT_EQ(ps.bytes[static_cast<std::size_t>(kBlock - before)], 0x00);
      ASSERT_EQ(ps.bytes[static_cast<std::size_t>(kBlock - before + 3)], 0xB8);
      auto o = Open(ps.bytes);
      o.demuxer->SetSystemStream();
      o.demuxer->SetReadOffset(-1);
      ASSERT_EQ(o.demuxer->FindDword(0x000001B8, 0xFFFFFF), 1);
      EXPECT_EQ(o.demuxer->ReadBitsDword() >> 24, 0x42u);
    }
  }
}

TEST(MpegDemuxerFindDword, StartCodeSplitBetweenPacketsAndTheCallersWindow) {
  // The pattern split at each point between two video packets (with an audio
  // packet between them), and between the caller's window and the data.
  for (int split = 0; split <= 4; ++split) {
    SCOPED_TRACE(split);
    Bytes es = Filler(300);
    const Bytes code = {0x00, 0x00, 0x01, 0xB8, 0x42};
    es.insert(es.begin() + 100, code.begin(), code.end());
    PsOptions options;
    options.firstPayloads = {100 + split};
    options.payloadPerPacket = 1000;
    const BuiltStream ps = BuildProgramStream(es, options);
    auto o = Open(ps.bytes);
    o.demuxer->SetSystemStream();
    o.demuxer->SetReadOffset(-1);
    ASSERT_EQ(o.demuxer->FindDword(0x000001B8, 0xFFFFFF), 1);
    EXPECT_EQ(o.demuxer->ReadBitsDword() >> 24, 0x42u);
  }
  for (int inWindow = 1; inWindow <= 3; ++inWindow) {
    SCOPED_TRACE(inWindow);
    // The caller's window ends with the first inWindow bytes of the pattern.
    const Bytes code = {0x00, 0x00, 0x01, 0xB8};
    std::uint32_t window = 0xFFFFFF;
    for (int i = 0; i < inWindow; ++i) window = (window << 8 | code[static_cast<std::size_t>(i)]) & 0xFFFFFF;
    Bytes es(code.begin() + inWindow, code.end());
    es.push_back(0x42);
    const Bytes filler = Filler(200);
    es.insert(es.end(), filler.begin(), filler.end());
    auto o = Open(es);
    o.demuxer->SetReadOffset(-1);
    ASSERT_EQ(o.demuxer->FindDword(0x000001B8, window), 1);
    EXPECT_EQ(o.demuxer->Tell(), 4 - inWindow);
  }
}

TEST(MpegDemuxerFindDword, EndOfDataWithoutMatchThrowsFileEnd) {
  auto o = Open(Filler(5000));
  o.demuxer->SetReadOffset(-1);
  EXPECT_THROW(o.demuxer->FindDword(0x000001B8, 0xFFFFFF), EMyFileEnd);
}

// ---- Position and backward reading -----------------------------------------------------

TEST(MpegDemuxerPosition, SeekCasesKeepTellRight) {
  Bytes data(5 * kBlock + 123);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
  auto o = Open(data);
  CMpegDemuxer& d = *o.demuxer;
  d.SeekStream(2 * kBlock);
  // Inside the block, before it (near and far), beyond it, and the end.
  const std::int64_t positions[] = {2 * kBlock + 5, 2 * kBlock - 20, 3 * kBlock + 7, 100, 0,
                                    4 * kBlock + 99, 5 * kBlock + 122, kBlock + 1};
  for (std::int64_t p : positions) {
    SCOPED_TRACE(p);
    ASSERT_TRUE(d.Seek(p, true));
    EXPECT_EQ(d.Tell(), p);
    EXPECT_EQ(d.ReadByteRefill(), data[static_cast<std::size_t>(p)]);
    if (p > 0) {
      ASSERT_TRUE(d.Seek(p, false));
      std::uint8_t b = 0;
      ASSERT_TRUE(d.ReadByteBackward(&b, false));
      EXPECT_EQ(b, data[static_cast<std::size_t>(p - 1)]);
      EXPECT_EQ(d.Tell(), p - 1);
    }
  }
  // At or past the end, or negative: false and nothing changes.
  ASSERT_TRUE(d.Seek(3 * kBlock, false));
  for (std::int64_t p : {static_cast<std::int64_t>(data.size()) + 1, static_cast<std::int64_t>(data.size()) + kBlock,
                         std::int64_t{-1}}) {
    EXPECT_FALSE(d.Seek(p, true)) << p;
    EXPECT_EQ(d.Tell(), 3 * kBlock);
  }
}

TEST(MpegDemuxerPosition, SeekTwentyBytesBeforeTheBlock) {
  Bytes data = Filler(4 * kBlock);
  auto o = Open(data);
  o.demuxer->SeekStream(2 * kBlock);
  ASSERT_TRUE(o.demuxer->Seek(2 * kBlock - 20, false));
  EXPECT_EQ(o.demuxer->Tell(), 2 * kBlock - 20);
  EXPECT_EQ(o.demuxer->ReadByteRefill(), data[2 * kBlock - 20]);
}

TEST(MpegDemuxerPosition, BackwardReadingCrossesBlocksByteByByte) {
  Bytes data(3 * kBlock + 500);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i ^ (i >> 9));
  auto o = Open(data);
  CMpegDemuxer& d = *o.demuxer;
  d.SeekStream(2 * kBlock);
  ASSERT_TRUE(d.Seek(2 * kBlock + 2, false));
  std::uint8_t b = 0;
  // ... the block's first bytes, then the last byte of the previous block.
  ASSERT_TRUE(d.ReadByteBackward(&b, false));
  EXPECT_EQ(b, data[2 * kBlock + 1]);
  ASSERT_TRUE(d.ReadByteBackward(&b, false));
  EXPECT_EQ(b, data[2 * kBlock]);
  ASSERT_TRUE(d.ReadByteBackward(&b, false));
  EXPECT_EQ(b, data[2 * kBlock - 1]);
  // All the way to the start of the file, then false.
  for (std::int64_t p = 2 * kBlock - 2; p >= 0; --p) {
    ASSERT_TRUE(d.ReadByteBackward(&b, false)) << p;
    ASSERT_EQ(b, data[static_cast<std::size_t>(p)]) << p;
  }
  EXPECT_FALSE(d.ReadByteBackward(&b, false));
  EXPECT_EQ(d.Tell(), 0);
  // Forward reading goes on seamlessly after backward reading.
  for (std::size_t p = 0; p < 2 * kBlock + 100; ++p) ASSERT_EQ(d.ReadByteRefill(), data[p]) << p;
}

TEST(MpegDemuxerPosition, BackwardReadingReachesBytesBeforeABlockThatStartsMidFile) {
  // A small file whose block was read from position 5000: the bytes before
  // it are still there to read backward.
  Bytes data = Filler(9000);
  auto o = Open(data);
  o.demuxer->SeekStream(7000);
  ASSERT_TRUE(o.demuxer->Seek(5000, false));
  EXPECT_EQ(o.demuxer->BlockPosition(), 5000);
  std::uint8_t b = 0;
  for (int p = 4999; p >= 0; --p) {
    ASSERT_TRUE(o.demuxer->ReadByteBackward(&b, false)) << p;
    ASSERT_EQ(b, data[static_cast<std::size_t>(p)]) << p;
  }
  EXPECT_FALSE(o.demuxer->ReadByteBackward(&b, false));
}

TEST(MpegDemuxerPosition, BackwardSearchForThePreviousVideoPacketGivesUpAfterTwentyMiB) {
  // Two video packets separated by a gap of padding packets; reading backward
  // out of the second packet needs the first.
  for (std::int64_t gap : {std::int64_t{19} << 20, std::int64_t{21} << 20}) {
    SCOPED_TRACE(gap);
    const Bytes first = VideoPes({0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40});
    const Bytes second = VideoPes({0x61, 0x62, 0x63});
    const std::int64_t secondAt = static_cast<std::int64_t>(first.size()) + gap;
    CSparseTestStream stream(secondAt + static_cast<std::int64_t>(second.size()));
    stream.Place(0, first);
    stream.Place(secondAt, second);
    CMpegDemuxer d(&stream);
    d.SeekStream(secondAt);
    ASSERT_EQ(d.NextPacket(), 0);
    const std::int64_t payloadStart = d.videoPayloadStart;
    std::uint8_t b = 0;
    d.ReadByte(&b, true);
    ASSERT_EQ(b, 0x61);
    ASSERT_TRUE(d.ReadByteBackward(&b, true));
    ASSERT_EQ(b, 0x61);
    if (gap < CMpegDemuxer::kMaxPacketSearchBack) {
      // Found: backward reading continues in the first packet's payload.
      ASSERT_TRUE(d.ReadByteBackward(&b, true));
      EXPECT_EQ(b, 0x40);
      EXPECT_EQ(d.videoPacketPosition, 0);
    } else {
      // The packet search gives up (ReadByteBackward then answers false).
      ASSERT_TRUE(d.Seek(payloadStart - 1, false));
      EXPECT_THROW(d.EnsureVideoPayload(CMpegDemuxer::kFollowBackward), EMyInternalError);
    }
  }
}

TEST(MpegDemuxerPosition, SetPayloadLimitEntersThePacketHoldingThePosition) {
  const Bytes es = SmallEs(2);
  PsOptions options;
  options.payloadPerPacket = 600;
  const BuiltStream ps = BuildProgramStream(es, options);
  auto o = Open(ps.bytes);
  CMpegDemuxer& d = *o.demuxer;
  d.SetSystemStream();
  d.SetReadOffset(-1);
  // A picture start code in the middle of the stream: position there and
  // the video read continues with the elementary stream from that byte.
  std::vector<std::int64_t> offsets;
  ListEvents(es, &offsets);
  const std::int64_t esAt = offsets[5];
  const std::int64_t fileAt = ps.esToFile[static_cast<std::size_t>(esAt)];
  ASSERT_TRUE(d.Seek(fileAt, false));
  ASSERT_EQ(d.SetPayloadLimit(fileAt), S_OK);
  EXPECT_EQ(d.Tell(), fileAt);
  const Bytes video = ReadAllVideo(d, 2000);
  ASSERT_EQ(video.size(), 2000u);
  EXPECT_TRUE(std::equal(video.begin(), video.end(), es.begin() + esAt));
}

// ---- Files larger than 4 GB ------------------------------------------------------------

TEST(MpegDemuxerLargeFiles, PositionsBeyondFourGigabytesStayExact) {
  const Bytes es = SmallEs(2);
  const BuiltStream ps = BuildProgramStream(es);
  const std::int64_t base = (std::int64_t{5} << 30) + 12345;  // 5 GiB and a bit
  CSparseTestStream stream(base + static_cast<std::int64_t>(ps.bytes.size()));
  stream.Place(base, ps.bytes);
  ASSERT_GT(stream.GetSize(), std::int64_t{1} << 32);
  CMpegDemuxer d(&stream);

  d.SeekToByte(base);  // not a system stream yet: reads from there
  EXPECT_EQ(d.Tell(), base);
  EXPECT_EQ(d.ReadByteRefill(), 0x00);

  // Packet following with payload windows above 4 GB.
  d.SetSystemStream();
  d.SeekToByte(base);
  EXPECT_EQ(d.videoPacketPosition, base + ps.videoPackets[0]);
  EXPECT_EQ(d.videoPayloadStart, base + ps.esToFile[0]);
  const Bytes video = ReadAllVideo(d, es.size() + 4096);
  EXPECT_TRUE(IsEsThenEndCodes(video, es, kEndPadding));

  // Seeking inside, before and beyond the block above 4 GB.
  const std::int64_t end = stream.GetSize();
  for (std::int64_t p : {base + 10, end - 1, base + 3, end - 100, base - 5}) {
    ASSERT_TRUE(d.Seek(p, true)) << p;
    EXPECT_EQ(d.Tell(), p);
    EXPECT_EQ(d.ReadByteRefill(), p < base ? 0 : ps.bytes[static_cast<std::size_t>(p - base)]) << p;
  }
  EXPECT_FALSE(d.Seek(end + 1, true));
  EXPECT_FALSE(d.Seek(end + (std::int64_t{1} << 32), true));
}

TEST(MpegDemuxerLargeFiles, SparseFileBeyondFourGigabytesThroughTheFileStream) {
  // A real file of 5 GiB and a bit, all holes but a program stream at its
  // end, read through the C runtime file stream.
  EsBuilder es;
  es.SequenceHeader(true);
  for (int g = 0; g < 3; ++g) {
    es.Gop(0, 0, g, 0);
    for (int p = 0; p < 4; ++p) es.Picture(p, p == 0 ? 1 : 2, kFrame, 500);
  }
  es.SequenceEnd();
  const BuiltStream ps = BuildProgramStream(es.bytes());
  const std::int64_t base = (std::int64_t{5} << 30) + 777;
  const auto path = corvala::testing::MakeTempDir("sparse") / "big.mpg";
  {
    std::ofstream out(path, std::ios::binary);
    out.seekp(base);
    out.write(reinterpret_cast<const char*>(ps.bytes.data()), static_cast<std::streamsize>(ps.bytes.size()));
    if (!out) GTEST_SKIP() << "no room for a sparse file here";
  }
  CCrtFileStream stream(path.string(), 0);
  ASSERT_GT(stream.GetHandle(), 0);
  ASSERT_EQ(stream.GetSize(), base + static_cast<std::int64_t>(ps.bytes.size()));
  CMpegDemuxer d(&stream);
  d.SetSystemStream();
  d.SeekToByte(base);
  EXPECT_EQ(d.videoPacketPosition, base + ps.videoPackets[0]);

  // The third picture, found forward, at its position above 4 GB.
  int flags = CMpegDemuxer::kAcceptP;
  ASSERT_TRUE(d.FindPicture(flags));
  EXPECT_EQ(d.Tell(), base + ps.esToFile[static_cast<std::size_t>(es.pictureOffsets[1])]);

  // The last time code, searched from the end of the file.
  int after = -1;
  EXPECT_EQ(d.LastGopTimeCode(after), GopValue(0, 0, 2, 0));
  EXPECT_EQ(after, 4);

  // Positioning on the second GOP's time code from above 4 GB.
  ASSERT_EQ(d.SeekToTimeCode(base, GopValue(0, 0, 1, 0)), 1);
  EXPECT_EQ(d.Tell(), base + ps.esToFile[static_cast<std::size_t>(es.gopOffsets[1] + 7)] + 1);
  std::filesystem::remove(path);
}

// ---- Damaged input ---------------------------------------------------------------------

namespace {

// Runs everything a reader might do on a stream; each step must end with a
// result or an EMyError, within bounded work.
void ExerciseAll(const Bytes& bytes) {
  for (int system = 0; system <= 1; ++system) {
    CSparseTestStream stream(bytes);
    CMpegDemuxer d(&stream);
    d.pesAware = static_cast<std::uint8_t>(system);
    try {
      d.SetReadOffset(-1);
      if (system) d.SetSystemStream();
      std::size_t words = 0;
      while (words++ < bytes.size() / 4 + 20000) d.ReadBitsDword();
    } catch (const EMyError&) {
    }
    try {
      d.SeekToByte(0);
      for (int i = 0; i < 40; ++i) d.FindDword(0x000001B8, 0xFFFFFF);
    } catch (const EMyError&) {
    }
    d.FirstGopTimeCode();
    int after = 0;
    d.LastGopTimeCode(after);
    int flags = CMpegDemuxer::kAcceptI | CMpegDemuxer::kAcceptP | CMpegDemuxer::kAcceptB | CMpegDemuxer::kFieldPairs;
    try {
      d.SeekStream(0);
    } catch (const EMyError&) {
    }
    for (int i = 0; i < 30 && d.FindPicture(flags); ++i) {
      std::uint8_t b = 0;
      d.ReadByte(&b, true);
    }
    flags |= CMpegDemuxer::kSearchBackward;
    for (int i = 0; i < 30 && d.FindPicture(flags); ++i) {
    }
    d.SeekToTimeCode(static_cast<std::int64_t>(bytes.size() / 2), 0x100);
    d.SetPayloadLimit(static_cast<std::int64_t>(bytes.size() / 3));
  }
}

}  // namespace

TEST(MpegDemuxerDamaged, CorruptAndTruncatedStreamsEndWithAClearError) {
  const Bytes es = SmallEs(2, 300);
  const Bytes ps = BuildProgramStream(es).bytes;
  PsOptions m1;
  m1.mpeg1 = true;
  const Bytes mpeg1 = BuildProgramStream(es, m1).bytes;

  struct Case {
    const char* name;
    Bytes bytes;
    // What reading all video of the system stream ends with: 'E' file end
    // (a damaged packet header is passed over, never a format error).
    char videoEnd;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, 'E'});
  cases.push_back({"only 0xFF", Bytes(5000, 0xFF), 'E'});
  cases.push_back({"only zeros", Bytes(5000, 0x00), 'E'});
  cases.push_back({"pack code at the end", {0x00, 0x00, 0x01, 0xBA}, 'E'});
  // The padding after the cut reads as a header byte that is not one: the
  // packet is dropped and the search for the next one meets the end.
  cases.push_back({"video code and half a length", {0x00, 0x00, 0x01, 0xE0, 0x00}, 'E'});
  cases.push_back({"truncated in a PES header", Bytes(ps.begin(), ps.begin() + 40), 'E'});
  cases.push_back({"truncated mid payload", Bytes(ps.begin(), ps.begin() + static_cast<long>(ps.size() / 2)), 'E'});
  cases.push_back({"mpeg1 truncated", Bytes(mpeg1.begin(), mpeg1.begin() + 777), 'E'});
  Bytes longLength = VideoPes(Filler(20));
  longLength[4] = 0x70;  // claims 28,672 bytes, file ends long before
  cases.push_back({"length beyond the end", longLength, 'E'});
  Bytes badMpeg1 = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x08, 0xFF, 0xFF, 0x81, 1, 2, 3, 4, 5};
  cases.push_back({"mpeg1 header 0x81 after stuffing", badMpeg1, 'E'});
  Bytes headerTooLong = VideoPes(Filler(10));
  headerTooLong[8] = 0xF0;  // header data longer than the packet
  const Bytes tail = VideoPes(Filler(30));
  headerTooLong.insert(headerTooLong.end(), tail.begin(), tail.end());
  cases.push_back({"mpeg2 header longer than its packet", headerTooLong, 'E'});
  Bytes emptyPayloads;
  for (int i = 0; i < 50; ++i) {
    const Bytes p = VideoPes({});
    emptyPayloads.insert(emptyPayloads.end(), p.begin(), p.end());
  }
  cases.push_back({"packets without payload", emptyPayloads, 'E'});
  Bytes gopAtEnd = ps;
  gopAtEnd.resize(gopAtEnd.size() - 4);  // no end code
  cases.push_back({"no program end code", gopAtEnd, 'E'});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSparseTestStream stream(c.bytes);
    CMpegDemuxer d(&stream);
    char end = '?';
    try {
      d.SetSystemStream();
      d.SetReadOffset(-1);
      for (std::size_t i = 0; i < c.bytes.size() + 20000; ++i) d.ReadBitsDword();
    } catch (const EMyFileEnd&) {
      end = 'E';
    } catch (const EMyFileFormatError&) {
      end = 'F';
    }
    EXPECT_EQ(end, c.videoEnd);
    ExerciseAll(c.bytes);
  }
}

TEST(MpegDemuxerDamaged, RandomMutationsNeverCrash) {
  const Bytes es = SmallEs(3, 250);
  PsOptions m1;
  m1.mpeg1 = true;
  m1.payloadPerPacket = 300;
  const Bytes seeds[] = {BuildProgramStream(es).bytes, BuildProgramStream(es, m1).bytes, es};
  std::mt19937 random(20240611);
  for (int iteration = 0; iteration < 150; ++iteration) {
    Bytes bytes = seeds[iteration % 3];
    const int mutations = 1 + static_cast<int>(random() % 12);
    for (int m = 0; m < mutations && !bytes.empty(); ++m) {
      const std::size_t at = random() % bytes.size();
      switch (random() % 5) {
        case 0:
          bytes[at] = static_cast<std::uint8_t>(random());
          break;
        case 1:
          bytes[at] = 0x00;
          break;
        case 2: {
          // A start code where there was none.
          const std::uint8_t codes[] = {0xBA, 0xE0, 0xC0, 0xBD, 0xBF, 0xB8, 0x00, 0xB7, 0xB5};
          if (at + 3 < bytes.size()) {
            bytes[at] = 0;
            bytes[at + 1] = 0;
            bytes[at + 2] = 1;
            bytes[at + 3] = codes[random() % 9];
          }
          break;
        }
        case 3:
          bytes.resize(at);  // truncation
          break;
        default:
          bytes.erase(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(std::min(bytes.size(), at + random() % 40)));
          break;
      }
    }
    SCOPED_TRACE(iteration);
    ExerciseAll(bytes);
  }
}
