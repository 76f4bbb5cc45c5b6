// The packet parser and PES re-packer on hand-made transport packets (the
// exact bytes of packs, headers, stream ids, time stamps, splits) and on
// transport streams made by ffmpeg, whose program-stream output ffprobe
// reads and whose elementary streams must come out byte-equal.

#include <gtest/gtest.h>

#include <fstream>

#include "libs/tv/tstops/pes_handler.h"
#include "libs/tv/tstops/tests/ts_test_support.h"
#include "testing/test_support.h"

namespace {

using namespace strimbel_test;

// Values run from 1 to 251. Without a zero byte no start code can appear inside a payload, and the
// period of 251 does not line up with the 188-byte packets, so lost or shifted bytes show up in a
// comparison.
Bytes Filled(std::size_t size, std::uint8_t seed = 1) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251 + 1);
  return b;
}

std::int64_t StampAt(const Bytes& b, std::size_t at, bool dts) { return CPesHandler::ReadStamp(b.data() + at, dts); }

// Reverses WritePackHeader: it gathers 3 + 2 + 8 + 5 + 2 + 8 + 5 = 33 bits from bytes 4 to 8 and
// skips the marker bits between them.
std::int64_t ScrOf(const Bytes& pack) {
  const auto* p = pack.data() + 4;
  return (static_cast<std::int64_t>((p[0] >> 3) & 7) << 30) | (static_cast<std::int64_t>(p[0] & 3) << 28) |
         (static_cast<std::int64_t>(p[1]) << 20) | (static_cast<std::int64_t>(p[2] >> 3) << 15) |
         (static_cast<std::int64_t>(p[2] & 3) << 13) | (static_cast<std::int64_t>(p[3]) << 5) | (p[4] >> 3);
}

// Feeds `ts` to a parser with PIDs `pids` and flushes.
void Feed(CCollectingParser& parser, const Bytes& ts) {
  parser.Parse(ts.data(), ts.size());
  // A PES is written only when the next one starts, so without the flush the last PES of each PID
  // would stay in its handler.
  parser.Flush();
}

// The DTS of 123,456 is the first stamp seen and sets the offset: it lands on 70,000, and the PTS
// keeps its distance of 3,003. The pack clock written is still 0, since 70,000 minus the lead is
// not ahead of it.
TEST(TsRepacker, FirstPackCarriesClockZeroSystemHeaderAndStampSeventyThousand) {
  CCollectingParser parser;
  ASSERT_EQ(parser.AddPid(0x100), S_OK);
  unsigned cc = 0;
  const Bytes pes = MakePes(0xE0, Filled(1000), 123456 + 3003, 123456);
  Feed(parser, Packetize(0x100, pes, &cc));
  ASSERT_EQ(parser.samples.size(), 1u);
  const Bytes& out = parser.samples[0];
  const Bytes packHeader = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x06, 0x1A, 0x83, 0xF8};
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 14), packHeader);
  const Bytes systemHeader(ps::kSystemHeader, ps::kSystemHeader + 21);
  EXPECT_EQ(Bytes(out.begin() + 14, out.begin() + 35), systemHeader);
  // The PES follows 14 bytes of pack header and 21 of system header, hence offset 35 here and in
  // the tests below.
  const Bytes moved(out.begin() + 35, out.end());
  ASSERT_EQ(moved.size(), pes.size());
  EXPECT_EQ(moved[7], 0xC0);
  EXPECT_EQ(moved[9] >> 4, 3);
  EXPECT_EQ(moved[14] >> 4, 1);
  EXPECT_EQ(StampAt(moved, 14, true), 70000);
  EXPECT_EQ(StampAt(moved, 9, false), 70000 + 3003);
  // Nine fixed header bytes and two stamps of five make 19; nothing behind them may change.
  EXPECT_TRUE(std::equal(moved.begin() + 19, moved.end(), pes.begin() + 19));
  // The clock moved by the packet's time at 5,000,000 bytes a second.
  EXPECT_EQ(parser.clock, static_cast<std::int64_t>(pes.size()) * 90000 / 5000000 + 1);
}

