// Sector layouts: time stamps, pack and system headers, PES headers in both
// syntaxes, stuffing against padding, the private-stream sub-header and
// the navigation pack.
#include <gtest/gtest.h>

#include <vector>

#include "mpeg/encoder/elementary_stream_buffer.h"
#include "mpeg/mux/mux_timecode.h"
#include "mpeg/mux/packet_layout.h"

namespace {

// Copies only the first `length` bytes, so in the tests `b.size()` is the built sector length and
// offsets taken back from the end land on real data.
std::vector<std::uint8_t> Bytes(const SSector& s) { return {s.bytes.begin(), s.bytes.begin() + s.length}; }

// Reads a big-endian 16-bit field; two bytes must be readable at `p`.
int Word16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }

TEST(MuxTimecodeTest, SplitsTheClockAtBit32) {
  // The clock runs in 27 MHz ticks, 300 to each 90 kHz unit, so this is the first tick count at
  // which bit 32 of the time stamp is set. Adding 1507 ticks gives 5 units and a remainder of 7.
  const double base = 4294967296.0 * 300.0;
  const MuxTimecode high = MakeMuxTimecode(base + 300.0 * 5 + 7, false);
  EXPECT_EQ(high.high, 1);
  EXPECT_EQ(high.low, 5u);
  EXPECT_EQ(high.extension, 7);
  // With the second argument true the remainder of 7 is dropped.
  EXPECT_EQ(MakeMuxTimecode(base + 300.0 * 5 + 7, true).extension, 0);
  const MuxTimecode low = MakeMuxTimecode(300.0 * 90000, false);
  EXPECT_EQ(low.high, 0);
  EXPECT_EQ(low.low, 90000u);
  EXPECT_DOUBLE_EQ(TimecodeToTicks(high), base + 1507);
}

TEST(PacketLayoutTest, TimestampsAndPackHeaders) {
  MuxTimecode t;
  t.high = 1;
  t.low = 0x12345678;
  std::uint8_t b[6];
  WriteTimestamp(b, t, 2);
  // 0010 1 00 1, bits 29..22, ...
  EXPECT_EQ(b[0], 0x20 | 0x08 | 0x00 | 1);
  EXPECT_EQ(b[1], (0x12345678u >> 22) & 0xFF);
  EXPECT_EQ(b[2], (((0x12345678u >> 15) & 0x7F) << 1) | 1);
  EXPECT_EQ(b[4], ((0x12345678u & 0x7F) << 1) | 1);
  std::uint8_t pack[14];
  // The MPEG-1 form splits the 22-bit rate 7 + 8 + 7 with a marker bit at each end, hence the mask
  // and shifts below: 0x2A5B is stored as 0, 0x54 and 0x5B.
  EXPECT_EQ(BuildPackHeader(pack, t, 0x2A5B, true), 12);
  EXPECT_EQ(pack[3], 0xBA);
  EXPECT_EQ(((pack[9] & 0x7F) << 15 | pack[10] << 7 | pack[11] >> 1), 0x2A5B);
  // The MPEG-2 form packs the rate 8 + 8 + 6, followed by two marker bits, and ends with a byte
  // whose low three bits give a stuffing length of 0.
  EXPECT_EQ(BuildPackHeader(pack, t, 0x2A5B, false), 14);
  EXPECT_EQ(pack[4] >> 6, 1);  // '01' of the MPEG-2 SCR
  EXPECT_EQ((pack[10] << 14 | pack[11] << 6 | pack[12] >> 2), 0x2A5B);
  EXPECT_EQ(pack[12] & 3, 3);
  EXPECT_EQ(pack[13], 0xF8);
}

TEST(PacketLayoutTest, SystemHeaderLengths) {
  std::uint8_t out[18];
  SSystemHeaderFields f;
  // Value 3 lists both streams: 12 fixed bytes plus 3 for each stream make 18, and the length
  // field leaves out the first 6. Value 2 lists audio alone, giving 15 and 9.
  f.which = 3;
  EXPECT_EQ(BuildSystemHeader(out, f, false), 18);
  EXPECT_EQ(out[5], 12);
  EXPECT_EQ(out[11], 0x7F);
  f.which = 2;
  EXPECT_EQ(BuildSystemHeader(out, f, true), 15);
  EXPECT_EQ(out[5], 9);
  EXPECT_EQ(out[11], 0xFF);
  EXPECT_EQ(out[12], 0xC0);
}

// A shortfall of 6 bytes is header stuffing; 7 bytes make a padding packet.
TEST(PacketLayoutTest, StuffingVersusPadding) {
  for (bool mpeg1 : {true, false}) {
    for (int shortfall : {6, 7}) {
      CElementaryStreamBuffer ring(4096);
      // The ring holds fewer bytes than the request wants, which forces the builder to fill the
      // gap.
      std::vector<std::uint8_t> data(100 - shortfall, 0x55);
      ring.WriteBytes(static_cast<std::int64_t>(data.size()), data.data());
      SSector s;
      SSectorRequest r;
      r.mpeg1 = mpeg1;
      r.packetSize = 100;
      r.dataWanted = 100;
      r.source = &ring;
      r.streamId = 0xE0;
      BuildSector(s, r);
      const auto b = Bytes(s);
      EXPECT_EQ(s.dataCount, 100 - shortfall);
      // Every video sector is the packet size plus 18 (MPEG-1) or 22 bytes.
      EXPECT_EQ(s.length, 100 + (mpeg1 ? 18 : 22)) << mpeg1 << shortfall;
      if (shortfall == 7) {
        // Seven bytes is the smallest padding packet: a 6-byte start code and length, then one
        // payload byte.
        const std::size_t at = b.size() - 7;
        EXPECT_EQ(b[at + 3], 0xBE);
        EXPECT_EQ(Word16(&b[at + 4]), 1);
        if (mpeg1) {
          EXPECT_EQ(b[at + 6], 0x0F);
        }
        // Padding is a packet of its own, so this length counts only the header and the 93 data
        // bytes.
        EXPECT_EQ(Word16(&b[4]), (mpeg1 ? 12 : 16) + 93);
      } else {
        EXPECT_EQ(b[b.size() - 1], 0x55);
        // Here the 6 stuffing bytes sit in the header, ahead of the data, and count towards the
        // packet's own length.
        EXPECT_EQ(Word16(&b[4]), 6 + (mpeg1 ? 12 : 16) + 94);
      }
    }
  }
}

