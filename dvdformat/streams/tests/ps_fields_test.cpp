// The program-stream routines as one table of input and bytes, and the
// navigation packet search on packs built with them. Time stamps and SCRs
// are cross-checked against the project's multiplexer where the bytes are
// the same.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dvdformat/streams/nav_packets.h"
#include "dvdformat/streams/ps_fields.h"
#include "mpeg/mux/packet_layout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes come out as two upper-case digits with one space between and none at the end, so n bytes
// give 3n - 1 characters. The table test relies on that to get a byte count back from its text.
std::string Hex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

// One row of the writer table. The size is checked against the writer's return value and the text
// against the start of the buffer.
struct Case {
  const char* name;
  std::function<int(std::uint8_t*)> write;  // answers the size written
  int size;
  // The text may cover less than the size: "end area audio" answers 24 but compares 6 bytes. A
  // null pointer skips the comparison, and that row is then checked by size alone.
  const char* bytes;                        // the first bytes expected (hex)
};

// The top bit of a 33-bit time stamp, the one that does not fit in 32 bits.
const std::uint64_t kBit32 = 0x100000000ull;

TEST(ProgramStreamFields, WritersGiveTheBytesOfTheTable) {
  // Written as A0 02 01 02 05 01 80 behind the PES header. 0x25 comes out as 05, so bit 5 is cut
  // off.
  PsAudioSubHeader lpcm{2, 0x0102, 0x25, 2};
  // Only the first two values show up in the AC-3 row, as 01 and 00 05 behind the substream byte
  // 80.
  PsAudioSubHeader ac3{1, 0x0005, 0, 6};
  const Case cases[] = {
      {"time stamp 0", [](std::uint8_t* o) { return PsWriteTimeStamp(o, 0); }, 5, "01 00 01 00 01"},
      {"time stamp max", [](std::uint8_t* o) { return PsWriteTimeStamp(o, 0x1FFFFFFFFull); }, 5, "0F FF FF FF FF"},
      {"scr 0", [](std::uint8_t* o) { return PsWriteScr(o, 0, 0); }, 6, "44 00 04 00 04 01"},
      {"scr max", [](std::uint8_t* o) { return PsWriteScr(o, 0x1FFFFFFFFull, 0x1FF); }, 6, "7F FF FF FF FF FF"},
      {"scr low 32", [](std::uint8_t* o) { return PsWriteScrLow32(o, kBit32 + 12345, 7); }, 6, nullptr},
      {"mpeg-1 scr", [](std::uint8_t* o) { return PsWriteMpeg1Scr(o, 0); }, 5, "21 00 01 00 01"},
      {"mpeg-2 pack", [](std::uint8_t* o) { return PsWritePackHeader(o, 0, nullptr, kPsMpeg2, 2, 25200); }, 14,
       "00 00 01 BA 00 00 00 00 00 00 01 89 C3 FA"},
      {"mpeg-1 pack", [](std::uint8_t* o) {
         // The entry ends the system header as E0 E0 2E: the stream id, then two set bits, the
         // scale bit 1 and the 13-bit size 46. The mux rate 3528 sits between marker bits, so it
         // reads 80 1B 91.
         PsStreamEntry e{0xE0, 0, 1, 46};
         return PsWriteMpeg1PackHeader(o, 1, &e, 3528);
       }, 27, "00 00 01 BA 00 00 00 00 00 80 1B 91 00 00 01 BB 00 09 FF FF FF 04 21 FF E0 E0 2E"},
      {"vcd pack", [](std::uint8_t* o) { return PsWriteVcdPackHeader(o, 0); }, 12,
       "00 00 01 BA 21 00 01 00 01 80 1B 91"},
      {"vcd pack no scr", [](std::uint8_t* o) { return PsWriteVcdPackHeader(o, -1); }, 12,
       "00 00 01 BA FF FF FF FF FF 80 1B 91"},
      {"dvd pack + system", [](std::uint8_t* o) {
         // 14 bytes of pack header, 6 of system header start and 18 of body make 38. The body
         // holds four 3-byte buffer entries, for B9, B8, BD and BF; the size 232 given here comes
         // out under B9 as E0 E8.
         PsStreamEntry e{0xE0, 0, 1, 232};
         return PsWriteDvdPackHeader(o, 1, &e, 0, 0);
       }, 38,
       "00 00 01 BA 00 00 00 00 00 00 01 89 C3 F8 00 00 01 BB 00 12 80 C4 E1 04 E1 7F "
       "B9 E0 E8 B8 C0 20 BD E0 3A BF E0 02"},
      {"svcd system", [](std::uint8_t* o) {
         // Both entries are written, in the order given: 12 bytes of fixed part plus 2 × 3 make
         // 18. Scale 1 turns the size 230 into E0 E6, scale 0 leaves 32 as C0 20.
         PsStreamEntry e[2] = {{0xE0, 0, 1, 230}, {0xC0, 0, 0, 32}};
         return PsWriteSystemHeader(o, 0, 2, e, kPsSvcd);
       }, 18, "00 00 01 BB 00 0C 80 36 79 04 E1 7F E0 E0 E6 C0 C0 20"},
      {"vcd system video", [](std::uint8_t* o) {
         // Two entries go in, but the header holds just the video one, so its size stays 15. The
         // audio entry comes first here to show that the writer does not simply take the start of
         // the array.
         PsStreamEntry e[2] = {{0xC0, 0, 0, 32}, {0xE0, 0, 1, 46}};
         return PsWriteVcdSystemHeader(o, 1, e);
       }, 15, "00 00 01 BB 00 09 80 1B 91 01 E1 FF E0 E0 2E"},
      {"vcd system audio", [](std::uint8_t* o) {
         // With audio chosen the bounds swap: 05 E0 says one audio and no video stream, where the
         // video row has 01 E1.
         PsStreamEntry e[1] = {{0xC0, 0, 0, 32}};
         return PsWriteVcdSystemHeader(o, 0, e);
       }, 15, "00 00 01 BB 00 09 80 1B 91 05 E0 FF C0 C0 20"},
      {"dvd pes video pts+dts", [](std::uint8_t* o) { return PsWriteDvdPesHeader(o, o + 2034, 0xE0, 3, 0, 0, 0, 0, nullptr); }, 19,
       "00 00 01 E0 07 EC 81 C0 0A 31 00 01 00 01 11 00 01 00 01"},
      {"dvd pes lpcm", [&lpcm](std::uint8_t* o) { return PsWriteDvdPesHeader(o, o + 100, 0xBD, 2, 0, 0, 0, 0xA0, &lpcm); }, 21,
       "00 00 01 BD 00 5E 81 80 05 21 00 01 00 01 A0 02 01 02 05 01 80"},
      {"dvd pes lpcm default", [](std::uint8_t* o) { return PsWriteDvdPesHeader(o, o + 100, 0xBD, 0, 0, 0, 0, 0xA1, nullptr); }, 16,
       "00 00 01 BD 00 5E 81 00 00 A1 00 00 00 00 01 80"},
      {"dvd pes ac3", [&ac3](std::uint8_t* o) { return PsWriteDvdPesHeader(o, o + 100, 0xBD, 2, 0, 0, 1, 0x80, &ac3); }, 19,
       "00 00 01 BD 00 5E 81 80 06 21 00 01 00 01 FF 80 01 00 05"},
      {"dvd pes subpicture", [](std::uint8_t* o) { return PsWriteDvdPesHeader(o, o + 100, 0xBD, 0, 0, 0, 0, 0x20, nullptr); }, 10,
       "00 00 01 BD 00 5E 81 00 00 20"},
      {"dvd pes pci", [](std::uint8_t* o) { return PsWriteDvdPesHeader(o, o + 986, 0xBF, 0, 0, 0, 0, 0, nullptr); }, 7,
       "00 00 01 BF 03 D4 00"},
      {"pes pci forced", [](std::uint8_t* o) {
         // The end given is only 50 bytes away, yet the length field is 03 D4, or 980: one
         // substream byte and the 979 bytes of PCI data. For this packet the length does not
         // follow the end pointer.
         return PsWritePesHeader(o, o + 50, 0xBF, 0, 0, 0, 0, 0, false, nullptr, nullptr, nullptr, 0);
       }, 7, "00 00 01 BF 03 D4 00"},
      {"pes dsi forced", [](std::uint8_t* o) {
         // The same for DSI: 03 FA is 1018, one substream byte and 1017 bytes of data, whatever
         // end is passed.
         return PsWritePesHeader(o, o + 50, 0xBF, 0, 0, 0, 1, 0, false, nullptr, nullptr, nullptr, 0);
       }, 7, "00 00 01 BF 03 FA 01"},
      {"pes ac3 p-std no dts", [](std::uint8_t* o) {
         // Flags 3 ask for PTS and DTS, but this private stream gets the PTS alone. The header
         // data length is 8: 5 bytes of PTS, then 1E and the two-byte buffer field 60 3A.
         PsStreamParamsRecord r{0xBD, 0x80, 1, 58};
         return PsWritePesHeader(o, o + 2000, 0xBD, 3, 0, 0, 0x80, 0, true, &r, nullptr, nullptr, 0);
       }, 21, "00 00 01 BD 07 CA 81 81 08 21 00 01 00 01 1E 60 3A 80 00 00 00"},
      {"pes video p-std", [](std::uint8_t* o) {
         // The 1 before the true asks for one stuffing byte, the FF at the end. It counts in the
         // header data length, 5 + 3 + 1 = 9.
         PsStreamParamsRecord r{0xE0, 0, 1, 232};
         return PsWritePesHeader(o, o + 2000, 0xE0, 2, 0, 0, 0, 1, true, &r, nullptr, nullptr, 0);
       }, 18, "00 00 01 E0 07 CA 81 81 09 21 00 01 00 01 1E 60 E8 FF"},
      {"mpeg-1 pes none", [](std::uint8_t* o) { return PsWriteMpeg1PesHeader(o, o + 100, 0xE0, 0, 0, 0, 0); }, 7,
       "00 00 01 E0 00 5E 0F"},
      {"mpeg-1 pes pts+dts", [](std::uint8_t* o) { return PsWriteMpeg1PesHeader(o, o + 100, 0xE0, 3, 0, 0, 0); }, 16,
       "00 00 01 E0 00 5E 31 00 01 00 01 11 00 01 00 01"},
      {"vcd pes video pts", [](std::uint8_t* o) { return PsWriteVcdPesHeader(o, o + 100, 0xE0, 2, 0, 0, 0); }, 14,
       "00 00 01 E0 00 5E FF 60 2E 21 00 01 00 01"},
      {"vcd pes audio pts", [](std::uint8_t* o) { return PsWriteVcdPesHeader(o, o + 100, 0xC0, 2, 0, 0, 0); }, 13,
       "00 00 01 C0 00 5E 40 20 21 00 01 00 01"},
      {"vcd pes video none", [](std::uint8_t* o) { return PsWriteVcdPesHeader(o, o + 100, 0xE0, 0, 0, 0, 0); }, 8,
       "00 00 01 E0 00 5E FF 0F"},
      {"vcd pes video pts+dts", [](std::uint8_t* o) { return PsWriteVcdPesHeader(o, o + 100, 0xE0, 3, 0, 0, 0); }, 18,
       "00 00 01 E0 00 5E 60 2E 31 00 01 00 01 11 00 01 00 01"},
      {"vcd pes stuffing capped", [](std::uint8_t* o) { return PsWriteVcdPesHeader(o, o + 100, 0xBE, 0, 0, 0, 40); }, 23,
       "00 00 01 BE 00 5E FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 0F"},
      {"end area audio", [](std::uint8_t* o) { return PsFillStreamEnd(o, 0xC0, false, true); }, 24, "00 00 01 B7 00 00"},
      {"end area video", [](std::uint8_t* o) { return PsFillStreamEnd(o, 0xE0, false, true); }, 4, "00 00 01 B7"},
      {"bcd time", [](std::uint8_t* o) { PsWriteBcdTime(o, 90000ull * 3661 + 45045, 3); return 4; }, 4, "01 01 01 D5"},
      {"bcd time pal", [](std::uint8_t* o) { PsWriteBcdTime(o, 90000ull * 59 + 3600 * 24, 1); return 4; }, 4, "00 00 59 64"},
      {"bcd time no rate", [](std::uint8_t* o) { PsWriteBcdTime(o, 90000ull * 3600 * 123, 0); return 4; }, 4, "23 00 00 00"},
  };
  for (const Case& c : cases) {
    std::uint8_t out[256];
    // The filler makes bytes beyond the zeroed part stand out. The largest row is 38 bytes, so
    // every expected header fits in the 64 zeros set next.
    std::fill(std::begin(out), std::end(out), 0xEE);
    std::fill(out, out + 64, 0);
    EXPECT_EQ(c.write(out), c.size) << c.name;
    if (c.bytes != nullptr) {
      const std::string want = c.bytes;
      // The number of bytes is worked out from the text: 14 characters give (14 + 1) / 3 = 5
      // bytes.
      EXPECT_EQ(Hex(out, (want.size() + 1) / 3), want) << c.name;
    }
  }
  // The 33rd bit dropped by the low-32 writer.
  std::uint8_t a[6], b[6];
  // The two values differ in bit 32 alone, so equal bytes prove that this bit is ignored and
  // nothing else is lost.
  PsWriteScrLow32(a, kBit32 + 12345, 7);
  PsWriteScr(b, 12345, 7);
  EXPECT_EQ(Hex(a, 6), Hex(b, 6));
  // Backwards end areas end at the position.
  std::uint8_t area[32] = {};
  std::fill(std::begin(area), std::end(area), 0xEE);
  // Writing backwards fills area[0] to area[23] and answers the negative size, so a caller can add
  // the result to its position in either direction. The byte at the position itself must keep its
  // filler.
  EXPECT_EQ(PsFillStreamEnd(area + 24, 0xC0, true, true), -24);
  EXPECT_EQ(Hex(area, 4), "00 00 01 B7");
  EXPECT_EQ(area[24], 0xEE);
  // A null output answers 0 and writes nothing; the PES writer keeps the same rule.
  EXPECT_EQ(PsFillStreamEnd(nullptr, 0xC0, true, true), 0);
  EXPECT_EQ(PsWritePesHeader(nullptr, area, 0xE0, 0, 0, 0, 0, 0, false, nullptr, nullptr, nullptr, 0), 0);
}