// The first PES moves the clock by only a few ticks of sending time. The second is stamped 450,000
// ticks after the first, so its moved stamp is 520,000 and the clock jumps to 520,000 - 70,000.
TEST(TsRepacker, LaterPackIsPulledToItsStampAndSystemHeaderComesOnce) {
  CCollectingParser parser;
  ASSERT_EQ(parser.AddPid(0x100), S_OK);
  unsigned cc = 0;
  Bytes ts = Packetize(0x100, MakePes(0xE0, Filled(300), 900000), &cc);
  const Bytes second = Packetize(0x100, MakePes(0xE0, Filled(300), 900000 + 450000), &cc);
  ts.insert(ts.end(), second.begin(), second.end());
  Feed(parser, ts);
  ASSERT_EQ(parser.samples.size(), 2u);
  EXPECT_EQ(parser.samples[1][3], 0xBA);
  EXPECT_EQ(parser.samples[1][14 + 3], 0xE0) << "no second system header";
  // 450,000 ticks later: stamp 520,000, pack clock 450,000.
  EXPECT_EQ(ScrOf(parser.samples[1]), 450000);
  EXPECT_EQ(StampAt(parser.samples[1], 14 + 9, false), 520000);
}

// The first sample takes 6 + 65,280 = 65,286 bytes of the PES and the second the other 4,714. Its
// length field reads 4,717, because three header bytes are counted too.
TEST(TsRepacker, PesOfSeventyThousandBytesIsSplit) {
  CCollectingParser parser;
  ASSERT_EQ(parser.AddPid(0x1FF), S_OK);
  unsigned cc = 0;
  // 9-byte header + 69,991 payload bytes = 70,000.
  const Bytes pes = MakePes(0xE0, Filled(70000 - 9));
  ASSERT_EQ(pes.size(), 70000u);
  Feed(parser, Packetize(0x1FF, pes, &cc));
  ASSERT_EQ(parser.samples.size(), 2u);
  const Bytes& first = parser.samples[0];
  ASSERT_EQ(first.size(), 14u + 21 + 65286);
  EXPECT_EQ(first[35 + 4], 0xFF);
  EXPECT_EQ(first[35 + 5], 0x00);
  EXPECT_TRUE(std::equal(first.begin() + 35 + 6, first.end(), pes.begin() + 6));
  const Bytes& rest = parser.samples[1];
  // The continuation has its own 9-byte header but no pack header and no stamps.
  ASSERT_EQ(rest.size(), 9u + 4714);
  const Bytes header = {0x00, 0x00, 0x01, 0xE0, 0x12, 0x6D, 0x80, 0x00, 0x00};  // 4,717
  EXPECT_EQ(Bytes(rest.begin(), rest.begin() + 9), header);
  EXPECT_TRUE(std::equal(rest.begin() + 9, rest.end(), pes.begin() + 65286));
}

// Numbers are given when a handler first writes a PES, not when its PID is added. No PID here has
// a second start, so all five PES are held until Feed flushes, and the expected ids follow the
// order of that flush.
TEST(TsRepacker, StreamIdsAreRenumberedPerKind) {
  struct Case {
    std::uint8_t in;
    std::uint8_t out;
  };
  // PIDs in order: two videos, two audios, private stream 1.
  const Case cases[] = {{0xE5, 0xE0}, {0xE0, 0xE1}, {0xC3, 0xC0}, {0xC0, 0xC1}, {0xBD, 0xBD}};
  CCollectingParser parser;
  Bytes ts;
  unsigned counters[5] = {};
  for (std::uint16_t i = 0; i < 5; ++i) ASSERT_EQ(parser.AddPid(0x100 + i), S_OK);
  for (std::uint16_t i = 0; i < 5; ++i) {
    const Bytes part = Packetize(0x100 + i, MakePes(cases[i].in, Filled(50)), &counters[i]);
    ts.insert(ts.end(), part.begin(), part.end());
  }
  Feed(parser, ts);
  ASSERT_EQ(parser.samples.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    // The system header precedes only the first sample.
    const std::size_t headers = i == 0 ? 35 : 14;
    EXPECT_EQ(parser.samples[i][headers + 3], cases[i].out) << i;
  }
  // Clearing resets the counters: a new video PID gets 0xE0 again.
  EXPECT_TRUE(parser.ClearPids());
  // A second clear finds nothing left and says so.
  EXPECT_FALSE(parser.ClearPids());
  ASSERT_EQ(parser.AddPid(0x200), S_OK);
  unsigned cc = 0;
  // Emptied so that index 0 below is the sample of the new PID.
  parser.samples.clear();
  Feed(parser, Packetize(0x200, MakePes(0xE7, Filled(50)), &cc));
  ASSERT_EQ(parser.samples.size(), 1u);
  // Offset 14 rather than 35: clearing the PIDs does not bring the system header back.
  EXPECT_EQ(parser.samples[0][14 + 3], 0xE0);
}