// MPEG-2: a video PES header is always 13 + k bytes after its length
// byte, an audio header 8 + k, whatever stamps it carries.
TEST(PacketLayoutTest, Mpeg2HeaderLengthsAreFixed) {
  struct SCase {
    int streamId;
    EStamp stamps;
    int bufferFlag;
  } cases[] = {{0xE0, EStamp::None, 0}, {0xE0, EStamp::Pts, 1}, {0xE0, EStamp::PtsDts, 0}, {0xE0, EStamp::PtsDts, 1},
               {0xC0, EStamp::None, 1}, {0xC0, EStamp::Pts, 0}};
  for (const SCase& c : cases) {
    CElementaryStreamBuffer ring(4096);
    // 500 bytes exceed the 300 wanted, so no shortfall can alter the header length.
    std::vector<std::uint8_t> data(500, 0x11);
    ring.WriteBytes(500, data.data());
    SSector s;
    SSectorRequest r;
    r.packetSize = 300;
    r.dataWanted = 300;
    r.source = &ring;
    r.streamId = c.streamId;
    r.stamps = c.stamps;
    r.bufferFlag = c.bufferFlag;
    r.pts = MakeMuxTimecode(27000000.0, false);
    r.dts = MakeMuxTimecode(26000000.0, false);
    BuildSector(s, r);
    const auto b = Bytes(s);
    const int headerLength = b[8];
    EXPECT_EQ(headerLength, c.streamId == 0xE0 ? 13 : 8);
    EXPECT_EQ(b[7] >> 6, c.stamps == EStamp::PtsDts ? 3 : c.stamps == EStamp::Pts ? 2 : 0);
    EXPECT_EQ(b[7] & 1, c.bufferFlag);
    EXPECT_EQ(Word16(&b[4]) + 6, s.length);
    const int dataBytes = 300;
    EXPECT_EQ(s.dataCount, dataBytes);
    // Nine bytes come before the variable header part: start code, length, two flag bytes and the
    // header length byte. Video gives 9 + 13 + 300 = 322.
    EXPECT_EQ(s.length, 9 + headerLength + dataBytes);
  }
}

TEST(PacketLayoutTest, PrivateStreamSubHeaderCountsSyncWords) {
  CElementaryStreamBuffer ring(4096);
  std::vector<std::uint8_t> data(200, 0);
  data[10] = 0x0B, data[11] = 0x77;
  data[120] = 0x0B, data[121] = 0x77;
  ring.WriteBytes(200, data.data());
  SSector s;
  SSectorRequest r;
  // 204 leaves room for the 4-byte sub-header and all 200 data bytes.
  r.packetSize = 204;
  r.dataWanted = 204;
  r.source = &ring;
  r.streamId = 0xBD;
  BuildSector(s, r);
  const auto b = Bytes(s);
  const std::size_t sub = 9 + 8;
  EXPECT_EQ(b[sub], 0x80);
  EXPECT_EQ(b[sub + 1], 2);
  // The two-byte pointer to the first sync word counts from 1, so index 10 is stored as 11.
  EXPECT_EQ(b[sub + 2], 0x00);
  EXPECT_EQ(b[sub + 3], 0x0B);
  EXPECT_EQ(s.dataCount, 200);
}

TEST(PacketLayoutTest, NavigationPackHoldsPciAndDsi) {
  const auto sector = BuildNavigationPack(MakeMuxTimecode(1e6, false), 25200, 2048, true);
  ASSERT_EQ(sector.size(), 2048u);
  EXPECT_EQ(sector[14 + 3], 0xBB);
  const std::size_t pci = 14 + 24;
  EXPECT_EQ(sector[pci + 3], 0xBF);
  EXPECT_EQ(Word16(&sector[pci + 4]), 980);
  // The two packets fill the sector exactly: 38 + 6 + 980 = 1024, then 1024 + 6 + 1018 = 2048.
  const std::size_t dsi = pci + 6 + 980;
  EXPECT_EQ(sector[dsi + 3], 0xBF);
  EXPECT_EQ(Word16(&sector[dsi + 4]), 1018);
  EXPECT_EQ(dsi + 6 + 1018, 2048u);
  // With the last argument false, one padding packet takes the place of both: 2048 - 38 - 6 =
  // 2004.
  const auto off = BuildNavigationPack(MakeMuxTimecode(1e6, false), 25200, 2048, false);
  EXPECT_EQ(off[pci + 3], 0xBE);
  EXPECT_EQ(Word16(&off[pci + 4]), 2004);
}

TEST(PacketLayoutTest, RefusesSectorsPastTheBuffer) {
  // The test sets no source, so the refusal has to come from the requested size.
  SSector s;
  SSectorRequest r;
  r.streamId = 0xBE;
  r.packetSize = 4090;
  EXPECT_THROW(BuildSector(s, r), std::length_error);
}

}  // namespace