TEST(ProgramStreamFields, ReadersInvertTheWritersAndMatchTheMultiplexer) {
  for (std::uint64_t v : {0ull, 1ull, 90000ull, 0x12345678ull, 0x1FFFFFFFFull, 0x0DEADBEEFull}) {
    std::uint8_t ours[6], theirs[6];
    PsWriteTimeStamp(ours, v);
    // PsWriteTimeStamp leaves the upper four bits of the first byte at 0 for the caller to fill.
    // 0x20 puts the prefix 2 there, the same value that WriteTimestamp takes as its last argument.
    ours[0] |= 0x20;
    // The multiplexer keeps the 33 bits as a high part and a low word: 0x1FFFFFFFF becomes 1 and
    // 0xFFFFFFFF.
    const MuxTimecode code{static_cast<int>(v >> 32), static_cast<std::uint32_t>(v), 0};
    WriteTimestamp(theirs, code, 2);
    EXPECT_EQ(Hex(ours, 5), Hex(theirs, 5)) << v;
    std::uint64_t back = 0;
    PsReadTimeStamp(ours, &back);
    EXPECT_EQ(back, v);
    // A null result pointer is accepted by the reader.
    PsReadTimeStamp(ours, nullptr);

    // 299 is the last extension in normal counting, since 300 ticks of 27 MHz make one of 90 kHz.
    // 0x1FF fills the 9-bit field and must survive as well.
    for (std::uint32_t ext : {0u, 1u, 299u, 0x1FFu}) {
      PsWriteScr(ours, v, ext);
      WriteMpeg2Scr(theirs, MuxTimecode{static_cast<int>(v >> 32), static_cast<std::uint32_t>(v), static_cast<int>(ext)});
      EXPECT_EQ(Hex(ours, 6), Hex(theirs, 6)) << v << " " << ext;
      std::uint64_t base = 0;
      std::uint32_t e = 0;
      PsReadScr(ours, &base, &e);
      EXPECT_EQ(base, v);
      EXPECT_EQ(e, ext);
      EXPECT_EQ(PsScrTo27MHz(ours), v * 300 + ext);
    }
  }
}