TEST(TsRepacker, AnotherStreamIdOnThePidIsDroppedAndLogged) {
  // A handler logs only to a file that exists when it is constructed, so the empty file and its
  // path are set up before the PID is added.
  const auto log = corvala::testing::WriteTempFile("tr_error.txt", "");
  CCollectingParser parser;
  parser.SetErrorLogPath(log);
  ASSERT_EQ(parser.AddPid(0x100), S_OK);
  unsigned cc = 0;
  Bytes ts = Packetize(0x100, MakePes(0xE0, Filled(50)), &cc);
  // The first PES is well formed but carries a foreign stream id; the second has no 00 00 01 start
  // code. Each is dropped for its own reason, in this order in the log.
  for (const Bytes& pes : {MakePes(0xE1, Filled(50)), Bytes{0x00, 0x00, 0x02, 0xE0, 0, 0, 0x80, 0, 0}}) {
    const Bytes part = Packetize(0x100, pes, &cc);
    ts.insert(ts.end(), part.begin(), part.end());
  }
  Feed(parser, ts);
  EXPECT_EQ(parser.samples.size(), 1u);
  const Bytes text = ReadAll(log);
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "CPesHandler::OutputBufferData() - StreamId don't match!!\n"
            "CPesHandler::OutputBufferData() - Found garbage data for StreamId, thus packet skipped!!\n");
}

// Each payload is sent as a private stream with one PTS, which makes the PES header 9 + 5 = 14
// bytes long and puts the four inserted bytes at 14 to 17. The pointer counts from the last of
// them, so two bytes before the sync word give 3.
TEST(TsRepacker, PrivateStreamGetsSubstreamHeaderWithFramePointer) {
  struct Case {
    Bytes payload;
    std::uint8_t frames;
    unsigned pointer;
  };
  const Case cases[] = {
      {{0x0B, 0x77, 0x10, 0x20}, 1, 1},
      {{0x01, 0x02, 0x0B, 0x77, 0x10}, 1, 3},
      {{0x01, 0x02, 0x03}, 0, 0},
  };
  for (const Case& c : cases) {
    CCollectingParser parser;
    ASSERT_EQ(parser.AddPid(0x102), S_OK);
    unsigned cc = 0;
    const Bytes pes = MakePes(0xBD, c.payload, 9000);
    Feed(parser, Packetize(0x102, pes, &cc));
    ASSERT_EQ(parser.samples.size(), 1u);
    const Bytes out(parser.samples[0].begin() + 35, parser.samples[0].end());
    ASSERT_EQ(out.size(), pes.size() + 4);
    // The length field has to grow with the inserted bytes, or a reader would cut off the last
    // four.
    EXPECT_EQ((out[4] << 8) | out[5], static_cast<int>(out.size() - 6));
    EXPECT_EQ(out[14], 0x80);
    EXPECT_EQ(out[15], c.frames);
    EXPECT_EQ(static_cast<unsigned>((out[16] << 8) | out[17]), c.pointer);
    EXPECT_TRUE(std::equal(out.begin() + 18, out.end(), c.payload.begin()));
  }
}

