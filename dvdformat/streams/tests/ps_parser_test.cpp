// The program-stream parser: every pack of streams muxed by FFmpeg (DVD
// with AC-3 and LPCM audio, MPEG-1 system streams) parsed and written back
// byte for byte, every time stamp against ffprobe's packets, and the dumps
// of chosen packs against golden listings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dvdformat/streams/nav_packets.h"
#include "dvdformat/streams/ps_fields.h"
#include "dvdformat/streams/ps_parser.h"
#include "testing/test_support.h"

namespace ps_parser_test {

namespace fs = std::filesystem;
using corvala::testing::FixturePath;
using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;
using Bytes = std::vector<std::uint8_t>;

// Collects the dump as text, two spaces per level.
class TextSink : public CPsDumpSink {
 public:
  // Callers pass one line without its newline; the sink adds the indent and the line end. Text
  // beyond 511 characters is cut off by vsnprintf, not written past the buffer.
  void Print(const char* format, ...) override {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += std::string(static_cast<std::size_t>(depth_) * 2, ' ') + line + "\n";
  }
  // Begin and end must come in pairs. A depth below zero would turn into a huge count when Print
  // casts it for the indent.
  void BeginGroup() override { ++depth_; }
  void EndGroup() override { --depth_; }
  std::string text;

 private:
  int depth_ = 0;
};

std::string Capture(const std::string& command) { return corvala::testing::CommandOutput(command); }

// Times in 90 kHz ticks, with -1 for a value that was not set. The defaulted comparison lets whole
// vectors of stamps be compared in one check.
struct Stamp {
  std::int64_t pts = -1;
  std::int64_t dts = -1;
  bool operator==(const Stamp&) const = default;
};

// GoogleTest finds this overload through the namespace of the type and uses it to print stamps as
// pts/dts when a comparison fails.
void PrintTo(const Stamp& s, std::ostream* os) { *os << s.pts << "/" << s.dts; }

// ffprobe's packets of one stream that carry a PTS of their own.
std::vector<Stamp> ProbeStamps(const fs::path& file, const char* stream) {
  // With nofillin ffprobe does not make up missing stamps, so what it lists can be matched with
  // the stamps stored in the packet headers.
  const std::string out = Capture("ffprobe -v error -fflags +nofillin -select_streams " + std::string(stream) +
                                  " -show_entries packet=pts,dts -of csv=p=0 '" + file.string() + "'");
  std::vector<Stamp> stamps;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos || line.compare(0, 3, "N/A") == 0) continue;
    Stamp s;
    s.pts = std::stoll(line.substr(0, comma));
    const std::string dts = line.substr(comma + 1);
    // A packet with a PTS and no DTS takes the PTS for both. The test applies the same rule to
    // parsed packets; the two must stay alike or the lists differ.
    s.dts = dts.compare(0, 3, "N/A") == 0 ? s.pts : std::stoll(dts);
    stamps.push_back(s);
  }
  return stamps;
}

// One stream to be made by FFmpeg. The options hold inputs, codecs and the output format, and the
// extension only names the file. The two flags say whether the pack headers must be MPEG-2 and
// whether navigation packs must turn up.
struct MuxCase {
  const char* name;
  const char* options;
  const char* ext;
  bool mpeg2;
  bool nav;
};

void PrintTo(const MuxCase& c, std::ostream* os) { *os << c.name; }

class MuxedStreams : public ::testing::TestWithParam<MuxCase> {};

