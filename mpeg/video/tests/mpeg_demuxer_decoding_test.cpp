// The demultiplexer feeding the video decoder: pictures decoded from a
// program stream or an MPEG-1 system stream through the demultiplexer equal
// those decoded from the same video elementary stream held in memory.

#include <gtest/gtest.h>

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