TEST(ProgramStreamFields, SizesAndStreamParameters) {
  struct SizeCase {
    int id, sub, flags, format;
    bool pstd;
    int size;
  };
  // The sizes add up from parts. LPCM with a PTS in format 4 is 9 + 5 + 7 = 21, as in the writer
  // table. Audio counts no DTS even with flags 3, so 0xC0 in format 4 gives 14 and not 19. The
  // unknown format 9 gives 0.
  const SizeCase sizes[] = {
      {0xE0, 0, 3, 0, false, 16}, {0xE0, 0, 2, 0, false, 11}, {0xE0, 0, 0, 0, false, 7},
      {0xE0, 0, 3, 1, false, 19}, {0xE0, 0, 2, 3, false, 14}, {0xE0, 0, 0, 1, false, 9},
      {0xC0, 0, 3, 2, false, 13}, {0xE0, 0, 3, 2, false, 18}, {0xE0, 0, 2, 2, false, 14}, {0xE0, 0, 0, 2, false, 8},
      {0xBF, 0, 0, 4, false, 7},  {0xBD, 0xA0, 2, 4, false, 21}, {0xBD, 0x80, 0, 4, true, 16},
      {0xBD, 0x20, 2, 4, false, 15}, {0xBD, 0x50, 2, 4, false, 14}, {0xE0, 0, 3, 4, false, 19},
      {0xC0, 0, 3, 4, false, 14}, {0xE0, 0, 2, 4, true, 17}, {0xE0, 0, 0, 4, false, 9}, {0xE0, 0, 2, 9, false, 0},
  };
  for (const SizeCase& c : sizes) {
    EXPECT_EQ(PsPesHeaderSize(c.id, c.sub, c.flags, c.format, c.pstd), c.size)
        << std::hex << c.id << " " << c.sub << " flags " << c.flags << " format " << c.format;
  }
  struct ParamCase {
    int id, sub, format;
    std::uint32_t rate;
    int sector, scale, size;
  };
  // The rates are in bits per second. Divided by 400 they give the mux rate fields of the writer
  // table: 10080000 gives 25200, 1411200 gives 3528.
  const ParamCase params[] = {
      {0xE0, 0, 4, 10080000, 2048, 1, 232}, {0xC0, 0, 4, 10080000, 2048, 0, 32}, {0xBD, 0x80, 4, 10080000, 2048, 1, 58},
      {0xBF, 0, 4, 10080000, 2048, 1, 2},   {0xE0, 0, 2, 1411200, 2352, 1, 46},  {0xC0, 0, 2, 1411200, 2352, 0, 32},
      {0xE0, 0, 3, 2788800, 2352, 1, 230},  {0xC0, 0, 3, 2788800, 2352, 0, 32},  {0xE0, 0, 0, 10080000, 2048, 1, 232},
  };
  for (const ParamCase& c : params) {
    PsStreamParamsRecord r;
    int sector = 0;
    EXPECT_EQ(PsStreamParams(c.id, c.sub, c.format, &r, &sector), c.rate);
    EXPECT_EQ(sector, c.sector);
    EXPECT_EQ(r.bufferScale, c.scale) << std::hex << c.id << " " << c.format;
    EXPECT_EQ(r.bufferSize, c.size) << std::hex << c.id << " " << c.format;
  }
  // An unknown format answers rate 0, and both result pointers may be null.
  EXPECT_EQ(PsStreamParams(0xE0, 0, 5, nullptr, nullptr), 0u);
}