TEST_P(MuxedStreams, EveryPackWritesBackAndTimeStampsMatchFfprobe) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
  const MuxCase& c = GetParam();
  const fs::path dir = MakeTempDir("ps");
  const fs::path file = dir / (std::string("s.") + c.ext);
  ASSERT_EQ(std::system(("ffmpeg -v error " + std::string(c.options) + " -y '" + file.string() + "'").c_str()), 0);
  const Bytes bytes = ReadFileBytes(file);
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();

  std::vector<Stamp> video, audio;
  int packs = 0, navPacks = 0;
  // One buffer serves every pack. The size check in the loop comes before Write, so a pack longer
  // than 70000 bytes stops the test instead of overrunning it.
  Bytes written(70000);
  while (end - p >= 4) {
    // The end code stands between or after packs and belongs to none of them, so it is stepped
    // over before the parser sees it.
    if (p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xB9) {  // program end code
      p += 4;
      continue;
    }
    CPsDump pack;
    const int n = pack.Parse(p, end);
    // Must stop the test: with n at 0 or below, the loop would not move forward.
    ASSERT_GT(n, 0) << "pack " << packs << " at " << (p - bytes.data());
    EXPECT_EQ(pack.packHeader.mpeg2, c.mpeg2);
    ASSERT_LE(static_cast<std::size_t>(n), written.size());
    ASSERT_EQ(pack.Write(written.data()), n);
    // Finds the first differing byte, so that a failure can name the offset within the pack.
    const auto diff = std::mismatch(p, p + n, written.begin());
    ASSERT_EQ(diff.first, p + n) << "pack " << packs << " differs at " << (diff.first - p) << " of " << n;
    for (const auto& packet : pack.packets) {
      // A navigation pack has two 0xBF packets, PCI as substream 0 and DSI as substream 1.
      // Counting just the DSI counts the pack once.
      if (packet->streamId == 0xBF && packet->substreamId == 1) ++navPacks;
      if (!packet->HasPts()) continue;
      const Stamp s{static_cast<std::int64_t>(packet->pts),
                    static_cast<std::int64_t>(packet->HasDts() ? packet->dts : packet->pts)};
      // 0xE0 to 0xEF is video. Of the rest, private stream 1 (0xBD) and ids from 0xC0 up go to
      // audio, while 0xBF falls through and is left out.
      if (packet->streamId >= 0xE0 && packet->streamId <= 0xEF) video.push_back(s);
      else if (packet->streamId >= 0xC0 || packet->streamId == 0xBD) audio.push_back(s);
    }
    p += n;
    ++packs;
  }
  // Guards against a nearly empty file, for which the byte comparison would prove little.
  EXPECT_GT(packs, 20);
  EXPECT_EQ(navPacks > 0, c.nav);
  EXPECT_EQ(video, ProbeStamps(file, "v:0"));
  EXPECT_EQ(audio, ProbeStamps(file, "a:0"));
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, MuxedStreams,
    ::testing::Values(
        MuxCase{"dvd_ac3",
                "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -f lavfi -i sine=r=48000 -t 2 "
                "-c:v mpeg2video -bf 2 -g 12 -c:a ac3 -f dvd",
                "vob", true, true},
        MuxCase{"dvd_lpcm",
                "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=r=48000 -t 1 "
                "-c:v mpeg2video -c:a pcm_dvd -f dvd",
                "vob", true, true},
        MuxCase{"dvd_mp2", "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=r=48000 -t 1 "
                           "-c:v mpeg2video -bf 2 -c:a mp2 -f vob",
                "vob", true, false},
        MuxCase{"mpeg1_system",
                "-f lavfi -i testsrc=size=352x240:rate=30000/1001 -f lavfi -i sine=r=44100 -t 2 "
                "-c:v mpeg1video -bf 2 -c:a mp2 -f mpeg",
                "mpg", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- packs built with the project's writers, dumped against golden text ----------

Bytes NavPack() {
  Bytes pack(2048, 0);
  PsStreamEntry none{};
  int n = PsWriteDvdPackHeader(pack.data(), 1, &none, 0, 0);
  // Overwrites the zero SCR left by the header writer. The values 123456 and 17 come back as
  // scr_base and scr_ext in the dump of PsDumpNext.
  PsWriteScr(pack.data() + 4, 123456, 17);
  PsNavSource nav;
  nav.vobuStartPtm = 45000;
  nav.frameRateCode = 1;
  n += PsWriteDvdPesHeader(pack.data() + n, pack.data() + n + 986, 0xBF, 0, 0, 0, 0, 0, nullptr);
  n += PsBuildPci(pack.data() + n, &nav);
  n += PsWriteDvdPesHeader(pack.data() + n, pack.data() + 2048, 0xBF, 0, 0, 0, 0, 1, nullptr);
  PsBuildDsi(pack.data() + n, &nav);
  return pack;
}

// A pack with one private stream 1 audio packet of the given substream.
Bytes AudioPack(int substream) {
  Bytes pack(2048, 0);
  PsStreamEntry none{};
  // Count 0 leaves out the system header, so the audio packet starts at 14. The cut-packet test
  // depends on that offset.
  int n = PsWriteDvdPackHeader(pack.data(), 0, &none, 0, 0);
  PsWriteScr(pack.data() + 4, 90000, 0);
  PsAudioSubHeader audio;
  audio.frameHeaders = 2;
  audio.firstAccessUnit = 5;
  audio.frameNumber = 3;
  audio.channels = 1;
  n += PsWriteDvdPesHeader(pack.data() + n, pack.data() + 2048, 0xBD, 2, 93003, 0, 0, substream, &audio);
  // The payload is a pattern, the low byte of its own offset in the pack (offset 0x123 holds
  // 0x23), so a shifted or lost byte shows in the comparison.
  for (int i = n; i < 2048; ++i) pack[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return pack;
}

// An MPEG-1 pack: a video packet with an STD field, PTS and DTS.
Bytes Mpeg1Pack() {
  Bytes pack(2324, 0);
  PsStreamEntry video{0xE0, 0, 1, 46};
  // The rate is given in units of 400 bits per second: 1150000 / 400 = 2875.
  int n = PsWriteMpeg1PackHeader(pack.data(), 1, &video, 1150000 / 400);
  PsWriteMpeg1Scr(pack.data() + 4, 3600);
  n += PsWriteMpeg1PesHeader(pack.data() + n, pack.data() + pack.size(), 0xE0, 3, 7200, 3600, 0);
  return pack;
}

// One golden dump. The name also picks the fixture file, make is a plain function pointer and so
// takes lambdas without captures, and the index goes to the dump as the pack number, with -1 for
// none.
struct GoldenCase {
  const char* name;
  Bytes (*make)();
  int index;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenDumps : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenDumps, DumpMatchesTheListingAndWritesBack) {
  const GoldenCase& c = GetParam();
  const Bytes pack = c.make();
  TextSink sink;
  const int n = PsDumpPack(pack.data(), pack.data() + pack.size(), sink, c.index);
  ASSERT_GT(n, 0);
  CPsDump parsed;
  // Parsing must agree with the dump on the size of the pack, because the two are separate calls
  // on the same bytes.
  ASSERT_EQ(parsed.Parse(pack.data(), pack.data() + pack.size()), n);
  Bytes out(static_cast<std::size_t>(n));
  ASSERT_EQ(parsed.Write(out.data()), n);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), pack.begin()));
  // If the listing cannot be opened, the expected text stays empty and the comparison below fails.
  std::ifstream golden(FixturePath(std::string(c.name) + ".txt"));
  std::stringstream expected;
  expected << golden.rdbuf();
  EXPECT_EQ(sink.text, expected.str());
}

