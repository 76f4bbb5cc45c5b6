// A guide sent on page 1DF, through the VBI decoder into the block decoder:
// as sliced records, and as raw lines made by libzvbi (vbi_raw_vbi_image)
// read by the decoder's own slicer. Both give the same rows and records;
// the rows that reach the block decoder are the rows of page 1DF among the
// lines libzvbi's raw decoder slices out of the same frames, which are the
// lines libzvbi's vbi_decode is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/teletext/guide/tests/guide_test_support.h"

namespace epg_stream_test {

using guide_test::CRecordSink;
using guide_test::CRowTap;

constexpr unsigned kMjd = 60000;

struct SRun {
  std::vector<SGuideRow> rows;
  std::vector<DWORD> codes;
  std::vector<guide_test::SAIRecord> ais;
  std::vector<guide_test::SPIRecord> pis;
  std::vector<tPacket830Block> times;
};

template <typename Feed>
SRun RunDecoder(Feed feed) {
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  guide_test::Arm(decoder);
  CRowTap tap(decoder);
  feed(tap);
  return {tap.rows, sink.codes, sink.ais, sink.pis, sink.times};
}

class EpgStreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_guide = new SEpgGuide(MakeGuide(3, 12, kMjd));
    s_frames = new std::vector<SlicedFrame>(GuideFrames(GuidePackets(GuideBlocks(*s_guide), true, kMjd, 12, 30)));
    s_sliced = new SRun(RunDecoder([](CRowTap& tap) { guide_test::DecodeSliced(*s_frames, tap); }));
  }
  static void TearDownTestSuite() {
    delete s_sliced;
    delete s_frames;
    delete s_guide;
  }
  static SEpgGuide* s_guide;
  static std::vector<SlicedFrame>* s_frames;
  static SRun* s_sliced;
};

SEpgGuide* EpgStreamTest::s_guide = nullptr;
std::vector<SlicedFrame>* EpgStreamTest::s_frames = nullptr;
SRun* EpgStreamTest::s_sliced = nullptr;

TEST_F(EpgStreamTest, SlicedLinesGiveTheGuideAsSent) {
  const SRun& run = *s_sliced;
  EXPECT_EQ(run.rows, GuideRowsOf(*s_frames));
  ASSERT_EQ(run.ais.size(), 1u);
  EXPECT_EQ(std::string(run.ais[0].fields.serviceName), "Guide Service");
  ASSERT_EQ(run.ais[0].networks.size(), 3u);
  EXPECT_EQ(run.ais[0].networks[2].cni, 0x1D02u);
  EXPECT_EQ(std::string(run.ais[0].networks[2].name), "NET 3");
  ASSERT_EQ(run.pis.size(), s_guide->programmes.size());
  for (std::size_t i = 0; i < run.pis.size(); ++i) {
    const SEpgProgramme& sent = s_guide->programmes[i];
    const guide_test::SPIRecord& got = run.pis[i];
    EXPECT_EQ(got.title, sent.title);
    EXPECT_EQ(got.shortInfo, sent.shortInfo);
    EXPECT_EQ(got.longInfo, sent.longInfo.empty() ? "<null>" : sent.longInfo);
    EXPECT_EQ(got.fields.network, sent.network);
    EXPECT_EQ(got.fields.blockNumber, sent.blockNumber);
    EXPECT_EQ(got.fields.start >> 16, sent.mjd);
  }
  // The station's time went through as the packet 8/30 block.
  ASSERT_EQ(run.times.size(), 1u);
  EXPECT_EQ(run.times[0].format, 0);
  EXPECT_EQ(run.times[0].mjd, kMjd);
  EXPECT_EQ(run.times[0].utcHour, 12);
  EXPECT_EQ(run.times[0].utcMinute, 30);
}

TEST_F(EpgStreamTest, RawLinesGiveTheRowsAndRecordsOfTheSlicedLines) {
  for (const SRawFormat& layout : {RawFormat1440(), RawFormat2048()}) {
    const SRun raw = RunDecoder([&](CRowTap& tap) { guide_test::DecodeRaw(*s_frames, layout, tap); });
    EXPECT_EQ(raw.rows, s_sliced->rows) << layout.name;
    EXPECT_EQ(raw.codes, s_sliced->codes) << layout.name;
    ASSERT_EQ(raw.pis.size(), s_sliced->pis.size()) << layout.name;
    for (std::size_t i = 0; i < raw.pis.size(); ++i) {
      EXPECT_EQ(raw.pis[i].title, s_sliced->pis[i].title);
      EXPECT_EQ(std::memcmp(&raw.pis[i].fields, &s_sliced->pis[i].fields, offsetof(tPI, reserved68)), 0);
    }
    // libzvbi's raw decoder slices the same rows of page 1DF out of the
    // same frames: the lines its vbi_decode is handed.
    CZvbiRawDecoder zvbi(layout);
    std::vector<SlicedFrame> zvbiFrames;
    for (const SlicedFrame& frame : *s_frames) {
      const std::vector<BYTE> image = RenderRawFrame(frame, layout);
      zvbiFrames.push_back(zvbi.Decode(image.data()));
    }
    EXPECT_EQ(GuideRowsOf(zvbiFrames), raw.rows) << layout.name;
  }
}

}  // namespace epg_stream_test