// A DVD NAV pack as the copy writes one: pack header + system header, PCI
// packet and DSI packet.
std::vector<std::uint8_t> NavPack(const PsNavSource& source) {
  std::vector<std::uint8_t> pack(2048, 0);
  std::uint8_t* p = pack.data();
  PsStreamEntry none{};
  // A count of 1 adds the 24-byte system header, so the first packet starts at 38.
  int n = PsWriteDvdPackHeader(p, 1, &none, 0, 0);
  // The pack header writer leaves the SCR bytes zero, without their marker bits, so the SCR must
  // be written over them afterwards.
  PsWriteScr(p + 4, 1000, 0);
  // The 7 header bytes and 979 bytes of PCI data fill 986, which puts the DSI packet at 38 + 986 =
  // 1024.
  n += PsWriteDvdPesHeader(p + n, p + n + 986, 0xBF, 0, 0, 0, 0, 0, nullptr);
  n += PsBuildPci(p + n, &source);
  n += PsWriteDvdPesHeader(p + n, p + 2048, 0xBF, 0, 0, 0, 0, 1, nullptr);
  n += PsBuildDsi(p + n, &source);
  // 1024 + 7 + 1017 fills the sector exactly; a change in either data size shows up here.
  EXPECT_EQ(n, 2048);
  return pack;
}

