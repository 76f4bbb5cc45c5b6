// The demultiplexer feeding the video decoder: pictures decoded from a
// program stream or an MPEG-1 system stream through the demultiplexer equal
// those decoded from the same video elementary stream held in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "imaging/core/my_error.h"
#include "mpeg/demux/mpeg_demuxer.h"
#include "mpeg/demux/tests/mpeg_test_streams.h"
#include "mpeg/demux/video_bit_source.h"
#include "mpeg/video/mpeg_video_decoder.h"
#include "testing/test_support.h"

using namespace mpegtest;

TEST(MpegDemuxerDecoding, SystemStreamsDecodeLikeTheirElementaryStream) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const std::filesystem::path dir = corvala::testing::MakeTempDir("decode");
  struct Fixture {
    const char* name;
    const char* args;
  };
  const Fixture fixtures[] = {
      {"ps.mpg", "-c:v mpeg2video -c:a mp2 -f vob"},
      {"system.mpg", "-c:v mpeg1video -c:a mp2 -ar 44100 -f mpeg"},
  };
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::filesystem::path file = dir / f.name;
    ASSERT_EQ(corvala::testing::RunProcess(
                  "/bin/sh", {"-c", std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=176x144:rate=25 "
                                                "-f lavfi -i sine=frequency=440:sample_rate=48000 -frames:v 40 "
                                                "-t 2 -q:v 3 -g 12 -bf 2 ") +
                                        f.args + " '" + file.string() + "'"}),
              0);
    const Bytes bytes = corvala::testing::ReadFileBytes(file);
    const ExtractedEs extracted = ExtractVideoEs(bytes);
    ASSERT_TRUE(extracted.systemStream);

    CSparseTestStream stream(bytes);
    CMpegDemuxer demuxer(&stream);
    CMpegVideoDecoder viaDemuxer(&demuxer, 0);
    EXPECT_TRUE(viaDemuxer.isSystemStream);
    EXPECT_EQ(demuxer.systemStream, 1);
    CMemoryVideoSource source(extracted.es);
    CMpegVideoDecoder direct(source, 0);
    viaDemuxer.SetOutputScale(0, kOutputPlanar, 0);
    direct.SetOutputScale(0, kOutputPlanar, 0);
    ASSERT_EQ(viaDemuxer.outputWidth, direct.outputWidth);
    ASSERT_EQ(viaDemuxer.outputHeight, direct.outputHeight);
    const std::size_t lumaBytes = static_cast<std::size_t>(direct.outputWidth) * static_cast<std::size_t>(direct.outputHeight);

    int pictures = 0;
    for (;;) {
      const int a = viaDemuxer.NextPicture(0, false);
      const int b = direct.NextPicture(0, false);
      ASSERT_EQ(a, b) << pictures;
      if (a == 0) break;
      viaDemuxer.DecodePicture();
      direct.DecodePicture();
      std::uint8_t* planesA[3] = {};
      std::uint8_t* planesB[3] = {};
      viaDemuxer.GetPlanes(&planesA[0], &planesA[1], &planesA[2]);
      direct.GetPlanes(&planesB[0], &planesB[1], &planesB[2]);
      ASSERT_NE(planesA[0], nullptr);
      ASSERT_TRUE(std::equal(planesA[0], planesA[0] + lumaBytes, planesB[0])) << pictures;
      ++pictures;
    }
    EXPECT_EQ(pictures, 40);
  }
}

namespace {

// Pictures decoded from a file through the demultiplexer until its end;
// -1 when the decoder refused the file, -2 on any other error.
int PicturesThroughDemuxer(const Bytes& bytes) {
  try {
    CSparseTestStream stream(bytes);
    CMpegDemuxer demuxer(&stream);
    CMpegVideoDecoder decoder(&demuxer, 1);
    decoder.SetOutputScale(1, kOutputPlanar, 0);
    int pictures = 0;
    try {
      for (int calls = 0; calls < 400; ++calls) {
        if (decoder.NextPicture(0, false) == 1) {
          decoder.DecodePicture();
          ++pictures;
        }
      }
    } catch (const EMyFileEnd&) {
    }
    return pictures;
  } catch (const EMyFileFormatError&) {
    return -1;
  } catch (...) {
    return -2;
  }
}

}  // namespace

TEST(MpegDemuxerDecoding, OneDamagedHeaderByteLosesOnlyItsPacket) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const std::filesystem::path dir = corvala::testing::MakeTempDir("damaged");
  struct Fixture {
    const char* name;
    const char* args;
  };
  const Fixture fixtures[] = {
      {"dvd.vob", "-c:v mpeg2video -c:a mp2 -f vob"},
      {"vcd.mpg", "-c:v mpeg1video -c:a mp2 -ar 44100 -f mpeg"},
  };
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::filesystem::path file = dir / f.name;
    ASSERT_EQ(corvala::testing::RunProcess(
                  "/bin/sh", {"-c", std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=176x144:rate=25 "
                                                "-f lavfi -i sine=frequency=440:sample_rate=48000 -frames:v 40 "
                                                "-t 2 -q:v 3 -g 12 -bf 2 ") +
                                        f.args + " '" + file.string() + "'"}),
              0);
    const Bytes original = corvala::testing::ReadFileBytes(file);
    const int whole = PicturesThroughDemuxer(original);
    ASSERT_EQ(whole, 40);
    // Every video packet and pack header, each damaged in one byte of its
    // header: the length, the first header byte (MPEG-2 marker bits, MPEG-1
    // stuffing or STD marker), the MPEG-2 header length, and a pack header
    // byte.
    std::vector<std::size_t> videoPackets;
    std::vector<std::size_t> packs;
    for (std::size_t i = 0; i + 9 < original.size(); ++i) {
      if (original[i] == 0 && original[i + 1] == 0 && original[i + 2] == 1) {
        if (original[i + 3] == 0xE0) videoPackets.push_back(i);
        if (original[i + 3] == 0xBA) packs.push_back(i);
      }
    }
    ASSERT_GT(videoPackets.size(), 5u);
    struct SDamage {
      const char* what;
      std::size_t offset;
      std::uint8_t value;  // XORed in
    };
    const SDamage damages[] = {
        {"length high byte", 4, 0x40}, {"length low byte", 5, 0x5A}, {"first header byte", 6, 0xC3},
        {"third header byte", 8, 0xE7},
    };
    int streams = 0;
    int worstLoss = 0;
    for (std::size_t packet = 0; packet < videoPackets.size(); ++packet) {
      for (const SDamage& damage : damages) {
        Bytes bytes = original;
        bytes[videoPackets[packet] + damage.offset] ^= damage.value;
        const int pictures = PicturesThroughDemuxer(bytes);
        ++streams;
        ASSERT_GE(pictures, 0) << damage.what << " of video packet " << packet;
        worstLoss = std::max(worstLoss, whole - pictures);
        // A packet holds a few pictures' worth of data at most; the first
        // one also holds the only sequence header before the second group,
        // so that group is where decoding starts without it.
        EXPECT_GE(pictures, whole - (packet == 0 ? 14 : 4)) << damage.what << " of video packet " << packet;
      }
    }
    for (std::size_t pack = 0; pack < packs.size(); pack += 3) {
      Bytes bytes = original;
      bytes[packs[pack] + 4] ^= 0xFF;
      const int pictures = PicturesThroughDemuxer(bytes);
      ++streams;
      EXPECT_GE(pictures, whole - 4) << "pack " << pack;
    }
    std::printf("[%s] %d damaged streams, at most %d of %d pictures lost\n", f.name, streams, worstLoss, whole);
  }
}