TEST(TsRepacker, RepeatsAdaptationOnlyAndStartlessPayloadsAddNothing) {
  CCollectingParser parser;
  ASSERT_EQ(parser.AddPid(0x100), S_OK);
  unsigned cc = 0;
  const Bytes pes = MakePes(0xE0, Filled(400));
  Bytes ts = Packetize(0x100, pes, &cc);
  // A continuation before any start, then the packets with the second one
  // repeated, an adaptation-only packet in between.
  Bytes startless(ts.begin() + 188, ts.begin() + 376);
  Bytes repeated(ts.begin() + 188, ts.begin() + 376);
  Bytes adaptationOnly(188, 0xFF);
  adaptationOnly[0] = 0x47;
  adaptationOnly[1] = 0x01;
  adaptationOnly[2] = 0x00;
  // The upper half marks an adaptation field without payload, and the length of 183 below fills
  // the packet to 188 bytes. Were it taken as payload, its 0xFF bytes would land in the middle of
  // the PES.
  adaptationOnly[3] = 0x2F;
  adaptationOnly[4] = 183;
  Bytes all = startless;
  all.insert(all.end(), ts.begin(), ts.begin() + 376);
  all.insert(all.end(), repeated.begin(), repeated.end());
  all.insert(all.end(), adaptationOnly.begin(), adaptationOnly.end());
  all.insert(all.end(), ts.begin() + 376, ts.end());
  Feed(parser, all);
  ASSERT_EQ(parser.samples.size(), 1u);
  // The comparison begins behind the length field, which the handler rewrites.
  EXPECT_EQ(Bytes(parser.samples[0].begin() + 35 + 6, parser.samples[0].end()), Bytes(pes.begin() + 6, pes.end()));
}

TEST(TsRepacker, PidAddedTwiceFeedsOnlyTheFirstHandler) {
  CCollectingParser parser;
  ASSERT_EQ(parser.AddPid(0x100), S_OK);
  ASSERT_EQ(parser.AddPid(0x100), S_OK);
  EXPECT_EQ(parser.PidCount(), 2u);
  unsigned cc = 0;
  Feed(parser, Packetize(0x100, MakePes(0xE0, Filled(50)), &cc));
  ASSERT_EQ(parser.samples.size(), 1u);
  // A handler takes its number with its first PES, so a count of 1 shows that only one of them got
  // data.
  EXPECT_EQ(parser.videoCounter, 1u) << "the second handler saw no PES";
}

TEST(TsRepacker, SeventeenthPidIsRefusedAndPidAboveThirteenBitsNeverMatches) {
  CCollectingParser parser;
  // 0x2100 has a bit above the 13 a packet can carry; masked it would equal 0x100, the PID sent
  // below.
  for (std::uint16_t i = 0; i < 16; ++i) ASSERT_EQ(parser.AddPid(0x2100 + i), S_OK);
  EXPECT_EQ(parser.AddPid(0x100), E_FAIL);
  EXPECT_EQ(parser.PidCount(), 16u);
  EXPECT_EQ(parser.PidAt(15), 0x210F);
  unsigned cc = 0;
  Feed(parser, Packetize(0x100, MakePes(0xE0, Filled(50)), &cc));
  EXPECT_TRUE(parser.samples.empty()) << "0x2100 is 0x100 in 13 bits yet must not match";
}

TEST(TsRepacker, BlocksOfAnySizeGiveTheSameOutput) {
  unsigned cc = 0;
  Bytes ts = Packetize(0x100, MakePes(0xE0, Filled(5000), 1000), &cc);
  const Bytes more = Packetize(0x100, MakePes(0xE0, Filled(3000), 4600), &cc);
  ts.insert(ts.end(), more.begin(), more.end());
  CCollectingParser whole;
  ASSERT_EQ(whole.AddPid(0x100), S_OK);
  Feed(whole, ts);
  // Single bytes, sizes one below and one above a packet, and a larger block move the cut through
  // every position of a packet.
  for (std::size_t block : {1u, 7u, 187u, 189u, 1000u}) {
    CCollectingParser parser;
    ASSERT_EQ(parser.AddPid(0x100), S_OK);
    for (std::size_t at = 0; at < ts.size(); at += block) {
      parser.Parse(ts.data() + at, std::min(block, ts.size() - at));
      // Only an incomplete packet may wait for the next block.
      EXPECT_LT(parser.PendingBytes(), 188u);
    }
    parser.Flush();
    // Whole samples are compared, so their borders must agree as well as their bytes.
    EXPECT_EQ(parser.samples, whole.samples) << block;
  }
}