TEST(NavPackets, BuildersFindersAndSearchEntries) {
  std::uint32_t entries[3] = {0x80000010, 0x00000020, 0x40000030};
  PsNavSource s;
  s.navPackLbn = 0x01020304;
  s.vobuStartPtm = 0x1000;
  // 3661 seconds read 01:01:01, and 45045 ticks are 15 frames of 3003. The last byte is BCD 15
  // with both top bits set for this frame rate, D5.
  s.elapsedTime = 90000ull * 3661 + 45045;
  s.frameRateCode = 3;
  s.vobId = 0x0102;
  s.cellId = 7;
  s.navPackScr = 0xAABBCCDD;
  s.referenceCount = 1;
  s.referenceEnds[0] = 5;
  s.referenceEnds[1] = 9;  // beyond the count: 0
  s.searchEntries = entries;
  s.searchCount = 3;
  s.audioSyncCount = 1;
  // Wider than its 16-bit field on purpose: 23 45 is stored and the leading 1 is dropped.
  s.audioSyncOffsets[0] = 0x12345;

  std::vector<std::uint8_t> pci(kPsPciSize), dsi(kPsDsiSize);
  EXPECT_EQ(PsBuildPci(pci.data(), &s), 979);
  EXPECT_EQ(PsBuildPci(nullptr, &s), 0);
  EXPECT_EQ(PsBuildDsi(dsi.data(), nullptr), 0);
  EXPECT_EQ(pci[960], 1);
  EXPECT_EQ(Hex(pci.data(), 4), "01 02 03 04");
  EXPECT_EQ(Hex(pci.data() + 24, 4), "01 01 01 D5");
  EXPECT_EQ(PsBuildDsi(dsi.data(), &s), 1017);
  EXPECT_EQ(Hex(dsi.data(), 28), "AA BB CC DD 01 02 03 04 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00 00 01 02 00 07");
  // Three entries were supplied; the rest of the 42 slots hold the filler 3F FF FF FF, up to the
  // last at 234 + 41 × 4 = 398.
  EXPECT_EQ(Hex(dsi.data() + 234, 16), "80 00 00 10 00 00 00 20 40 00 00 30 3F FF FF FF");
  EXPECT_EQ(Hex(dsi.data() + 398, 4), "3F FF FF FF");
  EXPECT_EQ(Hex(dsi.data() + 402, 4), "23 45 00 00");

  std::vector<std::uint8_t> pack = NavPack(s);
  const std::uint8_t* end = pack.data() + pack.size();
  EXPECT_EQ(PsFindNavPacket(pack.data(), end, true), pack.data() + 38);
  EXPECT_EQ(PsFindNavPacket(pack.data(), end, false), pack.data() + 1024);
  // The result points at the first search entry, not at the packet: 7 header bytes plus offset 234
  // in the DSI data make 241.
  std::uint8_t* sri = PsFindDsiSearchInfo(pack.data(), 2048);
  ASSERT_EQ(sri, pack.data() + 1024 + 241);
  std::uint32_t back[kPsVobuSearchEntries];
  PsGetVobuSri(sri, back, kPsVobuSearchEntries);
  EXPECT_EQ(back[0], 0x80000010u);
  EXPECT_EQ(back[41], 0x3FFFFFFFu);
  std::uint32_t put[2] = {7, 8};
  PsPutVobuSri(sri, put, 2);
  PsGetVobuSri(sri, back, 2);
  EXPECT_EQ(back[1], 8u);
  // The SCR field in the DSI data has 32 bits, so the leading 1 is lost. It lies right behind the
  // 7-byte packet header, at 1031.
  EXPECT_NE(PsSetDsiScr(pack.data(), 0x1DEADBEEFull), 0);
  EXPECT_EQ(Hex(pack.data() + 1031, 4), "DE AD BE EF");
  // A search area that would pass the end of what was handed over.
  EXPECT_EQ(PsFindDsiSearchInfo(pack.data(), 1300), nullptr);

  // A pack whose first packet is not private stream 2.
  std::vector<std::uint8_t> video(2048, 0);
  int n = PsWritePackHeader(video.data(), 0, nullptr, kPsDvd, 0, 0);
  PsWriteDvdPesHeader(video.data() + n, video.data() + 2048, 0xE0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(PsFindNavPacket(video.data(), video.data() + 2048, true), nullptr);
  EXPECT_EQ(PsSetDsiScr(video.data(), 1), 0);
  // A truncated pack.
  EXPECT_EQ(PsFindNavPacket(pack.data(), pack.data() + 1100, false), nullptr);
}

}  // namespace