INSTANTIATE_TEST_SUITE_P(Packs, GoldenDumps,
                         ::testing::Values(GoldenCase{"dump_nav_pack", NavPack, -1},
                                           GoldenCase{"dump_ac3_pack", [] { return AudioPack(0x81); }, 4},
                                           GoldenCase{"dump_lpcm_pack", [] { return AudioPack(0xA0); }, -1},
                                           GoldenCase{"dump_spu_pack", [] { return AudioPack(0x21); }, -1},
                                           GoldenCase{"dump_mpeg1_pack", Mpeg1Pack, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PsDumpNext, SkippedBytesComeFirstThenTheElement) {
  Bytes bytes = {0x12, 0x34};
  const Bytes pack = NavPack();
  bytes.insert(bytes.end(), pack.begin(), pack.end());
  TextSink sink;
  // One call handles one element. It skips the 2 stray bytes, reports them, prints the 14-byte
  // pack header and answers 16, the distance to the next element.
  const int n = PsDumpNext(bytes.data(), bytes.data() + bytes.size(), sink, -1);
  EXPECT_EQ(n, 2 + 14);
  EXPECT_EQ(sink.text,
            "invalid size:2\npackheader\n  is_mpeg2: 1\n  scr_base: 123456\n  scr_ext: 17\n  mux_rate: 25200\n"
            "  stuffing_length: 0\n");
  // The next call from there prints the system header, then each packet.
  TextSink next;
  const int m = PsDumpNext(bytes.data() + n, bytes.data() + bytes.size(), next, 0);
  // The system header's length field is big-endian and does not count the 6 bytes up to its own
  // end: 18 + 6 = 24 here.
  EXPECT_EQ(m, 6 + ((bytes[static_cast<std::size_t>(n) + 4] << 8) | bytes[static_cast<std::size_t>(n) + 5]));
  EXPECT_EQ(next.text.rfind("system_header\n", 0), 0u);
  TextSink tiny;
  // After the 2 stray bytes only 3 remain, not enough for a start code. The answer is 0 and
  // nothing is printed.
  EXPECT_EQ(PsDumpNext(bytes.data(), bytes.data() + 5, tiny, 0), 0);
  EXPECT_TRUE(tiny.text.empty());
}

TEST(PsDumpPack, InvalidPacksAndCutPackets) {
  const Bytes junk(64, 0x47);
  TextSink sink;
  EXPECT_EQ(PsDumpPack(junk.data(), junk.data() + junk.size(), sink, -1), -1);
  // An index of 0 or more appears in brackets after the word pack, while -1 leaves it out. The
  // invalid case answers -1 with either.
  EXPECT_EQ(PsDumpPack(junk.data(), junk.data() + junk.size(), sink, 7), -1);
  EXPECT_EQ(sink.text, "pack: invalid\npack[7]: invalid\n");
  // A packet whose length runs past the end is not taken.
  const Bytes pack = AudioPack(0x80);
  CPsDump parsed;
  // The pack header still counts, so Parse answers 14 and not a failure, with an empty packet
  // list. CPsPacket on the same cut bytes answers -1.
  EXPECT_EQ(parsed.Parse(pack.data(), pack.data() + 1000), 14);
  EXPECT_TRUE(parsed.packets.empty());
  CPsPacket packet;
  EXPECT_EQ(packet.Parse(pack.data() + 14, pack.data() + 1000), -1);
  // The packet fills the pack behind its 14-byte header: 2048 - 14 = 2034.
  EXPECT_EQ(packet.Parse(pack.data() + 14, pack.data() + 2048), 2034);
  EXPECT_EQ(packet.subHeaderKind, 1);
}

}  // namespace ps_parser_test