TEST(TsRepacker, InputWithoutSyncBytesGivesNothingAndKeepsLessThanAPacket) {
  CCollectingParser parser;
  ASSERT_EQ(parser.AddPid(0x100), S_OK);
  // 0x46 is one short of the sync byte 0x47, so no position can pass for a packet start. Feeding
  // it five times shows that the held remainder does not grow.
  const Bytes garbage(100000, 0x46);
  for (int i = 0; i < 5; ++i) {
    parser.Parse(garbage.data(), garbage.size());
    EXPECT_LE(parser.PendingBytes(), 187u);
  }
  parser.Flush();
  EXPECT_TRUE(parser.samples.empty());
}

TEST(TsRepacker, ShortOrOverlongHeadersMoveNoStamps) {
  // PTS flags on a packet too short for the stamp, and a header data
  // length beyond the packet: written as they came, the clock untouched
  // apart from the transmission time.
  const Bytes shortPts = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x07, 0x80, 0x80, 0x05, 0x21, 0x00, 0x01};
  // 9 + 240 reaches far beyond 12 bytes, so no substream header is inserted either, although the
  // id is that of a private stream.
  const Bytes longHeader = {0x00, 0x00, 0x01, 0xBD, 0x00, 0x06, 0x80, 0x80, 0xF0, 0x21, 0x00, 0x01};
  for (const Bytes& pes : {shortPts, longHeader}) {
    CCollectingParser parser;
    ASSERT_EQ(parser.AddPid(0x100), S_OK);
    unsigned cc = 0;
    Feed(parser, Packetize(0x100, pes, &cc));
    ASSERT_EQ(parser.samples.size(), 1u);
    EXPECT_EQ(Bytes(parser.samples[0].begin() + 35 + 6, parser.samples[0].end()), Bytes(pes.begin() + 6, pes.end()));
    EXPECT_EQ(parser.timeOffset, CTsPacketParser::kTimeUnset);
    // 12 x 90,000 / 5,000,000 rounds down to 0, and the fixed extra tick makes it 1.
    EXPECT_EQ(parser.clock, 1);
  }
}

TEST(TsRepacker, EndOfStreamFlushWritesTheLastPesAndNoBufferDropsIt) {
  const auto log = corvala::testing::WriteTempFile("tr_error_flush.txt", "");
  CCollectingParser parser;
  parser.SetErrorLogPath(log);
  ASSERT_EQ(parser.AddPid(0x100), S_OK);
  unsigned cc = 0;
  const Bytes ts = Packetize(0x100, MakePes(0xE0, Filled(100)), &cc);
  parser.Parse(ts.data(), ts.size());
  // Nothing comes out yet, since neither another start nor a flush has ended the PES.
  EXPECT_TRUE(parser.samples.empty());
  parser.refuseBuffers = true;
  // The refused PES is logged and its buffer emptied, so it does not turn up again once buffers
  // are available.
  parser.Flush();
  EXPECT_TRUE(parser.samples.empty());
  parser.refuseBuffers = false;
  parser.Parse(ts.data(), ts.size());  // counter 0 again after 0: a repeat
  // A counter of 1 differs from the last one seen, so this start is accepted. The flush does not
  // reset the remembered counter, which is why the packets before it were ignored.
  cc = 1;
  const Bytes next = Packetize(0x100, MakePes(0xE0, Filled(100)), &cc);
  parser.Parse(next.data(), next.size());
  parser.Flush();
  EXPECT_EQ(parser.samples.size(), 1u);
  const Bytes text = ReadAll(log);
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "CPesHandler::OutputBufferData() - No output buffer, thus packet skipped!!\n");
}

// ---- transport streams made by ffmpeg ------------------------------------------------

class TsFromFfmpeg : public ::testing::Test {
 protected:
  // One stream is made for the whole suite. If a tool is absent s_made stays false, and SetUp then
  // skips each test instead of failing it.
  static void SetUpTestSuite() {
    if (!corvala::testing::HaveTool("ffmpeg") || !corvala::testing::HaveTool("ffprobe")) return;
    s_dir = new std::filesystem::path(corvala::testing::MakeTempDir("strimbel_ts"));
    s_made = MakeFfmpegTs(*s_dir / "in.ts", 3);
  }
  void SetUp() override {
    if (!s_made) GTEST_SKIP() << "ffmpeg could not make the transport stream";
  }
  // Copies one stream out without re-encoding. Input and output of the parser go through the same
  // tool and format, so the two results can be compared byte by byte.
  static Bytes Extract(const std::filesystem::path& file, const std::string& map, const std::string& format,
                       const std::string& name) {
    const auto out = *s_dir / name;
    EXPECT_EQ(RunTool("ffmpeg", {"-nostdin", "-y", "-i", file.string(), "-map", map, "-c", "copy", "-f", format,
                             out.string()}),
              0)
        << name;
    return ReadAll(out);
  }
  static std::filesystem::path* s_dir;
  static bool s_made;
};
std::filesystem::path* TsFromFfmpeg::s_dir = nullptr;
bool TsFromFfmpeg::s_made = false;

TEST_F(TsFromFfmpeg, ProgramStreamCarriesTheSameElementaryStreams) {
  const Bytes ts = ReadAll(*s_dir / "in.ts");
  ASSERT_GT(ts.size(), 100000u);
  CCollectingParser parser;
  for (std::uint16_t pid : {0x100, 0x101, 0x102}) ASSERT_EQ(parser.AddPid(pid), S_OK);
  // Odd block sizes, as a tuner hands them over.
  std::size_t at = 0;
  for (std::size_t i = 0; at < ts.size(); ++i) {
    // Gives 1,000 bytes, then 8,919, and so on up to 60,999 at most; the last block is cut to what
    // is left.
    const std::size_t block = std::min<std::size_t>(ts.size() - at, 1000 + (i * 7919) % 60000);
    parser.Parse(ts.data() + at, block);
    at += block;
  }
  parser.Flush();
  const auto ps = *s_dir / "out.mpg";
  WriteAll(ps, Join(parser.samples));

  const auto probe = *s_dir / "probe.txt";
  // Run through the shell because the stream list is redirected into a file.
  ASSERT_EQ(std::system(("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + ps.string() + " > " +
                         probe.string())
                            .c_str()),
            0);
  const Bytes text = ReadAll(probe);
  std::string codecs(text.begin(), text.end());
  for (const char* codec : {"mpeg2video", "mp2", "ac3"}) EXPECT_NE(codecs.find(codec), std::string::npos) << codec;

  struct Stream {
    const char* in;
    const char* out;
    const char* format;
  };
  // Streams are picked by id: the PID on the transport side, the renumbered stream id on the
  // program side. The AC-3 stream is found under 0x80, the first byte of the inserted substream
  // header.
  for (const Stream& s : {Stream{"0:i:0x100", "0:i:0x1e0", "mpeg2video"}, Stream{"0:i:0x101", "0:i:0x1c0", "mp2"},
                          Stream{"0:i:0x102", "0:i:0x80", "ac3"}}) {
    const Bytes in = Extract(*s_dir / "in.ts", s.in, s.format, std::string("in.") + s.format);
    const Bytes out = Extract(ps, s.out, s.format, std::string("out.") + s.format);
    // Two empty extracts would compare equal, so a minimum size is required first.
    EXPECT_GT(in.size(), 1000u) << s.format;
    // Compared as a plain condition, so a mismatch prints the two sizes rather than the whole
    // contents.
    EXPECT_TRUE(in == out) << s.format << ": " << in.size() << " against " << out.size();
  }
}

}  // namespace
